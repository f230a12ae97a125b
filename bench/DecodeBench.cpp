// Decoding a full key image (5,455 records) into the summary and the event-log tables.
#include <benchmark/benchmark.h>

#include <sstream>

#include "FullImage.h"
#include "cli/TablePrint.h"
#include "eventlog/EventLog.h"
#include "summary/SummaryTable.h"

namespace keydec {
namespace {

const KeyImage& Image() {
    static const KeyImage image = FullBenchImage();
    return image;
}

// Both tables are made anew in each pass, so their construction is part of the time; BM_Summary
// makes its table once, before the loop.
void BM_BothTables(benchmark::State& state) {
    for (auto _ : state) {
        ReportTable summary = MakeSummaryTable({2024, 5, 21});
        benchmark::DoNotOptimize(DecodeSummary(Image(), summary, ","));
        ReportTable events = MakeEventLogTable();
        RebuildEventLog(Image(), events);
        // Handing over a pointer into the filled table keeps the compiler from dropping the
        // rebuild as unused work.
        benchmark::DoNotOptimize(events.Cell(9, 5455).data());
    }
    // Counts records, not passes, so the report shows records per second. The 5455 has to match
    // the number of records in the image.
    state.SetItemsProcessed(state.iterations() * 5455);
}
BENCHMARK(BM_BothTables)->Unit(benchmark::kMicrosecond);

void BM_Summary(benchmark::State& state) {
    ReportTable summary = MakeSummaryTable({2024, 5, 21});
    for (auto _ : state) benchmark::DoNotOptimize(DecodeSummary(Image(), summary, ","));
}
BENCHMARK(BM_Summary)->Unit(benchmark::kMicrosecond);

// As the window does it: the same table rebuilt at every show.
void BM_EventLogRebuild(benchmark::State& state) {
    ReportTable events = MakeEventLogTable();
    for (auto _ : state) {
        RebuildEventLog(Image(), events);
        benchmark::DoNotOptimize(events.Cell(9, 5455).data());
    }
    state.SetItemsProcessed(state.iterations() * 5455);
}
BENCHMARK(BM_EventLogRebuild)->Unit(benchmark::kMicrosecond);

// The table is filled before the loop, so only the printing is timed. Each pass starts with an
// empty stream, and the copy that str() makes is timed too.
void BM_EventLogJson(benchmark::State& state) {
    ReportTable events = MakeEventLogTable();
    RebuildEventLog(Image(), events);
    for (auto _ : state) {
        std::ostringstream out;
        cli::PrintTableJson(events, out);
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(BM_EventLogJson)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace keydec

BENCHMARK_MAIN();
