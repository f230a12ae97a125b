#pragma once
// The skin's colours, one table for both toolkits: the Win32 shims draw with it, and the Qt
// style sheet is filled from it when the skin is applied (its @name@ places).

#include <cstdint>

namespace keydec {

// Colours as 0xRRGGBB.
struct SkinColours {
    std::uint32_t text = 0x1b2430;
    std::uint32_t face = 0xdde3ea;  // windows and panels
    std::uint32_t border = 0x6f7d90;
    std::uint32_t disabledText = 0x8b95a2;
    std::uint32_t selection = 0x3f6da3;  // selected lines, focus, the open list's highlight
    std::uint32_t selectionText = 0xffffff;
    std::uint32_t gaugeBar = 0x6cbf62;  // the progress bar's filled part
    std::uint32_t gaugeBack = 0xf4f6f9;
    std::uint32_t gridLine = 0xc0c0c0;
    std::uint32_t gridHeader = 0xe6ebf1;
    std::uint32_t gridCell = 0xffffff;
    std::uint32_t menuBar = 0xdfe5ec;  // between the Linux bar's #f3f6f9 and #cbd4df
    std::uint32_t menuBack = 0xf7f9fb;
    std::uint32_t hintBack = 0xfdf8d8;
};

}  // namespace keydec
