/*
 * Reports how much of the design life of a crane and its mechanism is used, from one key and, on
 * request, from the crane's ledger in the archive. RunLife gathers everything into a LifeReport,
 * which PrintJson or PrintText then shows without further computing of the figures. The passport
 * groups must be settled before any figure is: options come first, and the archive record fills
 * what they leave open. With a ledger, the same groups serve the key's figures and the whole-life
 * totals.
 */
#include "archive/CraneLedger.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/PassportOptions.h"
#include "cli/ReadoutOption.h"
#include "cli/TablePrint.h"
#include "inspection/Verdict.h"
#include "platform/fs/Utf8Path.h"
#include "report/NumberText.h"
#include "report/PadNumber.h"
#include "summary/LifeUsed.h"
#include "summary/ReadoutDate.h"
#include "summary/SummaryTable.h"

namespace keydec::cli {

namespace {

constexpr OptionSpec kOptions[] = {{"json", false}, kCraneGroupOption,  kMechanismGroupOption,
                                   kReadDateOption, {"archive", false}, {"crane", true}};

// The month is padded to two digits: year 2031, month 4 gives "2031-04".
std::string Month(const YearMonth& ym) {
    return std::to_string(ym.year) + "-" + PadNumber(static_cast<std::uint64_t>(ym.month), 2);
}

// The names JSON uses for an outlook; OutlookText has the wording for the table. The switch has no
// default, so a compiler can warn when a new outlook is not handled, and the empty return covers a
// value outside the list.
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
        case LifeOutlook::BeyondHorizon:
            return "beyond-horizon";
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
        case LifeOutlook::BeyondHorizon:
            // This outlook alone needs figures of its own: the number of years looked ahead and
            // the month in which they end.
            return "не в пределах " + std::to_string(f.horizonYears) + " лет (до " +
                   Month(f.horizonEnd) + ")";
    }
    return {};
}

std::string_view FindingName(Finding f) {
    switch (f) {
        case Finding::Within:
            return "within";
        case Finding::Exceeded:
            return "exceeded";
        case Finding::ModeHeavier:
            return "mode-heavier";
        case Finding::ClassAbove:
            return "class-above";
    }
    return {};
}

// Leaves its object open so that the caller can add members such as the verdict, and must close
// it. A figure that is not computable has just its group and "computable": false, so a reader has
// to test that before asking for the rest.
void JsonFigure(const LifeFigure& f, std::ostream& out) {
    out << "{\"group\": " << JsonString(f.group.text)
        << ", \"computable\": " << (f.computable ? "true" : "false");
    if (f.computable) {
        out << ", \"pair\": " << JsonString(f.design.pair)
            << ", \"capacity\": " << JsonNumber(f.design.capacity)
            << ", \"used\": " << JsonNumber(f.used) << ", \"percent\": " << JsonNumber(f.percent)
            << ", \"percentPerYear\": "
            << (f.percentPerYear ? JsonNumber(*f.percentPerYear) : "null")
            << ", \"outlook\": " << JsonString(OutlookName(f.outlook)) << ", \"fullAt\": "
            << (f.outlook == LifeOutlook::Month ? JsonString(Month(f.fullAt)) : "null")
            << ", \"horizonYears\": " << f.horizonYears
            << ", \"lowerBound\": " << (f.lowerBound ? "true" : "false");
    }
}

// Starts with a comma, so it must follow a member in an object that is still open. No lines give
// an empty array.
void JsonVerdict(const std::vector<VerdictLine>& lines, std::ostream& out) {
    out << ", \"verdict\": [";
    for (std::size_t i = 0; i < lines.size(); ++i)
        out << (i ? ", " : "") << "{\"finding\": " << JsonString(FindingName(lines[i].finding))
            << ", \"text\": " << JsonString(lines[i].text) << "}";
    out << "]";
}

// What `life` shows: the key alone, and where the archive gives it, the crane's whole life.
struct LifeReport {
    // Filled by RunLife. The verdict lists stay empty for a figure that is not computable, and the
    // two totals are set only together with the ledger.
    LifeFigure crane, mechanism;
    std::vector<VerdictLine> craneVerdict, mechanismVerdict;
    Date readDate;
    std::optional<archive::Ledger> ledger;
    std::optional<archive::CraneLife> craneTotal, mechanismTotal;
};

void PrintJson(const LifeReport& r, std::ostream& out) {
    // The installation date is taken from the crane's figure alone: RunLife computes both figures
    // from the same LifeInput.
    out << "{\"installed\": " << JsonString(Month(r.crane.installed))
        << ", \"installationValid\": " << (r.crane.installationValid ? "true" : "false")
        << ", \"readDate\": " << JsonString(IsoDateText(r.readDate));
    // Writes one subject as a member of the outer object. The archive's total is an object nested
    // in it, so the inner brace closes "craneTotal" and the last one the subject; JsonFigure
    // closes neither.
    const auto subject = [&](const char* name, const LifeFigure& f,
                             const std::vector<VerdictLine>& v,
                             const std::optional<archive::CraneLife>& total) {
        out << ",\n \"" << name << "\": ";
        JsonFigure(f, out);
        if (f.computable) JsonVerdict(v, out);
        if (total) {
            out << ", \"craneTotal\": ";
            JsonFigure(total->figure, out);
            out << ", \"recorded\": " << JsonNumber(total->recorded)
                << ", \"prior\": " << JsonNumber(total->prior)
                << ", \"factor\": " << JsonNumber(total->factor)
                << ", \"basis\": " << JsonString(total->basis);
            JsonVerdict(total->verdict, out);
            out << "}";
        }
        out << "}";
    };
    subject("crane", r.crane, r.craneVerdict, r.craneTotal);
    subject("mechanism", r.mechanism, r.mechanismVerdict, r.mechanismTotal);
    if (r.ledger) {
        out << ",\n \"craneNumber\": " << JsonString(r.ledger->number)
            << ", \"readouts\": " << r.ledger->steps.size();
    }
    out << "}\n";
}

void PrintText(const LifeReport& r, std::string_view sep, std::ostream& out) {
    // The position of a caption is its row, and the SetCell calls below use these numbers: 0 to 11
    // for the key, 12 to 19 for the ledger, 20 for the service life. A caption added or moved
    // shifts the rows after it, so the numbers have to change with it.
    std::vector<std::string> captions = {"",
                                         "Группа по паспорту",
                                         "Клетка расчета",
                                         "Расчетный ресурс",
                                         "Выработано",
                                         "Доля, %",
                                         "Темп, % в год",
                                         "100 %",
                                         "Счетчик на пределе 65535",
                                         "Дата установки",
                                         "Дата считывания",
                                         "Заключение по ключу"};
    if (r.ledger) {
        captions.insert(captions.end(),
                        {"Кран в архиве", "Считываний крана", "Выработано за весь срок",
                         "Доля за весь срок, %", "Темп за весь срок, % в год", "100 % за весь срок",
                         "Учет до первого считывания", "Заключение по крану"});
        // Row 20 exists only when the record has service years; the SetCell for it below tests the
        // same condition.
        if (r.ledger->record.serviceYears) captions.push_back("Срок службы");
    }
    ReportTable t(3, captions.size());
    for (std::size_t row = 0; row < captions.size(); ++row) t.SetCell(0, row, captions[row]);
    t.SetCell(1, 0, "Кран (экв. циклы)");
    t.SetCell(2, 0, "Механизм (ч)");
    std::size_t col = 1;
    // The crane fills column 1 and the mechanism column 2. The later tests of `col == 1` depend on
    // this order.
    for (const LifeFigure* f : {&r.crane, &r.mechanism}) {
        // The crane's capacity is a count of cycles and is shown whole; the mechanism's is in
        // hours, with one decimal.
        const int decimals = f->group.subject == LifeSubject::Crane ? 0 : 1;
        t.SetCell(col, 1, f->group.text);
        // A group without an upper limit has no capacity to measure against, so rows 3 to 8 and
        // the verdict in row 11 are left unset. The dates below are filled in either way.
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
            t.SetCell(col, 11, VerdictSentence(col == 1 ? r.craneVerdict : r.mechanismVerdict));
        }
        t.SetCell(col, 9, Month(f->installed) + (f->installationValid ? "" : " (не дата)"));
        t.SetCell(col, 10, IsoDateText(r.readDate));
        // These rows describe the crane over all its read-outs. The number and the count of
        // read-outs appear even when the total cannot be computed.
        if (r.ledger) {
            const auto& total = col == 1 ? r.craneTotal : r.mechanismTotal;
            t.SetCell(
                col, 12,
                r.ledger->ownCrane ? "ограничитель " + r.ledger->number : "№ " + r.ledger->number);
            t.SetCell(col, 13, std::to_string(r.ledger->steps.size()));
            if (total && total->figure.computable) {
                const LifeFigure& g = total->figure;
                t.SetCell(col, 14, FormatNumber(g.used, 1, sep));
                t.SetCell(col, 15, FormatNumber(g.percent, 2, sep));
                t.SetCell(col, 16,
                          g.percentPerYear ? FormatNumber(*g.percentPerYear, 2, sep) : "—");
                t.SetCell(col, 17, OutlookText(g));
                t.SetCell(col, 18, total->basis);
                t.SetCell(col, 19, VerdictSentence(total->verdict));
            }
            if (r.ledger->record.serviceYears)
                t.SetCell(col, 20, archive::ServiceLifePassed(*r.ledger, sep).value_or(""));
        }
        ++col;
    }
    PrintTable(t, false, out);
    out << kExpertNote << "\n";
}

// Judges the key's own figure, without the archive. The crane and the mechanism each have their
// own factor and amount in `v`, so the group's subject decides which pair goes to Judge. A figure
// that is not computable gets no lines.
std::vector<VerdictLine> KeyVerdict(const LifeFigure& f, const ClassificationValues& v,
                                    std::string_view sep) {
    if (!f.computable) return {};
    VerdictInput in;
    in.group = f.group;
    in.life = f;
    const bool crane = f.group.subject == LifeSubject::Crane;
    in.factor = crane ? v.kp : v.km;
    in.amount = crane ? v.cycles : v.minutes;
    return Judge(in, sep);
}

int RunLife(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (auto done = ParseCommandArgs(kLifeCommand, args, kOptions, 1, parsed, out, err)) {
        return *done;
    }
    PassportOptions groups;
    // Groups may still be missing after this: the archive can supply them, so that is tested only
    // further down.
    if (auto done = ReadPassportOptions(kLifeCommand, parsed, groups, err)) return *done;

    KeyImage image{};
    if (!LoadImageForCommand(parsed.positional[0], image, err)) return kExitUsage;
    // There is no way round the check here, unlike in the events command: the figures rest on the
    // key's counters.
    if (!CheckKeyImage(image, err)) return kExitInvalidImage;
    LifeReport report;
    const auto readout = ReadoutDateFor(kLifeCommand, parsed, parsed.positional[0], image, err);
    if (!readout) return kExitUsage;
    report.readDate = *readout;

    // The crane's ledger, from the archive: its groups serve where none is given.
    const std::string sep = LocaleDecimalSeparator();
    // --crane implies the archive, and wins when both are given: the ledger is then found by the
    // crane's number and not by the image's limiter.
    if (parsed.Has("archive") || parsed.Has("crane")) {
        const archive::Archive a(archive::ArchiveRoot());
        std::vector<archive::Problem> problems;
        bool stored = false;
        if (auto number = parsed.Value("crane")) {
            report.ledger = archive::LedgerForCrane(a, *number, problems);
            if (!report.ledger) {
                err << "keydec life: в архиве нет крана '" << *number << "'\n";
                return kExitUsage;
            }
        } else {
            report.ledger = archive::LedgerForImage(a, image, problems, &stored);
            if (!report.ledger) {
                err << "keydec life: в архиве нет считываний ограничителя "
                    << archive::LimiterId(image) << "\n";
                return kExitUsage;
            }
            // An image that is not in the archive still gets a total, made of the stored read-outs
            // alone, so the note warns that this key is not part of it. With --crane the test is
            // not made.
            if (!stored)
                err << "keydec life: этого образа нет в архиве; итог крана — по его "
                       "считываниям в архиве\n";
        }
        // Files the archive had to skip are named but do not end the command; the total then rests
        // on the others.
        for (const auto& p : problems)
            err << "keydec life: " << fs::Utf8FromPath(p.path) << ": пропущен: " << p.reason
                << "\n";
        // A reference, so that the groups from the options land in the ledger itself.
        // ComputeCraneLife gets that ledger below, so the record has to be changed before the
        // calls.
        auto& record = report.ledger->record;
        if (groups.crane) record.craneGroup = groups.crane->text;
        if (groups.mechanism) record.mechanismGroup = groups.mechanism->text;
        // Filled from the record only where no option was given. With --crane-group A5 and a
        // record saying A4 and M3, the crane is judged by A5 and the mechanism by M3.
        if (!groups.crane) groups.crane = ParsePassportGroup(LifeSubject::Crane, record.craneGroup);
        if (!groups.mechanism)
            groups.mechanism = ParsePassportGroup(LifeSubject::Mechanism, record.mechanismGroup);
        report.craneTotal = archive::ComputeCraneLife(*report.ledger, LifeSubject::Crane, sep);
        report.mechanismTotal =
            archive::ComputeCraneLife(*report.ledger, LifeSubject::Mechanism, sep);
    }
    // From here on both groups must be present, as they are dereferenced below. The first one
    // missing is named, whether there was no archive to ask or its record gave no usable group.
    for (const OptionSpec& o : {kCraneGroupOption, kMechanismGroupOption}) {
        if (!(o.name == kCraneGroupOption.name ? groups.crane : groups.mechanism)) {
            err << "keydec life: " << Tr("missing {}", "--" + std::string(o.name)) << "\n"
                << Tr("usage:") << " keydec " << kLifeCommand.synopsis << "\n";
            return kExitUsage;
        }
    }
    LifeInput input = ReadLifeInput(image, report.readDate);
    // The crane's design service life replaces the default span in which the month of 100 % is
    // looked for, for the key's own figures too.
    if (report.ledger && report.ledger->record.serviceYears)
        input.horizonYears = *report.ledger->record.serviceYears;
    report.crane = ComputeLifeUsed(input, *groups.crane);
    report.mechanism = ComputeLifeUsed(input, *groups.mechanism);
    // Only the values are kept from the classification; the user's separator goes to KeyVerdict,
    // which writes the sentences.
    const ClassificationValues values = Classify(input.counters, ".").values;
    report.craneVerdict = KeyVerdict(report.crane, values, sep);
    report.mechanismVerdict = KeyVerdict(report.mechanism, values, sep);
    // The verdict texts were made with the user's separator before this choice, so JSON carries
    // them as they are, while its figures go through JsonNumber.
    if (parsed.Has("json")) {
        PrintJson(report, out);
    } else {
        PrintText(report, sep, out);
    }
    return FinishOutput(out, err);
}

}  // namespace

// The group options look required in the synopsis, but with --archive or --crane they may be left
// out when the archive's record has the groups.
const Command kLifeCommand = {
    "life",
    "life IMAGE --crane-group G --mechanism-group G [--read-date YYYY-MM-DD] [--archive | "
    "--crane NUMBER] [--json]",
    N_("Prints the design life used of the crane and of the mechanism against their passport\n"
       "groups, from the key's counters: the group's capacity (the smallest product of class\n"
       "and mode limits over its cells, and the cell it comes from), what is used, the share,\n"
       "the pace per year since the installation date up to the read-out and the month of\n"
       "100 % at that pace (within 50 years, or the crane's design service life), and the\n"
       "verdict against the passport. A counter at 65535 makes the figures lower bounds.\n"
       "The read-out's year is the latest that puts the key's reading date on or before the\n"
       "file's modification date.\n"
       "  --crane-group G      A1-A8, 1K-8K or a class and mode such as C4/Q2\n"
       "  --mechanism-group G  M1-M8 or a class and mode such as T5/L2\n"
       "  --read-date DATE     the date of the read-out, YYYY-MM-DD\n"
       "  --archive            also the crane's whole life, from the archive: the crane that\n"
       "                       the image's limiter served (its groups where none are given)\n"
       "  --crane NUMBER       the same for the crane of that number in the archive\n"
       "  --json               the figures as one JSON object\n"
       "Exit status 1 when the image is not a valid key image, 2 for a bad group."),
    RunLife,
};

}  // namespace keydec::cli
