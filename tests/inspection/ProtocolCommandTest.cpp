// keydec protocol and keydec life, run as processes.
#include <gtest/gtest.h>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace keydec {
namespace {

using test::ReadWhole;

// The macro must expand to a string literal, since it is joined to the path by literal
// concatenation.
const std::string kDemo = KEYDEC_SOURCE_DIR "/samples/demo.512";

class ProtocolCommandTest : public ::testing::Test {
protected:
    test::ProgramResult Run(const std::vector<std::string>& args) {
        // A fixed locale and time zone keep the machine's own settings out of the results. Under
        // LC_ALL=C the Cyrillic arguments and messages must still come through unchanged.
        return test::RunProgram(KEYDEC_CLI, args, {"LC_ALL=C", "TZ=UTC"}, dir_.Path());
    }
    test::TempDir dir_;
};

TEST_F(ProtocolCommandTest, WritesTheProtocolOfTheDemoKey) {
    const std::filesystem::path out = dir_ / "p.htm";
    const auto r = Run({"protocol", kDemo, "--crane-group", "A5", "--mechanism-group", "M5", "-o",
                        out.string(), "--crane", "КС-45717 №12", "--signature", "Иванов И.И."});
    EXPECT_EQ(r.status, 0) << r.err;
    // Success is silent: the document goes to the -o file alone, and neither stream carries a
    // word.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const std::string doc = ReadWhole(out);
    // 0.44 % is the crane's 545.46875 used cycles out of the 125000 of C6/Q1, the pair the command
    // takes for group A5.
    for (const char* text :
         {"<!DOCTYPE html>", "КС-45717 №12", "Иванов И.И.", "C6/Q1", "T6/L1", "0.44 %", "1.76 %"}) {
        EXPECT_NE(doc.find(text), std::string::npos) << text;
    }
}

// The demo key (Kp 0.225, mode Q2) against a passport of mode Q1: the verdict says so in
// words, with its figures and its rule; the pace ends at the read-out's date.
TEST_F(ProtocolCommandTest, TheVerdictAndThePaceToTheReadout) {
    const std::filesystem::path out = dir_ / "p.htm";
    const auto r = Run({"protocol", kDemo, "--crane-group", "C5/Q1", "--mechanism-group", "M5",
                        "--read-date", "2026-05-21", "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string doc = ReadWhole(out);
    for (const char* text :
         {"Дата считывания (с годом):</td><td>2026-05-21",
          "Заключение по ключу: превышен режим нагружения: Q2 (Kp = 0.225) тяжелее "
          "паспортного, по паспорту C5/Q1 не тяжелее Q1.",
          "Заключение по ключу: в пределах группы по паспорту M5",
          "Моточасы в заключении не участвуют", "не заменяет заключения эксперта"}) {
        EXPECT_NE(doc.find(text), std::string::npos) << text;
    }
    // 0.87 % in 57.6 months, not in the months up to the day the protocol is made.
    const auto life = Run({"life", kDemo, "--crane-group", "C5/Q1", "--mechanism-group", "M5",
                           "--read-date", "2026-05-21", "--json"});
    ASSERT_EQ(life.status, 0) << life.err;
    EXPECT_NE(life.out.find("\"readDate\": \"2026-05-21\""), std::string::npos) << life.out;
    EXPECT_NE(life.out.find("\"finding\": \"mode-heavier\""), std::string::npos);
    // C5/Q1 allows 62500 cycles, half of what A5 gets in the other tests, so the same use comes to
    // 0.87275 %.
    const double percent = 545.46875 / 62500 * 100;
    // From the start of August 2021 to 21 May 2026 are 57 whole months and 20 of May's 31 days, or
    // 4.8038 years, which gives about 0.18168 % a year. Only the first six characters, 0.1816, are
    // compared: they are cut, not rounded, so later digits may differ.
    EXPECT_NE(life.out.find("\"percentPerYear\": " +
                            std::to_string(percent / ((57 + 20.0 / 31) / 12)).substr(0, 6)),
              std::string::npos)
        << life.out;
}

TEST_F(ProtocolCommandTest, BadInputIsRefusedAndWritesNothing) {
    const std::filesystem::path out = dir_ / "p.htm";
    const std::filesystem::path key = dir_ / "k.512";
    // The last case names its input as its output, so it works on a copy and cannot damage the
    // sample.
    std::filesystem::copy_file(kDemo, key);
    // The exit status tells the kinds of failure apart: 2 for bad or missing arguments, 1 for an
    // input that is not a key image, 3 for a protocol that cannot be written.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"protocol", kDemo, "--crane-group", "A9", "-o", out.string()},
         2,
         "keydec protocol: bad crane group 'A9' (accepted: A1-A8, 1K-8K, C0/Q0-C9/Q4)\n"},
        {{"protocol", kDemo, "--mechanism-group", "L2/T5x", "-o", out.string()},
         2,
         "keydec protocol: bad mechanism group 'L2/T5x' (accepted: M1-M8, T0/L1-T9/L4)\n"},
        {{"protocol", kDemo}, 2, "keydec protocol: missing -o FILE\n"},
        {{"protocol", KEYDEC_SOURCE_DIR "/samples/CMakeLists.txt", "-o", out.string()},
         1,
         "Файл не верный !\n"},
        {{"life", KEYDEC_SOURCE_DIR "/samples/CMakeLists.txt", "--crane-group", "A5",
          "--mechanism-group", "M5"},
         1,
         "Файл не верный !\n"},
        {{"life", kDemo, "--crane-group", "A5"}, 2, "keydec life: missing --mechanism-group\n"},
        {{"life", kDemo, "--crane-group", "A5", "--mechanism-group", "M5", "--read-date",
          "2026-13-01"},
         2,
         "--read-date 2026-13-01: дата считывания пишется как ГГГГ-ММ-ДД"},
        {{"life", kDemo, "--crane-group", "5K", "--mechanism-group", "M0"},
         2,
         "keydec life: bad mechanism group 'M0'"},
        {{"protocol", kDemo, "-o", (dir_ / "no" / "p.htm").string()},
         3,
         "cannot write the protocol (No such file or directory)"},
        {{"protocol", key.string(), "-o", key.string()},
         3,
         "cannot write the protocol (the same file as the input)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        // A substring is enough, because some rows give only a part of the message.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Holds for every row, whether or not it names this path: a refused command must not leave
        // even an empty file.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // The refusal has to come before the output is opened for writing, which would already have
    // emptied the key.
    EXPECT_EQ(ReadWhole(key), ReadWhole(kDemo));
}

TEST_F(ProtocolCommandTest, LifePrintsTheFigures) {
    const auto text = Run({"life", kDemo, "--crane-group", "C5/Q2", "--mechanism-group", "T5/L2"});
    EXPECT_EQ(text.status, 0) << text.err;
    // Returns the first line from the caption on, or an empty string when the caption is missing,
    // so that the comparison fails and prints the whole output. Without a final line end, substr
    // simply runs to the end of the text.
    const auto line = [&](std::string_view caption) {
        const std::size_t at = text.out.find(caption);
        if (at == std::string::npos) return std::string();
        std::string l = text.out.substr(at, text.out.find('\n', at) - at);
        // Blanks as one, so the columns' padding does not matter.
        std::string out;
        // A blank is kept only after a non-blank, which also drops leading ones. Working byte by
        // byte is fine for Cyrillic, as no byte of a multi-byte UTF-8 character equals a space.
        for (char c : l)
            if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
        return out;
    };
    // A passport group given as a full pair is used as the calculation pair unchanged, whereas A5
    // and M5 below are translated to C6/Q1 and T6/L1.
    EXPECT_EQ(line("Клетка расчета"), "Клетка расчета C5/Q2 T5/L2") << text.out;
    // The date appears twice because the crane and the mechanism each have a column.
    EXPECT_EQ(line("Дата установки"), "Дата установки 2021-08 2021-08");

    // The group is typed in lower case here and must come back as A5.
    const auto json =
        Run({"life", kDemo, "--crane-group", "a5", "--mechanism-group", "M5", "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    // 545.46875 is a whole number of 32nds, so a double holds it exactly and the text can be
    // compared digit for digit.
    for (const char* text :
         {"\"installed\": \"2021-08\"", "\"crane\": {\"group\": \"A5\"",
          "\"pair\": \"C6/Q1\", \"capacity\": 125000, \"used\": 545.46875",
          "\"pair\": \"T6/L1\", \"capacity\": 1562.5", "\"lowerBound\": false"}) {
        EXPECT_NE(json.out.find(text), std::string::npos) << text << "\n" << json.out;
    }
}

}  // namespace
}  // namespace keydec
