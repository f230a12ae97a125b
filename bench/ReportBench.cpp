// Each report writer on a table shaped like the event log of a full key: 5,455 records of
// ten columns under the header row. Reports the bytes written per second and the file size.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>

#include "report/DocReport.h"
#include "report/HtmlReport.h"
#include "report/TextReport.h"
#include "report/XlsReport.h"

namespace {

using keydec::ReportTable;

// Feeds one synthetic table to four report writers through a common timing loop. The table is
// built on first use and then shared by reference, so its construction stays out of the timed
// passes. Cell values come from the row index by modular arithmetic, which makes every run format
// the same data.
const ReportTable& FullEventLog() {
    static const ReportTable table = [] {
        static const char* const kHeaders[] = {"Блок",   "Дата", "Время", "Загр",     "Период",
                                               "Датчик", "Упр",  "Блкр",  "Контр.вх", "Реле"};
        // 5,456 rows are the header in row 0 plus 5,455 records, so record i lands in row i + 1.
        ReportTable t(10, 5456, 1);
        for (std::size_t c = 0; c < 10; ++c) t.SetCell(c, 0, kHeaders[c]);
        char buf[32];
        for (std::size_t i = 0; i < 5455; ++i) {
            const std::size_t r = i + 1;
            std::snprintf(buf, sizeof buf, "%04zu", i);
            t.SetCell(0, r, buf);
            // Days stop at 28, so each month and day pair is a real date: i = 30 gives "07-03".
            std::snprintf(buf, sizeof buf, "%02zu-%02zu", i % 12 + 1, i % 28 + 1);
            t.SetCell(1, r, buf);
            std::snprintf(buf, sizeof buf, "%02zu:%02zu:%02zu", i % 24, i * 7 % 60, i * 13 % 60);
            t.SetCell(2, r, buf);
            std::snprintf(buf, sizeof buf, "%03zu", i * 37 % 140);
            t.SetCell(3, r, buf);
            std::snprintf(buf, sizeof buf, "%02zu:%02zu:%02zu", i % 3, i * 11 % 60, i % 60);
            t.SetCell(4, r, buf);
            // The trailing space pads the shorter word to the same six letters; the two columns
            // after it pad to four.
            t.SetCell(5, r, i % 17 == 3 ? "Ошибка" : "Норма ");
            t.SetCell(6, r, i % 5 == 1 ? "Было" : "Нет ");
            t.SetCell(7, r, i % 7 == 2 ? "Было" : "Нет ");
            std::string bits;
            // The low eight bits, highest first: i = 9 gives 261, which leaves 5 and prints
            // "00000101".
            for (int b = 7; b >= 0; --b) bits += (i * 29 >> b) & 1 ? '1' : '0';
            t.SetCell(8, r, bits);
            t.SetCell(9, r, i % 4 == 0 ? "Защита" : "Работа");
        }
        return t;
    }();
    return table;
}

// Takes the writer as a function pointer, so all formats share the same loop and stream handling.
// The size kept is the last pass's.
void Write(benchmark::State& state, void (*writer)(const ReportTable&, std::ostream&)) {
    const ReportTable& table = FullEventLog();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        writer(table, out);
        bytes = out.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    // Multiplying one pass's size by the iterations gives the total because each pass writes the
    // same table.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BM_SaveToASCII(benchmark::State& s) { Write(s, keydec::SaveToASCII); }
void BM_SaveToDOC(benchmark::State& s) { Write(s, keydec::SaveToDOC); }
void BM_SaveToXLS(benchmark::State& s) { Write(s, keydec::SaveToXLS); }
void BM_SaveToHTML(benchmark::State& s) { Write(s, keydec::SaveToHTML); }

BENCHMARK(BM_SaveToASCII)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToDOC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToXLS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToHTML)->Unit(benchmark::kMillisecond);

}  // namespace
