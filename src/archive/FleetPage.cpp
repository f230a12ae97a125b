#include "archive/FleetPage.h"

#include <algorithm>
#include <cmath>

#include "protocol/Protocol.h"
#include "report/HtmlReport.h"
#include "summary/Classification.h"

namespace keydec::archive {

namespace {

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

void Cell(std::ostream& out, std::string_view text, std::string_view cls = {}) {
    out << "<td" << (cls.empty() ? "" : " class=\"") << cls << (cls.empty() ? "" : "\"") << ">"
        << HtmlEscape(text) << "</td>";
}

// The share used as a bar (full at 100 %) and its figure; empty where it is not known.
void LifeCell(std::ostream& out, const std::optional<LifeFigure>& figure,
              std::string_view decimalSeparator) {
    out << "<td class=\"life\">";
    if (figure && figure->computable) {
        const double width = std::clamp(figure->percent, 0.0, 100.0);
        out << "<span class=\"bar\"><span" << (figure->percent >= 100 ? " class=\"over\"" : "")
            << " style=\"width:" << FormatNumber(width, 1, ".") << "%\"></span></span>";
    }
    if (figure) out << HtmlEscape(LifeText(*figure, decimalSeparator) + " %");
    out << "</td>";
}

}  // namespace

void WriteFleetPage(const std::vector<LimiterOverview>& limiters, std::time_t now,
                    std::string_view decimalSeparator, std::ostream& out) {
    out << kHead << "<h1>Парк кранов</h1>\n<p class=\"made\">"
        << HtmlEscape("Ограничителей: " + std::to_string(limiters.size()) + ". Составлено " +
                      StampText(LocalStamp(now)) + ".")
        << "</p>\n<table>\n<tr><th>Номер ограничителя</th><th>Кран</th>"
           "<th>Последнее считывание</th><th>Дней назад</th><th>N</th><th>S</th>"
           "<th>Ресурс крана</th><th>Ресурс механизма</th>"
           "<th>Перегрузок с предыдущего</th><th>Отметки</th></tr>\n";
    for (const LimiterOverview& o : limiters) {
        out << "<tr>";
        Cell(out, o.id);
        Cell(out, o.info.crane);
        Cell(out, StampText(o.last));
        const auto when = StampTime(o.last);
        Cell(out,
             when ? std::to_string(
                        static_cast<long long>(std::floor(std::difftime(now, *when) / 86400)))
                  : "",
             "num");
        Cell(out, std::to_string(o.latest.counters.totalCycles), "num");
        Cell(out, NumberText(o.latest.counters.characteristic, decimalSeparator), "num");
        LifeCell(out, o.craneLife, decimalSeparator);
        LifeCell(out, o.mechanismLife, decimalSeparator);
        Cell(out, o.latest.change ? std::to_string(o.latest.change->overloads) : "-", "num");
        std::string flags;
        for (const auto& f : FlagTexts(o.latest.flags)) flags += (flags.empty() ? "" : "; ") + f;
        Cell(out, flags, "flags");
        out << "</tr>\n";
    }
    out << "</table>\n</body>\n</html>\n";
}

}  // namespace keydec::archive
