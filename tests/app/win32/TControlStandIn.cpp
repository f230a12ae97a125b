// A stand-in for the controls' and forms' Win32 side, only as much as the grid's tests use,
// until the shims' own TControl.cpp and TForm.cpp are in the library. Drop this file from the
// test's sources then.

#include "TControl.h"
#include "TForm.h"
#include "platform/fs/Utf16Win32.h"

namespace keydec {

namespace {

// The window property that leads from a window back to its TControl: Attach stores the object's
// address under this name, FromHandle reads it, and the destructor takes it away.
constexpr wchar_t kControlProperty[] = L"keydec.control";
constexpr wchar_t kFormClass[] = L"KeydecStandInForm";

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

// The property goes before the window, so that messages sent while the window is being destroyed
// no longer find this object through FromHandle.
TControl::~TControl() {
    if (handle_ != nullptr) {
        RemovePropW(static_cast<HWND>(handle_), kControlProperty);
        DestroyWindow(static_cast<HWND>(handle_));
    }
}

bool TControl::Reflected(unsigned, std::uintptr_t, std::intptr_t, std::intptr_t&) { return false; }

// Gives null for a window that carries no such property, as GetPropW does.
TControl* TControl::FromHandle(void* window) {
    return static_cast<TControl*>(GetPropW(static_cast<HWND>(window), kControlProperty));
}

// The window starts with no size, and SetBounds gives it one. FromHandle finds the control only
// once Attach has run, so not for messages sent during CreateWindowExW.
void TControl::Create(TForm* parent, const wchar_t* windowClass, const std::string& text,
                      unsigned long style, unsigned long exStyle) {
    parent_ = parent;
    HWND owner = parent != nullptr ? static_cast<HWND>(parent->Handle()) : nullptr;
    HWND window = CreateWindowExW(exStyle, windowClass, fs::WideFromUtf8(text).c_str(),
                                  style | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, owner, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    Attach(window);
}

// A failed creation leaves handle_ null, and the destructor then has nothing to release.
void TControl::Attach(void* window) {
    handle_ = window;
    if (window != nullptr) SetPropW(static_cast<HWND>(window), kControlProperty, this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    MoveWindow(static_cast<HWND>(handle_), left, top, width, height, TRUE);
}

// The whole window with its borders, where ClientWidth of a form leaves them out.
int TControl::Width() const {
    RECT r{};
    GetWindowRect(static_cast<HWND>(handle_), &r);
    return r.right - r.left;
}

int TControl::Height() const {
    RECT r{};
    GetWindowRect(static_cast<HWND>(handle_), &r);
    return r.bottom - r.top;
}

void SetBounds(TControl& control, int left, int top, int width, int height) {
    control.SetBounds(left, top, width, height);
}

TForm::TForm(const std::string& caption, int clientWidth, int clientHeight) {
    // The static local registers the class with the first form only: a second registration under
    // the same name would fail.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = FormProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kFormClass;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    RECT r{0, 0, clientWidth, clientHeight};
    // Grows the rectangle from the client area to the whole window. Left and top become negative,
    // so the size is right minus left and bottom minus top.
    AdjustWindowRectEx(&r, style, FALSE, 0);
    Attach(CreateWindowExW(0, kFormClass, fs::WideFromUtf8(caption).c_str(), style, 40, 40,
                           r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr));
}

TForm::~TForm() = default;

// FormShow runs while the window is still hidden; UpdateWindow then paints without waiting for a
// message loop.
void TForm::Show() {
    FormShow();
    ShowWindow(static_cast<HWND>(handle_), SW_SHOW);
    UpdateWindow(static_cast<HWND>(handle_));
}

void TForm::Hide() { ShowWindow(static_cast<HWND>(handle_), SW_HIDE); }

// GetClientRect's left and top are always 0, so right is the width.
int TForm::ClientWidth() const {
    RECT r{};
    GetClientRect(static_cast<HWND>(handle_), &r);
    return r.right;
}

int TForm::ClientHeight() const {
    RECT r{};
    GetClientRect(static_cast<HWND>(handle_), &r);
    return r.bottom;
}

}  // namespace keydec
