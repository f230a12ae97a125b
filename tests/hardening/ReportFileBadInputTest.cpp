// Exports that cannot succeed, in each of the four formats: onto a full device, into a folder
// that cannot be written, onto a full disk, into a folder that does not exist, a table the
// format cannot hold. Each gives the reason, and a report already there stays as it was, with
// no temporary file left beside it.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Sandbox.h"
#include "report/ReportFile.h"
#include "report/ReportTable.h"

namespace keydec {
namespace {

using namespace hardening;

constexpr ReportFormat kFormats[] = {ReportFormat::Txt, ReportFormat::Doc, ReportFormat::Xls,
                                     ReportFormat::Htm};

// Cells of about `width` characters, each text its own (a workbook stores a repeated text
// once), Cyrillic and markup among them.
ReportTable Table(std::size_t rows, std::size_t width) {
    ReportTable table(4, rows, 1);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            std::string text = std::to_string(r * 4 + c);
            for (std::size_t n = text.size(); n < width; n += 4) text += r == 0 ? "Блок" : "<&{}";
            table.SetCell(c, r, text);
        }
    }
    return table;
}

std::string ReportName(ReportFormat f) { return "Отчет_N2" + std::string(ReportExtension(f)); }

std::string Outcome(const std::optional<fs::FileError>& error) {
    return error ? error->reason : "written";
}

std::set<std::string> Listing(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// Puts an earlier report of each format into `dir`; returns what the folder holds.
std::set<std::string> EarlierReports(const std::filesystem::path& dir) {
    for (ReportFormat f : kFormats) WriteAll(dir / ReportName(f), "earlier " + ReportName(f));
    return Listing(dir);
}

// "" when every earlier report is still there, unchanged, and nothing else has appeared.
std::string EarlierReportsIntact(const std::filesystem::path& dir,
                                 const std::set<std::string>& listing) {
    if (Listing(dir) != listing) return "the folder's files changed";
    for (ReportFormat f : kFormats) {
        if (ReadAll(dir / ReportName(f)) != "earlier " + ReportName(f)) {
            return ReportName(f) + " changed";
        }
    }
    return "";
}

TEST(ReportFileBadInput, ExportOntoAFullDeviceFails) {
    ScratchDir dir;
    const std::filesystem::path full = FullDevice(dir);
    for (ReportFormat f : kFormats) {
        SCOPED_TRACE(ReportName(f));
        EXPECT_EQ(Outcome(WriteReportFile(full, Table(3, 10), f)), "No space left on device");
        EXPECT_TRUE(IsCharDevice(full));
    }
}

TEST(ReportFileBadInput, ExportIntoAReadOnlyFolderKeepsTheEarlierReport) {
    ScratchDir dir;
    const std::filesystem::path folder = dir / "reports";
    std::filesystem::create_directory(folder);
    const auto listing = EarlierReports(folder);
    std::filesystem::permissions(folder, std::filesystem::perms(0555));
    for (ReportFormat f : kFormats) {
        SCOPED_TRACE(ReportName(f));
        EXPECT_EQ(RunUnprivileged([&] {
                      return Outcome(WriteReportFile(folder / ReportName(f), Table(3, 10), f));
                  }),
                  "Permission denied");
    }
    EXPECT_EQ(EarlierReportsIntact(folder, listing), "");
}

TEST(ReportFileBadInput, ExportOntoAFullDiskKeepsTheEarlierReport) {
    ScratchDir dir;
    const std::filesystem::path disk = dir / "disk";
    std::filesystem::create_directory(disk);
    // About 200 kB in each format, on a 64 kB disk that holds the earlier reports.
    const ReportTable big = Table(500, 100);
    const std::string result = RunWithSmallDisk(disk, 64 * 1024, [&]() -> std::string {
        const auto listing = EarlierReports(disk);
        std::string out;
        for (ReportFormat f : kFormats) {
            out += ReportName(f) + ": " + Outcome(WriteReportFile(disk / ReportName(f), big, f)) +
                   "\n";
        }
        return out + EarlierReportsIntact(disk, listing);
    });
    if (result.rfind("child:", 0) == 0) GTEST_SKIP() << "needs a small disk of its own: " << result;
    std::string expected;
    for (ReportFormat f : kFormats) expected += ReportName(f) + ": No space left on device\n";
    EXPECT_EQ(result, expected);
}

TEST(ReportFileBadInput, ExportIntoAMissingFolderOrOfAnOversizedTableWritesNothing) {
    ScratchDir dir;
    const auto listing = EarlierReports(dir.Path());
    for (ReportFormat f : kFormats) {
        SCOPED_TRACE(ReportName(f));
        EXPECT_EQ(Outcome(WriteReportFile(dir / "missing" / ReportName(f), Table(3, 10), f)),
                  "No such file or directory");
    }
    // A sheet cell holds at most 32,767 characters.
    const auto error =
        WriteReportFile(dir / ReportName(ReportFormat::Xls), Table(2, 40000), ReportFormat::Xls);
    ASSERT_TRUE(error);
    EXPECT_NE(error->reason.find("32,767"), std::string::npos) << error->reason;
    EXPECT_EQ(EarlierReportsIntact(dir.Path(), listing), "");
}

}  // namespace
}  // namespace keydec
