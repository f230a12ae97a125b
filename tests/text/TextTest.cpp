/*
 * Checks which locale settings select Russian, and how message templates are filled in and
 * translated; the catalogue cases hold whichever language the process runs in.
 */
#include <gtest/gtest.h>

#include "text/Text.h"

namespace {

using keydec::text::RussianFromLocale;

// An empty value counts as unset: with "", "" and "ru_RU.UTF-8" the last one decides. The language
// code must be ru itself, so "ru@cyrillic" passes and "rup_RO" does not.
TEST(Language, TheFirstLocaleVariableSetDecides) {
    const struct {
        const char *all, *messages, *lang;
        bool russian;
    } cases[] = {
        {nullptr, nullptr, "ru_RU.UTF-8", true},
        {"", "", "ru_RU.UTF-8", true},
        {"C.UTF-8", nullptr, "ru_RU.UTF-8", false},
        {nullptr, "ru_RU.UTF-8", "C.UTF-8", true},
        {nullptr, "en_US.UTF-8", "ru_RU.UTF-8", false},
        {"ru_UA.UTF-8", nullptr, nullptr, true},
        {"ru", nullptr, nullptr, true},
        {"ru@cyrillic", nullptr, nullptr, true},
        {"rup_RO", nullptr, nullptr, false},
        {"run", nullptr, nullptr, false},
        {nullptr, nullptr, nullptr, false},
        {"C", nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        // A null pointer cannot go into a std::string, so it is traced as "-".
        SCOPED_TRACE(std::string(c.all ? c.all : "-") + " " + (c.messages ? c.messages : "-") +
                     " " + (c.lang ? c.lang : "-"));
        EXPECT_EQ(RussianFromLocale(c.all, c.messages, c.lang), c.russian);
    }
}

TEST(Catalogue, PlaceholdersAreFilledInOrderAndAMissingTextStaysEnglish) {
    using keydec::text::Tr;
    const bool russian = keydec::text::Russian();
    EXPECT_EQ(
        Tr("Different limiters: {} and {}", "01473", "00002"),
        russian ? "Разные ограничители: 01473 и 00002" : "Different limiters: 01473 and 00002");
    EXPECT_EQ(Tr("a text nobody translated, {}", "x"), "a text nobody translated, x");
    EXPECT_EQ(Tr("{} {}", "a"), "a {}");  // one value short: the rest is left as it stands
    // Expected in Russian whatever Russian() returned, unlike the first Tr result above.
    EXPECT_EQ(keydec::text::CatalogueTranslation("cannot write the report"), "отчет не записать");
}

}  // namespace
