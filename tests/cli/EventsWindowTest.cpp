// keydec events with a choice of records, and keydec check, run as processes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "DemoKey.h"
#include "image/ImageBuilder.h"
#include "image/ImageFile.h"
#include "image/Sha256.h"
#include "tests/support/RunProgram.h"

namespace keydec {
namespace {

const std::string kDemo = KEYDEC_SOURCE_DIR "/samples/demo.512";

class EventsWindowTest : public ::testing::Test {
protected:
    // The process id and the test's name keep tests that run at the same time apart; a folder left
    // from an earlier run under the same name is cleared first.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("keydec-window-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    test::ProgramResult Run(const std::vector<std::string>& args) {
        // Language and time zone are fixed, so the output does not depend on the machine's
        // settings.
        return test::RunProgram(KEYDEC_CLI, args, {"LC_ALL=C", "TZ=Asia/Yekaterinburg"}, dir_);
    }
    std::string Save(const std::string& name, const KeyImage& image) {
        const std::filesystem::path p = dir_ / name;
        EXPECT_FALSE(SaveImageFile(p, image));
        return p.string();
    }
    // The "Блок" cells of the rows under the header of an extract's table.
    static std::vector<std::string> Blocks(const std::string& out) {
        std::vector<std::string> blocks;
        // Starts at the header itself by stepping over the line break. Without a header npos + 1
        // is 0, so the whole output would be taken as the table.
        std::istringstream in(out.substr(out.find("\nБлок ") + 1));
        std::string line;
        std::getline(in, line);  // the header row
        while (std::getline(in, line)) blocks.push_back(line.substr(0, 4));
        return blocks;
    }

    std::filesystem::path dir_;
};

TEST_F(EventsWindowTest, AWindowOfTimeIsExactlyItsRecords) {
    using V = std::vector<std::string>;
    struct Case {
        std::vector<std::string> options;
        V blocks;
    };
    // Both ends belong to the window: record 0176, at 11:44:57, is found when both are set to that
    // second. Around 12:00, 20 minutes reach back to 11:40 and so take in 0176, while 0177 needs
    // the wider window. A bare date given as the end covers that whole day, and a missing end
    // leaves the window open on that side.
    const Case cases[] = {
        {{"--from", "2026-04-16T11:00", "--to", "2026-04-16T13:30"}, {"0176", "0177", "0178"}},
        {{"--from", "2026-04-16T11:44:57", "--to", "2026-04-16T11:44:57"}, {"0176"}},
        {{"--around", "2026-04-16T12:00", "--minutes", "20"}, {"0176"}},
        {{"--around", "2026-04-16T12:00", "--minutes", "60"}, {"0176", "0177"}},
        {{"--from", "2026-04-16", "--to", "2026-04-16"}, {"0175", "0176", "0177", "0178", "0179"}},
        {{"--from", "2026-05-20T12:00"}, {"0307", "0308", "0309", "0310", "0311"}},
        {{"--to", "2026-03-04"}, {"0000", "0001", "0002"}},
        {{"--type", "sensor"}, {"0176", "0177", "0178"}},
        {{"--type", "control", "--from", "2026-05-01"}, {"0255", "0296", "0298"}},
        {{"--from", "2025-04-16T11:00", "--to", "2025-04-16T13:30"}, {}},  // another year
    };
    for (const Case& c : cases) {
        // The log records carry only month and day; the reading date supplies the year, so the
        // same hours in 2025 match nothing.
        std::vector<std::string> args = {"events", kDemo, "--read-date", "2026-05-21"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Blocks(r.out), c.blocks) << c.options[1];
        // The second number is the size of the whole log, whatever was chosen, also when the
        // choice is empty.
        EXPECT_NE(r.out.find("Записей: " + std::to_string(c.blocks.size()) + " из 312"),
                  std::string::npos);
    }
}

TEST_F(EventsWindowTest, AnExtractCanBeCited) {
    const auto r = Run({"events", kDemo, "--read-date", "2026-05-21", "--from", "2026-04-16T11:00",
                        "--to", "2026-04-16T13:30", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    KeyImage image{};
    ASSERT_FALSE(LoadImageFile(kDemo, image));
    // The closing bracket after the date checks that the full date is the last cell of its row.
    for (std::string text : {"\"limiter\": \"01473\"", "\"readout\": \"2026-05-21 14:07\"",
                             "\"selection\": \"с 2026-04-16 11:00 по 2026-04-16 13:30\"",
                             "\"Полная дата\"", "\"2026-04-16\"]", "\"rows\": [\n"}) {
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    }
    // The hash is that of the whole image and not of the chosen rows, so it ties the extract to
    // its key.
    EXPECT_NE(r.out.find("\"sha256\": \"" + Sha256Hex(image) + "\""), std::string::npos);
}

// The years from the walk: a log from 12-30 to 01-02 read on 2027-01-05.
TEST_F(EventsWindowTest, YearsCrossNewYear) {
    ImageBuilder b(MakeDemoKey());
    // A length word of 0 empties the demo's log, so the three records added below are all there
    // is.
    b.SetLengthWord(0).SetReadingDate(1, 5, 9, 0);
    for (std::uint8_t d : {30, 31}) {
        EventRecord e;
        e.date = {12, d};
        b.AddEvent(e);
    }
    EventRecord e;
    e.date = {1, 2};
    b.AddEvent(e);
    const auto r =
        Run({"events", Save("ny.512", b.Image()), "--read-date", "2027-01-05", "--years"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Going back from 2027-01-05, January 2 is still in 2027; December cannot follow it in the
    // same year, so both December records fall in 2026.
    for (const char* date : {"2026-12-30", "2026-12-31", "2027-01-02"})
        EXPECT_NE(r.out.find(date), std::string::npos) << date;
}

TEST_F(EventsWindowTest, BadChoicesAreRefused) {
    // Besides malformed values, some choices are refused for how they combine: --minutes without
    // --around, --around together with --from, and a start later than the end.
    const std::vector<std::vector<std::string>> cases = {
        {"--from", "16.04.2026"},
        {"--to", "2026-02-30"},
        {"--type", "overloads"},
        {"--minutes", "5"},
        {"--around", "2026-04-16T12:00", "--minutes", "-1"},
        {"--around", "2026-04-16T12:00", "--from", "2026-04-16"},
        {"--from", "2026-04-17", "--to", "2026-04-16"},
        {"--read-date", "2026-13-01", "--years"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"events", kDemo};
        args.insert(args.end(), c.begin(), c.end());
        const auto r = Run(args);
        EXPECT_EQ(r.status, 2) << c[0] << " " << c[1];
        // A refused call must leave standard output empty, so that a script does not take a
        // partial table for a result; the message goes to standard error.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("keydec events"), std::string::npos) << r.err;
    }
}

// The exit status separates four outcomes: 0 for no remarks, 5 for remarks, 1 for a file that is
// not a key image, and 2 for a file that cannot be found.
TEST_F(EventsWindowTest, CheckSaysWhetherTheKeyIsBelievable) {
    auto r = Run({"check", kDemo, "--read-date", "2026-05-21"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Замечаний нет.\n");

    ImageBuilder b(MakeDemoKey());
    // Two contradictions are planted: 10 engine hours against about 154 hours under load, and an
    // empty band 5 although the log holds 17 overloads. They come out as remarks 1 and 2.
    b.SetEngineHours(10, 0).SetCycles(5, 0);
    const std::string odd = Save("odd.512", b.Image());
    r = Run({"check", odd, "--read-date", "2026-05-21"});
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.out.find("1. «Количество моточасов» 10 ч 00 мин"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2. В журнале 17 перегрузок"), std::string::npos) << r.out;

    // The choice of JSON changes only the form of the remarks; the status stays 5.
    r = Run({"check", odd, "--json", "--read-date", "2026-05-21"});
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.out.find("{\"kind\": \"engine-below-load\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"kind\": \"overloads-above-q5\", \"text\": \"В журнале 17"),
              std::string::npos);
    // A remark lists the log records it rests on, so that they can be looked up.
    EXPECT_NE(r.out.find("\"records\": [22, 55, 59,"), std::string::npos);

    // Not a key image at all; a file that is not there.
    r = Run({"check", Save("zero.512", KeyImage{})});
    // An image of nothing but zeros has the right size, so it is refused for its content.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Файл не верный !"), std::string::npos);
    EXPECT_EQ(Run({"check", (dir_ / "none.512").string()}).status, 2);
}

}  // namespace
}  // namespace keydec
