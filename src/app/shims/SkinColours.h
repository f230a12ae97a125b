#pragma once
// The skin's colours, one table for both toolkits: the Win32 shims draw with it, and the Qt
// style sheet (qt/skin/skin.qss) names each colour between at signs (@selection@), filled from
// the table when the skin is applied. A gradient is given by its ends, and runs straight
// between them unless its middle is given too.

#include <array>
#include <cstdint>
#include <string_view>

namespace keydec {

// Colours as 0xRRGGBB.
struct SkinColours {
    std::uint32_t text = 0x1b2430;
    std::uint32_t face = 0xdde3ea;  // windows and panels
    std::uint32_t border = 0x6f7d90;
    std::uint32_t disabledText = 0x8b95a2;
    std::uint32_t disabledBorder = 0xa5afbc;  // also Qt's line left of the combo box's button
    std::uint32_t selection = 0x3f6da3;       // selected lines, focus, the open list's highlight
    std::uint32_t selectionText = 0xffffff;
    // The buttons: at rest, under the mouse, pressed (top, middle, bottom).
    std::uint32_t buttonTop = 0xfbfcfd;
    std::uint32_t buttonMiddle = 0xe4e9ef;
    std::uint32_t buttonBottom = 0xc3ccd8;
    std::uint32_t hoverTop = 0xffffff;
    std::uint32_t hoverMiddle = 0xeef3f8;
    std::uint32_t hoverBottom = 0xd0dceb;
    std::uint32_t pressedTop = 0xb7c3d2;
    std::uint32_t pressedBottom = 0xdde4ec;
    // Qt's closed combo box; the Win32 one is drawn flat in gridCell.
    std::uint32_t comboTop = 0xffffff;
    std::uint32_t comboBottom = 0xe9edf2;
    std::uint32_t gaugeBar = 0x6cbf62;  // the progress bar's filled part, at its middle
    std::uint32_t gaugeBarTop = 0xa8dca0;
    std::uint32_t gaugeBarBottom = 0x4b9c43;
    std::uint32_t gaugeBack = 0xf4f6f9;
    std::uint32_t gridLine = 0xc0c0c0;
    std::uint32_t gridHeader = 0xe6ebf1;
    std::uint32_t gridCell = 0xffffff;
    std::uint32_t menuBarTop = 0xf3f6f9;
    std::uint32_t menuBarBottom = 0xcbd4df;
    std::uint32_t menuBarLine = 0x8d99aa;  // under the menu bar
    std::uint32_t menuBack = 0xf7f9fb;
    std::uint32_t scrollBack = 0xe4e9ef;
    std::uint32_t hintBack = 0xfdf8d8;
    std::uint32_t hintBorder = 0x8a7f4a;  // Qt's tooltips; Win32 draws the system's frame
};

// Each colour by the name the style sheet gives it.
struct SkinColourName {
    std::string_view name;
    std::uint32_t SkinColours::*colour;
};

inline constexpr std::array kSkinColourNames{
    SkinColourName{"text", &SkinColours::text},
    SkinColourName{"face", &SkinColours::face},
    SkinColourName{"border", &SkinColours::border},
    SkinColourName{"disabledText", &SkinColours::disabledText},
    SkinColourName{"disabledBorder", &SkinColours::disabledBorder},
    SkinColourName{"selection", &SkinColours::selection},
    SkinColourName{"selectionText", &SkinColours::selectionText},
    SkinColourName{"buttonTop", &SkinColours::buttonTop},
    SkinColourName{"buttonMiddle", &SkinColours::buttonMiddle},
    SkinColourName{"buttonBottom", &SkinColours::buttonBottom},
    SkinColourName{"hoverTop", &SkinColours::hoverTop},
    SkinColourName{"hoverMiddle", &SkinColours::hoverMiddle},
    SkinColourName{"hoverBottom", &SkinColours::hoverBottom},
    SkinColourName{"pressedTop", &SkinColours::pressedTop},
    SkinColourName{"pressedBottom", &SkinColours::pressedBottom},
    SkinColourName{"comboTop", &SkinColours::comboTop},
    SkinColourName{"comboBottom", &SkinColours::comboBottom},
    SkinColourName{"gaugeBar", &SkinColours::gaugeBar},
    SkinColourName{"gaugeBarTop", &SkinColours::gaugeBarTop},
    SkinColourName{"gaugeBarBottom", &SkinColours::gaugeBarBottom},
    SkinColourName{"gaugeBack", &SkinColours::gaugeBack},
    SkinColourName{"gridLine", &SkinColours::gridLine},
    SkinColourName{"gridHeader", &SkinColours::gridHeader},
    SkinColourName{"gridCell", &SkinColours::gridCell},
    SkinColourName{"menuBarTop", &SkinColours::menuBarTop},
    SkinColourName{"menuBarBottom", &SkinColours::menuBarBottom},
    SkinColourName{"menuBarLine", &SkinColours::menuBarLine},
    SkinColourName{"menuBack", &SkinColours::menuBack},
    SkinColourName{"scrollBack", &SkinColours::scrollBack},
    SkinColourName{"hintBack", &SkinColours::hintBack},
    SkinColourName{"hintBorder", &SkinColours::hintBorder},
};

}  // namespace keydec
