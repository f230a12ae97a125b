/*
 * Cleans cell text either into code points, one character at a time, or into UTF-8, copying clean
 * runs whole and decoding only what interrupts them.
 */
#include "report/CellText.h"

namespace keydec {

namespace {

char32_t Visible(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return U' ';
    return cp;
}

}  // namespace

std::size_t NextCellCodePoint(std::string_view text, std::size_t i, char32_t& cp) {
    i = NextCodePoint(text, i, cp);
    // The marker for invalid input is tested first, so Visible sees only decoded characters.
    cp = cp == kNotUtf8 ? kReplacementCharacter : Visible(cp);
    return i;
}

std::u32string CellCodePoints(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    char32_t cp;
    for (std::size_t i = 0; i < text.size();) {
        i = NextCellCodePoint(text, i, cp);
        out.push_back(cp);
    }
    return out;
}

void AppendCleanCellText(std::string& out, std::string_view text) {
    char32_t cp;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t run = CleanRunLength(text, i);
        out.append(text, i, run);
        i += run;
        // A run may reach the end, where NextCellCodePoint has nothing to decode.
        if (i == text.size()) break;
        i = NextCellCodePoint(text, i, cp);
        AppendUtf8(out, cp);
    }
}

std::string CleanCellText(std::string_view text) {
    std::string out;
    // Only a first guess: a stray byte grows to the three bytes of U+FFFD.
    out.reserve(text.size());
    AppendCleanCellText(out, text);
    return out;
}

}  // namespace keydec
