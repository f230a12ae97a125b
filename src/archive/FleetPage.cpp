/*
 * Streams the cranes' ledgers out as one HTML table: the fixed head, a heading row, one row per
 * crane in the order given, then notes on how the totals are made. The life figures arrive ready
 * in each CraneView, while the age of the last read-out in days is worked out here. Record text
 * passes through Cell, which escapes it, so a name with "<" or "&" shows as typed. Cells carry no
 * column name, so their order must match the heading row.
 */
#include "archive/FleetPage.h"

#include <algorithm>
#include <cmath>

#include "report/HtmlReport.h"
#include "report/NumberText.h"
#include "summary/Classification.h"

namespace keydec::archive {

namespace {

// The cells below rely on the class names styled here, so rename them in both places. Browsers
// usually drop backgrounds in print, and print-color-adjust keeps the bars and heading shade on
// paper. The text ends inside an open body, which WriteFleetPage closes.
constexpr std::string_view kHead = R"(<!DOCTYPE html>
<html lang="ru">
<head>
<meta charset="utf-8">
<title>Парк кранов</title>
<style>
body { font-family: "Liberation Sans", Arial, sans-serif; font-size: 10pt; margin: 1.5em; }
h1 { font-size: 14pt; margin: 0 0 0.3em 0; }
p.made { margin: 0 0 1em 0; color: #444; }
table { border-collapse: collapse; width: 100%; }
th, td { border: 1px solid #999; padding: 0.25em 0.5em; text-align: left; vertical-align: top; }
th { background: #e8e8e8; }
td.num { text-align: right; white-space: nowrap; }
td.flags { color: #a00; }
td.life { white-space: nowrap; }
td.verdict { min-width: 22em; }
.bar { display: inline-block; width: 4em; height: 0.8em; border: 1px solid #666;
  vertical-align: middle; margin-right: 0.4em; background: #fff; }
.bar span { display: block; height: 100%; background: #4a7; }
.bar span.over { background: #c33; }
@media print {
  body { margin: 0; font-size: 8pt; }
  @page { size: A4 landscape; margin: 12mm; }
  tr { page-break-inside: avoid; }
  th, .bar span { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
</style>
</head>
<body>
)";

// Only the text is escaped; cls goes out as it is, so pass it fixed class names.
void Cell(std::ostream& out, std::string_view text, std::string_view cls = {}) {
    out << "<td" << (cls.empty() ? "" : " class=\"") << cls << (cls.empty() ? "" : "\"") << ">"
        << HtmlEscape(text) << "</td>";
}

// The share used as a bar (full at 100 %) and its figure; empty where it is not known.
void LifeCell(std::ostream& out, const std::optional<LifeFigure>& figure,
              std::string_view decimalSeparator) {
    out << "<td class=\"life\">";
    if (figure && figure->computable) {
        // The bar is clamped to stay inside its frame, while the colour and the printed figure use
        // the unclamped share: 134.2 gives a full red bar beside the real number. The width is
        // CSS, which needs a point whatever separator the page uses.
        const double width = std::clamp(figure->percent, 0.0, 100.0);
        out << "<span class=\"bar\"><span" << (figure->percent >= 100 ? " class=\"over\"" : "")
            << " style=\"width:" << FormatNumber(width, 1, ".") << "%\"></span></span>";
    }
    if (figure) out << HtmlEscape(LifeText(*figure, decimalSeparator) + " %");
    out << "</td>";
}

}  // namespace

void WriteFleetPage(const std::vector<CraneView>& cranes, std::time_t now,
                    std::string_view decimalSeparator, std::ostream& out) {
    const std::string_view sep = decimalSeparator;
    out << kHead << "<h1>Парк кранов</h1>\n<p class=\"made\">"
        << HtmlEscape("Кранов: " + std::to_string(cranes.size()) + ". Составлено " +
                      StampText(LocalStamp(now)) + ".")
        << "</p>\n<table>\n<tr><th>Кран №</th><th>Кран</th><th>Ограничители</th>"
           "<th>Последнее считывание</th><th>Дней назад</th><th>N</th><th>S</th>"
           "<th>Ресурс крана по ключу</th><th>Ресурс крана всего</th>"
           "<th>Ресурс механизма по ключу</th><th>Ресурс механизма всего</th>"
           "<th>Учет до первого считывания</th>"
           "<th>Перегрузок с предыдущего</th><th>Заключение</th><th>Отметки</th></tr>\n";
    for (const CraneView& v : cranes) {
        const Ledger& l = v.ledger;
        out << "<tr>";
        // A limiter standing as a crane of its own has no crane number to show, so the cell stays
        // blank.
        Cell(out, l.ownCrane ? "" : l.number);
        Cell(out, l.record.name);
        std::string limiters;
        for (const auto& id : l.limiters) limiters += (limiters.empty() ? "" : ", ") + id;
        Cell(out, limiters);
        // Each ledger must hold at least one step, because back() on an empty list is undefined.
        const std::string& last = l.steps.back().readout.stamp;
        Cell(out, StampText(last));
        const auto when = StampTime(last);
        // Days are rounded down: 36 hours give 1.5 and show 1, while a stamp six hours ahead of
        // now shows -1. A stamp that gives no time leaves the cell blank.
        Cell(out,
             when ? std::to_string(
                        static_cast<long long>(std::floor(std::difftime(now, *when) / 86400)))
                  : "",
             "num");
        const Counters& c = l.steps.back().counters;
        Cell(out, std::to_string(c.totalCycles), "num");
        Cell(out, PlainNumber(c.characteristic, 1, sep), "num");
        LifeCell(out, v.last.craneLife, sep);
        // The "по ключу" columns use the last read-out's own figure, the "всего" columns the
        // ledger's total; without a total the cell is empty.
        LifeCell(out, v.crane ? std::optional(v.crane->figure) : std::nullopt, sep);
        LifeCell(out, v.last.mechanismLife, sep);
        LifeCell(out, v.mechanism ? std::optional(v.mechanism->figure) : std::nullopt, sep);
        // One cell serves both totals: the mechanism's basis appears only when the crane has none.
        const std::optional<CraneLife>& basis = v.crane ? v.crane : v.mechanism;
        Cell(out, basis ? basis->basis : "");
        // A dash means there is no earlier read-out to compare with, unlike 0, which means none
        // were counted.
        Cell(out, v.last.latest.change ? std::to_string(v.last.latest.change->overloads) : "-",
             "num");
        std::string verdict;
        if (v.crane) verdict += "Кран: " + VerdictSentence(v.crane->verdict) + ".";
        if (v.mechanism)
            verdict += std::string(verdict.empty() ? "" : " ") +
                       "Механизм: " + VerdictSentence(v.mechanism->verdict) + ".";
        Cell(out, verdict, "verdict");
        std::string flags;
        for (const auto& f : FlagTexts(v.last.latest.flags))
            flags += (flags.empty() ? "" : "; ") + f;
        Cell(out, flags, "flags");
        out << "</tr>\n";
    }
    // The factor is printed from the constant, so the note keeps up if its value changes.
    out << "</table>\n<p class=\"made\">"
        << HtmlEscape(
               "Ресурс всего — сумма по считываниям всех ограничителей крана: пока счетчики "
               "ограничителя растут, учитывается их прирост; после сброса счетчиков, замены "
               "ключа или другого ограничителя учет начинается с показаний этого считывания и "
               "продолжает итог. Моточасы в учете не участвуют. При неизвестной истории до "
               "первого считывания учтенная наработка умножена на " +
               FormatNumber(kUnknownHistoryFactor, 1, sep) +
               " (по ISO 12482). Темп выработки считается от ввода в эксплуатацию (или от даты "
               "установки ограничителя) до даты последнего считывания. ")
        << HtmlEscape(kExpertNote) << "</p>\n</body>\n</html>\n";
}

}  // namespace keydec::archive
