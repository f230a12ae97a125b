/*
 * Translates texts by their English form and fills their placeholders. The language and the lookup
 * map are function-local statics, each settled on first use and kept until the process ends. A
 * missing or empty translation falls back to the English text.
 */
#include "text/Text.h"

#include <cstdlib>
#include <span>
#include <string>
#include <unordered_map>

#include "text/Language.h"

namespace keydec::text {

std::span<const Entry> CatalogueEntries();  // Catalogue.cpp

namespace {

const std::unordered_map<std::string_view, std::string_view>& Catalogue() {
    static const auto map = [] {
        std::unordered_map<std::string_view, std::string_view> m;
        // Of two entries with the same English text, emplace keeps the first.
        for (const Entry& e : CatalogueEntries()) m.emplace(e.english, e.russian);
        return m;
    }();
    return map;
}

}  // namespace

bool RussianFromLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    const char* chosen = nullptr;
    for (const char* v : {lcAll, lcMessages, lang}) {
        // An empty variable counts as unset, so the next one decides.
        if (v && *v) {
            chosen = v;
            break;
        }
    }
    if (!chosen) return false;
    const std::string_view name(chosen);
    // The size test must come before name[2]. "ru_RU.UTF-8" and "ru@x" pass, "rus" does not.
    return name.starts_with("ru") &&
           (name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@');
}

bool Russian() {
    static const bool russian = UserLanguageIsRussian();
    return russian;
}

std::string_view CatalogueTranslation(std::string_view english) {
    const auto& map = Catalogue();
    const auto it = map.find(english);
    return it == map.end() ? std::string_view() : it->second;
}

std::string_view Tr(std::string_view english) {
    if (!Russian()) return english;
    const std::string_view russian = CatalogueTranslation(english);
    return russian.empty() ? english : russian;
}

std::string Tr(std::string_view english, std::initializer_list<std::string_view> args) {
    const std::string_view pattern = Tr(english);
    std::string out;
    out.reserve(pattern.size() + 32);
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Once the arguments run out, a further "{}" is copied as it stands. Inserted text is not
        // scanned again, so an argument may itself contain "{}".
        if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' &&
            next != args.end()) {
            out += *next++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace keydec::text
