#pragma once
// What every report writer does to a cell text before it goes into a file, so that the four
// formats show the same characters:
// - invalid UTF-8 becomes U+FFFD, one for each maximal invalid subsequence (the rule the
//   Unicode standard recommends and browsers follow), so a stray byte never reaches a file;
// - control characters (U+0000 to U+001F and U+007F to U+009F) become a blank: a tab or a
//   line break inside a cell would break the text report's lines, and HTML does not allow
//   them.
// Everything else, blanks included, is kept as it is.

#include <string>
#include <string_view>

namespace keydec {

// Decodes the character at text[i] (i below text.size()), cleaned as above, into `cp` and
// returns the index of the next one. The one decoder behind everything here, for a writer
// that escapes as it goes.
std::size_t NextCellCodePoint(std::string_view text, std::size_t i, char32_t& cp);

// Appends the cell text cleaned as above, as UTF-8.
void AppendCleanCellText(std::string& out, std::string_view text);

// The cell text as code points, cleaned as above.
std::u32string CellCodePoints(std::string_view text);

// The cell text cleaned as above, as UTF-8.
std::string CleanCellText(std::string_view text);

// Appends the UTF-8 form of a code point (at most U+10FFFF, not a surrogate).
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace keydec
