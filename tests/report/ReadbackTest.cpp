// The report files read back by real readers: xlrd for the .xls, LibreOffice for all four.
// Slow (LibreOffice starts once per format), so labelled "readback".

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "DemoKey.h"
#include "ReportTestSupport.h"
#include "eventlog/EventLog.h"
#include "image/ImageBuilder.h"
#include "report/CellText.h"
#include "report/ReportFile.h"
#include "summary/SummaryTable.h"

namespace keydec {
namespace {

using test::TempDir;

// The name becomes part of file names and shell commands, so it has to be unique among the tables.
struct Named {
    std::string name;  // the file's base name
    ReportTable table;
};

KeyImage FullKey() {
    ImageBuilder b;
    b.SetSignature()
        .SetVersion(8)
        .SetCapacity(1000, 1)
        .SetLoadScaleDivisor(100)
        .SetTransferCoefficient(2)
        .SetSpan(1000, 3000);
    // Each field runs through its range at its own pace, so neighbouring rows differ. The second
    // date number stays within 1 to 28, which exists in every month. For i = 100 the date is {5,
    // 17}, the time {4, 40, 40} and the raw load 3700 % 1300 = 1100.
    for (unsigned i = 0; i < 5455; ++i) {
        EventRecord e;
        e.date = {static_cast<std::uint8_t>(i % 12 + 1), static_cast<std::uint8_t>(i % 28 + 1)};
        e.time = {static_cast<std::uint8_t>(i % 24), static_cast<std::uint8_t>(i * 7 % 60),
                  static_cast<std::uint8_t>(i * 13 % 60)};
        e.period = {static_cast<std::uint8_t>(i % 3), static_cast<std::uint8_t>(i % 60),
                    static_cast<std::uint8_t>(i * 3 % 60)};
        e.rawLoad = static_cast<std::uint16_t>(i * 37 % 1300);
        // The product wraps at 256 in the cast; as 29 is odd, all 256 byte values turn up.
        e.controlInputs = static_cast<std::uint8_t>(i * 29);
        e.status = static_cast<std::uint8_t>(i % 64);
        b.AddEvent(e);
    }
    return b.Image();
}

ReportTable Events(const KeyImage& image) {
    ReportTable t = MakeEventLogTable();
    RebuildEventLog(image, t);
    return t;
}

// Built on the first call and shared by all tests of this run, since the full log is costly to
// make. The checks inside therefore run once, and a failure counts against the test that asked
// first. Callers may keep references into it.
const std::vector<Named>& Tables() {
    static const std::vector<Named> tables = [] {
        const KeyImage demo = MakeDemoKey();
        ReportTable summary = MakeSummaryTable({2024, 5, 21});
        summary.SetCell(1, kCraneRow, "<script>alert(1)</script> }{\\rtf1 \\par");
        summary.SetCell(1, kSignatureRow, "Иванов И.И. & \"сын\"");
        EXPECT_TRUE(DecodeSummary(demo, summary, ","));
        ReportTable full = Events(FullKey());
        // 5455 events and the header row.
        EXPECT_EQ(full.RowCount(), 5456u);
        return std::vector<Named>{
            {"hostile", test::HostileTable()},
            {"summary_like", test::SummaryLikeTable()},
            {"demo_summary", summary},
            {"demo_events", Events(demo)},
            {"full_events", full},
        };
    }();
    return tables;
}

// Within single quotes the shell takes blanks, parentheses and the like literally. This holds as
// long as the path itself has no single quote.
std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Runs a shell command with a time limit; its output goes to `log`.
int RunShell(const std::string& command, const std::filesystem::path& log, int seconds) {
    // The time limit and the redirection are put around the command as plain text, so it has to be
    // one simple command: with "a && b" the limit would cover only a and the log only b.
    const std::string line =
        "timeout " + std::to_string(seconds) + " " + command + " >" + Quoted(log) + " 2>&1";
    const int status = std::system(line.c_str());
    // The exit code can be read only if the shell ended normally; otherwise -1 stands for failure.
    // A command stopped by the time limit also gives a nonzero code, so callers need to compare
    // with 0 only.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Escaping quotes and backslashes is enough because the caller passes texts through CleanCellText
// first, which leaves no control characters and no broken UTF-8.
std::string JsonString(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

TEST(Readback, XlrdReadsEveryCellOfTheWorkbook) {
    TempDir dir;
    const std::filesystem::path script =
        std::filesystem::path(KEYDEC_SOURCE_DIR) / "tests/report/xls_cells.py";
    for (const Named& n : Tables()) {
        SCOPED_TRACE(n.name);
        const std::filesystem::path xls = dir / (n.name + ".xls"), json = dir / (n.name + ".json");
        ASSERT_EQ(WriteReportFile(xls, n.table, ReportFormat::Xls), std::nullopt);
        std::string rows;
        // The expected cells go to the script as JSON, one array per row, cleaned with
        // CleanCellText because raw control characters and stray bytes are not expected back from
        // the workbook.
        for (std::size_t r = 0; r < n.table.RowCount(); ++r) {
            rows += r ? ",\n[" : "[";
            for (std::size_t c = 0; c < n.table.ColCount(); ++c)
                rows += (c ? "," : "") + JsonString(CleanCellText(n.table.Cell(c, r)));
            rows += "]";
        }
        test::WriteFile(json, "{\"fixed\": " + std::to_string(n.table.FixedRows()) +
                                  ", \"rows\": [" + rows + "]}");
        const std::filesystem::path log = dir / (n.name + ".log");
        EXPECT_EQ(
            RunShell("/usr/bin/python3 " + Quoted(script) + " " + Quoted(xls) + " " + Quoted(json),
                     log, 300),
            0)
            << test::ReadFile(log);
    }
}

// A CSV file as LibreOffice writes it: comma, double quotes, LF between rows.
std::vector<std::vector<std::string>> ParseCsv(std::string_view s) {
    // Starts with one open row, to which fields are added as they end. For a,"b""c" and a line
    // feed the result is one row with a and b"c.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            // A doubled quote inside a quoted field stands for one quote; the extra step skips its
            // second half, which would otherwise end the field.
            if (c == '"' && i + 1 < s.size() && s[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                // Commas and line breaks inside quotes are part of the text.
                field += c;
            }
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == ',') {
            rows.back().push_back(std::move(field));
            // A moved-from string has no guaranteed content, so it is emptied before the next
            // field.
            field.clear();
        } else if (c == '\n') {
            rows.back().push_back(std::move(field));
            field.clear();
            rows.emplace_back();
        } else if (c != '\r') {
            field += c;
        }
    }
    // Picks up the last field when the file does not end in a line feed, including an empty one
    // after a final comma.
    if (!field.empty() || !rows.back().empty()) rows.back().push_back(field);
    // A final line feed has already opened a row that never got a field.
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

void ExpectSameCells(const std::vector<std::vector<std::string>>& got, const ReportTable& t) {
    std::size_t differences = 0;
    // Runs over the larger of both sizes and reads missing cells as empty. Extra text in the file
    // is thus found, while empty rows or columns left out at the edges make no difference.
    for (std::size_t r = 0; r < std::max(got.size(), t.RowCount()); ++r) {
        const std::size_t cols = std::max(t.ColCount(), r < got.size() ? got[r].size() : 0);
        for (std::size_t c = 0; c < cols; ++c) {
            const std::string read = r < got.size() && c < got[r].size() ? got[r][c] : "";
            const std::string want = CleanCellText(t.Cell(c, r));
            // All differences are counted but only the first ten are printed, which keeps a
            // shifted table of thousands of rows readable.
            if (read != want && ++differences <= 10)
                ADD_FAILURE() << "cell (" << r << ", " << c << "): read \"" << read
                              << "\", expected \"" << want << "\"";
        }
    }
    EXPECT_EQ(differences, 0u);
}

// Splits at line feeds and drops a byte-order mark, the carriage returns before the line feeds and
// empty lines at the end. Empty lines in between stay, since they can stand for empty cells:
// "a\r\n\r\nb\n\n" gives a, an empty line and b.
std::vector<std::string> Lines(std::string s) {
    if (s.starts_with("\xEF\xBB\xBF")) s.erase(0, 3);
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = s.find('\n', from)) != std::string::npos; from = at + 1) {
        std::string line = s.substr(from, at - from);
        if (line.ends_with('\r')) line.pop_back();
        lines.push_back(line);
    }
    if (from < s.size()) lines.push_back(s.substr(from));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// Converts tables to one format with LibreOffice (one start for all of them, with a profile
// of its own so parallel runs do not meet) and returns the folder of the results.
std::filesystem::path Convert(const TempDir& dir, const std::vector<Named>& tables,
                              ReportFormat format, const std::string& infilter,
                              const std::string& target) {
    // The extension comes with its dot, which substr removes: .txt gives the folders intxt and
    // outtxt. They must differ, because a text report converted to text keeps its file name. The
    // text report test relies on the name intxt.
    const std::string ext(ReportExtension(format));
    const std::filesystem::path in = dir / ("in" + ext.substr(1)),
                                out = dir / ("out" + ext.substr(1));
    std::filesystem::create_directories(in);
    std::string files;
    for (const Named& n : tables) {
        const std::filesystem::path file = in / (n.name + ext);
        EXPECT_EQ(WriteReportFile(file, n.table, format), std::nullopt);
        files += " " + Quoted(file);
    }
    const std::filesystem::path log = dir / ("soffice" + ext + ".log");
    // All files go into one call. The filter names contain blanks and parentheses and need the
    // quotes; without an infilter LibreOffice picks the reader itself.
    const std::string command =
        "soffice -env:UserInstallation=file://" + (dir / ("profile" + ext)).string() +
        " --headless" + (infilter.empty() ? "" : " --infilter=" + Quoted(infilter)) +
        " --convert-to " + Quoted(target) + " --outdir " + Quoted(out) + files;
    // EXPECT and not ASSERT, which GoogleTest allows only in functions returning void.
    EXPECT_EQ(RunShell(command, log, 900), 0) << test::ReadFile(log);
    return out;
}

// 44 and 34 are the character codes of the comma and the double quote that ParseCsv looks for; the
// two must change together.
constexpr const char* kCsv = "csv:Text - txt - csv (StarCalc):44,34,76,1";
constexpr const char* kText = "txt:Text (encoded):UTF8";

// Every table in a spreadsheet format, opened in Calc and saved as CSV.
void ExpectCalcCells(ReportFormat format, const std::string& infilter) {
    TempDir dir;
    const std::filesystem::path out = Convert(dir, Tables(), format, infilter, kCsv);
    for (const Named& n : Tables()) {
        SCOPED_TRACE(n.name);
        ExpectSameCells(ParseCsv(test::ReadFile(out / (n.name + ".csv"))), n.table);
    }
}

TEST(Readback, LibreOfficeReadsEveryCellOfTheWorkbook) { ExpectCalcCells(ReportFormat::Xls, ""); }

TEST(Readback, LibreOfficeReadsEveryCellOfTheHtmlTable) {
    // The filter is named so that the page opens in Calc. By default LibreOffice opens HTML in
    // Writer, which cannot save it as CSV cells.
    ExpectCalcCells(ReportFormat::Htm, "HTML (StarCalc)");
}

// Writer's plain text puts each cell of a table on a line of its own.
void ExpectCellLines(const std::filesystem::path& text, const ReportTable& table) {
    // Cells are listed row by row. None can spread over two lines, as CleanCellText turns line
    // breaks into blanks, and empty cells at the end are dropped because Lines drops them too.
    std::vector<std::string> cells;
    for (std::size_t r = 0; r < table.RowCount(); ++r)
        for (std::size_t c = 0; c < table.ColCount(); ++c)
            cells.push_back(CleanCellText(table.Cell(c, r)));
    while (!cells.empty() && cells.back().empty()) cells.pop_back();
    EXPECT_EQ(Lines(test::ReadFile(text)), cells);
}

// The Word files of the tables below or from `minRows` rows on.
void ExpectWordCells(std::size_t minRows, bool below) {
    TempDir dir;
    std::vector<Named> chosen;
    for (const Named& n : Tables())
        if ((n.table.RowCount() < minRows) == below) chosen.push_back(n);
    // An empty choice would otherwise pass without checking anything. With the same minRows, the
    // calls for true and false together cover each table once.
    ASSERT_FALSE(chosen.empty());
    const std::filesystem::path out = Convert(dir, chosen, ReportFormat::Doc, "", kText);
    for (const Named& n : chosen) {
        SCOPED_TRACE(n.name);
        ExpectCellLines(out / (n.name + ".txt"), n.table);
    }
}

TEST(Readback, LibreOfficeReadsEveryCellOfTheWordTable) { ExpectWordCells(1000, true); }

// Writer takes about two minutes over a table of 5,456 rows, so this one runs on its own.
TEST(Readback, LibreOfficeReadsEveryCellOfTheFullWordTable) { ExpectWordCells(1000, false); }

TEST(Readback, LibreOfficeReadsTheTextReportAsUtf8) {
    TempDir dir;
    const std::filesystem::path out = Convert(dir, Tables(), ReportFormat::Txt, "", kText);
    for (const Named& n : Tables()) {
        SCOPED_TRACE(n.name);
        // Compares with the report file that Convert wrote before the conversion, not with the
        // table, so this shows that LibreOffice reads the same characters from it. Lines evens out
        // byte-order marks and line ends on both sides.
        const std::string ours = test::ReadFile(dir / "intxt" / (n.name + ".txt"));
        EXPECT_EQ(Lines(test::ReadFile(out / (n.name + ".txt"))), Lines(ours));
    }
}

}  // namespace
}  // namespace keydec
