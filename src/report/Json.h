#pragma once
// JSON as the program writes and reads it. Whatever bytes a text holds, what is written is
// valid JSON in UTF-8: broken UTF-8 becomes U+FFFD as in every report file
// (report/CellText.h). Read back is only the flat object of the archive's files, strictly.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keydec {

// A JSON string literal of a text shown to the user, quotes included, cleaned as a cell: one
// U+FFFD per broken UTF-8 sequence and control characters as blanks, so that it shows what
// the report files show.
std::string JsonString(std::string_view text);

// The most WriteJsonString takes for a text of `size` bytes: a stray byte becomes U+FFFD
// (three bytes), an escaped character two, and the quotes.
constexpr std::size_t JsonStringBound(std::size_t size) { return 3 * size + 2; }

// JsonString written at `out`, room for JsonStringBound(text.size()); returns the end.
char* WriteJsonString(char* out, std::string_view text);

// A JSON string literal of a text kept for the user: broken UTF-8 cleaned as a cell, every
// other character kept, control characters as \u escapes.
std::string JsonKeptString(std::string_view text);

// A number in the shortest form that reads back as the same double; null for an infinity or
// a NaN, which JSON has no form for.
std::string JsonNumber(double v);

using JsonField = std::pair<std::string, std::string>;

// One object of string fields, no nesting: limiter.json and the crane records.
struct FlatJson {
    std::vector<JsonField> fields;  // in the file's order
    // The value of `key`, "" when the object has none.
    std::string Get(std::string_view key) const;
};

// The object, one field a line, names and values as JsonKeptString.
std::string WriteFlatJson(const std::vector<JsonField>& fields);

// Reads one object of string values: UTF-8 throughout, the JSON grammar and nothing more, each
// name once. A \u escape of a surrogate is taken only as the high half of a pair followed by
// its low half; a half alone is refused, as it stands for no character. Nothing, with `error`
// saying what and where, for anything else.
std::optional<FlatJson> ParseFlatJson(std::string_view text, std::string& error);

}  // namespace keydec
