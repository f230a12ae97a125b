/*
 * Builds a printable HTML report on one key read-out and writes it to a stream. SaveProtocol calls
 * the section functions in page order, and they append to one Html buffer in memory, which goes
 * out in a single write at the end. The sections draw on two sources: the ready summary table,
 * addressed by fixed row numbers, and the raw image, from which life, spectrum and event figures
 * are computed. ProtocolReadoutDate settles the read-out date for the sections that need one. Text
 * from the data passes through escaping; Raw is kept for finished markup.
 */
#include "inspection/Protocol.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <vector>

#include "eventlog/EventLog.h"
#include "image/ImageLayout.h"
#include "image/Sha256.h"
#include "inspection/Charts.h"
#include "inspection/EventStats.h"
#include "inspection/ProtocolEvents.h"
#include "inspection/Verdict.h"
#include "report/CellText.h"
#include "report/HtmlReport.h"
#include "report/NumberText.h"
#include "report/PadNumber.h"
#include "summary/Classification.h"
#include "summary/ReadoutDate.h"
#include "text/ProgramVersion.h"

namespace keydec {

namespace {

// The UTF-8 bytes of the no-break space U+00A0, which keeps a grouped number on one line.
constexpr std::string_view kNbsp = "\xC2\xA0";

// Sizes are in millimetres and points because the page is meant for paper. The colour-adjust rules
// keep the bar fills and grey header cells in print, the break rules hold rows, figures and keep
// blocks together, and the table-header-group rule repeats column headings on each page a table
// runs over. The class names are used by the section functions below, so rename them in both
// places.
constexpr std::string_view kStyle = R"(<style>
@page { size: A4 portrait; margin: 14mm 12mm 14mm 16mm; }
* { box-sizing: border-box; }
html { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, Helvetica, sans-serif;
  font-size: 9pt; line-height: 1.25; color: #000; margin: 0; }
@media screen { body { max-width: 182mm; margin: 8mm auto; } }
h1 { font-size: 15pt; text-align: center; margin: 0 0 1mm 0; letter-spacing: 0.1em; }
.subtitle { text-align: center; font-size: 10.5pt; margin: 0 0 4mm 0; }
h2 { font-size: 11pt; margin: 5mm 0 2mm 0; break-after: avoid; page-break-after: avoid; }
h3 { font-size: 9.5pt; margin: 3mm 0 1mm 0; break-after: avoid; page-break-after: avoid; }
p { margin: 1mm 0; }
table { border-collapse: collapse; width: 100%; }
th, td { border: 0.6pt solid #777; padding: 0.5mm 1.5mm; text-align: left; vertical-align: top; }
th { background: #e8e8e8; }
tr, .keep, figure { break-inside: avoid; page-break-inside: avoid; }
thead { display: table-header-group; }
.ident { table-layout: fixed; }
.ident td:first-child { width: 45%; }
.ident td { border: none; padding: 0.3mm 1.5mm; }
.ident { margin-bottom: 2mm; }
.mono { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; font-size: 7pt;
  word-break: break-all; }
.summary td { padding: 0.45mm 1.5mm; }
.summary td:first-child { width: 62%; }
.summary tr.blank td { height: 1.6mm; padding: 0; }
.classes td:first-child { width: 50%; }
.stats td:first-child { width: 62%; }
.num { text-align: right; white-space: nowrap; }
.events { font-size: 8pt; }
.events td, .events th { padding: 0.2mm 1mm; white-space: nowrap; }
.page { break-before: page; page-break-before: always; }
.note { font-size: 8.5pt; }
.warn { font-weight: bold; }
figure { margin: 2mm 0; }
figcaption { font-weight: bold; margin-bottom: 1mm; }
svg { display: block; width: 100%; height: auto; }
svg text { font-family: inherit; font-size: 11px; fill: #000; }
.charts { display: flex; gap: 6mm; }
.charts figure { flex: 1; }
.sign { margin-top: 8mm; }
.sign td { border: none; padding: 3mm 1.5mm 0 0; }
.sign td.line { border-bottom: 0.6pt solid #000; width: 62%; }
</style>
)";

// Collects the document in one string. The methods return the object itself, so calls can be
// chained. Whatever comes from the image, the summary or the user must go through Text or Element;
// Raw would let its markup characters through.
class Html {
public:
    // Markup of the program's own, as it is.
    Html& Raw(std::string_view s) {
        out_ += s;
        return *this;
    }
    // Any text, escaped.
    Html& Text(std::string_view s) {
        out_ += HtmlEscape(s);
        return *this;
    }
    // Only the text is escaped; tag and attrs go in as they are and must be the program's own
    // literals.
    Html& Element(std::string_view tag, std::string_view text, std::string_view attrs = {}) {
        out_ += '<';
        out_ += tag;
        if (!attrs.empty()) (out_ += ' ') += attrs;
        out_ += '>';
        Text(text);
        ((out_ += "</") += tag) += ">\n";
        return *this;
    }
    // Gives the buffer itself, so that SaveProtocol can reserve room before the first append and
    // write the bytes out at the end.
    std::string& Str() { return out_; }

private:
    std::string out_;
};

// A space is only remembered, and is written when another character follows. Leading blanks are
// dropped because out is still empty, trailing ones because nothing follows: "  A   12 " becomes
// "A 12".
std::string OneLine(std::string_view text) {
    std::string out;
    bool blank = false;
    for (char c : CleanCellText(text)) {
        if (c == ' ') {
            blank = !out.empty();
            continue;
        }
        if (blank) out.push_back(' ');
        blank = false;
        out.push_back(c);
    }
    return out;
}

std::string Percent(double p, std::string_view sep) {
    // Two decimals would show a tiny but real share as zero: 0.003 becomes "< 0.01 %", while an
    // exact 0 stays zero. The sign is escaped later, when the text is put into the page.
    if (p > 0 && p < 0.005) return "< " + FormatNumber(0.01, 2, sep) + " %";
    return FormatNumber(p, 2, sep) + " %";
}

// Year and month must not be negative, as the cast to unsigned would turn them into huge numbers.
std::string MonthText(const YearMonth& ym) {
    return PadNumber(static_cast<std::uint64_t>(ym.year), 4) + "-" +
           PadNumber(static_cast<std::uint64_t>(ym.month), 2);
}

std::string DateText(const Date& d) {
    const auto part = [](int v, unsigned digits) {
        // A negative part is printed as it is, since the cast for PadNumber would turn -1 into a
        // number of twenty digits.
        return v < 0 ? std::to_string(v) : PadNumber(static_cast<std::uint64_t>(v), digits);
    };
    return part(d.year, 4) + "-" + part(d.month, 2) + "-" + part(d.day, 2);
}

// In band order, so index b belongs to the label "Q" + (b + 1) and to counter b of the image.
constexpr std::string_view kBandNames[header::kBands] = {"5–24 %", "25–49 %", "50–74 %", "75–99 %",
                                                         "≥ 100 %"};

// The class applies to the value cell alone and is written unescaped, so it must be a literal;
// caption and value are escaped.
void Row(Html& h, std::string_view caption, std::string_view value, std::string_view cls = {}) {
    h.Raw("<tr><td>").Text(caption).Raw(cls.empty() ? "</td><td>" : "</td><td class=\"");
    if (!cls.empty()) h.Raw(cls).Raw("\">");
    h.Text(value).Raw("</td></tr>\n");
}

// The row numbers are those of the summary table: 2 for the installation date, 3 for the reading
// date, 5 for the limiter number. A change of that table's order must be followed here and in the
// other sections that read it.
void Identification(Html& h, const ProtocolSource& src) {
    const ReportTable& t = src.summary;
    h.Raw("<table class=\"ident\">\n");
    Row(h, "Кран (наименование, номер):", t.Cell(1, kCraneRow));
    Row(h, "Идентификационный номер ограничителя:", t.Cell(1, 5));
    Row(h, "Дата установки ограничителя:", t.Cell(1, 2));
    Row(h, "Дата считывания информации:", t.Cell(1, 3));
    // The reading date in the image header consists of two date bytes, hours and minutes, so the
    // year shown here comes from ProtocolReadoutDate.
    Row(h, "Дата считывания (с годом):", DateText(ProtocolReadoutDate(src)));
    Row(h, "Дата протокола:", DateText(src.today));
    Row(h, "Образ ключа, SHA-256:", Sha256Hex(src.image), "mono");
    Row(h, "Программа:", "keydec " + std::string(ProgramVersion()));
    h.Raw("</table>\n");
}

void Summary(Html& h, const ReportTable& t) {
    h.Element("h2", "1. Сводные данные ключа");
    h.Raw("<table class=\"summary\">\n");
    for (std::size_t r = 0; r < t.RowCount(); ++r) {
        // A row counts as a spacer when its first two cells are empty; the style sheet then makes
        // it a thin gap instead of a full line.
        const bool blank = t.Cell(0, r).empty() && t.Cell(1, r).empty();
        h.Raw(blank ? "<tr class=\"blank\">" : "<tr>");
        for (std::size_t c = 0; c < t.ColCount(); ++c)
            h.Raw("<td>").Text(t.Cell(c, r)).Raw("</td>");
        h.Raw("</tr>\n");
    }
    h.Raw("</table>\n");
}

// Sets crane and mechanism side by side. Their rows in the summary lie ten apart, 14 to 17 and 24
// to 27; the last line holds the passport groups from the source, or a phrase saying that none is
// set.
void ClassificationTable(Html& h, const ProtocolSource& src) {
    const ReportTable& t = src.summary;
    const auto passport = [](const std::optional<PassportGroup>& g) {
        return g ? g->text : std::string("не задана");
    };
    h.Element("h2", "2. Классификация крана и механизма");
    h.Raw(
        "<table class=\"classes\">\n<thead><tr><th>Показатель</th><th>Кран</th>"
        "<th>Механизм</th></tr></thead>\n<tbody>\n");
    const struct {
        std::string_view caption;
        std::string crane, mechanism;
    } rows[] = {
        {"Коэффициент распределения нагрузки (Kp, Km)", t.Cell(1, 14), t.Cell(1, 24)},
        {"Класс использования", t.Cell(1, 15), t.Cell(1, 25)},
        {"Режим нагружения", t.Cell(1, 16), t.Cell(1, 26)},
        {"Группа режима по данным ключа", t.Cell(1, 17), t.Cell(1, 27)},
        {"Группа режима по паспорту", passport(src.craneGroup), passport(src.mechanismGroup)},
    };
    for (const auto& r : rows) {
        h.Raw("<tr><td>").Text(r.caption).Raw("</td><td>").Text(r.crane).Raw("</td><td>");
        h.Text(r.mechanism).Raw("</td></tr>\n");
    }
    h.Raw("</tbody>\n</table>\n");
}

// Puts the forecast into words. Which fields of the figure are read depends on the outlook: fullAt
// for Month, horizonYears and horizonEnd for BeyondHorizon, none for the others. There is no
// default branch, so a compiler that checks switches can point out a new enumerator; the empty
// return is for a value outside the list.
std::string OutlookText(const LifeFigure& f, std::string_view sep) {
    switch (f.outlook) {
        case LifeOutlook::Month:
            return "100 % — ориентировочно в " + MonthText(f.fullAt) + ".";
        case LifeOutlook::Reached:
            return "100 % расчетного ресурса уже выработано.";
        case LifeOutlook::NoWear:
            return "Наработка не зарегистрирована: срок не прогнозируется.";
        case LifeOutlook::NoPace:
            return "Срок выработки 100 % не прогнозируется: нет темпа от даты установки.";
        case LifeOutlook::Beyond:
            return "100 % — не ранее " + FormatNumber(10000, 0, sep) + " года.";
        case LifeOutlook::BeyondHorizon:
            return "При этом темпе 100 % не будет выработано в пределах " +
                   std::to_string(f.horizonYears) +
                   (f.horizonYears == kDefaultHorizonYears ? " лет" : " лет срока службы крана") +
                   " (до " + MonthText(f.horizonEnd) + "): срок не прогнозируется.";
    }
    return {};
}

void VerdictParagraph(Html& h, std::string_view lead, const std::vector<VerdictLine>& lines) {
    // Plain style needs exactly one line and that line must be Within; several findings, or an
    // empty list, are printed in bold.
    const bool within = lines.size() == 1 && lines[0].finding == Finding::Within;
    h.Element("p", std::string(lead) + VerdictSentence(lines) + ".",
              within ? "class=\"verdict\"" : "class=\"verdict warn\"");
}

// States in words the rules by which Judge reaches its verdict, so a change of those rules or of
// the factor for an unknown history must be made here too. The factor is formatted, not written
// into the text, to follow the chosen decimal separator.
std::string VerdictRules(std::string_view sep) {
    return "Заключение: группа превышена, если выработано 100 % расчетного ресурса и более; "
           "режим нагружения превышен, если режим по коэффициенту распределения нагрузки "
           "(Kp, Km) тяжелее режима паспортной пары или, для группы, самого тяжелого режима, "
           "который группа допускает при классе по данным ключа; класс использования превышен, "
           "если класс по числу циклов (N) или времени загрузки (T) выше класса паспортной пары "
           "или, для группы, самого высокого класса, который группа допускает при режиме по "
           "данным ключа; иначе — в пределах группы по паспорту. За весь срок службы при "
           "неизвестной истории N и T, как и выработка, умножены на " +
           FormatNumber(1.5, 1, sep) +
           ". Моточасы в заключении не участвуют. Темп выработки считается до даты "
           "считывания.";
}

// Shows the share of design life used according to this key alone, for the crane or the mechanism.
// Without a passport group, or with one whose life cannot be computed, a single sentence explains
// why. Otherwise come the figures, the bar, the pace and forecast, warnings on doubtful counters
// or dates, and the verdict.
void LifeBlock(Html& h, const ProtocolSource& src, std::string_view title,
               const std::optional<PassportGroup>& group) {
    // The block stays open until the end of the function, so each early return has to close it
    // itself.
    h.Raw("<div class=\"keep\">\n").Element("h3", title);
    if (!group) {
        h.Element("p", "Группа режима по паспорту не задана: выработка ресурса не рассчитана.");
        h.Raw("</div>\n");
        return;
    }
    const std::string_view sep = src.decimalSeparator;
    LifeInput input = ReadLifeInput(src.image, ProtocolReadoutDate(src));
    // Has to be set before ComputeLifeUsed, which takes the forecast's limit from the input.
    input.horizonYears = src.serviceYears.value_or(kDefaultHorizonYears);
    const LifeFigure f = ComputeLifeUsed(input, *group);
    const bool crane = group->subject == LifeSubject::Crane;
    if (!f.computable) {
        // Takes the class from the first two characters of the group's text, which must therefore
        // begin with the class name.
        h.Element("p", "Группа по паспорту " + group->text + ": у класса " +
                           group->text.substr(0, 2) +
                           " нет верхней границы, выработка ресурса не рассчитывается.");
        h.Raw("</div>\n");
        return;
    }
    // The group's subject decides the unit: load cycles in whole numbers for a crane, hours at
    // full load with one decimal for a mechanism.
    const std::string unit = crane ? " эквивалентных циклов нагружения" : " ч при полной нагрузке";
    const int decimals = crane ? 0 : 1;
    h.Element("p", "Группа по паспорту " + group->text + " (по клетке " + f.design.pair +
                       "): расчетный ресурс " + FormatNumber(f.design.capacity, decimals, sep) +
                       unit + "; выработано " + FormatNumber(f.used, 1, sep) + " — " +
                       Percent(f.percent, sep) + ".");
    h.Raw("<figure>\n").Raw(LifeBar(f.percent, sep)).Raw("</figure>\n");
    // Without a yearly pace only the outlook is printed, which says why there is no forecast.
    if (f.percentPerYear) {
        h.Element("p", "Темп с даты установки (" + MonthText(f.installed) + "): " +
                           Percent(*f.percentPerYear, sep) + " в год. " + OutlookText(f, sep));
    } else {
        h.Element("p", OutlookText(f, sep));
    }
    if (!f.installationValid) {
        h.Element("p",
                  "Дата установки ограничителя «" + src.summary.Cell(1, 2) +
                      "» не может быть датой: темп выработки и срок не рассчитаны.",
                  "class=\"warn\"");
    }
    // 65,535 is the largest value a two-byte counter can hold, so the true count may be higher and
    // the share is only a lower limit.
    if (f.lowerBound) {
        h.Element("p",
                  std::string(crane ? "Счетчик рабочих циклов" : "Счетчик времени загрузки") +
                      " достиг 65" + std::string(kNbsp) +
                      "535 и мог перестать считать: выработка не меньше указанной.",
                  "class=\"warn\"");
    }
    // Only the numeric values are used here, so the separator passed in does not reach the page.
    const ClassificationValues v = Classify(input.counters, ".").values;
    VerdictParagraph(h, "Заключение по ключу: ",
                     Judge({*group, f, crane ? v.kp : v.km, crane ? v.cycles : v.minutes}, sep));
    h.Raw("</div>\n");
}

// The counterpart of LifeBlock for the whole service life. It computes nothing: figure, basis and
// verdict arrive ready in the total. An absent or uncomputable total is left out without a word,
// as LifeBlock has already given the reasons for the key.
void CraneTotalBlock(Html& h, const ProtocolSource& src, std::string_view title,
                     const std::optional<CraneTotal>& total) {
    if (!total || !total->figure.computable) return;
    const std::string_view sep = src.decimalSeparator;
    const LifeFigure& f = total->figure;
    const bool crane = f.group.subject == LifeSubject::Crane;
    const std::string unit = crane ? " эквивалентных циклов нагружения" : " ч при полной нагрузке";
    h.Raw("<div class=\"keep\">\n").Element("h3", std::string(title) + " за весь срок службы");
    // Two sums are shown: recorded is what the read-outs add up to, while f.used also takes in the
    // time before the first of them.
    h.Element("p", "Группа по паспорту " + f.group.text + ": расчетный ресурс " +
                       FormatNumber(f.design.capacity, crane ? 0 : 1, sep) + unit +
                       "; учтено по считываниям " + FormatNumber(total->recorded, 1, sep) +
                       ", всего с учетом истории " + FormatNumber(f.used, 1, sep) + " — " +
                       Percent(f.percent, sep) + ".");
    h.Raw("<figure>\n").Raw(LifeBar(f.percent, sep)).Raw("</figure>\n");
    h.Element("p", "Учет до первого считывания: " + total->basis + ".");
    if (f.percentPerYear) {
        h.Element("p", "Темп с " + MonthText(f.paceFrom) + " до даты считывания: " +
                           Percent(*f.percentPerYear, sep) + " в год. " + OutlookText(f, sep));
    } else {
        h.Element("p", OutlookText(f, sep));
    }
    VerdictParagraph(h, "Заключение по крану: ", total->verdict);
    h.Raw("</div>\n");
}

void CraneLife(Html& h, const ProtocolSource& src) {
    // Without archive totals the protocol describes the key alone and this part is absent.
    if (!src.crane) return;
    const CraneTotals& c = *src.crane;
    h.Element("p",
              (c.ownCrane ? "По архиву: кран ограничителя " + c.number
                          : "По архиву: кран № " + c.number) +
                  ", ограничители " + c.limiters + ", считываний " + std::to_string(c.readouts) +
                  ". Выработка суммирована по всем считываниям: пока счетчики ограничителя "
                  "растут, учитывается их прирост; после сброса счетчиков, замены ключа или "
                  "другого ограничителя учет начинается с показаний этого считывания и "
                  "продолжает итог. Моточасы в учете не участвуют.",
              "class=\"note\"");
    // The totals then do not include the key shown in this protocol, and the reader has to be
    // told.
    if (!c.imageStored)
        h.Element("p", "Этого образа нет в архиве: итог крана — по его считываниям в архиве.",
                  "class=\"warn\"");
    CraneTotalBlock(h, src, "Кран", c.crane);
    CraneTotalBlock(h, src, "Механизм", c.mechanism);
    if (c.serviceLifePassed) h.Element("p", "Срок службы крана: " + *c.serviceLifePassed + ".");
}

// The figures for the key come first, then those for the crane; the rules stand once after both
// because the verdicts of both rest on them.
void Life(Html& h, const ProtocolSource& src) {
    h.Element("h2", "3. Выработка расчетного ресурса");
    h.Element("p",
              "Выработка оценена по эквивалентным циклам нагружения, по таблицам групп "
              "классификации: ресурс группы — наименьшее из произведений верхней границы класса "
              "использования на верхнюю границу коэффициента распределения нагрузки по клеткам "
              "группы.",
              "class=\"note\"");
    LifeBlock(h, src, "Кран", src.craneGroup);
    LifeBlock(h, src, "Механизм", src.mechanismGroup);
    CraneLife(h, src);
    h.Element("p", VerdictRules(src.decimalSeparator), "class=\"note\"");
    h.Element("p", std::string(kExpertNote), "class=\"note warn\"");
}

void Spectrum(Html& h, const ProtocolSource& src) {
    const ClassificationInput in = ReadClassificationInput(src.image);
    std::vector<Bar> cycles, hours;
    for (std::size_t b = 0; b < header::kBands; ++b) {
        const std::string label = "Q" + std::to_string(b + 1);
        const std::string band(kBandNames[b]);
        // The last band, Q5, is load of 100 % and more and is drawn in the alert colour.
        const bool over = b + 1 == header::kBands;
        cycles.push_back({label, band, FormatNumber(in.cycles[b], 0, src.decimalSeparator),
                          static_cast<double>(in.cycles[b]), over});
        // This h hides the Html parameter inside the loop, so nothing can be written to the page
        // here. Dividing by 60.0 keeps the fraction: 90 minutes give 1.5 hours.
        const double h = in.minutes[b] / 60.0;
        hours.push_back({label, band, FormatNumber(h, 1, src.decimalSeparator), h, over});
    }
    h.Element("h2", "4. Нагружение по диапазонам загрузки");
    h.Raw("<div class=\"charts\">\n<figure>\n<figcaption>Число рабочих циклов</figcaption>\n");
    // An empty axis note leaves the bottom line free for the band ranges, which are passed as
    // sub-labels. A width of 300 suits two charts side by side.
    h.Raw(BarChart(cycles, "", 300, 190)).Raw("</figure>\n");
    h.Raw("<figure>\n<figcaption>Время работы под нагрузкой, ч</figcaption>\n");
    h.Raw(BarChart(hours, "", 300, 190)).Raw("</figure>\n</div>\n");
}

// Sets the log's statistics beside the limiter's own counter, then adds the histogram, the record
// lists and the plausibility section. The statistics are computed once and handed on to the lists,
// so that table and lists agree.
void Events(Html& h, const ProtocolSource& src) {
    const EventStats s = ComputeEventStats(src.image);
    const auto count = [](std::size_t n) { return std::to_string(n); };
    // The limiter's own count of cycles in the top band, bytes 53 and 54 of the image, to be
    // compared with the overloads found in the log.
    const std::uint32_t q5 = ReadField(src.image, header::Cycles(header::kBands - 1));
    // Table, notes and histogram share one unbroken block. It is closed before the record lists,
    // which can be longer than a page.
    h.Raw("<div class=\"keep\">\n");
    h.Element("h2", "5. События журнала");
    h.Raw("<table class=\"stats\">\n");
    Row(h, "Записей в журнале событий", count(s.records), "num");
    Row(h, "Перегрузки (загрузка 100 % и более при исправном датчике)", count(s.overloads), "num");
    Row(h, "Счетчик ограничителя «Циклов с загрузкой Q5»", count(q5), "num");
    Row(h, "Загрузка 100 % и более при неисправном датчике", count(s.faultedOverloads), "num");
    Row(h, "Неисправности датчика", count(s.sensorFaults), "num");
    Row(h, "События «Упр»", count(s.controlEvents), "num");
    Row(h, "События «Блкр»", count(s.blockEvents), "num");
    Row(h, "Реле в режиме «Защита»", count(s.relayProtection), "num");
    Row(h, "Записи с неопределенной загрузкой («---»), вне расчета загрузки",
        count(s.undefinedLoads), "num");
    std::string highest = "—";
    if (s.highest) {
        EventRow row;
        // The statistics keep only the number of the record, so it is decoded again for its block,
        // date and time cells.
        EventRowDecoder(src.image).Decode(*s.highest, row);
        highest = std::to_string(s.highestLoad) + " % (блок " + std::string(row.Cell(0)) + ", " +
                  std::string(row.Cell(1)) + " " + std::string(row.Cell(2)) + ")";
    }
    Row(h, "Наибольшая загрузка при исправном датчике", highest, "num");
    h.Raw("</table>\n");
    // The two counts may differ. With 3 overloads in the log and 5 on the counter the log is
    // merely incomplete, which gets an ordinary note; 5 in the log and 3 on the counter contradict
    // each other and are printed in bold.
    if (s.overloads != q5) {
        h.Element("p",
                  "Перегрузок в журнале " + count(s.overloads) + ", счетчик Q5 — " + count(q5) +
                      (s.overloads < q5 ? ": журнал хранит не все циклы (старые записи вытеснены "
                                          "или не записаны)."
                                        : ": в журнале больше перегрузок, чем насчитал счетчик."),
                  s.overloads < q5 ? "class=\"note\"" : "class=\"note warn\"");
    }
    h.Element("p",
              "Перегрузка — запись с загрузкой 100 % грузоподъемности и более при исправном "
              "датчике («Норма» в «Датчик»); записи с неисправным датчиком считаются отдельно. "
              "Наибольшая загрузка и распределение — по записям с исправным датчиком.",
              "class=\"note\"");

    std::vector<Bar> bins;
    for (std::size_t i = 0; i < kHistogramBins; ++i) {
        const std::uint64_t from = i * kHistogramStep;
        // The label is the lower end of the bin: i = 4 gives "40", and the last, i = 20, gives
        // "≥200" because it has no upper end. Bins from kOverloadPercent on are drawn in the alert
        // colour.
        bins.push_back({i + 1 == kHistogramBins ? "≥" + std::to_string(from) : std::to_string(from),
                        "", std::to_string(s.histogram[i]), static_cast<double>(s.histogram[i]),
                        from >= kOverloadPercent});
    }
    h.Raw("<figure>\n<figcaption>Распределение событий по загрузке, шаг 10 %</figcaption>\n");
    // These 21 bars are more than 12, so BarChart sets their texts in the smaller font.
    h.Raw(BarChart(bins, "загрузка, % от грузоподъемности (начало интервала)", 600, 180));
    h.Raw("</figure>\n</div>\n");

    const Date readout = ProtocolReadoutDate(src);
    // Both results are finished markup and go in unescaped, so the functions that make them must
    // escape the image name and any other text themselves.
    h.Raw(EventListsHtml({src.image, s, readout, src.imageName}));
    h.Raw(PlausibilityHtml("6. " + std::string(kPlausibilityTitle),
                           CheckPlausibility(src.image, readout)));
}

// Only the name is filled in, from the summary; the empty values leave a ruled line to be
// completed by hand.
void Signature(Html& h, const ReportTable& summary) {
    h.Raw("<div class=\"keep sign\">\n");
    h.Element("h3", "Протокол составил");
    h.Raw("<table>\n");
    const struct {
        std::string_view caption;
        std::string value;
    } lines[] = {{"Должность", ""},
                 {"Фамилия, инициалы", summary.Cell(1, kSignatureRow)},
                 {"Подпись", ""},
                 {"Дата", ""}};
    for (const auto& l : lines) {
        h.Raw("<tr><td>").Text(l.caption).Raw("</td><td class=\"line\">").Text(l.value);
        h.Raw("</td></tr>\n");
    }
    h.Raw("</table>\n</div>\n");
}

}  // namespace

// Takes the date given with the source first, then the key's own reading date placed in a year
// that does not go past today, and today as the last resort. The sections call this instead of
// reading the date themselves, so that they cannot disagree.
Date ProtocolReadoutDate(const ProtocolSource& source) {
    if (source.readout) return *source.readout;
    if (const auto read = ReadingDateOnOrBefore(source.image, source.today)) return *read;
    return source.today;
}

void SaveProtocol(const ProtocolSource& src, std::ostream& out) {
    Html h;
    // Room for a typical report up front, to spare repeated copying as the string grows; a longer
    // one still grows as needed.
    h.Str().reserve(64 * 1024);
    h.Raw("<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n");
    // A title is one line of plain text: blanks as single blanks, none at the ends.
    const std::string crane = OneLine(src.summary.Cell(1, kCraneRow));
    h.Element("title", crane.empty() ? std::string("Протокол") : "Протокол — " + crane);
    h.Raw(kStyle);
    // Comes after kStyle because of two CSS rules of equal weight the later one wins.
    h.Raw(PageMarginsStyle(src.summary.Cell(1, 5), Sha256Hex(src.image)));
    h.Raw("</head>\n<body>\n");
    h.Element("h1", "ПРОТОКОЛ");
    h.Element("p", "считывания и анализа данных ключа ограничителя грузоподъемности",
              "class=\"subtitle\"");
    Identification(h, src);
    Summary(h, src.summary);
    // An empty element that starts a new page in print, so the identification and summary stand
    // apart from the analysis.
    h.Raw("<div class=\"page\"></div>\n");
    ClassificationTable(h, src);
    Life(h, src);
    Spectrum(h, src);
    Events(h, src);
    Signature(h, src.summary);
    h.Raw("</body>\n</html>\n");
    // The document is complete before the first byte goes out. A failed write shows only in the
    // state of the stream, which is left to the caller.
    out.write(h.Str().data(), static_cast<std::streamsize>(h.Str().size()));
}

}  // namespace keydec
