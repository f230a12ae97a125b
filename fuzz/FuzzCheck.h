#pragma once
// Invariant checks of the fuzz targets. A broken one aborts like a crash, so that libFuzzer
// keeps the input and the replay programs fail on it.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace keydec::fuzz {

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

// Well-formed UTF-8: no stray or cut-off sequence, no overlong form, no surrogate, nothing
// past U+10FFFF.
inline bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        char32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            if (i + k >= s.size()) return false;
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace keydec::fuzz

#define KEYDEC_FUZZ_CHECK(cond)                                     \
    do {                                                            \
        if (!(cond)) ::keydec::fuzz::Fail(#cond " (" __FILE__ ")"); \
    } while (0)
