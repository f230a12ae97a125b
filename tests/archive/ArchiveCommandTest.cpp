// keydec archive and the archive's part in keydec read, run as processes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "DemoKey.h"
#include "archive/Archive.h"
#include "image/ImageFile.h"
#include "tests/archive/ArchiveFixture.h"
#include "tests/cli/JsonRows.h"
#include "tests/hardening/Sandbox.h"
#include "tests/sim/SimProcess.h"

namespace keydec {
namespace {

namespace fs = std::filesystem;
using test::KeydecProgram;
using test::ProgramRun;
using test::RunProgram;
using test::SimProcess;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ProgramRun Keydec(std::vector<std::string> args) {
    args.insert(args.begin(), KeydecProgram());
    return RunProgram(args, {"LC_ALL=C"});
}

class ArchiveCommandTest : public ::testing::Test {
protected:
    // The demo key read through the device, as a user reads it.
    ProgramRun ReadDemo(std::vector<std::string> extra = {}, const KeyImage& key = MakeDemoKey()) {
        SimProcess sim(key, {"--no-pace"});
        std::vector<std::string> args = {"read", "--port", sim.DevicePath(), "-o",
                                         (dir_.Dir() / "read.512").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return Keydec(args);
    }
    std::size_t StoredFiles() const {
        std::size_t n = 0;
        if (!fs::exists(dir_.Root())) return 0;
        for (const auto& e : fs::recursive_directory_iterator(dir_.Root()))
            n += e.path().extension() == ".512";
        return n;
    }

    test::ArchiveDir dir_;
};

// Read the demo key, add a later image of the same limiter, and look at it every way.
TEST_F(ArchiveCommandTest, ReadThenALaterImage) {
    const ProgramRun read = ReadDemo();
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(StoredFiles(), 1u);

    const std::size_t records = LengthWord(MakeDemoKey());
    const KeyImage later = MakeLaterDemoKey();
    const fs::path laterFile = dir_.Dir() / "later.512";
    ASSERT_FALSE(SaveImageFile(laterFile, later));
    fs::last_write_time(laterFile, fs::file_time_type::clock::now() + std::chrono::hours(24));
    ProgramRun add = Keydec({"archive", "add", laterFile.string()});
    ASSERT_EQ(add.status, 0) << add.err;
    EXPECT_NE(add.out.find("stored as"), std::string::npos);
    add = Keydec({"archive", "add", laterFile.string()});
    EXPECT_NE(add.out.find("already stored as"), std::string::npos) << add.out;

    ASSERT_EQ(Keydec({"archive", "set", "01473", "--crane", "КС-45717 <№12>"}).status, 0);
    ASSERT_EQ(Keydec({"archive", "set", "01473", "--crane-group", "a5", "--mechanism-group", "M5"})
                  .status,
              0);

    const ProgramRun list = Keydec({"archive", "list", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    const auto rows = testing::ParseJsonRows(list.out);
    ASSERT_TRUE(rows) << list.out;
    ASSERT_EQ(rows->size(), 2u);
    const auto& row = (*rows)[1];
    EXPECT_EQ(row[0], "01473");
    EXPECT_EQ(row[1], "КС-45717 <№12>");
    EXPECT_EQ(row[2], "2");
    EXPECT_EQ(row[5], "2566");  // N of the later image
    EXPECT_EQ(row[7], "0.5");   // S 577.23 of A5's 125,000 equivalent cycles
    EXPECT_EQ(row[8], "1.9");
    EXPECT_EQ(row[9], "2");  // the two new overloads
    EXPECT_EQ(row[10], "");

    const ProgramRun history = Keydec({"archive", "history", "1473"});
    ASSERT_EQ(history.status, 0) << history.err;
    EXPECT_NE(history.out.find("1046 (+66)"), std::string::npos) << history.out;
    EXPECT_NE(history.out.find("2566 (+144)"), std::string::npos) << history.out;
    EXPECT_NE(history.out.find(std::to_string(records + 6) + " (+6)"), std::string::npos);

    const ProgramRun diff =
        Keydec({"archive", "diff", KEYDEC_SOURCE_DIR "/samples/demo.512", laterFile.string()});
    ASSERT_EQ(diff.status, 0) << diff.err;
    EXPECT_NE(diff.out.find("New records: 6"), std::string::npos) << diff.out;
    EXPECT_NE(diff.out.find("Overloads: 2"), std::string::npos) << diff.out;
    EXPECT_NE(diff.out.find(std::to_string(records)), std::string::npos);  // the "Блок" column
    const ProgramRun back =
        Keydec({"archive", "diff", laterFile.string(), KEYDEC_SOURCE_DIR "/samples/demo.512"});
    EXPECT_NE(back.out.find("Flag: counter went down"), std::string::npos) << back.out;
    EXPECT_NE(back.out.find("Flag: length word went down"), std::string::npos);
    EXPECT_NE(back.out.find("Log overwritten"), std::string::npos);

    const fs::path page = dir_.Dir() / "fleet.htm";
    const ProgramRun report = Keydec({"archive", "report", "-o", page.string()});
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string html = ReadAll(page);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("КС-45717 &lt;№12&gt;"), std::string::npos);
    EXPECT_NE(html.find("@media print"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"bar\"><span style=\"width:0.5%\">"), std::string::npos);
    EXPECT_EQ(html.find("<№12>"), std::string::npos);
    EXPECT_EQ(html.find("src="), std::string::npos);  // nothing from outside
    // To a device it is written in place, not renamed over the device (our own device where
    // we may make one, so that a fault cannot replace the system's).
    const fs::path full = hardening::FullDevice(dir_.Dir());
    const ProgramRun toFull = Keydec({"archive", "report", "-o", full.string()});
    EXPECT_EQ(toFull.status, 3);
    EXPECT_NE(toFull.err.find("No space left on device"), std::string::npos) << toFull.err;
    EXPECT_TRUE(hardening::IsCharDevice(full));
}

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
    fs::remove(dir_.Dir() / "read.512");
    run = ReadDemo();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("keydec: образ не сохранен в архиве: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("ot a directory"), std::string::npos) << run.err;
    KeyImage image{};
    ASSERT_FALSE(LoadImageFile(dir_.Dir() / "read.512", image));
    EXPECT_TRUE(image == MakeDemoKey());
}

TEST_F(ArchiveCommandTest, AddRefusesBadFilesOneLineEachAndGoesOn) {
    const fs::path good = dir_.Dir() / "good.512";
    const fs::path bad = dir_.Dir() / "bad.512";
    const fs::path other = dir_.Dir() / "other.512";
    ASSERT_FALSE(SaveImageFile(good, test::LimiterKey(3, 1, 1).Image()));
    std::ofstream(bad) << "not a key";
    ASSERT_FALSE(SaveImageFile(other, test::LimiterKey(4, 1, 1).Image()));
    const ProgramRun run = Keydec({"archive", "add", good.string(), bad.string(),
                                   (dir_.Dir() / "missing.512").string(), other.string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "keydec archive add: " + bad.string() + ": Файл не верный !\n" +
                           "keydec: " + (dir_.Dir() / "missing.512").string() +
                           ": Файл не удается открыть ! (No such file or directory)\n");
    EXPECT_EQ(StoredFiles(), 2u);
}

TEST_F(ArchiveCommandTest, ListNamesDamagedFilesAndGoesOn) {
    ASSERT_EQ(Keydec({"archive", "list"}).out.find("01473"), std::string::npos);
    archive::Archive a(dir_.Root());
    const auto stored = a.Store(test::LimiterKey(1473, 10, 2).Image(), 1798020000);
    ASSERT_TRUE(stored.stored);
    const fs::path damaged = stored.stored->file.parent_path() / "2026-01-01T000000-abcdef01.512";
    std::ofstream(damaged) << "half";
    const ProgramRun run = Keydec({"archive", "list"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("01473"), std::string::npos);
    EXPECT_EQ(run.err,
              "keydec archive: " + damaged.string() + ": пропущен: не образ ключа: 4 байт\n");
}

TEST_F(ArchiveCommandTest, BadArguments) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"archive"}, 2, "usage:"},
        {{"archive", "frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"archive", "add"}, 2, "missing argument"},
        {{"archive", "list", "x"}, 2, "unexpected argument 'x'"},
        {{"archive", "history"}, 2, "missing argument"},
        {{"archive", "history", "00001"}, 2, "no limiter '00001' in the archive"},
        {{"archive", "diff", "a.512"}, 2, "missing argument"},
        {{"archive", "report"}, 2, "-o is required"},
        {{"archive", "report", "-o", "/nonexistent/dir/f.htm"}, 3, "Не удается создать файл !"},
        {{"archive", "set", "1", "--colour", "x"}, 2, "unknown option '--colour'"},
        {{"archive", "set", "1", "--crane-group", "A9"}, 2, "bad crane group 'A9' (accepted: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ProgramRun run = Keydec(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    EXPECT_EQ(Keydec({"archive", "--help"}).status, 0);
    EXPECT_EQ(Keydec({"archive", "list", "--help"}).status, 0);
}

}  // namespace
}  // namespace keydec
