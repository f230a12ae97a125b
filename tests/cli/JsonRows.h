/*
 * Turns JSON text into rows of strings, or into nullopt at the first departure from the expected
 * shape. ParseJsonRows starts the reader, and Read descends through ReadRow to ReadString, all
 * moving one shared cursor, i_, forward over the text. Blanks are skipped between tokens but kept
 * inside strings. A failure is passed straight up, so the caller gets no partial rows and no
 * position of the error.
 */
#pragma once
// A strict reader for the one JSON shape keydec writes: an array of arrays of strings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keydec::testing {

using Rows = std::vector<std::vector<std::string>>;

// Good for one Read, because the cursor is not set back. It views the text without copying it, so
// the text must outlive the reader.
class JsonRowsReader {
public:
    explicit JsonRowsReader(std::string_view text) : s_(text) {}

    // "[]" gives zero rows, which is a success and differs from nullopt.
    std::optional<Rows> Read() {
        Rows rows;
        if (!Expect('[')) return std::nullopt;
        if (Peek() == ']') {
            ++i_;
        } else {
            do {
                auto row = ReadRow();
                if (!row) return std::nullopt;
                rows.push_back(std::move(*row));
            } while (Accept(','));
            if (!Expect(']')) return std::nullopt;
        }
        // A final newline is fine; anything else after the closing bracket makes the text invalid.
        SkipBlanks();
        if (i_ != s_.size()) return std::nullopt;
        return rows;
    }

private:
    // Just the four blanks JSON allows; isspace would also let vertical tabs and form feeds
    // through.
    void SkipBlanks() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r'))
            ++i_;
    }
    // '\0' stands for the end of the text. No caller asks for that character, so the end matches
    // no token.
    char Peek() {
        SkipBlanks();
        return i_ < s_.size() ? s_[i_] : '\0';
    }
    // On a mismatch the cursor stays on the character found, so the caller can try another one.
    bool Accept(char c) {
        if (Peek() != c) return false;
        ++i_;
        return true;
    }
    // The same test as Accept; the name marks places where a missing character ends the parse.
    bool Expect(char c) { return Accept(c); }

    std::optional<std::vector<std::string>> ReadRow() {
        std::vector<std::string> row;
        if (!Expect('[')) return std::nullopt;
        if (Accept(']')) return row;
        // After a comma another cell must follow, so ["a",] fails in ReadString.
        do {
            auto cell = ReadString();
            if (!cell) return std::nullopt;
            row.push_back(std::move(*cell));
        } while (Accept(','));
        if (!Expect(']')) return std::nullopt;
        return row;
    }

    std::optional<unsigned> Hex4() {
        // The cursor does not pass the end of the text, so this subtraction cannot wrap around.
        if (s_.size() - i_ < 4) return std::nullopt;
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            // Each digit moves the earlier ones up four bits: "041F" goes 0, 0x4, 0x41, 0x41F.
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<unsigned>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return v;
    }

    // U+041F takes the two-byte branch: 0xC0 | 0x10 = 0xD0, then 0x80 | 0x1F = 0x9F.
    static void AppendUtf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::optional<std::string> ReadString() {
        if (!Expect('"')) return std::nullopt;
        std::string out;
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') return out;
            // Without the cast, UTF-8 bytes such as 0xD0 would be negative where char is signed,
            // and would be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return std::nullopt;
            const char e = s_[i_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    auto cp = Hex4();
                    if (!cp) return std::nullopt;
                    // Half a surrogate pair alone is no character; keydec never writes one.
                    if (*cp >= 0xDC00 && *cp <= 0xDFFF) return std::nullopt;
                    // A high half needs a low half right behind it. D83D and DE00 give 0x10000 +
                    // (0x3D << 10) + 0x200 = 0x1F600.
                    if (*cp >= 0xD800 && *cp <= 0xDBFF) {
                        if (s_.substr(i_, 2) != "\\u") return std::nullopt;
                        i_ += 2;
                        auto low = Hex4();
                        if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
                        *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
                    }
                    AppendUtf8(out, *cp);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        // The text ended before the closing quote.
        return std::nullopt;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

inline std::optional<Rows> ParseJsonRows(std::string_view text) {
    return JsonRowsReader(text).Read();
}

}  // namespace keydec::testing
