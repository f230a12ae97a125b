// A stand-in for the skin's colours and fonts, until the shims' own Skin.cpp is in the
// library. Drop this file from the test's sources then.

#include "Skin.h"
#include "platform/fs/Utf16Win32.h"

namespace keydec {

namespace {

HFONT MakeFont(int weight) {
    for (const wchar_t* face : {L"Liberation Sans Narrow", L"Arial Narrow", L"Tahoma"}) {
        HFONT font = CreateFontW(-11, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                 DEFAULT_PITCH | FF_SWISS, face);
        if (font == nullptr) continue;
        // Wine and Windows hand out some font for any name: keep it only when it is the one
        // asked for.
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        wchar_t got[LF_FACESIZE] = {};
        GetTextFaceW(dc, LF_FACESIZE, got);
        SelectObject(dc, old);
        DeleteDC(dc);
        if (lstrcmpiW(got, face) == 0) return font;
        DeleteObject(font);
    }
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace

const SkinColours& Skin() {
    static const SkinColours colours;
    return colours;
}

void* SkinFont() {
    static HFONT font = MakeFont(FW_NORMAL);
    return font;
}

void* SkinBoldFont() {
    static HFONT font = MakeFont(FW_BOLD);
    return font;
}

}  // namespace keydec
