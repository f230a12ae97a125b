/*
 * Ties the committed sample key to the generator and to the tables decoded from it. The file is
 * compared with a freshly made key, its summary with fixed texts, and its event log with fixed
 * counts, so a change in either the generator or the decoding shows up here.
 */
#include <gtest/gtest.h>

#include "DemoKey.h"
#include "eventlog/EventLog.h"
#include "image/ImageFile.h"
#include "summary/SummaryTable.h"

namespace keydec {
namespace {

const char* const kDemoFile = KEYDEC_SOURCE_DIR "/samples/demo.512";

KeyImage CommittedDemo() {
    KeyImage image{};
    const auto error = LoadImageFile(kDemoFile, image);
    // ASSERT cannot be used in a function that returns a value, so a failed load is only recorded.
    // The error is dereferenced only when the check fails, that is, when there is one.
    EXPECT_FALSE(error.has_value()) << error->what << " " << error->reason;
    return image;
}

TEST(DemoSample, CommittedFileIsWhatTheGeneratorMakes) {
    EXPECT_EQ(std::filesystem::file_size(kDemoFile), kImageSize);
    EXPECT_TRUE(CommittedDemo() == MakeDemoKey())
        << "samples/demo.512 is stale: rebuild it with build/samples/make-demo-key";
}

TEST(DemoSample, GoldenSummary) {
    // The rows agree with each other: the five bands 980, 760, 455, 210 and 17 add up to 2422, and
    // the five load times to 154:05.
    const char* const want[35] = {
        "0289",     "",         "2021-08",  "05-21 14:07", "008",      "01473",        "0312",
        "00980",    "00760",    "00455",    "00210",       "00017",    "02422",        "545,46",
        "0,2252",   "C0",       "Q2",       "1K(--)",      "00072:25", "00048:10",     "00023:48",
        "00009:05", "00000:37", "00154:05", "0,1783",      "T0",       "L2",           "--",
        "4",        "25,00 т",  "00187:42", "00163:15",    "",         "Фамилия А.Б.", "2024-05-21",
    };
    // The date given here comes back as the last row; a fixed one keeps the expected texts the
    // same on any day.
    ReportTable table = MakeSummaryTable({2024, 5, 21});
    ASSERT_TRUE(DecodeSummary(CommittedDemo(), table, ","));
    for (std::size_t r = 0; r < 35; ++r) EXPECT_EQ(table.Cell(1, r), want[r]) << "row " << r;
}

TEST(DemoSample, IsAPlausibleKey) {
    ReportTable events = MakeEventLogTable();
    RebuildEventLog(CommittedDemo(), events);
    // 312 records and the header, which is why the loop starts at row 1.
    ASSERT_EQ(events.RowCount(), 313u);
    int overloads = 0;
    int faults = 0;
    for (std::size_t r = 1; r < events.RowCount(); ++r) {
        if (events.Cell(5, r) == "Ошибка") {
            ++faults;
        } else if (events.Cell(9, r) == "Защита") {
            ++overloads;
            EXPECT_GT(std::stoi(events.Cell(3, r)), 100) << "row " << r;
        }
    }
    EXPECT_EQ(faults, 3);
    // The same 17 as the cycle counter of band 5 in the summary.
    EXPECT_EQ(overloads, 17);
    EXPECT_EQ(events.Cell(1, 1), "03-04");
    EXPECT_EQ(events.Cell(1, 312), "05-20");
}

}  // namespace
}  // namespace keydec
