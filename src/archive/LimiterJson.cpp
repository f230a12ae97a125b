/*
 * Reads and writes a flat JSON object whose values are all strings. ParseFlatJson runs a
 * single-use Parser, which moves one cursor forward through the text and gives either the whole
 * object or an error with a byte position. WriteFlatJson escapes through Quoted in a form the
 * Parser reads back. Bytes from 0x80 up are copied unchanged both ways, so checking the encoding
 * is a separate step, ValidUtf8.
 */
#include "archive/LimiterJson.h"

#include <cstdint>

namespace keydec::archive {

namespace {

// Holds a view, not a copy, so the text must outlive the parser. Expect skips white space before
// it looks, but String does not, hence the Skip calls before each String.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // Fields are kept in text order, duplicates included. Nothing but white space may follow the
    // closing brace.
    std::optional<FlatJson> Object(std::string& error) {
        FlatJson json;
        if (!Expect('{')) return Fail(error, "ожидалась '{'");
        Skip();
        // The empty object is handled apart because the loop demands a key first. For the same
        // reason a trailing comma, as in {"a":"1",}, fails with the missing-name error.
        if (Peek() == '}') {
            ++pos_;
        } else {
            for (;;) {
                std::string key, value;
                Skip();
                if (!String(key)) return Fail(error, "ожидалось имя поля");
                if (!Expect(':')) return Fail(error, "ожидалось ':'");
                Skip();
                if (!String(value)) return Fail(error, "ожидался текст в кавычках");
                json.fields.emplace_back(std::move(key), std::move(value));
                if (Expect(',')) continue;
                if (Expect('}')) break;
                return Fail(error, "ожидалась ',' или '}'");
            }
        }
        Skip();
        if (pos_ != text_.size()) return Fail(error, "лишний текст после объекта");
        return json;
    }

private:
    // The position counts bytes from 0, not characters, and is where reading stopped: a failed
    // Expect leaves it on the unexpected byte, while a failed String may already be past the
    // offending one.
    std::optional<FlatJson> Fail(std::string& error, const char* what) {
        error = std::string(what) + " в байте " + std::to_string(pos_);
        return std::nullopt;
    }
    void Skip() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                       text_[pos_] == '\r' || text_[pos_] == '\t'))
            ++pos_;
    }
    // The '\0' returned at the end matches none of the characters the callers look for, so they
    // need no bounds check of their own.
    char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    bool Expect(char c) {
        Skip();
        if (Peek() != c) return false;
        ++pos_;
        return true;
    }
    // Takes exactly four digits of either case. The length is checked once up front, and each
    // shift clears the low four bits for the next digit: "0416" builds 0x416. On failure the value
    // is not usable.
    bool Hex4(std::uint32_t& value) {
        if (pos_ + 4 > text_.size()) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= c - '0';
            else if (c >= 'a' && c <= 'f')
                value |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                value |= c - 'A' + 10;
            else
                return false;
        }
        return true;
    }
    // Writes a code point in one to four bytes, six bits in each byte after the first: 0x416
    // becomes D0 96. Surrogates must be dealt with before the call, as they are not checked here.
    static void Utf8(std::uint32_t cp, std::string& out) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool String(std::string& out) {
        if (Peek() != '"') return false;
        ++pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') return true;
            // Raw control characters must be escaped in JSON. Without the cast, a signed char
            // would make UTF-8 bytes negative and have them refused too.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) return false;
            const char e = text_[pos_++];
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
                    std::uint32_t cp = 0;
                    if (!Hex4(cp)) return false;
                    if (cp >= 0xD800 && cp < 0xDC00) {
                        std::uint32_t low = 0;
                        if (pos_ + 2 > text_.size() || text_[pos_] != '\\' ||
                            text_[pos_ + 1] != 'u')
                            return false;
                        pos_ += 2;
                        if (!Hex4(low) || low < 0xDC00 || low >= 0xE000) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp < 0xE000) {
                        return false;
                    }
                    Utf8(cp, out);
                    break;
                }
                default:
                    return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

std::string Quoted(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            out += "\\u00";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

// The first of several equal keys wins. An absent key and an empty value look the same to the
// caller.
std::string FlatJson::Get(std::string_view key) const {
    for (const auto& [k, v] : fields) {
        if (k == key) return v;
    }
    return {};
}

std::optional<FlatJson> ParseFlatJson(std::string_view text, std::string& error) {
    return Parser(text).Object(error);
}

bool ValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // The lead byte sets n, the number of bytes to follow. C0 and C1 could only start overlong
        // forms, F5 and up would pass 0x10FFFF, and 80 to BF cannot start a character.
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b < 0xE0) {
            n = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b < 0xF0) {
            n = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b < 0xF5) {
            n = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (i + n >= text.size()) return false;  // cut off
        for (std::size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        // Some bad forms show only once decoded: E0 80 80 gives 0, too small for three bytes, and
        // ED A0 80 gives the surrogate 0xD800. Two-byte forms need no such test, as a lead from C2
        // up gives at least 0x80.
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp < 0xE000))
            return false;
        i += n + 1;
    }
    return true;
}

// Keys are not checked for duplicates. An empty list gives braces with nothing between, which the
// parser accepts.
std::string WriteFlatJson(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out = "{\n";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out += "  " + Quoted(fields[i].first) + ": " + Quoted(fields[i].second);
        out += i + 1 < fields.size() ? ",\n" : "\n";
    }
    return out + "}\n";
}

}  // namespace keydec::archive
