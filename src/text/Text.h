#pragma once
// The program's own texts in the user's language. Every text is written in English in the
// code and looked up, by that English text, in one catalogue (Catalogue.cpp): a text the
// catalogue lacks comes out in English, so a new message is never lost, and the catalogue
// test lists every text that has no translation yet.
//
// Which language: on Windows always Russian (the program's users there are Russian); on other
// systems the user's locale, LC_ALL, else LC_MESSAGES, else LANG, Russian when it is ru or
// ru_XX. The texts of the original design (the windows' captions and messages, the tables'
// cells) are not looked up: they are the same for everyone.
//
// Texts stored in tables (a command's help) are marked with N_ where they are written and
// looked up with Tr where they are shown. Thread-safe: the language is settled once.

#include <initializer_list>
#include <string>
#include <string_view>

namespace keydec::text {

// Marks a text for the catalogue without looking it up.
constexpr std::string_view N_(std::string_view english) { return english; }

// Whether the user's texts are Russian.
bool Russian();

// The user's text for `english`; `english` itself when it has no entry or the user's
// language is English.
std::string_view Tr(std::string_view english);

// The same with each "{}" of the text replaced by the next of `args`, in order.
std::string Tr(std::string_view english, std::initializer_list<std::string_view> args);

template <class... Args>
requires(sizeof...(Args) > 0) std::string Tr(std::string_view english, const Args&... args) {
    return Tr(english, {std::string_view(args)...});
}

// A whole catalogue entry, for the catalogue test.
struct Entry {
    std::string_view english;
    std::string_view russian;
};
std::string_view CatalogueTranslation(std::string_view english);  // empty when missing

// Decides the language from the locale variables' values, for tests.
bool RussianFromLocale(const char* lcAll, const char* lcMessages, const char* lang);

}  // namespace keydec::text
