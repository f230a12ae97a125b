#include <charconv>

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/PassportOptions.h"
#include "cli/TablePrint.h"
#include "protocol/LifeUsed.h"
#include "protocol/Protocol.h"
#include "report/PadNumber.h"
#include "summary/SummaryTable.h"

namespace keydec::cli {

namespace {

constexpr OptionSpec kOptions[] = {{"json", false}, kCraneGroupOption, kMechanismGroupOption};

std::string Month(const YearMonth& ym) {
    return std::to_string(ym.year) + "-" + PadNumber(static_cast<std::uint64_t>(ym.month), 2);
}

std::string_view OutlookName(LifeOutlook o) {
    switch (o) {
        case LifeOutlook::Month:
            return "month";
        case LifeOutlook::Reached:
            return "reached";
        case LifeOutlook::NoWear:
            return "no-wear";
        case LifeOutlook::NoPace:
            return "no-pace";
        case LifeOutlook::Beyond:
            return "beyond-9999";
    }
    return {};
}

std::string OutlookText(const LifeFigure& f) {
    switch (f.outlook) {
        case LifeOutlook::Month:
            return Month(f.fullAt);
        case LifeOutlook::Reached:
            return "достигнуто";
        case LifeOutlook::NoWear:
            return "нет наработки";
        case LifeOutlook::NoPace:
            return "нет темпа";
        case LifeOutlook::Beyond:
            return "после 9999 г.";
    }
    return {};
}

std::string JsonNumber(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

void PrintJson(const LifeFigure& crane, const LifeFigure& mechanism, std::ostream& out) {
    out << "{\"installed\": " << JsonString(Month(crane.installed))
        << ", \"installationValid\": " << (crane.installationValid ? "true" : "false");
    for (const auto& [name, f] : {std::pair{"crane", &crane}, std::pair{"mechanism", &mechanism}}) {
        out << ",\n \"" << name << "\": {\"group\": " << JsonString(f->group.text)
            << ", \"computable\": " << (f->computable ? "true" : "false");
        if (f->computable) {
            out << ", \"pair\": " << JsonString(f->design.pair)
                << ", \"capacity\": " << JsonNumber(f->design.capacity)
                << ", \"used\": " << JsonNumber(f->used)
                << ", \"percent\": " << JsonNumber(f->percent) << ", \"percentPerYear\": "
                << (f->percentPerYear ? JsonNumber(*f->percentPerYear) : "null")
                << ", \"outlook\": " << JsonString(OutlookName(f->outlook)) << ", \"fullAt\": "
                << (f->outlook == LifeOutlook::Month ? JsonString(Month(f->fullAt)) : "null")
                << ", \"lowerBound\": " << (f->lowerBound ? "true" : "false");
        }
        out << "}";
    }
    out << "}\n";
}

void PrintText(const LifeFigure& crane, const LifeFigure& mechanism, std::string_view sep,
               std::ostream& out) {
    ReportTable t(3, 10);
    const char* captions[] = {"",
                              "Группа по паспорту",
                              "Клетка расчета",
                              "Расчетный ресурс",
                              "Выработано",
                              "Доля, %",
                              "Темп, % в год",
                              "100 %",
                              "Счетчик на пределе 65535",
                              "Дата установки"};
    for (std::size_t r = 0; r < 10; ++r) t.SetCell(0, r, captions[r]);
    t.SetCell(1, 0, "Кран (экв. циклы)");
    t.SetCell(2, 0, "Механизм (ч)");
    std::size_t col = 1;
    for (const LifeFigure* f : {&crane, &mechanism}) {
        const int decimals = f->group.subject == LifeSubject::Crane ? 0 : 1;
        t.SetCell(col, 1, f->group.text);
        if (!f->computable) {
            t.SetCell(col, 2,
                      "не рассчитывается: " + f->group.text.substr(0, 2) + " без верхней границы");
        } else {
            t.SetCell(col, 2, f->design.pair);
            t.SetCell(col, 3, FormatNumber(f->design.capacity, decimals, sep));
            t.SetCell(col, 4, FormatNumber(f->used, 1, sep));
            t.SetCell(col, 5, FormatNumber(f->percent, 2, sep));
            t.SetCell(col, 6, f->percentPerYear ? FormatNumber(*f->percentPerYear, 2, sep) : "—");
            t.SetCell(col, 7, OutlookText(*f));
            t.SetCell(col, 8, f->lowerBound ? "да: не меньше указанного" : "нет");
        }
        t.SetCell(col, 9, Month(f->installed) + (f->installationValid ? "" : " (не дата)"));
        ++col;
    }
    PrintTable(t, false, out);
}

int RunLife(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (auto done = ParseCommandArgs(kLifeCommand, args, kOptions, 1, parsed, out, err)) {
        return *done;
    }
    for (const OptionSpec& o : {kCraneGroupOption, kMechanismGroupOption}) {
        if (!parsed.Has(o.name)) {
            err << "keydec life: " << Tr("missing {}", "--" + std::string(o.name)) << "\n"
                << Tr("usage:") << " keydec " << kLifeCommand.synopsis << "\n";
            return kExitUsage;
        }
    }
    PassportOptions groups;
    if (auto done = ReadPassportOptions(kLifeCommand, parsed, groups, err)) return *done;

    KeyImage image{};
    if (!LoadImageForCommand(parsed.positional[0], image, err)) return kExitUsage;
    ReportTable check = MakeSummaryTable(Today());
    if (!DecodeSummary(image, check, ".")) {
        err << kInvalidFile << "\n";
        return kExitInvalidImage;
    }
    const LifeInput input = ReadLifeInput(image, Today());
    const LifeFigure crane = ComputeLifeUsed(input, *groups.crane);
    const LifeFigure mechanism = ComputeLifeUsed(input, *groups.mechanism);
    if (parsed.Has("json")) {
        PrintJson(crane, mechanism, out);
    } else {
        PrintText(crane, mechanism, LocaleDecimalSeparator(), out);
    }
    return FinishOutput(out, err);
}

}  // namespace

const Command kLifeCommand = {
    "life",
    "life IMAGE --crane-group G --mechanism-group G [--json]",
    N_("Prints the design life used of the crane and of the mechanism against their passport\n"
       "groups, from the key's counters: the group's capacity (the smallest product of class\n"
       "and mode limits over its cells, and the cell it comes from), what is used, the share,\n"
       "the pace per year since the installation date up to today and the month of 100 % at\n"
       "that pace. A counter at 65535 makes the figures lower bounds.\n"
       "  --crane-group G      A1-A8, 1K-8K or a class and mode such as C4/Q2\n"
       "  --mechanism-group G  M1-M8 or a class and mode such as T5/L2\n"
       "  --json               the figures as one JSON object\n"
       "Exit status 1 when the image is not a valid key image, 2 for a bad group."),
    RunLife,
};

}  // namespace keydec::cli
