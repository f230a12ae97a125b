#pragma once
// What the Win32 shims share behind their headers: window classes, the skin's brushes and the
// drawing of the skin's faces. Includes <windows.h>: for the shims' .cpp files only.

#include <windows.h>

#include <cstdint>
#include <string>

#include "Win32Skin.h"
#include "app/shims/SkinControls.h"
#include "app/shims/TbsSkinListBox.h"
#include "platform/fs/Utf16Win32.h"

namespace keydec {

// The makers of the controls' windows, and the way back from a window to its control: a
// window's notices to its form (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM, WM_CTLCOLOR...) are handed
// to the control they come from (Reflected).
struct ControlPeer {
    // Creates the control's window (of windowClass) as a child of parent's window, visible,
    // with the skin's font, and links the window to the control.
    static void Create(TControl& control, TForm* parent, const wchar_t* windowClass,
                       const std::string& text, DWORD style, DWORD exStyle = 0);
    // Links an already created window to the control (a form's own window).
    static void Attach(TControl& control, HWND window);
    // Unlinks the window, so that what it still sends while being destroyed reaches no
    // control, then destroys it.
    static void Destroy(TControl& control);
    // The control whose window this is, if any.
    static TControl* FromHandle(void* window);

    // A message the control's window sent to its form, handed back: true, with result set,
    // when handled.
    static bool Reflected(TControl& control, UINT message, WPARAM wparam, LPARAM lparam,
                          LRESULT& result);
    // What the window's height is beyond the control's own: a combo box's window holds its
    // open list as well.
    static int ExtraWindowHeight(const TControl& control);
    // The control was placed with this size (SetBounds).
    static void Placed(TControl& control, int width, int height);

    static bool Notice(TbsSkinButton& button, UINT message, WPARAM wparam, LPARAM lparam,
                       LRESULT& result);
    static bool Notice(TbsSkinTextLabel& label, UINT message, WPARAM wparam, LPARAM lparam,
                       LRESULT& result);
    static bool Notice(TbsSkinComboBox& combo, UINT message, WPARAM wparam, LPARAM lparam,
                       LRESULT& result);
    static bool Notice(TbsSkinScrollBar& bar, UINT message, WPARAM wparam, LPARAM lparam,
                       LRESULT& result);
    static bool Notice(TbsSkinListBox& list, UINT message, WPARAM wparam, LPARAM lparam,
                       LRESULT& result);
    static void Placed(TbsSkinComboBox& combo, int width, int height);
};

}  // namespace keydec

namespace keydec::win32 {

using fs::Utf8FromWide;
using fs::WideFromUtf8;

inline COLORREF Rgb(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

// A solid brush of a colour (0xRRGGBB), made once and kept for the program's life.
HBRUSH SkinBrush(std::uint32_t rgb);

// Registers a window class of ours once (the program's instance, an arrow cursor, no
// background: every window of ours paints its own).
void RegisterClassOnce(const wchar_t* name, WNDPROC proc, UINT style = 0);

HINSTANCE Instance();

// Every form's window closed as by the user (an end asked for by the system).
void CloseAllForms();
// A visible form of ours is left.
bool AnyFormVisible();
// Tab, Shift+Tab, Space and Enter among a form's controls: true when msg was taken for that.
bool FormKeyboardMessage(MSG& msg);
// A window whose grid its own scroll bars move: the wheel and the arrow, page, Home and End
// keys move the bars (BarScrolling.cpp). True when the message was taken for that.
bool WheelMovesBars(HWND window, UINT message, WPARAM wparam);
bool KeyMovesBars(const MSG& msg);

// A window's text in UTF-8.
std::string WindowText(HWND window);

// A vertical gradient through the colours top, middle (at half the height) and bottom.
void FillGradient(HDC dc, const RECT& r, std::uint32_t top, std::uint32_t middle,
                  std::uint32_t bottom);
// A straight one from top to bottom: the middle halfway between them.
void FillGradient(HDC dc, const RECT& r, std::uint32_t top, std::uint32_t bottom);
// A one-pixel frame of a colour.
void FrameBox(HDC dc, const RECT& r, std::uint32_t rgb);

// One line of a list (a combo box's or a list box's): the skin's selection colours when
// selected, white otherwise, the text in the skin's font.
void DrawListLine(HDC dc, const RECT& r, const std::wstring& text, bool selected, bool enabled);

// The height of a line of text in the skin's font, with room around it.
int LineHeight();

// Double-buffered painting: the window's client area drawn into a memory bitmap by paint,
// then copied to the screen at once.
template <class Paint>
void PaintBuffered(HWND window, Paint&& paint) {
    PAINTSTRUCT ps;
    HDC screen = ::BeginPaint(window, &ps);
    RECT r;
    ::GetClientRect(window, &r);
    if (r.right > 0 && r.bottom > 0) {
        HDC dc = ::CreateCompatibleDC(screen);
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, r.right, r.bottom);
        HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap);
        HGDIOBJ oldFont = ::SelectObject(dc, static_cast<HFONT>(SkinFont()));
        paint(dc, r);
        ::BitBlt(screen, 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
        ::SelectObject(dc, oldFont);
        ::SelectObject(dc, oldBitmap);
        ::DeleteObject(bitmap);
        ::DeleteDC(dc);
    }
    ::EndPaint(window, &ps);
}

}  // namespace keydec::win32
