#include "cli/PassportOptions.h"

namespace keydec::cli {

std::optional<int> ReadPassportOptions(const Command& command, const ParsedArgs& parsed,
                                       PassportOptions& groups, std::ostream& err) {
    const struct {
        const OptionSpec& option;
        LifeSubject subject;
        std::string_view message;
        std::optional<PassportGroup>& group;
    } options[] = {{kCraneGroupOption, LifeSubject::Crane,
                    N_("bad crane group '{}' (accepted: {})"), groups.crane},
                   {kMechanismGroupOption, LifeSubject::Mechanism,
                    N_("bad mechanism group '{}' (accepted: {})"), groups.mechanism}};
    for (const auto& o : options) {
        const std::optional<std::string> text = parsed.Value(o.option.name);
        if (!text) continue;
        o.group = ParsePassportGroup(o.subject, *text);
        if (!o.group) {
            err << "keydec " << command.name << ": "
                << Tr(o.message, *text, AcceptedGroupForms(o.subject)) << "\n";
            return kExitUsage;
        }
    }
    return std::nullopt;
}

}  // namespace keydec::cli
