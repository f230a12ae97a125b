/*
 * Turns the two passport-group options into parsed groups through one table, so both share the
 * same parsing and error message. An empty result tells the caller to go on; a status tells it to
 * stop.
 */
#include "cli/PassportOptions.h"

namespace keydec::cli {

std::optional<int> ReadPassportOptions(const Command& command, const ParsedArgs& parsed,
                                       PassportOptions& groups, std::ostream& err) {
    // The group members are references, so the loop's assignment fills the caller's struct
    // directly. An option not given leaves its group untouched.
    const struct {
        const OptionSpec& option;
        LifeSubject subject;
        const char* what;
        std::optional<PassportGroup>& group;
    } options[] = {
        {kCraneGroupOption, LifeSubject::Crane, "crane group", groups.crane},
        {kMechanismGroupOption, LifeSubject::Mechanism, "mechanism group", groups.mechanism}};
    for (const auto& o : options) {
        const std::optional<std::string> text = parsed.Value(o.option.name);
        if (!text) continue;
        o.group = ParsePassportGroup(o.subject, *text);
        if (!o.group) {
            err << "keydec " << command.name << ": bad " << o.what << " '" << *text
                << "' (accepted: " << AcceptedGroupForms(o.subject) << ")\n";
            return kExitUsage;
        }
    }
    return std::nullopt;
}

}  // namespace keydec::cli
