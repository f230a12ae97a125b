/*
 * Holds the skin's current colours and the drawing helpers that the controls share. Setting a skin
 * copies its colours into one static object and invalidates the thread's windows, and the painting
 * code reads the colours afresh through Skin(). Fonts, brushes and the line height are made at
 * first use and then kept, so callers select them but must not delete them.
 */
#include <algorithm>
#include <map>

#include "Win32Shims.h"
#include "Win32Skin.h"

namespace keydec {

namespace {

SkinColours& Current() {
    static SkinColours colours;
    return colours;
}

// The first of the narrow faces the layouts are drawn for that the system has.
bool HasFace(const wchar_t* face) {
    // The screen's context will do, as only the list of installed fonts is asked for.
    HDC dc = ::GetDC(nullptr);
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    ::lstrcpynW(query.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    ::EnumFontFamiliesExW(
        dc, &query,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
            *reinterpret_cast<bool*>(found) = true;
            // Returning 0 ends the enumeration: one match is enough to know the face exists.
            return 0;
        },
        reinterpret_cast<LPARAM>(&found), 0);
    ::ReleaseDC(nullptr, dc);
    return found;
}

HFONT MakeFont(int weight) {
    static const wchar_t* const faces[] = {L"Liberation Sans Narrow", L"Arial Narrow"};
    // Tahoma stays the choice when neither narrow face is installed.
    const wchar_t* face = L"Tahoma";
    for (const wchar_t* f : faces) {
        if (HasFace(f)) {
            face = f;
            break;
        }
    }
    // 11 pixels: 8 points at the 96 dots per inch the layouts are drawn for.
    return ::CreateFontW(-11, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                         DEFAULT_PITCH | FF_SWISS, face);
}

}  // namespace

const SkinColours& TbsCompressedStoredSkin::Colours() const {
    static const SkinColours stored;
    return stored;
}

void TbsSkinData::SetCompressedStoredSkin(const TbsCompressedStoredSkin& skin) {
    // The colours change before the windows are invalidated, so the repaints that follow find the
    // new ones.
    Current() = skin.Colours();
    // Windows already shown take the colours at their next paint.
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM) -> BOOL {
            ::InvalidateRect(window, nullptr, TRUE);
            return TRUE;
        },
        0);
}

const SkinColours& Skin() { return Current(); }

void* SkinFont() {
    static HFONT font = MakeFont(FW_NORMAL);
    return font;
}

void* SkinBoldFont() {
    static HFONT font = MakeFont(FW_BOLD);
    return font;
}

namespace win32 {

HBRUSH SkinBrush(std::uint32_t rgb) {
    static std::map<std::uint32_t, HBRUSH> brushes;
    // The reference creates a null entry for a new colour, which the next line fills; later calls
    // find the brush there.
    HBRUSH& brush = brushes[rgb];
    if (brush == nullptr) brush = ::CreateSolidBrush(Rgb(rgb));
    return brush;
}

HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

void RegisterClassOnce(const wchar_t* name, WNDPROC proc, UINT style) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // A name already registered keeps its first procedure and style; those of a later call are
    // ignored.
    if (::GetClassInfoExW(Instance(), name, &existing)) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = Instance();
    wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    // The program's icon (resource 1 of keydec.rc), when the program has it.
    wc.hIcon = ::LoadIconW(Instance(), MAKEINTRESOURCEW(1));
    wc.lpszClassName = name;
    ::RegisterClassExW(&wc);
}

std::string WindowText(HWND window) {
    const int n = ::GetWindowTextLengthW(window);
    // One character more than the text, for the terminating null that GetWindowTextW writes; the
    // resize then cuts to the count really copied.
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), n + 1)));
    return Utf8FromWide(text);
}

namespace {

// Goes num/den of the way from a to b, separately for each 8-bit channel. With num from 0 to den a
// channel stays within 0 to 255 and cannot spill into the next: from 32 to 128 at 1/2 it is 32 +
// 96 * 1 / 2 = 80. The den must not be 0.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, int num, int den) {
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const int ca = static_cast<int>((a >> shift) & 0xff);
        const int cb = static_cast<int>((b >> shift) & 0xff);
        out |= static_cast<std::uint32_t>(ca + (cb - ca) * num / den) << shift;
    }
    return out;
}

}  // namespace

void FillGradient(HDC dc, const RECT& r, std::uint32_t top, std::uint32_t middle,
                  std::uint32_t bottom) {
    const int h = r.bottom - r.top;
    if (h <= 0) return;
    // For 5 rows half is 2: rows 0 and 1 go from top towards middle, rows 2 to 4 from middle to
    // bottom, the last being exactly bottom. The lower limit of 1 here and in the second divisor
    // keeps heights of 1 and 2 from dividing by zero.
    const int half = std::max(1, h / 2);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t c = y < half ? Mix(top, middle, y, half)
                                         : Mix(middle, bottom, y - half, std::max(1, h - 1 - half));
        RECT line{r.left, r.top + y, r.right, r.top + y + 1};
        ::SetBkColor(dc, Rgb(c));
        ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &line, nullptr, 0, nullptr);
    }
}

void FillGradient(HDC dc, const RECT& r, std::uint32_t top, std::uint32_t bottom) {
    FillGradient(dc, r, top, Mix(top, bottom, 1, 2), bottom);
}

void FrameBox(HDC dc, const RECT& r, std::uint32_t rgb) { ::FrameRect(dc, &r, SkinBrush(rgb)); }

void DrawListLine(HDC dc, const RECT& r, const std::wstring& text, bool selected, bool enabled) {
    const SkinColours& skin = Skin();
    ::FillRect(dc, &r, SkinBrush(selected ? skin.selection : skin.gridCell));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, Rgb(!enabled   ? skin.disabledText
                           : selected ? skin.selectionText
                                      : skin.text));
    HGDIOBJ old = ::SelectObject(dc, static_cast<HFONT>(SkinFont()));
    RECT t = r;
    // The text keeps 4 pixels free on the left and 2 on the right; the combo box counts the same
    // margins when it sizes its open list.
    t.left += 4;
    t.right -= 2;
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    ::SelectObject(dc, old);
}

int LineHeight() {
    static int height = [] {
        HDC dc = ::GetDC(nullptr);
        HGDIOBJ old = ::SelectObject(dc, static_cast<HFONT>(SkinFont()));
        TEXTMETRICW tm{};
        ::GetTextMetricsW(dc, &tm);
        ::SelectObject(dc, old);
        ::ReleaseDC(nullptr, dc);
        // Six pixels above the font's own height: a font 13 high gives lines of 19.
        return static_cast<int>(tm.tmHeight) + 6;
    }();
    return height;
}

}  // namespace win32

}  // namespace keydec
