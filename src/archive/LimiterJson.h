#pragma once
// The limiter file's JSON: one object of string fields, no nesting.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keydec::archive {

struct FlatJson {
    std::vector<std::pair<std::string, std::string>> fields;
    // The value of `key`, "" when the object has none.
    std::string Get(std::string_view key) const;
};

// Nothing, with `error` set, for text that is not one object of string values.
std::optional<FlatJson> ParseFlatJson(std::string_view text, std::string& error);

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool ValidUtf8(std::string_view text);

// The fields in order, one a line.
std::string WriteFlatJson(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace keydec::archive
