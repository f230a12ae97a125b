/*
 * Gives a control its window and keeps the two linked through a window property that holds the
 * control's address. Creation sets the link, FromHandle follows it back from a window, and
 * destruction removes it before the window goes. Position, size, enabled state and visibility are
 * read from the window itself, not from copies kept here. Hints go to one tooltip window per form,
 * made when first needed and found again through a property on the form.
 */
#include "app/shims/TControl.h"

#include "Win32Shims.h"
#include "app/shims/TForm.h"

// After <windows.h>.
#include <commctrl.h>

namespace keydec {

using namespace win32;

namespace {

constexpr wchar_t kControlProp[] = L"keydec.control";
constexpr wchar_t kTipsProp[] = L"keydec.tips";
// Child identifiers start above the dialog manager's own (IDOK, IDCANCEL, ...).
int nextChildId = 1000;

HWND Wnd(void* handle) { return static_cast<HWND>(handle); }

// The tooltip window of a form, made at its first hint.
HWND FormTips(HWND form) {
    HWND tips = static_cast<HWND>(::GetPropW(form, kTipsProp));
    if (tips != nullptr) return tips;
    // The form owns this popup, so Windows destroys it along with the form.
    tips = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, form, nullptr, Instance(), nullptr);
    const SkinColours& skin = Skin();
    ::SendMessageW(tips, TTM_SETTIPBKCOLOR, Rgb(skin.hintBack), 0);
    ::SendMessageW(tips, TTM_SETTIPTEXTCOLOR, Rgb(skin.text), 0);
    ::SendMessageW(tips, TTM_SETMAXTIPWIDTH, 0, 600);  // several lines
    ::SendMessageW(tips, WM_SETFONT, reinterpret_cast<WPARAM>(SkinFont()), FALSE);
    ::SetPropW(form, kTipsProp, tips);
    return tips;
}

}  // namespace

TControl::~TControl() { ControlPeer::Destroy(*this); }

// Unlinks before destroying, so messages sent during DestroyWindow no longer find the control
// through FromHandle. Clearing handle_ first makes a second call return early.
void ControlPeer::Destroy(TControl& control) {
    HWND window = Wnd(control.handle_);
    control.handle_ = nullptr;
    // A child's window is gone already when its form's was destroyed first.
    if (window == nullptr || !::IsWindow(window) || ::GetPropW(window, kControlProp) != &control) {
        return;
    }
    ::RemovePropW(window, kControlProp);
    ::DestroyWindow(window);
}

void ControlPeer::Create(TControl& control, TForm* parent, const wchar_t* windowClass,
                         const std::string& text, DWORD style, DWORD exStyle) {
    control.parent_ = parent;
    // The window starts with no size and gets one from SetBounds. Messages sent while it is being
    // created come before Attach, so FromHandle gives null for them.
    HWND window = ::CreateWindowExW(
        exStyle, windowClass, WideFromUtf8(text).c_str(), style | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
        parent ? Wnd(parent->Handle()) : nullptr,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextChildId++)), Instance(), &control);
    Attach(control, window);
    ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(SkinFont()), FALSE);
}

void ControlPeer::Attach(TControl& control, HWND window) {
    control.handle_ = window;
    if (window != nullptr) ::SetPropW(window, kControlProp, &control);
}

// Gives null for a window that was never linked or is already unlinked, so callers must check.
TControl* ControlPeer::FromHandle(void* window) {
    if (window == nullptr) return nullptr;
    return static_cast<TControl*>(::GetPropW(Wnd(window), kControlProp));
}

namespace {

// Maps both corners from screen to parent client coordinates: with the parent's client area at
// (100, 200), a window at (110, 230) gives left 10 and top 30.
RECT RectInParent(HWND window) {
    RECT r;
    ::GetWindowRect(window, &r);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

void TControl::SetBounds(int left, int top, int width, int height) {
    ::MoveWindow(Wnd(handle_), left, top, width, height + ControlPeer::ExtraWindowHeight(*this),
                 TRUE);
    // Passes on the size asked for, without the extra height given to the window.
    ControlPeer::Placed(*this, width, height);
}

int TControl::Left() const { return RectInParent(Wnd(handle_)).left; }
int TControl::Top() const { return RectInParent(Wnd(handle_)).top; }

int TControl::Width() const {
    RECT r;
    ::GetWindowRect(Wnd(handle_), &r);
    return r.right - r.left;
}

int TControl::Height() const {
    RECT r;
    ::GetWindowRect(Wnd(handle_), &r);
    return r.bottom - r.top;
}

void TControl::SetSize(int width, int height) { SetBounds(Left(), Top(), width, height); }

void TControl::SetEnabled(bool enabled) { ::EnableWindow(Wnd(handle_), enabled ? TRUE : FALSE); }
bool TControl::Enabled() const { return ::IsWindowEnabled(Wnd(handle_)) != FALSE; }

void TControl::SetVisible(bool visible) {
    ::ShowWindow(Wnd(handle_), visible ? SW_SHOWNA : SW_HIDE);
}

// The control's own flag, as Qt's visibility to its window: a control placed and shown on a
// form that is not shown yet counts as visible (a form lays out its bars before it shows). A
// form is visible while shown.
bool TControl::Visible() const {
    // Reads the style bit because IsWindowVisible would also require the parents to be visible.
    return (::GetWindowLongPtrW(Wnd(handle_), GWL_STYLE) & WS_VISIBLE) != 0;
}

void TControl::SetHint(const std::string& hint) {
    hint_ = hint;
    HWND window = Wnd(handle_);
    HWND form = ::GetAncestor(window, GA_ROOT);
    // Without a form around the window the hint is only stored, and no tooltip is set up.
    if (form == nullptr || form == window) return;
    HWND tips = FormTips(form);
    const std::wstring text = WideFromUtf8(hint);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // The tool is identified by the control's window handle, and the tooltip subclasses that
    // window to see its mouse messages, so nothing has to relay them.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = form;
    tool.uId = reinterpret_cast<UINT_PTR>(window);
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    ::SendMessageW(tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // The old entry was deleted just before, so a new hint replaces it and an empty one leaves no
    // tooltip.
    if (!hint.empty()) ::SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace keydec
