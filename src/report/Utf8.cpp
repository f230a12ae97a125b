/*
 * Decodes and encodes one code point at a time. The decoder takes the length from the lead byte,
 * then checks and folds in the continuation bytes. ValidUtf8 walks a text through it, and
 * AppendUtf8 wraps the encoder.
 */
#include "report/Utf8.h"

namespace keydec {

std::size_t NextCodePoint(std::string_view text, std::size_t i, char32_t& cp) {
    const std::size_t n = text.size();
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        cp = lead;
        return i + 1;
    }
    // Each lead byte admits its own range for the first continuation byte; this rules out
    // overlong forms, surrogates and values past U+10FFFF.
    int needed = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms; they end in the last
    // branch with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
    } else {
        cp = kNotUtf8;
        return i + 1;
    }
    std::size_t j = i + 1;
    for (int k = 0; k < needed; ++k, ++j) {
        const unsigned char c = j < n ? static_cast<unsigned char>(text[j]) : 0;
        if (j >= n || c < lower || c > upper) {
            // An incomplete sequence is invalid as a whole; the byte that broke it starts
            // afresh.
            cp = kNotUtf8;
            // The breaking byte is not consumed: for E2 82 41 this returns the index of 41. At
            // least the lead is always passed, so callers' loops advance.
            return j;
        }
        // Six bits per byte: D0 96 gives 0x10, then 0x416.
        cp = (cp << 6) | (c & 0x3F);
        // Only the first continuation byte has a narrowed range.
        lower = 0x80;
        upper = 0xBF;
    }
    return j;
}

bool ValidUtf8(std::string_view text) {
    char32_t cp;
    for (std::size_t i = 0; i < text.size();) {
        // ASCII bytes are valid alone and skip the decoder.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        i = NextCodePoint(text, i, cp);
        if (cp == kNotUtf8) return false;
    }
    return true;
}

char* WriteUtf8(char* out, char32_t cp) {
    // The limits are the 7, 11 and 16 bits that one, two and three bytes can carry: 0x20AC becomes
    // E2 82 AC. The range of cp is not checked here.
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, WriteUtf8(bytes, cp));
}

}  // namespace keydec
