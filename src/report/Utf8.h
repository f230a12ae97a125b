#pragma once
// UTF-8 for the whole program: one decoder, one encoder. Broken input is read the way the
// Unicode standard recommends and browsers follow: each maximal invalid subsequence is one
// invalid character, and the byte that broke a sequence starts afresh.

#include <cstddef>
#include <string>
#include <string_view>

namespace keydec {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;
// What NextCodePoint gives for an invalid subsequence: no character at all, so that a caller
// can tell it from a U+FFFD that was in the text.
inline constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// Decodes the character at text[i] (i below text.size()) into `cp`, kNotUtf8 for an invalid
// subsequence (a stray or cut-off byte, an overlong form, a surrogate, anything past
// U+10FFFF), and returns the index of the next one.
std::size_t NextCodePoint(std::string_view text, std::size_t i, char32_t& cp);

// Whether `text` is well-formed UTF-8 throughout.
bool ValidUtf8(std::string_view text);

// Writes the UTF-8 form of a code point (at most U+10FFFF, not a surrogate) at `out`, room for
// 4 bytes; returns the end.
char* WriteUtf8(char* out, char32_t cp);

// Appends it.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace keydec
