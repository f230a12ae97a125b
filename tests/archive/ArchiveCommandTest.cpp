// keydec archive and the archive's part in keydec read, run as processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <thread>

#include "DemoKey.h"
#include "archive/Archive.h"
#include "archive/CraneLedger.h"
#include "image/ImageFile.h"
#include "image/Sha256.h"
#include "report/Json.h"
#include "tests/archive/ArchiveFixture.h"
#include "tests/cli/JsonRows.h"
#include "tests/hardening/Sandbox.h"
#include "tests/sim/SimProcess.h"
#include "text/Text.h"

namespace keydec {
namespace {

// keydec's texts in the language the test runs in.
using text::Tr;

using test::FilesIn;
using test::KeydecProgram;
using test::ProgramRun;
using test::RunProgram;
using test::SimProcess;
using test::StartedProgram;
using test::WriteBytes;

// Binary mode keeps the bytes as they lie in the file, which matters for the size and text
// comparisons below. A file that can't be opened gives an empty string rather than an error, so it
// shows up as a failed comparison in the calling test.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The arguments come without the program's name, which is put in front here. The process gets
// LC_ALL=C, so what the tests expect doesn't depend on the locale of the machine they run on.
ProgramRun Keydec(std::vector<std::string> args) {
    args.insert(args.begin(), KeydecProgram());
    return RunProgram(args, {"LC_ALL=C"});
}

// Each byte becomes two lowercase digits. The cast to unsigned char is needed where char is
// signed: byte 0xD0 would be negative there, and its shift would index before kDigits. "Ж" is the
// bytes D0 96: 0xD0 >> 4 is 13, 'd', and 0xD0 & 15 is 0, so the result is "d096".
std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

// Python's json module over strict UTF-8 reads each file; with a key, its field must hold the
// text. tests/archive/json_readback.py says what failed.
struct Readback {
    std::filesystem::path file;
    // The default stands for no key: the file then just has to be readable as JSON.
    // ExpectArchiveWhole relies on this when it passes a path alone.
    std::string key = "-";
    std::string text = "";
};
ProgramRun ReadBackWithPython(const std::vector<Readback>& files) {
    std::vector<std::string> args = {"/usr/bin/python3",
                                     KEYDEC_SOURCE_DIR "/tests/archive/json_readback.py"};
    // Each file takes exactly three arguments, so the defaults are passed on too and the script
    // can count in threes. The text goes as hexadecimal because a process argument ends at its
    // first NUL byte, and one of the texts below begins with one.
    for (const Readback& r : files) args.insert(args.end(), {r.file.string(), r.key, Hex(r.text)});
    return RunProgram(args);
}

// Runs one keydec process per command against an archive folder of the test's own. Key images and
// report pages go into dir_.Dir(), the archive is looked for under dir_.Root(), and gtest builds a
// new fixture for each test, so no test sees what another stored.
class ArchiveCommandTest : public ::testing::Test {
protected:
    // The demo key read through the device, as a user reads it.
    ProgramRun ReadDemo(std::vector<std::string> extra = {}, const KeyImage& key = MakeDemoKey()) {
        // The simulator comes first because its device path goes into the arguments, and as a
        // local it lives until Keydec has returned. If it ended earlier, the read would lose its
        // device halfway.
        SimProcess sim(key, {"--no-pace"});
        std::vector<std::string> args = {"read", "--port", sim.DevicePath(), "-o",
                                         (dir_.Dir() / "read.512").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return Keydec(args);
    }
    // Counts the stored images at any depth below the archive's folder. The comparison is made
    // before the addition, so each entry adds 1 or 0.
    std::size_t StoredFiles() const {
        std::size_t n = 0;
        // The archive folder need not exist yet, as after a read with --no-archive, and the
        // directory iterator throws on a missing path. No folder therefore counts as no images.
        if (!std::filesystem::exists(dir_.Root())) return 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.Root()))
            n += e.path().extension() == ".512";
        return n;
    }

    test::ArchiveDir dir_;
};

// Read the demo key, add a later image of the same limiter, and look at it every way.
TEST_F(ArchiveCommandTest, ReadThenALaterImage) {
    // A plain read puts its image into the archive without being asked, which is why one stored
    // file is expected before any archive command has run.
    const ProgramRun read = ReadDemo();
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(StoredFiles(), 1u);

    // The demo key's own record count is the base for the history and diff checks below, so those
    // follow the demo key if its log changes length.
    const std::size_t records = LengthWord(MakeDemoKey());
    const KeyImage later = MakeLaterDemoKey();
    const std::filesystem::path laterFile = dir_.Dir() / "later.512";
    // SaveImageFile and LoadImageFile return something that is true on failure, so ASSERT_FALSE
    // here and below means that the file was written or read.
    ASSERT_FALSE(SaveImageFile(laterFile, later));
    // The first image was stored moments ago. Moving this file's time a day ahead puts it clearly
    // after that one, and the list and history below expect it as the newer of the two.
    std::filesystem::last_write_time(
        laterFile, std::filesystem::file_time_type::clock::now() + std::chrono::hours(24));
    ProgramRun add = Keydec({"archive", "add", laterFile.string()});
    ASSERT_EQ(add.status, 0) << add.err;
    // An empty argument for the placeholder leaves just the fixed words of the message, so the
    // check doesn't need to know the name the archive chose.
    EXPECT_NE(add.out.find(Tr("stored as {}", "")), std::string::npos);
    // The same image a second time must be recognised and not stored again; row[3] below still
    // counts two images.
    add = Keydec({"archive", "add", laterFile.string()});
    EXPECT_NE(add.out.find(Tr("already stored as {}", "")), std::string::npos) << add.out;

    // The name mixes Cyrillic, a space and angle brackets on purpose: it has to pass through the
    // JSON list unchanged and come out escaped in the HTML report.
    ASSERT_EQ(Keydec({"archive", "set", "01473", "--crane", "КС-45717 <№12>"}).status, 0);
    // This second set gives other fields and must leave the crane's name alone, as row[1] shows.
    // The group is typed in lower case, and row[14] expects it back as A5.
    ASSERT_EQ(Keydec({"archive", "set", "01473", "--crane-group", "a5", "--mechanism-group", "M5"})
                  .status,
              0);

    const ProgramRun list = Keydec({"archive", "list", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    const auto rows = testing::ParseJsonRows(list.out);
    ASSERT_TRUE(rows) << list.out;
    // Two rows for one limiter: the headings at index 0 and the limiter at index 1. The cells are
    // checked by position, so a column inserted or moved in the list has to be followed here and
    // in TheCraneOverItsWholeLife.
    ASSERT_EQ(rows->size(), 2u);
    const auto& row = (*rows)[1];
    EXPECT_EQ(row[0], "");  // no crane record: the limiter is a crane of its own
    EXPECT_EQ(row[1], "КС-45717 <№12>");
    EXPECT_EQ(row[2], "01473");
    EXPECT_EQ(row[3], "2");
    EXPECT_EQ(row[6], "2566");   // N of the later image
    EXPECT_EQ(row[7], "577.2");  // S as a number
    EXPECT_EQ(row[8], "0.225");  // Kp
    // 577.23 / 125,000 is 0.0046, that is 0.46 %, which one decimal shows as 0.5.
    EXPECT_EQ(row[9], "0.5");    // S 577.23 of A5's 125,000 equivalent cycles
    EXPECT_EQ(row[10], "0.5");   // the crane's total: the later key grew on the first
    EXPECT_EQ(row[11], "1.9");
    EXPECT_EQ(row[12], "1.9");
    EXPECT_EQ(row[13], "2");  // the two new overloads
    EXPECT_NE(row[14].find("кран: в пределах группы по паспорту A5"), std::string::npos) << row[14];
    EXPECT_EQ(row[15], "");

    // The number is given without its leading zero here and with it in the set commands above;
    // both must reach the same limiter.
    const ProgramRun history = Keydec({"archive", "history", "1473"});
    ASSERT_EQ(history.status, 0) << history.err;
    // The brackets hold the growth since the image before: 1046 - 66 is 980 and 2566 - 144 is 2422
    // in the earlier one. In the same way the log went from records to records + 6.
    EXPECT_NE(history.out.find("1046 (+66)"), std::string::npos) << history.out;
    EXPECT_NE(history.out.find("2566 (+144)"), std::string::npos) << history.out;
    EXPECT_NE(history.out.find(std::to_string(records + 6) + " (+6)"), std::string::npos);

    const ProgramRun diff =
        Keydec({"archive", "diff", KEYDEC_SOURCE_DIR "/samples/demo.512", laterFile.string()});
    ASSERT_EQ(diff.status, 0) << diff.err;
    EXPECT_NE(diff.out.find(Tr("New records: {}", "6")), std::string::npos) << diff.out;
    EXPECT_NE(diff.out.find(Tr("Overloads: {}", "2")), std::string::npos) << diff.out;
    EXPECT_NE(diff.out.find(std::to_string(records)), std::string::npos);  // the "Блок" column
    // The same two files in the opposite order: counters and log length now go down from the first
    // to the second, which is what must raise the flags.
    const ProgramRun back =
        Keydec({"archive", "diff", laterFile.string(), KEYDEC_SOURCE_DIR "/samples/demo.512"});
    const auto flag = [](std::string_view what) { return Tr("Flag: {}", what); };
    EXPECT_NE(back.out.find(flag("счетчик циклов или времени загрузки уменьшился")),
              std::string::npos)
        << back.out;
    EXPECT_NE(back.out.find(flag("число записей журнала уменьшилось")), std::string::npos);
    // Asked for without an argument, the text keeps its "{}". It is cut there and just the words
    // in front are looked for, since the number of records isn't what this check is about.
    const std::string overwritten(
        Tr("Log overwritten: B's {} records after those it shares with A"));
    EXPECT_NE(back.out.find(overwritten.substr(0, overwritten.find("{}"))), std::string::npos);

    const std::filesystem::path page = dir_.Dir() / "fleet.htm";
    const ProgramRun report = Keydec({"archive", "report", "-o", page.string()});
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string html = ReadAll(page);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    // The name must appear with its brackets escaped, and further down the raw form must be
    // absent. Both checks are needed: the first alone would pass if one place in the page escaped
    // the name and another didn't.
    EXPECT_NE(html.find("КС-45717 &lt;№12&gt;"), std::string::npos);
    EXPECT_NE(html.find("@media print"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"bar\"><span style=\"width:0.5%\">"), std::string::npos);
    EXPECT_EQ(html.find("<№12>"), std::string::npos);
    EXPECT_EQ(html.find("src="), std::string::npos);  // nothing from outside
    // To a device it is written in place, not renamed over the device (our own device where
    // we may make one, so that a fault cannot replace the system's).
    const std::filesystem::path full = hardening::FullDevice(dir_.Dir());
    const ProgramRun toFull = Keydec({"archive", "report", "-o", full.string()});
    EXPECT_EQ(toFull.status, 3);
    EXPECT_NE(toFull.err.find(text::Tr("No space left on device")), std::string::npos)
        << toFull.err;
    EXPECT_TRUE(hardening::IsCharDevice(full));
}

// The three reads share one folder and their order matters. The first two must leave no archive
// folder behind, because the last one puts a regular file in its place and expects the error that
// follows from that.
TEST_F(ArchiveCommandTest, ReadWithoutTheArchiveOrWithABrokenOne) {
    ProgramRun run = ReadDemo({"--no-archive"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(StoredFiles(), 0u);

    // A key the summary refuses is read and saved, and left out of the archive quietly.
    run = ReadDemo({}, ImageBuilder(MakeDemoKey()).SetVersion(7).Image());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(StoredFiles(), 0u);

    // The archive folder is a file: the read and its image file are not lost.
    std::ofstream(dir_.Root()) << "x";
    // The reads before this one wrote to the same path. With the old file gone, the image loaded
    // at the end can only be the one this read saved.
    std::filesystem::remove(dir_.Dir() / "read.512");
    run = ReadDemo();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("keydec: образ не сохранен в архиве: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(Tr("Not a directory")), std::string::npos) << run.err;
    KeyImage image{};
    ASSERT_FALSE(LoadImageFile(dir_.Dir() / "read.512", image));
    EXPECT_TRUE(image == MakeDemoKey());
}

// The two unusable files stand between two good ones, so a command that stopped at the first error
// would store one image instead of two. Standard error is compared whole: one line for each
// refused file, in the order of the arguments. The status is 2 although the good files were
// stored.
TEST_F(ArchiveCommandTest, AddRefusesBadFilesOneLineEachAndGoesOn) {
    const std::filesystem::path good = dir_.Dir() / "good.512";
    const std::filesystem::path bad = dir_.Dir() / "bad.512";
    const std::filesystem::path other = dir_.Dir() / "other.512";
    ASSERT_FALSE(SaveImageFile(good, test::LimiterKey(3, 1, 1).Image()));
    std::ofstream(bad) << "not a key";
    ASSERT_FALSE(SaveImageFile(other, test::LimiterKey(4, 1, 1).Image()));
    const ProgramRun run = Keydec({"archive", "add", good.string(), bad.string(),
                                   (dir_.Dir() / "missing.512").string(), other.string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "keydec archive add: " + bad.string() + ": Файл не верный !\n" + "keydec: " +
                           (dir_.Dir() / "missing.512").string() + ": Файл не удается открыть ! (" +
                           std::string(Tr("No such file or directory")) + ")\n");
    EXPECT_EQ(StoredFiles(), 2u);
}

TEST_F(ArchiveCommandTest, ListNamesDamagedFilesAndGoesOn) {
    // With nothing stored yet the limiter isn't listed, so finding it further down comes from the
    // image stored in between.
    ASSERT_EQ(Keydec({"archive", "list"}).out.find("01473"), std::string::npos);
    // The image is stored through the class in this process and then listed by a keydec process,
    // so the two have to agree on the folder and the names in it.
    archive::Archive a(dir_.Root());
    const auto stored = a.Store(test::LimiterKey(1473, 10, 2).Image(), 1798020000);
    // Has to be an ASSERT: the next statement dereferences the result to find the limiter's
    // folder.
    ASSERT_TRUE(stored.stored);
    const std::filesystem::path damaged =
        stored.stored->file.parent_path() / "2026-01-01T000000-abcdef01.512";
    // The name has the form of a stored image, a time and eight hexadecimal digits, so the list
    // takes it for one and has to judge it by its content. "half" is four bytes, the count given
    // in the message. The temporary stream closes at the end of the statement, before the command
    // runs.
    std::ofstream(damaged) << "half";
    const ProgramRun run = Keydec({"archive", "list"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("01473"), std::string::npos);
    EXPECT_EQ(run.err,
              "keydec archive: " + damaged.string() + ": пропущен: не образ ключа: 4 байт\n");
}

// Latin words of four letters or more, hexadecimal digits aside: English left in a text.
std::vector<std::string> LatinWords(const std::string& text) {
    std::vector<std::string> words;
    // The expression has a name because the iterators keep a pointer to it and would be left with
    // a dead one if it were a temporary.
    const std::regex word("[A-Za-z]{4,}");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word);
         it != std::sregex_iterator(); ++it) {
        const std::string w = it->str();
        // A run made up of a to f alone may be part of a hash and is dropped: "beef" has no other
        // letter. "Flag" is kept, since its capital F isn't among the listed characters.
        if (w.find_first_not_of("0123456789abcdef") != std::string::npos) words.push_back(w);
    }
    return words;
}

// A used key (passport C5/Q1), its counters reset, a key whose engine hours wrapped, then a
// second limiter on the same crane: one crane, never below the used key's share, every text
// Russian.
TEST_F(ArchiveCommandTest, TheCraneOverItsWholeLife) {
    // Keys that differ in the limiter, the cycles at indexes 4 and 5 and the engine hours; the
    // load times are the same in each. The hours are narrowed to one byte, so they must stay below
    // 256.
    const auto key = [](std::uint16_t id, std::uint16_t q4, std::uint16_t q5, int hours) {
        ImageBuilder b = test::LimiterKey(id, 0, 0);
        b.SetCycles(4, q4).SetCycles(5, q5).SetLoadTime(4, 900, 0).SetLoadTime(5, 20, 0);
        return b.SetEngineHours(static_cast<std::uint8_t>(hours), 10).Image();
    };
    // Dates the image by its file's time: day 0 is 40 days ago and day 30 is 10 days ago, so the
    // images follow one another in the order of their days and lie in the past. An ASSERT that
    // fails in here leaves the lambda, not the test.
    const auto add = [&](const KeyImage& image, const char* name, int day) {
        const std::filesystem::path file = dir_.Dir() / name;
        ASSERT_FALSE(SaveImageFile(file, image));
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() -
                                                   std::chrono::hours(24 * (40 - day)));
        ASSERT_EQ(Keydec({"archive", "add", file.string()}).status, 0);
    };
    // Lists the archive afresh and returns its one row of data, checking that there is exactly one
    // and that nothing was complained of. It returns a value, so it can't use ASSERT; after a
    // failed parse it gives 16 empty cells, which keeps row[0] to row[15] within bounds for the
    // callers.
    const auto listRow = [&] {
        const ProgramRun list = Keydec({"archive", "list", "--json"});
        EXPECT_EQ(list.status, 0) << list.err;
        EXPECT_EQ(list.err, "");
        auto rows = testing::ParseJsonRows(list.out);
        EXPECT_TRUE(rows && rows->size() == 2) << list.out;
        return rows && rows->size() == 2 ? (*rows)[1] : std::vector<std::string>(16);
    };
    add(key(1473, 39600, 400, 250), "used.512", 0);
    ASSERT_EQ(Keydec({"archive", "set", "01473", "--crane", "КС-45717 №12", "--crane-group",
                      "C5/Q1", "--mechanism-group", "M5"})
                  .status,
              0);
    auto row = listRow();
    // Kept as the measure for the rest of the test: whatever happens to the counters or the
    // limiter later, the crane's total must stay above this share.
    const double used = std::stod(row[10]);
    EXPECT_NEAR(used, 63.7, 1.0);
    // With a single image the limiter's own share and the crane's total are the same number. They
    // part further down, when the counters are reset.
    EXPECT_EQ(row[9], row[10]);
    EXPECT_NE(row[14].find("превышен режим нагружения"), std::string::npos) << row[14];

    // The hours go from 250 to 4 while the cycles grow by 100 and 1. In one byte that is ten hours
    // on: 250 + 10 = 260 = 256 + 4. So the smaller number is no sign of a reset and must raise no
    // flag.
    add(key(1473, 39700, 401, 4), "wrapped.512", 10);  // 250:10 to 4:10 h
    row = listRow();
    EXPECT_EQ(row[15], "");  // no flag from the engine hours
    EXPECT_GT(std::stod(row[10]), used);

    // Here the cycles themselves fall, from 39700 to 300 and from 401 to 3. The limiter's own
    // share starts again near zero, while the crane keeps what it had used before, and the fall is
    // flagged.
    add(key(1473, 300, 3, 5), "reset.512", 20);
    row = listRow();
    EXPECT_LT(std::stod(row[9]), 1.0);    // the reset key alone
    EXPECT_GT(std::stod(row[10]), used);  // the crane
    EXPECT_NE(row[15].find("уменьшился"), std::string::npos);

    // Another limiter with a life of its own. Until it is attached to crane 12 below, nothing
    // links it to the first.
    add(key(1999, 100, 1, 1), "new.512", 30);
    ASSERT_EQ(
        Keydec({"archive", "crane", "12", "--name", "КС-45717 №12", "--attach", "1473"}).status, 0);
    // The date lies before every image here, so none of the new limiter's is left out. The first
    // limiter was attached without --from and is expected in the answer with the same date.
    const ProgramRun crane = Keydec({"archive", "crane", "12", "--attach", "01999", "--from",
                                     "2000-01-01", "--history-unknown"});
    ASSERT_EQ(crane.status, 0) << crane.err;
    EXPECT_NE(crane.out.find("01473 с 2000-01-01, 01999 с 2000-01-01"), std::string::npos)
        << crane.out;
    // Both limiters now share one row, under the crane's number. The four images are three of
    // 01473 and one of 01999. The mark (×1.5) comes from --history-unknown, given with the second
    // limiter.
    row = listRow();  // one crane, with the groups of its limiter
    EXPECT_EQ(row[0], "12");
    EXPECT_EQ(row[2], "01473, 01999");
    EXPECT_EQ(row[3], "4");
    EXPECT_NE(row[10].find("(×1.5)"), std::string::npos);
    // std::stod reads the number at the start of the cell and stops at the bracket, so the mark
    // does no harm. With about 63.7 used at first, the total must be above some 95.6.
    EXPECT_GT(std::stod(row[10]), 1.5 * used);

    const ProgramRun history = Keydec({"archive", "history", "12", "--crane"});
    ASSERT_EQ(history.status, 0) << history.err;
    EXPECT_NE(history.out.find("счетчики уменьшились: учтены их новые значения"), std::string::npos)
        << history.out;
    EXPECT_NE(history.out.find("другой ограничитель"), std::string::npos);
    // The image given is the new limiter's, with 101 cycles at the two indexes set. That the
    // answer speaks of the factor 1.5 shows that --archive brought in the crane's record and not
    // just this image.
    const ProgramRun life = Keydec({"life", (dir_.Dir() / "new.512").string(), "--archive"});
    ASSERT_EQ(life.status, 0) << life.err;
    EXPECT_NE(life.out.find("умножена на 1.5 (по ISO 12482)"), std::string::npos) << life.out;
    const ProgramRun diff = Keydec({"archive", "diff", (dir_.Dir() / "used.512").string(),
                                    (dir_.Dir() / "reset.512").string()});
    ASSERT_EQ(diff.status, 0) << diff.err;
    const std::filesystem::path page = dir_.Dir() / "fleet.htm";
    ASSERT_EQ(Keydec({"archive", "report", "-o", page.string()}).status, 0);
    const std::string html = ReadAll(page);
    EXPECT_NE(html.find("по ISO 12482"), std::string::npos);
    EXPECT_NE(html.find("01473, 01999"), std::string::npos);
    // The tables and pages; the command lines' own messages are the catalogue's.
    for (const ProgramRun* run : {&history, &life})
        EXPECT_EQ(LatinWords(run->out), std::vector<std::string>{}) << run->out;
    // The page can't go through LatinWords, since its tags and style rules are Latin words
    // themselves. It is searched for particular English texts instead.
    for (const char* english :
         {"counter", "length word", "overwritten", "New records", "Overloads", "Flag:"})
        EXPECT_EQ(html.find(english), std::string::npos) << english;
}

// limiter.json and a crane record hold any text a user gives as valid UTF-8 JSON that another
// program reads back as given; a text that is not UTF-8 is refused and changes nothing. Should
// one still reach the files' writer, it writes what the cells show.
TEST_F(ArchiveCommandTest, AnyCraneTextIsJsonThatOtherReadersTake) {
    const std::string kNotUtf8 = "не в кодировке UTF-8";
    const std::string R = "\xEF\xBF\xBD";  // U+FFFD
    struct Text {
        std::string text;
        // Empty for a valid text, and the loop below takes that as the sign of which of the two
        // outcomes to expect.
        std::optional<std::string> written = {};  // not UTF-8: what the writer makes of it
    };
    // One U+FFFD stands for each byte that can't be part of a character. ED allows a second byte
    // up to 9F, so ED A0 80 fails at A0 and all three bytes are replaced. C0 begins no character
    // and AF can't stand alone: two. F4 90 would be above U+10FFFF: four. A lone D0 lacks its
    // second byte: one.
    const Text texts[] = {
        {"КС-45717 \"№12\""},
        {"tab\there\nnew line\r"},
        {"\\u0041 back\\slash /"},
        // DEL, a C1 control, U+2028, a byte-order mark, U+FFFD, four bytes
        {"\x7F \xC2\x85 \xE2\x80\xA8 \xEF\xBB\xBF \xEF\xBF\xBD \xF0\x9F\x99\x82"},
        {""},
        {"KS\xFF-1", "KS" + R + "-1"},
        {"\xD0", R},
        {"\xED\xA0\x80", R + R + R},  // a surrogate's bytes
        {"\xC0\xAF", R + R},
        {"\xF4\x90\x80\x80", R + R + R + R},
    };
    const std::filesystem::path info = dir_.Root() / "01473" / archive::kInfoFile;
    const std::filesystem::path record = dir_.Root() / archive::kCraneFolder / "12.json";
    // What the two files must hold at any moment: the last text that was accepted. They start with
    // a known value and move on in the loop when a text is valid.
    std::string crane = "первое", name = "первое";
    ASSERT_EQ(Keydec({"archive", "set", "01473", "--crane", crane}).status, 0);
    ASSERT_EQ(Keydec({"archive", "crane", "12", "--name", name}).status, 0);
    for (const auto& [text, as] : texts) {
        SCOPED_TRACE(::testing::PrintToString(text));
        const bool valid = !as;
        const ProgramRun set = Keydec({"archive", "set", "01473", "--crane", text});
        const ProgramRun named = Keydec({"archive", "crane", "12", "--name", text});
        EXPECT_EQ(set.status, valid ? 0 : 2) << set.err;
        EXPECT_EQ(named.status, valid ? 0 : 2) << named.err;
        if (valid) {
            crane = name = text;
        } else {
            EXPECT_NE(set.err.find(kNotUtf8), std::string::npos) << set.err;
            EXPECT_NE(named.err.find(kNotUtf8), std::string::npos) << named.err;
            // The text is tried as part of the crane's number too, because that number names the
            // record's file. The message must still be the one about the encoding.
            const ProgramRun numbered = Keydec({"archive", "crane", "1" + text, "--name", "x"});
            EXPECT_EQ(numbered.status, 2);
            EXPECT_NE(numbered.err.find(kNotUtf8), std::string::npos) << numbered.err;
        }
        // Read back after refused texts as well: crane and name haven't moved then, so this shows
        // that the refusal left both files as they were.
        const ProgramRun read =
            ReadBackWithPython({{info, "crane", crane}, {record, "name", name}});
        EXPECT_EQ(read.status, 0) << read.err;
    }
    // Nothing but the lock and the one record: the refused crane numbers made no files of their
    // own, and the many rewrites left no temporary ones.
    EXPECT_EQ(FilesIn(record.parent_path()),
              (std::vector<std::filesystem::path>{".lock", "12.json"}));

    // What a user wrote into the file by hand comes back the same after the program rewrote it.
    test::WriteBytes(info, R"({"id": "01473", "crane": "\u0000\u001f\ud83d\ude00\/\u0416"})");
    // Setting another field makes the program parse the file written by hand and write all of it
    // again, so the escapes in the crane's name are decoded and encoded on the way.
    ASSERT_EQ(Keydec({"archive", "set", "01473", "--crane-group", "A5"}).status, 0);
    // The length is given because the text begins with a NUL, where a plain C string would end. It
    // is 9 bytes: 1 for the NUL, 1 for 1F, 4 for the character that the pair d83d de00 stands for,
    // 1 for the slash and 2 for Ж.
    ProgramRun read = ReadBackWithPython(
        {{info, "crane", std::string("\0\x1F\xF0\x9F\x98\x80/Ж", 9)}, {info, "craneGroup", "A5"}});
    EXPECT_EQ(read.status, 0) << read.err;

    // The writer takes any bytes.
    std::vector<Readback> written;
    // Calls the writer directly, past the check that refuses such texts on the command line. Each
    // text gets a file of its own, numbered by its place in the list, and all are read back in one
    // Python run at the end.
    for (const auto& [text, as] : texts) {
        const std::filesystem::path file =
            dir_.Dir() / ("written-" + std::to_string(written.size()) + ".json");
        test::WriteBytes(file, WriteFlatJson({{"crane", text}}));
        // A valid text must come back as given, any other as the replacement spelled out in the
        // table.
        written.push_back({file, "crane", as.value_or(text)});
    }
    read = ReadBackWithPython(written);
    EXPECT_EQ(read.status, 0) << read.err;
}

// The message has to be contained in standard error, not equal to it, so usage lines or prefixes
// around it don't matter.
TEST_F(ArchiveCommandTest, BadArguments) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // The rows share one archive that starts out empty. The last one asks for crane 12 and must
    // not find it, which also shows that the refused changes to crane 12 above it left no record
    // behind.
    const Case cases[] = {
        {{"archive"}, 2, std::string(Tr("usage:"))},
        {{"archive", "frobnicate"}, 2, Tr("unknown command '{}'", "frobnicate")},
        {{"archive", "add"}, 2, std::string(Tr("missing argument"))},
        {{"archive", "list", "x"}, 2, Tr("unexpected argument '{}'", "x")},
        {{"archive", "history"}, 2, std::string(Tr("missing argument"))},
        {{"archive", "history", "00001"}, 2, Tr("no limiter '{}' in the archive", "00001")},
        {{"archive", "diff", "a.512"}, 2, std::string(Tr("missing argument"))},
        {{"archive", "report"}, 2, std::string(Tr("-o is required"))},
        {{"archive", "report", "-o", "/nonexistent/dir/f.htm"}, 3, "Не удается создать файл !"},
        {{"archive", "set", "1", "--colour", "x"}, 2, Tr("unknown option '{}'", "--colour")},
        {{"archive", "set", "1", "--crane-group", "A9"},
         2,
         Tr("bad crane group '{}' (accepted: {})", "A9", "A1-A8, 1K-8K, C0/Q0-C9/Q4")},
        {{"archive", "history", "12", "--crane"}, 2, "в архиве нет крана '12'"},
        {{"archive", "crane", "12", "--service-years", "0"}, 2, "не число лет от 1 до 100"},
        {{"archive", "crane", "12", "--commissioned", "2026-02-30"}, 2, "--commissioned — не дата"},
        {{"archive", "crane", "12", "--attach", "x"}, 2, "--attach 'x'"},
        {{"archive", "crane", "12", "--from", "2026-01-01"}, 2, "--from относится к --attach"},
        {{"archive", "crane", "12", "--prior-cycles", "5", "--history-unknown"},
         2,
         "укажите что-то одно"},
        {{"archive", "crane", "12", "--prior-percent", "-3"}, 2, "--prior-percent '-3'"},
        {{"archive", "crane", "12"}, 2, "в архиве нет крана '12'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ProgramRun run = Keydec(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    // Help that was asked for is a success, unlike the bare "archive" in the first row, which gets
    // the usage text with status 2.
    EXPECT_EQ(Keydec({"archive", "--help"}).status, 0);
    EXPECT_EQ(Keydec({"archive", "list", "--help"}).status, 0);
}

// Hostile and concurrent conditions in the archive folder, one row each: what is planted
// there, the commands run against it with the status and message each must give, and what
// must still hold after. After every row the image of every finished read is there whole, and
// every file the program keeps in the archive is whole: images of 65,536 bytes, limiter.json
// and the crane records valid UTF-8 JSON that Python reads too, no temporary file left.
class ArchiveConditions : public ::testing::Test {
protected:
    // The folder of one row, with helpers to prepare it. Each row makes a new one, so nothing
    // planted for one condition reaches the next.
    struct Scene {
        test::ArchiveDir dir;
        std::set<std::filesystem::path>
            planted;  // hostile files the row made, left out of the last check
        // -1 while no lock is held, so that the destructor closes a descriptor only if HoldLock
        // opened one.
        int heldLock = -1;
        std::filesystem::path Limiter() const { return dir.Root() / "01473"; }
        std::filesystem::path Read() const { return dir.Dir() / "read.512"; }
        std::filesystem::path Demo() const { return dir.Dir() / "demo.512"; }
        // Notes the path and hands it back, so it can be wrapped round the argument of the call
        // that makes the file. ExpectArchiveWhole compares these paths with those it meets while
        // walking the archive, so they have to be built from the same Root().
        std::filesystem::path Plant(const std::filesystem::path& p) {
            planted.insert(p);
            return p;
        }
        // Opening a FIFO for reading normally blocks until someone opens it for writing, and
        // nobody does here. A command that opened it like a file would hang.
        void Fifo(const std::filesystem::path& p) {
            std::filesystem::create_directories(p.parent_path());
            ASSERT_EQ(::mkfifo(Plant(p).c_str(), 0644), 0);
        }
        // The target comes first, as in create_symlink, and need not exist: some rows want a
        // dangling link.
        void Link(const std::filesystem::path& to, const std::filesystem::path& p) {
            std::filesystem::create_directories(p.parent_path());
            std::filesystem::create_symlink(to, Plant(p));
        }
        // Takes the limiter's lock in this process, so each keydec started meanwhile finds it
        // taken. An flock lasts until every copy of its descriptor is closed; O_CLOEXEC keeps the
        // started programs from carrying one along. It is released when the scene ends.
        void HoldLock() {
            std::filesystem::create_directories(Limiter());
            heldLock = ::open((Limiter() / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(heldLock, 0);
            ASSERT_EQ(::flock(heldLock, LOCK_EX), 0);
        }
        ~Scene() {
            if (heldLock >= 0) ::close(heldLock);
        }
    };
    struct Step {
        std::vector<std::string> args;  // "{read}" reads the demo key from keydec-sim
        int status;
        // An empty text is stricter than it looks: the loop at the end then demands that standard
        // error is empty.
        std::string err;        // what standard error must hold
        // For messages with a changing part in the middle, such as a path: this must come
        // somewhere after err, not before it.
        std::string also = "";  // and after it
    };
    // One row of the table. The loop plants, runs the steps in order and then calls after. Either
    // function may be left out, and a row without steps runs its own processes in after.
    struct Condition {
        std::string name;
        std::function<void(Scene&)> plant;
        std::vector<Step> steps;
        std::function<void(Scene&)> after;
    };

    static ProgramRun RunStep(Scene& scene, std::vector<std::string> args) {
        // Made only for a step that reads a key, and declared out here so that it outlives the
        // loop and still serves the device while Keydec runs.
        std::unique_ptr<SimProcess> sim;
        for (auto& a : args) {
            if (a == "{read}") {
                sim = std::make_unique<SimProcess>(MakeDemoKey(),
                                                   std::vector<std::string>{"--no-pace"});
                a = "read";
                // Inserting may move the vector's elements, which leaves both the reference a and
                // the loop's iterators invalid. So a is changed before the insert and the loop is
                // left right after it.
                args.insert(args.end(), {"--port", sim->DevicePath(), "-o", scene.Read().string()});
                break;
            }
        }
        for (auto& a : args) {
            if (a == "{demo}") a = scene.Demo().string();
        }
        return Keydec(args);
    }

    // Every file the program keeps in the archive is whole and readable, the JSON files by
    // Python's reader too.
    static void ExpectArchiveWhole(const Scene& scene) {
        // In some rows every command is refused before the archive's folder is made, and walking a
        // missing folder would throw.
        if (!std::filesystem::exists(scene.dir.Root())) return;
        std::vector<Readback> json;
        for (const auto& e : std::filesystem::recursive_directory_iterator(scene.dir.Root())) {
            const std::filesystem::path& p = e.path();
            // Links are left out before the check for a regular file, as that check follows them
            // to their target. The iterator itself doesn't enter linked folders, so what lies
            // behind a link isn't looked at.
            if (scene.planted.count(p) || e.is_symlink() || e.is_directory()) continue;
            SCOPED_TRACE(p.string());
            ASSERT_TRUE(e.is_regular_file());
            const std::string name = p.filename().string();
            EXPECT_FALSE(name.starts_with(".keydec-"));  // a write left half done
            if (name == archive::kInfoFile) {
                const std::string text = ReadAll(p);
                std::string error;
                EXPECT_TRUE(ParseFlatJson(text, error)) << error << "\n" << text;
                // The path alone, without a key: Python just has to accept the file, whatever its
                // fields hold.
                json.push_back({p});
            } else if (p.extension() == ".512") {
                EXPECT_EQ(std::filesystem::file_size(p), kImageSize);
            } else if (p.parent_path().filename() == archive::kCraneFolder &&
                       p.extension() == ".json") {
                std::string error;
                EXPECT_TRUE(archive::ParseCraneRecord(ReadAll(p), error)) << error;
                json.push_back({p});
            } else {
                // Any name that matches none of the kinds above ends here and fails unless it is
                // the lock, so a new kind of file in the archive needs a branch of its own.
                EXPECT_EQ(name, ".lock");
            }
        }
        if (!json.empty()) {
            const ProgramRun read = ReadBackWithPython(json);
            EXPECT_EQ(read.status, 0) << read.err;
        }
    }
};

// Takes a string because the letter repeated below is two bytes in UTF-8 and doesn't fit the fill
// character of std::string.
std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST_F(ArchiveConditions, NothingInTheFolderHangsCrashesRedirectsOrLosesARead) {
    // The first eight digits of the image's hash end the name of its stored file. The FIFO row
    // uses them to occupy a name that belongs to this very image.
    const std::string demoHash = Sha256Hex(MakeDemoKey()).substr(0, 8);
    const auto storeDemo = [](Scene& s) {
        ASSERT_TRUE(archive::Archive(s.dir.Root()).Store(MakeDemoKey(), 1798020000).stored);
    };
    // The promise each interrupted or refused archiving must keep: the image the user asked for is
    // in its own file, complete.
    const auto expectRead = [](Scene& s) {
        KeyImage image{};
        ASSERT_FALSE(LoadImageFile(s.Read(), image));
        EXPECT_TRUE(image == MakeDemoKey());
    };
    // The messages shared by the rows. Commands that only look put "пропущен: " between the file
    // and the reason, go on and end with 0. A set, which would have to rewrite the file, gives the
    // reason alone and ends with 2.
    const std::string info = "01473/limiter.json: ";
    const std::string fifo = "не файл, а канал (FIFO)";
    const std::string link = "символическая ссылка на месте файла архива";
    const std::string badId = "не идентификационный номер ограничителя";
    const std::string busy = "keydec: архив занят другой программой, жду до 5 с ...\n";

    const std::vector<Condition> conditions = {
        {"limiter.json is a FIFO",
         [&](Scene& s) {
             // An image is stored first, so the commands have a limiter to show although its
             // limiter.json can't be read.
             storeDemo(s);
             s.Fifo(s.Limiter() / "limiter.json");
         },
         {{{"archive", "list"}, 0, info + "пропущен: " + fifo},
          {{"archive", "history", "1473"}, 0, info + "пропущен: " + fifo},
          {{"archive", "report", "-o", "fleet.htm"}, 0, info + "пропущен: " + fifo},
          {{"archive", "set", "1473", "--crane", "К"}, 2, info + fifo}},
         {}},
        {"a FIFO under the name of the image's stored file",
         [&](Scene& s) { s.Fifo(s.Limiter() / ("2026-01-01T000000-" + demoHash + ".512")); },
         {{{"archive", "add", "{demo}"}, 0, ""},
          {{"archive", "list"}, 0, demoHash + ".512: пропущен: " + fifo}},
         [](Scene& s) { EXPECT_EQ(FilesIn(s.Limiter()).size(), 3u); }},
        {"limiter.json is a link to /dev/zero",
         [&](Scene& s) {
             storeDemo(s);
             // /dev/zero has no end, so a command that followed the link and read until the end of
             // the file would not finish.
             s.Link("/dev/zero", s.Limiter() / "limiter.json");
         },
         {{{"archive", "list"}, 0, info + "пропущен: " + link},
          {{"archive", "set", "1473", "--crane", "К"}, 2, info + link}},
         {}},
        {"limiter.json of 300 kB",
         [&](Scene& s) {
             storeDemo(s);
             // Well-formed JSON, so that its size is the one reason to refuse it. The text around
             // the x's is 11 bytes before and 3 after, 14 in all, which makes the file exactly 300
             // * 1024 = 307200 bytes, the number in the message.
             WriteBytes(s.Plant(s.Limiter() / "limiter.json"),
                        "{\"crane\": \"" + std::string(300 * 1024 - 14, 'x') + "\"}\n");
         },
         {{{"archive", "list"},
           0,
           info + "пропущен: файл слишком велик: 307200 байт, а файлы архива не больше 4096 байт"},
          {{"archive", "set", "1473", "--crane", "К"}, 2, "файл слишком велик"}},
         [](Scene& s) {
             // The refused set must not have replaced the file with a short one.
             EXPECT_EQ(std::filesystem::file_size(s.Limiter() / "limiter.json"), 300u * 1024);
         }},
        {"limiter.json is a dangling link",
         [&](Scene& s) { s.Link(s.dir.Dir() / "elsewhere.json", s.Limiter() / "limiter.json"); },
         {{{"archive", "set", "1473", "--crane", "К"}, 2, info + link}},
         [](Scene& s) { EXPECT_FALSE(std::filesystem::exists(s.dir.Dir() / "elsewhere.json")); }},
        {"limiter.json is a link to another's file",
         [&](Scene& s) {
             // The target has known content, so a write through the link would show up as a change
             // to it.
             WriteBytes(s.dir.Dir() / "theirs", "theirs");
             s.Link(s.dir.Dir() / "theirs", s.Limiter() / "limiter.json");
         },
         {{{"archive", "set", "1473", "--crane", "К"}, 2, info + link}},
         [](Scene& s) { EXPECT_EQ(ReadAll(s.dir.Dir() / "theirs"), "theirs"); }},
        {".lock is a dangling link",
         [&](Scene& s) { s.Link(s.dir.Dir() / "made", s.Limiter() / ".lock"); },
         {{{"archive", "add", "{demo}"}, 3, "01473/.lock: " + link},
          {{"{read}"}, 0, "keydec: образ не сохранен в архиве: "}},
         [&](Scene& s) {
             // Opening the lock with O_CREAT through a dangling link would create the link's
             // target. Its absence shows that the link wasn't followed.
             EXPECT_FALSE(std::filesystem::exists(s.dir.Dir() / "made"));
             expectRead(s);
         }},
        {".lock is a link to another's file",
         [&](Scene& s) {
             WriteBytes(s.dir.Dir() / "theirs", "theirs");
             s.Link(s.dir.Dir() / "theirs", s.Limiter() / ".lock");
         },
         {{{"archive", "add", "{demo}"}, 3, "01473/.lock: " + link}},
         [](Scene& s) { EXPECT_EQ(ReadAll(s.dir.Dir() / "theirs"), "theirs"); }},
        {"the limiter's folder is a link elsewhere",
         [&](Scene& s) {
             // The target is a real, empty folder, so a command that followed the link would
             // succeed and leave files there for the check to find.
             std::filesystem::create_directories(s.dir.Dir() / "elsewhere");
             s.Link(s.dir.Dir() / "elsewhere", s.Limiter());
         },
         {{{"archive", "add", "{demo}"}, 3, "archive/01473: " + link},
          {{"archive", "set", "1473", "--crane", "К"}, 3, "archive/01473: " + link}},
         [](Scene& s) { EXPECT_TRUE(std::filesystem::is_empty(s.dir.Dir() / "elsewhere")); }},
        {"the lock held by another all through a read",
         [](Scene& s) { s.HoldLock(); },
         {{{"{read}"},
           0,
           busy + "keydec: образ не сохранен в архиве: ",
           "01473/.lock: архив занят: другая программа держит папку этого ограничителя дольше 5 "
           "с\n"}},
         [&](Scene& s) {
             // The scene holds the lock until its end, so the read runs out its wait and gives up
             // on the archive alone. The user's file is there, and the limiter's folder has
             // nothing but the lock.
             expectRead(s);
             EXPECT_EQ(FilesIn(s.Limiter()), std::vector<std::filesystem::path>{".lock"});
         }},
        {"the lock held, then Ctrl-C while the read waits for it",
         [](Scene& s) { s.HoldLock(); },
         {},
         [&](Scene& s) {
             SimProcess sim(MakeDemoKey(), {"--no-pace"});
             // Started without waiting for it, as the signal has to arrive while it runs. That is
             // why this row has no steps.
             StartedProgram read(
                 {KeydecProgram(), "read", "--port", sim.DevicePath(), "-o", s.Read().string()},
                 {"LC_ALL=C"});
             const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             // The image file is saved before the archive is tried, so its appearance tells that
             // the read has moved on to the archive. The limit of 30 s keeps a failed read from
             // holding up the test for ever.
             while (!std::filesystem::exists(s.Read()) && std::chrono::steady_clock::now() < until)
                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
             // Half a second is well within the 5 s the program waits for the lock, so the signal
             // finds it waiting.
             std::this_thread::sleep_for(std::chrono::milliseconds(500));  // into the wait
             ::kill(read.Pid(), SIGINT);
             const ProgramRun run = read.Wait();
             // The status of a program ended by Ctrl-C as shells give it: 128 + 2 = 130.
             EXPECT_EQ(run.status, 128 + SIGINT) << run.err;
             EXPECT_NE(run.err.find(busy), std::string::npos) << run.err;
             expectRead(s);
         }},
        {"two sets of different fields at once, many times",
         {},
         {},
         [](Scene& s) {
             // Each set reads limiter.json, changes its field and writes the whole file. Were the
             // two to overlap, the later writer would put back the other's old value. Both values
             // differ from those of the round before, so a lost change shows at once, and the
             // repeats give the overlap a chance to happen.
             for (int i = 0; i < 20; ++i) {
                 SCOPED_TRACE(i);
                 const std::string crane = "Кран " + std::to_string(i);
                 const std::string group = i % 2 ? "M5" : "M6";
                 StartedProgram a({KeydecProgram(), "archive", "set", "1473", "--crane", crane});
                 StartedProgram b(
                     {KeydecProgram(), "archive", "set", "1473", "--mechanism-group", group});
                 const ProgramRun ra = a.Wait(), rb = b.Wait();
                 ASSERT_EQ(ra.status, 0) << ra.err;
                 ASSERT_EQ(rb.status, 0) << rb.err;
                 const archive::LimiterInfo kept = archive::Archive(s.dir.Root()).LoadInfo("01473");
                 EXPECT_EQ(kept.crane, crane);
                 EXPECT_EQ(kept.mechanismGroup, group);
             }
         }},
        {"two changes of one crane at once, many times",
         {},
         {},
         [](Scene& s) {
             // Each round attaches two limiters not used before: 1000 and 1001 in round 0, 1018
             // and 1019 in round 9. So after round i the record must list 2 * i + 2, and one
             // attachment lost in any round leaves the count short.
             for (int i = 0; i < 10; ++i) {
                 SCOPED_TRACE(i);
                 StartedProgram a({KeydecProgram(), "archive", "crane", "12", "--attach",
                                   std::to_string(1000 + 2 * i)});
                 StartedProgram b({KeydecProgram(), "archive", "crane", "12", "--attach",
                                   std::to_string(1001 + 2 * i), "--name",
                                   "Кран " + std::to_string(i)});
                 const ProgramRun ra = a.Wait(), rb = b.Wait();
                 ASSERT_EQ(ra.status, 0) << ra.err;
                 ASSERT_EQ(rb.status, 0) << rb.err;
                 const auto kept = archive::CraneBook(s.dir.Root()).Load("12");
                 ASSERT_TRUE(kept);
                 EXPECT_EQ(kept->limiters.size(), std::size_t(2 * i + 2));
                 EXPECT_EQ(kept->name, "Кран " + std::to_string(i));
             }
         }},
        {"odd identification numbers",
         {},
         {{{"archive", "set", "abc", "--crane", "К"}, 2, "'abc' — " + badId},
          {{"archive", "set", "", "--crane", "К"}, 2, "'' — " + badId},
          {{"archive", "set", ".", "--crane", "К"}, 2, badId},
          {{"archive", "set", "..", "--crane", "К"}, 2, badId},
          {{"archive", "set", "CON", "--crane", "К"}, 2, badId},
          {{"archive", "set", "14.73", "--crane", "К"}, 2, badId},
          {{"archive", "set", " 1473", "--crane", "К"}, 2, badId},
          {{"archive", "set", "١٤٧٣", "--crane", "К"}, 2, badId},
          {{"archive", "set", "123456", "--crane", "К"}, 2, badId},
          {{"archive", "set", "65536", "--crane", "К"}, 2, badId},
          {{"archive", "history", "abc"}, 2, badId},
          {{"archive", "history", ".."}, 2, badId},
          {{"archive", "set", "1473", "--crane", "К"}, 0, ""},
          {{"archive", "set", "001473", "--crane-group", "A5"}, 0, ""},
          {{"archive", "history", "01473"}, 0, ""}},
         [](Scene& s) {
             // One folder only: the refused numbers created nothing, neither in the archive nor,
             // for "..", a file of its own name here, while 1473, 001473 and 01473 all mean the
             // same limiter. 65536 is refused as one more than 16 bits can hold.
             EXPECT_EQ(FilesIn(s.dir.Root()), std::vector<std::filesystem::path>{"01473"});
             // The two accepted sets each gave one field, and the second kept the first one's.
             EXPECT_EQ(archive::Archive(s.dir.Root()).LoadInfo("01473"),
                       (archive::LimiterInfo{"К", "A5", ""}));
         }},
        {"a crane name longer than a line",
         {},
         {{{"archive", "set", "1473", "--crane", Repeated("я", 201)},
           2,
           "keydec archive set: наименование крана длиннее 200 знаков (201)\n"},
          {{"archive", "set", "1473", "--crane", std::string(200, 'x')}, 0, ""}},
         [](Scene& s) {
             // The limit counts characters, not bytes: the refused name of 201 letters is 402
             // bytes long and is reported as 201. Exactly 200 are accepted and kept in full.
             EXPECT_EQ(archive::Archive(s.dir.Root()).LoadInfo("01473").crane,
                       std::string(200, 'x'));
         }},
        {"an image cut off after 100 bytes",
         [](Scene& s) {
             const KeyImage demo = MakeDemoKey();
             // The start of a real image, enough for the program to read the length of its log and
             // to say how many bytes that log would need. The status is 1, and the complete image
             // named after it is still stored.
             WriteBytes(s.dir.Dir() / "cut.512", std::string(demo.begin(), demo.begin() + 100));
         },
         {{{"archive", "add", "cut.512", "{demo}"},
           1,
           "keydec archive add: cut.512: образ неполный: 100 байт, а журналу из " +
               std::to_string(LengthWord(MakeDemoKey())) + " записей нужно " +
               std::to_string(archive::NeededBytes(MakeDemoKey())) +
               " байт; в архив не сохранен\n"}},
         [](Scene& s) { EXPECT_EQ(FilesIn(s.Limiter()).size(), 2u); }},  // .lock and the demo
    };

    for (const Condition& c : conditions) {
        SCOPED_TRACE(c.name);
        Scene scene;
        // Lies beside the archive, not in it, and is what "{demo}" stands for in the steps.
        ASSERT_FALSE(SaveImageFile(scene.Demo(), MakeDemoKey()));
        if (c.plant) c.plant(scene);
        // A failed ASSERT in a plant function returns from that function alone. Without this check
        // the steps would run on a half-made scene. The working folder hasn't been changed yet, so
        // nothing has to be put back.
        if (HasFatalFailure()) return;
        const std::filesystem::path cwd = std::filesystem::current_path();
        // The started programs inherit the working folder, so the bare names in the steps,
        // fleet.htm and cut.512, fall into the scene's folder.
        std::filesystem::current_path(scene.dir.Dir().Path());
        for (const Step& step : c.steps) {
            SCOPED_TRACE(::testing::PrintToString(step.args));
            const ProgramRun run = RunStep(scene, step.args);
            EXPECT_EQ(run.status, step.status) << run.err;
            const auto at = run.err.find(step.err);
            EXPECT_NE(at, std::string::npos) << run.err;
            if (!step.also.empty() && at != std::string::npos) {
                // The search starts behind the first match, which fixes the order of the two parts
                // and keeps them from sharing text.
                EXPECT_NE(run.err.find(step.also, at + step.err.size()), std::string::npos)
                    << run.err;
            }
            if (step.err.empty()) {
                EXPECT_EQ(run.err, "");
            }
        }
        if (c.after) c.after(scene);
        // Left before the scene ends, so the process isn't standing in a folder that goes away
        // with it; the next row asks for the current folder again.
        std::filesystem::current_path(cwd);
        ExpectArchiveWhole(scene);
    }
}

}  // namespace
}  // namespace keydec
