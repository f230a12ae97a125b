/*
 * Checks two helpers of the command line: the parser that sorts arguments into options and
 * positional ones, and the lookup of the decimal separator. The parser is run against a small
 * table of options, first with accepted forms and then with refused ones, whose messages depend on
 * the language. The separator test changes the process's environment variables and compares the
 * answer for each combination.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "cli/CliSupport.h"

namespace keydec::cli {
namespace {

// One option without a value and no short letter, and one that takes a value and has a short
// letter. This is why -c is accepted below while -j is unknown.
constexpr OptionSpec kSpecs[] = {{"json", false}, {"crane", true, 'c'}};

TEST(ParseArgs, AcceptedForms) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> positional;
        bool json;
        // Empty optional and empty string differ: the first means the option was not given, the
        // second that it was given as --crane= with nothing after it.
        std::optional<std::string> crane;
        bool help;
    };
    // Only the first equals sign splits name from value, so --crane=x=y gives x=y. An option given
    // twice keeps its last value, and after a bare -- everything is positional, even --json.
    const Case cases[] = {
        {{"a.512"}, {"a.512"}, false, std::nullopt, false},
        {{"--json", "a.512"}, {"a.512"}, true, std::nullopt, false},
        {{"a.512", "--crane", "КС-45717 №12"}, {"a.512"}, false, "КС-45717 №12", false},
        {{"--crane=x=y", "a"}, {"a"}, false, "x=y", false},
        {{"--crane=", "a"}, {"a"}, false, "", false},
        {{"--crane", "--json", "a"},
         {"a"},
         false,
         "--json",
         false},  // a value may look like an option
        {{"--crane", "1", "--crane", "2"}, {}, false, "2", false},
        {{"--", "--json", "-"}, {"--json", "-"}, false, std::nullopt, false},
        {{"x", "-h"}, {"x"}, false, std::nullopt, true},
        {{"--help"}, {}, false, std::nullopt, true},
        {{"-c", "x", "a"}, {"a"}, false, "x", false},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto parsed = ParseArgs(c.args, kSpecs, error);
        ASSERT_TRUE(parsed.has_value()) << error;
        EXPECT_EQ(parsed->positional, c.positional);
        EXPECT_EQ(parsed->Has("json"), c.json);
        EXPECT_EQ(parsed->Value("crane"), c.crane);
        EXPECT_EQ(parsed->help, c.help);
    }
}

TEST(ParseArgs, Refusals) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {{"--jsn"}, "unknown option '--jsn'"},
        {{"-j"}, "unknown option '-j'"},
        {{"a", "--crane"}, "option '--crane' needs a value"},
        {{"a", "-c"}, "option '-c' needs a value"},
        {{"--json=yes"}, "option '--json' takes no value"},
    };
    // Under a Russian locale the same messages come in Russian.
    const bool russian = keydec::text::Russian();
    // Matched to the cases by index: a new case needs its text here at the same place, or the loop
    // would read past the end of this array under a Russian locale.
    const char* const russianErrors[] = {
        "неизвестный параметр '--jsn'", "неизвестный параметр '-j'",
        "параметру '--crane' нужно значение", "параметру '-c' нужно значение",
        "параметр '--json' не принимает значения"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string error;
        EXPECT_FALSE(ParseArgs(cases[i].args, kSpecs, error).has_value());
        EXPECT_EQ(error, russian ? russianErrors[i] : cases[i].error);
    }
}

TEST(LocaleDecimalSeparator, ReadsTheEnvironmentAndRestoresTheLocale) {
    if (!std::setlocale(LC_NUMERIC, "ru_RU.UTF-8")) GTEST_SKIP() << "no ru_RU.UTF-8 locale";
    // The call above also switched the locale. It is put back to C, the state that the last check
    // in the loop expects to find again.
    std::setlocale(LC_NUMERIC, "C");
    struct Case {
        const char* lcAll;
        const char* lcNumeric;
        const char* lang;
        const char* separator;
    };
    // LC_ALL goes before LC_NUMERIC, and that before LANG: with LC_ALL at C a Russian LANG has no
    // effect. With nothing set, or a locale the system does not know, the answer is a point.
    const Case cases[] = {
        {"C", nullptr, "ru_RU.UTF-8", "."}, {"ru_RU.UTF-8", nullptr, nullptr, ","},
        {nullptr, "ru_RU.UTF-8", "C", ","}, {nullptr, nullptr, "ru_RU.UTF-8", ","},
        {nullptr, nullptr, nullptr, "."},   {"xx_NO.SUCH", nullptr, nullptr, "."},
    };
    const auto set = [](const char* name, const char* value) {
        // A null pointer removes the variable. Without that, a value from the caller's shell or
        // from the previous case would still take part.
        value ? setenv(name, value, 1) : unsetenv(name);
    };
    for (const Case& c : cases) {
        set("LC_ALL", c.lcAll);
        set("LC_NUMERIC", c.lcNumeric);
        set("LANG", c.lang);
        EXPECT_EQ(LocaleDecimalSeparator(), c.separator)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcNumeric ? c.lcNumeric : "-") << " "
            << (c.lang ? c.lang : "-");
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    }
}

}  // namespace
}  // namespace keydec::cli
