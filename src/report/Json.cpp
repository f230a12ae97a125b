/*
 * Writes JSON strings, numbers and flat objects, and reads such objects back. The string functions
 * share one template, which writes into a buffer already large enough for the worst case and
 * returns the end, by which the callers cut the buffer down. Reading goes through a Parser made
 * for a single call, which moves one position forward over the text and stops at the first error.
 * WriteFlatJson uses the form that keeps control characters, so they survive a round trip.
 */
#include "report/Json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "report/CellText.h"
#include "report/Utf8.h"

namespace keydec {

namespace {

constexpr CellByteKinds kJsonBytes = MakeCellByteKinds("\"\\");

// Keeps what the cleaning keeps, so that a JSON output shows what the files show; with
// `kKeepControls` a control character is escaped instead of shown as a blank. The runs the
// cleaning leaves alone are copied whole (a full event log is 54,550 cells), and only what it
// changes or JSON escapes is decoded.
template <bool kKeepControls>
char* WriteString(char* out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    *out++ = '"';
    for (std::size_t i = 0; i < text.size();) {
        // The run may be empty. Then the code below takes one code point, so the loop moves on
        // either way.
        const std::size_t run = CleanRunLength(text, i, kJsonBytes);
        std::memcpy(out, text.data() + i, run);
        out += run;
        i += run;
        if (i == text.size()) break;
        char32_t cp;
        if constexpr (kKeepControls) {
            i = NextCodePoint(text, i, cp);
            // Here the decoder reports broken UTF-8 as a marker, which has to be replaced before
            // it reaches WriteUtf8.
            if (cp == kNotUtf8) cp = kReplacementCharacter;
        } else {
            i = NextCellCodePoint(text, i, cp);
        }
        if (cp == U'"' || cp == U'\\') {
            *out++ = '\\';
            *out++ = static_cast<char>(cp);
        } else if (cp < 0x20) {
            *out++ = '\\';
            *out++ = 'u';
            *out++ = '0';
            *out++ = '0';
            *out++ = kHex[cp >> 4];
            *out++ = kHex[cp & 15];
        } else {
            out = WriteUtf8(out, cp);
        }
    }
    *out++ = '"';
    return out;
}

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<FlatJson> Object(std::string& error) {
        // Checked once for the whole text, so String can copy bytes above 0x7F as they are.
        if (!ValidUtf8(text_)) {
            error = "текст не в кодировке UTF-8";
            return std::nullopt;
        }
        FlatJson json;
        if (!Expect('{')) return Fail(error, "ожидалась '{'");
        Skip();
        // The empty object is taken apart from the loop, which demands a name after every comma;
        // so {"a":"1",} is refused.
        if (Peek() == '}') {
            ++pos_;
        } else {
            for (;;) {
                std::string key, value;
                Skip();
                const std::size_t at = pos_;
                if (!String(key)) return Fail(error, "ожидалось имя поля");
                for (const auto& field : json.fields) {
                    if (field.first == key) {
                        pos_ = at;
                        return Fail(error, "поле названо второй раз");
                    }
                }
                if (!Expect(':')) return Fail(error, "ожидалось ':'");
                Skip();
                if (!String(value)) return Fail(error, "ожидался текст в кавычках");
                json.fields.emplace_back(std::move(key), std::move(value));
                // A failed Expect skips blanks but leaves the character in place, so the next one
                // can test it again.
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
    // The position is a zero-based byte offset, not a count of characters: for {1 the message
    // names byte 1.
    std::optional<FlatJson> Fail(std::string& error, const char* what) {
        error = std::string(what) + " в байте " + std::to_string(pos_);
        return std::nullopt;
    }
    void Skip() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                       text_[pos_] == '\r' || text_[pos_] == '\t'))
            ++pos_;
    }
    // At the end this gives '\0', which no caller asks for, so the end of the text simply fails to
    // match.
    char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    bool Expect(char c) {
        Skip();
        if (Peek() != c) return false;
        ++pos_;
        return true;
    }
    bool Hex4(std::uint32_t& value) {
        // All four digits must be there before the loop, which reads without checking the end.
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
    // The character of a \u escape, its \u after it read too for a surrogate pair.
    bool Unicode(std::string& out) {
        std::uint32_t cp = 0;
        if (!Hex4(cp)) return false;
        if (cp >= 0xDC00 && cp < 0xE000) return false;
        if (cp >= 0xD800 && cp < 0xDC00) {
            std::uint32_t low = 0;
            if (text_.substr(pos_, 2) != "\\u") return false;
            pos_ += 2;
            if (!Hex4(low) || low < 0xDC00 || low >= 0xE000) return false;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, cp);
        return true;
    }
    // Appends to `out`, so callers pass an empty string, and skips no blanks before the quote, so
    // they call Skip first.
    bool String(std::string& out) {
        if (Peek() != '"') return false;
        ++pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') return true;
            // JSON wants control characters escaped. Without the cast, bytes above 0x7F would be
            // negative where char is signed and would be refused too.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) return false;
            const char e = text_[pos_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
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
                case 'u':
                    if (!Unicode(out)) return false;
                    break;
                default:
                    return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    // Not a copy: the text must outlive the parser.
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

char* WriteJsonString(char* out, std::string_view text) { return WriteString<false>(out, text); }

std::string JsonString(std::string_view text) {
    std::string out(JsonStringBound(text.size()), '\0');
    out.resize(static_cast<std::size_t>(WriteString<false>(out.data(), text) - out.data()));
    return out;
}

std::string JsonKeptString(std::string_view text) {
    std::string out(6 * text.size() + 2, '\0');  // a control character takes six
    out.resize(static_cast<std::size_t>(WriteString<true>(out.data(), text) - out.data()));
    return out;
}

std::string JsonNumber(double v) {
    if (!std::isfinite(v)) return "null";
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A missing field and an empty one look alike here; search `fields` to tell them apart.
std::string FlatJson::Get(std::string_view key) const {
    for (const auto& [k, v] : fields) {
        if (k == key) return v;
    }
    return {};
}

// Names must differ, since ParseFlatJson takes each one once. No fields at all give an empty
// object, which it accepts.
std::string WriteFlatJson(const std::vector<JsonField>& fields) {
    std::string out = "{\n";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out += "  " + JsonKeptString(fields[i].first) + ": " + JsonKeptString(fields[i].second);
        out += i + 1 < fields.size() ? ",\n" : "\n";
    }
    return out + "}\n";
}

std::optional<FlatJson> ParseFlatJson(std::string_view text, std::string& error) {
    return Parser(text).Object(error);
}

}  // namespace keydec
