// keydec run as a process, the way a user or a script runs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include "JsonRows.h"
#include "eventlog/EventLog.h"
#include "image/ImageLayout.h"
#include "summary/SummaryTable.h"
#include "tests/support/RunProgram.h"

namespace keydec {
namespace {

using testing::ParseJsonRows;

const std::string kDemo = KEYDEC_SOURCE_DIR "/samples/demo.512";
// The expected output byte for byte, so a change of spacing or escaping in the JSON shows up as
// well as a changed cell.
const std::string kGoldenEvents = KEYDEC_SOURCE_DIR "/tests/cli/golden/demo-events.json";

using Result = test::ProgramResult;

using test::ReadWhole;

// The time zone keydec runs in here: not UTC, so that a date in the wrong zone shows.
constexpr const char* kZone = "Asia/Yekaterinburg";

// Gives each test an empty directory of its own and a way to run keydec there with a controlled
// environment. The process id and the test's name in the directory name keep tests apart when
// several run at once.
class KeydecTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("keydec-cli-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed run skips TearDown, and its process id can come round again, so leftovers are
        // cleared first.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs keydec with exactly the environment given (plus TZ), stdout and stderr apart.
    Result Run(const std::vector<std::string>& args,
               const std::vector<std::string>& env = {"LC_ALL=C"},
               const std::string& stdoutPath = "") {
        // The default environment sets LC_ALL=C, so tests that pass no environment expect the
        // output of that locale. An empty list leaves TZ as the only variable given.
        std::vector<std::string> withZone = env;
        withZone.push_back(std::string("TZ=") + kZone);
        return test::RunProgram(KEYDEC_CLI, args, withZone, dir_, stdoutPath);
    }

    std::filesystem::path WriteFile(const std::string& name, std::size_t size, std::uint8_t fill) {
        const std::filesystem::path p = dir_ / name;
        // The unnamed stream is closed at the end of this statement, so the file is complete when
        // the path is returned. A size of 0 makes an empty file.
        std::ofstream(p, std::ios::binary) << std::string(size, static_cast<char>(fill));
        return p;
    }

    std::filesystem::path dir_;
};

// Today in the zone keydec runs in (kZone), whatever this process's own: the two differ by a
// day for part of every day.
std::string TodayText() {
    const char* own = std::getenv("TZ");
    // Copied, because the setenv below may invalidate the pointer getenv returned. Having no value
    // is remembered separately: an unset TZ means the system's zone, whereas an empty one does
    // not, so the variable must be removed again in that case.
    const std::optional<std::string> saved = own ? std::optional<std::string>(own) : std::nullopt;
    ::setenv("TZ", kZone, 1);
    ::tzset();
    // Must stay between the two tzset calls, while kZone is in force. The change affects the whole
    // process until it is undone.
    const Date d = Today();
    if (saved)
        ::setenv("TZ", saved->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

TEST_F(KeydecTest, EventsJsonIsTheGoldenTable) {
    // The read-out's date fixes the years of the full-date column, whenever the test runs.
    const Result r = Run({"events", kDemo, "--json", "--read-date", "2026-05-21"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == ReadWhole(kGoldenEvents))
        << "differs from tests/cli/golden/demo-events.json";
    const auto rows = ParseJsonRows(r.out);
    ASSERT_TRUE(rows.has_value());
    // The heading row and 312 records.
    ASSERT_EQ(rows->size(), 313u);
    EXPECT_EQ((*rows)[0][0], "Блок");
    // Index 10 is the last column, the full date, which follows the ten columns of the event log
    // table.
    EXPECT_EQ((*rows)[0][10], "Полная дата");
    EXPECT_EQ((*rows)[1][10], "2026-03-04");
    for (const auto& row : *rows) ASSERT_EQ(row.size(), 11u);
}

// The JSON rows are printed as they are decoded, without the table the other outputs use; on
// a full key of varied records (several flushes of the printer's buffer) they are still that
// table's cells.
TEST_F(KeydecTest, EventsJsonOfAFullKeyIsTheEventLogTable) {
    KeyImage image;
    // The seed is fixed and the standard defines this generator's sequence, so each run of the
    // test builds the same image.
    std::mt19937 gen(5);
    for (auto& byte : image) byte = static_cast<std::uint8_t>(gen());
    // Has to follow the loop, which would overwrite it with random bytes. Both bytes are 0xFF, so
    // the length word reads 65535 in either byte order.
    image[header::kLengthWord.offset] = 0xFF;  // more records than there is room for
    image[header::kLengthWord.offset + 1] = 0xFF;
    const std::filesystem::path path = dir_ / "full.512";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    ReportTable table = MakeEventLogTable();
    RebuildEventLog(image, table);
    // The heading and 5455 records, the same full count that InvalidImageIsRefusedUnlessUnchecked
    // gets from an empty file.
    ASSERT_EQ(table.RowCount(), 5456u);

    // --no-check has keydec decode the random bytes without first judging whether they form a
    // valid image.
    const Result r = Run({"events", path.string(), "--json", "--no-check"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = ParseJsonRows(r.out);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), table.RowCount());
    // Row 0 is the heading on both sides, so the indices match without an offset. Cell takes the
    // column first, the JSON rows take the row first. The eleventh cell has no counterpart in the
    // table, so just its presence is checked.
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        ASSERT_EQ((*rows)[row].size(), kEventCols + 1);  // and the full date
        for (std::size_t col = 0; col < kEventCols; ++col) {
            ASSERT_EQ((*rows)[row][col], table.Cell(col, row)) << "row " << row << " col " << col;
        }
    }
}

TEST_F(KeydecTest, SummaryJsonWithTheUsersRows) {
    // The date is taken before and after the run because midnight may pass in between; the report
    // may show either one.
    const std::string before = TodayText();
    // The image path stands between the options, and the crane's name contains quotes, which have
    // to be escaped in the JSON and come back intact.
    const Result r = Run({"summary", "--crane", "КС-45717 \"Ивановец\" №7", kDemo, "--json",
                          "--signature=Петров П.П."});
    const std::string after = TodayText();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto rows = ParseJsonRows(r.out);
    ASSERT_TRUE(rows.has_value()) << r.out;
    ASSERT_EQ(rows->size(), 35u);
    for (const auto& row : *rows) ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ((*rows)[0], (std::vector<std::string>{" Наименование крана, его номер:",
                                                    "КС-45717 \"Ивановец\" №7"}));
    EXPECT_EQ((*rows)[33][1], "Петров П.П.");
    EXPECT_TRUE((*rows)[34][1] == before || (*rows)[34][1] == after) << (*rows)[34][1];
    // This cell has a comma even though the run uses LC_ALL=C; the one tested in
    // DecimalSeparatorFollowsTheLocale changes with the locale.
    EXPECT_EQ((*rows)[29][1], "25,00 т");
}

TEST_F(KeydecTest, DecimalSeparatorFollowsTheLocale) {
    struct Case {
        std::vector<std::string> env;
        const char* kp;
    };
    // LC_ALL, LC_NUMERIC and LANG are each tried alone. The fifth case sets two of them against
    // each other, and LC_ALL must win over LANG; the last sets none and expects the point.
    const Case cases[] = {
        {{"LC_ALL=C"}, "0.2252"},
        {{"LC_ALL=ru_RU.UTF-8"}, "0,2252"},
        {{"LC_NUMERIC=ru_RU.UTF-8"}, "0,2252"},
        {{"LANG=ru_RU.UTF-8"}, "0,2252"},
        {{"LANG=ru_RU.UTF-8", "LC_ALL=C"}, "0.2252"},
        {{}, "0.2252"},
    };
    for (const Case& c : cases) {
        const Result r = Run({"summary", kDemo, "--json"}, c.env);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto rows = ParseJsonRows(r.out);
        ASSERT_TRUE(rows.has_value());
        EXPECT_EQ((*rows)[14][1], c.kp) << ::testing::PrintToString(c.env);
    }
}

// Code points of a UTF-8 line, enough to count characters.
std::u32string Chars(const std::string& line) {
    std::u32string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        // Bytes of the form 10xxxxxx continue a character, so skipping them leaves one element per
        // character: the 8 bytes of "Блок" give 4. An element holds the lead byte, not the code
        // point, so only ASCII characters such as the blank can be compared by value.
        if ((c & 0xC0) != 0x80) out += c;
    }
    return out;
}

TEST_F(KeydecTest, PlainTextIsAlignedByCharacters) {
    struct Case {
        const char* command;
        std::size_t lines;
        // For events the widest cell has 4 characters, so index 4 is blank and the next column
        // starts at index 5. For summary it is 38 + 1 = 39, and the 31 characters of the first
        // label are followed by 8 blanks.
        std::size_t secondColumn;  // widest cell of column 0 plus one blank
        const char* firstLine;
    };
    const Case cases[] = {
        {"summary", 35, 39, " Наименование крана, его номер:        0289"},
        {"events", 313, 5, "Блок Дата  Время    Загр Период   Датчик Упр  Блкр Контр.вх Реле"},
    };
    for (const Case& c : cases) {
        const Result r = Run({c.command, kDemo});
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream in(r.out);
        std::string line;
        std::size_t n = 0;
        while (std::getline(in, line)) {
            if (n++ == 0) {
                EXPECT_EQ(line, c.firstLine);
            }
            const std::u32string chars = Chars(line);
            // Stops the test on a short line, since the next check would index past its end.
            ASSERT_GE(chars.size(), c.secondColumn) << c.command << ": " << line;
            EXPECT_EQ(chars[c.secondColumn - 1], U' ') << c.command << ": " << line;
            // A line whose second cell is empty may end right after the padding, and then there is
            // no character to check.
            if (chars.size() > c.secondColumn) {
                EXPECT_NE(chars[c.secondColumn], U' ') << c.command << ": " << line;
            }
        }
        EXPECT_EQ(n, c.lines) << c.command;
    }
}

TEST_F(KeydecTest, InvalidImageIsRefusedUnlessUnchecked) {
    // One file has the full size with wrong content, the other has no content at all. Both can be
    // opened, so they count as invalid, status 1, and not as unopenable, status 2.
    const std::string zeros = WriteFile("zeros.512", kImageSize, 0).string();
    const std::string empty = WriteFile("empty.512", 0, 0).string();
    for (const std::string& image : {zeros, empty}) {
        for (const char* command : {"summary", "events"}) {
            const Result r = Run({command, image, "--json"});
            EXPECT_EQ(r.status, 1) << command;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "Файл не верный !\n");
        }
    }

    // Unchecked, the event log decodes what is there: an empty file loads as 0xFF bytes,
    // 5,455 records.
    const Result events = Run({"events", empty, "--json", "--no-check"});
    EXPECT_EQ(events.status, 0);
    const auto rows = ParseJsonRows(events.out);
    ASSERT_TRUE(rows.has_value());
    // One more than the number of records because of the heading. Records are numbered from 0, so
    // the last of 5455 is 5454.
    EXPECT_EQ(rows->size(), 5456u);
    EXPECT_EQ(rows->back()[0], "5454");
}

TEST_F(KeydecTest, UnopenableImages) {
    // A directory exists and on Linux can even be opened for reading; it is the read that fails.
    // It must still be reported like a missing file, with status 2 and its own reason.
    for (const std::string& path : {(dir_ / "missing.512").string(), dir_.string()}) {
        for (const char* command : {"summary", "events"}) {
            const Result r = Run({command, path});
            EXPECT_EQ(r.status, 2) << command << " " << path;
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("Файл не удается открыть !"), std::string::npos) << r.err;
        }
    }
    EXPECT_NE(
        Run({"events", (dir_ / "missing.512").string()}).err.find("No such file or directory"),
        std::string::npos);
    EXPECT_NE(Run({"events", dir_.string()}).err.find("Is a directory"), std::string::npos);
}

TEST_F(KeydecTest, UsageErrors) {
    // Besides missing or unknown commands and surplus images, these cover --crane without its
    // value, --crane with events, where it does not belong, and a value given to --json, which
    // takes none.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"decode", kDemo},
        {"summary"},
        {"events"},
        {"summary", kDemo, kDemo},
        {"summary", kDemo, "--crane"},
        {"events", kDemo, "--crane", "x"},
        {"events", kDemo, "--json=1"},
        {"--jsn"},
    };
    for (const auto& args : cases) {
        const Result r = Run(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, "") << ::testing::PrintToString(args);
        // Status 2 also stands for an image that cannot be opened, so the usage text is what shows
        // that the arguments were refused.
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
    }
}

TEST_F(KeydecTest, HelpAndVersion) {
    const Result help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("summary IMAGE"), std::string::npos);
    EXPECT_NE(help.out.find("events IMAGE"), std::string::npos);
    EXPECT_EQ(help.err, "");

    const Result summaryHelp = Run({"summary", "--help"});
    EXPECT_EQ(summaryHelp.status, 0);
    EXPECT_NE(summaryHelp.out.find("--signature"), std::string::npos);

    // Every exit status is listed.
    for (const char* status :
         {"0  done", "1  not a valid", "2  bad arguments", "3  the output", "4  the read"}) {
        // The digit and two blanks are part of the searched text, so changing the layout of the
        // status list in the help fails here too.
        EXPECT_NE(help.out.find(status), std::string::npos) << status;
    }

    const Result version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 can match just at the start, which makes this a test for the prefix;
    // the version itself is left open.
    EXPECT_EQ(version.out.rfind("keydec ", 0), 0u);
}

TEST_F(KeydecTest, OutputThatCannotBeWrittenIsAnError) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Opening /dev/full succeeds and writing to it fails, so keydec has to notice the failed write
    // itself and must not exit with 0.
    const Result r = Run({"events", kDemo, "--json"}, {"LC_ALL=C"}, "/dev/full");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace keydec
