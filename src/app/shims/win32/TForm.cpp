/*
 * Gives each form a top-level Win32 window and routes that window's messages. A message reaches
 * FormPeer::Proc, which finds the form through ControlPeer; what a child control caused is offered
 * to that control first, and the rest is handled for the form: colours, closing, resizing, focus
 * and the wheel. The constructor enters the form in the shared Forms list, which CloseAllForms and
 * AnyFormVisible walk and the destructor leaves. Closing hides the window without destroying it,
 * so Show can bring the same form back. FormKeyboardMessage tries a key on the scroll bars and
 * then on the dialog manager.
 */
#include "app/shims/TForm.h"

#include <algorithm>
#include <vector>

#include "Win32Shims.h"
#include "app/shims/SkinControls.h"
#include "app/shims/TApplication.h"
#include "app/shims/TbsSkinMainMenu.h"

namespace keydec {

using namespace win32;

namespace {

constexpr wchar_t kFormClass[] = L"keydecForm";
// Creation and both AdjustWindowRectEx calls use this one style, so the computed frame matches the
// real one. It has no sizing border and no maximize box, and WS_CLIPCHILDREN keeps the form's
// background fill off its controls.
constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_CONTROLPARENT;
constexpr wchar_t kFocusProp[] = L"keydec.focus";  // the control that had the focus

// A function-local static exists from its first use, so a form constructed during static
// initialisation finds the list ready.
std::vector<TForm*>& Forms() {
    static std::vector<TForm*> forms;
    return forms;
}

HWND Wnd(void* handle) { return static_cast<HWND>(handle); }

// The control that sent a message to its form.
HWND Sender(UINT message, LPARAM lparam) {
    // In these messages lparam itself is the control's window. A WM_COMMAND from a menu, or the
    // dialog manager's IDOK, can carry 0 there and so yields no sender.
    switch (message) {
        case WM_COMMAND:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSCROLLBAR:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
            return reinterpret_cast<HWND>(lparam);
        case WM_NOTIFY:
            return reinterpret_cast<NMHDR*>(lparam)->hwndFrom;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
            // For a menu item hwndItem holds a menu handle, which must not be looked up as a
            // window.
            return item->CtlType == ODT_MENU ? nullptr : item->hwndItem;
        }
        default:
            return nullptr;
    }
}

// The client area gets the size, whatever the frame takes.
void SetClientSize(HWND window, int width, int height);

bool IsColourMessage(UINT message) {
    // The WM_CTLCOLOR messages have consecutive numbers, from the message box's to the static's,
    // so a range test covers them.
    return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
}

}  // namespace

// The window procedure of every form.
struct FormPeer {
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        // Messages sent while CreateWindowExW is still running come before the window is linked to
        // its form. The lookup then finds no form and they get the default handling.
        auto* form = dynamic_cast<TForm*>(ControlPeer::FromHandle(window));
        if (form == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
        return form->handle_ == window ? Handle(*form, window, message, wparam, lparam)
                                       : ::DefWindowProcW(window, message, wparam, lparam);
    }

    static LRESULT Handle(TForm& form, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        // What a control sends goes back to it first.
        HWND sender = Sender(message, lparam);
        // WM_MEASUREITEM names its control by identifier only, so the window has to be looked up
        // among the form's children. That needs the form's window, which Sender does not have.
        if (message == WM_MEASUREITEM) {
            const auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
            if (item->CtlType != ODT_MENU) sender = ::GetDlgItem(window, item->CtlID);
        }
        if (sender != nullptr && sender != window) {
            if (TControl* control = ControlPeer::FromHandle(sender)) {
                LRESULT result = 0;
                // Both values are set before the call: if the control does not handle the message,
                // handled stays false and the form's own handling below goes on.
                bool handled = false;
                TApplication::Guard([&] {
                    handled = ControlPeer::Reflected(*control, message, wparam, lparam, result);
                });
                if (handled) return result;
            }
        }
        if (IsColourMessage(message)) {
            // What no control draws itself: the skin's text on the window's face.
            HDC dc = reinterpret_cast<HDC>(wparam);
            const SkinColours& skin = Skin();
            ::SetTextColor(dc, Rgb(skin.text));
            ::SetBkColor(dc, Rgb(skin.face));
            // Labels and buttons draw their text without a background box, so the face brush shows
            // through between the letters.
            if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN) {
                ::SetBkMode(dc, TRANSPARENT);
            }
            // Lists and edit fields get the cell colour both as text background and as brush; if
            // the two differed, the text would stand in boxes of another colour.
            if (message == WM_CTLCOLORLISTBOX || message == WM_CTLCOLOREDIT) {
                ::SetBkColor(dc, Rgb(skin.gridCell));
                return reinterpret_cast<LRESULT>(SkinBrush(skin.gridCell));
            }
            return reinterpret_cast<LRESULT>(SkinBrush(skin.face));
        }
        switch (message) {
            case WM_COMMAND:
                // Enter, which the dialog manager turns into IDOK, goes to the control that
                // has the focus (a list takes it as a double click).
                if (lparam == 0 && LOWORD(wparam) == IDOK) {
                    // The key is passed on in the form of WM_VKEYTOITEM with VK_RETURN in the low
                    // word, the message a list box sends for its keys, so a control needs one
                    // handler for both routes. The result is not used.
                    if (TControl* focused = ControlPeer::FromHandle(::GetFocus())) {
                        LRESULT result = 0;
                        TApplication::Guard([&] {
                            ControlPeer::Reflected(*focused, WM_VKEYTOITEM,
                                                   MAKEWPARAM(VK_RETURN, 0),
                                                   reinterpret_cast<LPARAM>(::GetFocus()), result);
                        });
                    }
                    return 0;
                }
                break;
            case WM_ERASEBKGND: {
                RECT r;
                ::GetClientRect(window, &r);
                ::FillRect(reinterpret_cast<HDC>(wparam), &r, SkinBrush(Skin().face));
                // A nonzero answer tells Windows that the background has been erased.
                return 1;
            }
            case WM_CLOSE: {
                // Read before FormClose and the hiding below. Closing a form that was already
                // hidden therefore does not count as closing the last window, even when no other
                // form is visible.
                const bool wasVisible = ::IsWindowVisible(window) != FALSE;
                // FormClose runs before the test for visible forms, so a form that it shows in
                // place of this one keeps the program running.
                TApplication::Guard([&] { form.FormClose(); });
                ::ShowWindow(window, SW_HIDE);
                // The main window ends the program, and so does the last window left open.
                if (form.mainForm_ || (wasVisible && !AnyFormVisible())) {
                    TApplication::Terminate();
                }
                // Returning without DefWindowProcW matters: the default handling of WM_CLOSE
                // destroys the window, and handle_ would then name a dead one.
                return 0;
            }
            case WM_SIZE:
                // A minimized window has an empty client area, and aligning the controls to that
                // would squeeze them to nothing.
                if (wparam != SIZE_MINIMIZED) {
                    // The menu bar and the buttons are brought up to date before the form aligns
                    // its other controls.
                    FollowClientSize(window);
                    TApplication::Guard([&] { form.AlignControls(); });
                }
                break;
            case WM_ACTIVATE:
                // The focus leaves with the window and comes back to where it was, or to the
                // first control in Tab order.
                if (LOWORD(wparam) == WA_INACTIVE) {
                    HWND focus = ::GetFocus();
                    // Only a focus inside this window is remembered. RestoreFocus checks the
                    // handle again, since the control may be gone or disabled by then.
                    if (focus != nullptr && ::IsChild(window, focus)) {
                        ::SetPropW(window, kFocusProp, focus);
                    }
                } else if (!::IsIconic(window)) {
                    RestoreFocus(window);
                }
                // The default handling would put the focus on the form's window itself, undoing
                // RestoreFocus.
                return 0;
            // The form does not keep a focus that lands on its own window if one of its controls
            // can take it.
            case WM_SETFOCUS:
                RestoreFocus(window);
                return 0;
            case WM_MOUSEWHEEL:
            case WM_MOUSEHWHEEL: {
                bool moved = false;
                TApplication::Guard([&] { moved = WheelMovesBars(window, message, wparam); });
                if (moved) return 0;
                break;
            }
            case WM_ENDSESSION:
                // wparam is zero when the end of the session was called off, and the forms then
                // stay open.
                if (wparam) CloseAllForms();
                return 0;
            default:
                break;
        }
        return ::DefWindowProcW(window, message, wparam, lparam);
    }

    // Takes the remembered control if it is still a visible, enabled tab stop inside this window,
    // otherwise the first one in Tab order. A control disabled while the form was inactive, for
    // instance, is passed over.
    static void RestoreFocus(HWND window) {
        HWND focus = static_cast<HWND>(::GetPropW(window, kFocusProp));
        const LONG_PTR style = focus ? ::GetWindowLongPtrW(focus, GWL_STYLE) : 0;
        if (focus == nullptr || !::IsChild(window, focus) || !(style & WS_TABSTOP) ||
            !::IsWindowVisible(focus) || !::IsWindowEnabled(focus)) {
            focus = ::GetNextDlgTabItem(window, nullptr, FALSE);
        }
        // None that takes it: the window keeps the focus itself.
        if (focus == nullptr || focus == window ||
            !(::GetWindowLongPtrW(focus, GWL_STYLE) & WS_TABSTOP)) {
            return;
        }
        ::SetFocus(focus);
    }

    // The menu bar spans the client width; buttons follow whether they are in view.
    static void FollowClientSize(HWND window) {
        RECT client;
        ::GetClientRect(window, &client);
        // Visits the direct children only. A child without a control of ours gives a null pointer,
        // for which both casts fail, so it is left as it is.
        for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
            TControl* control = ControlPeer::FromHandle(child);
            if (dynamic_cast<TbsSkinMainMenu*>(control) != nullptr) {
                ::SetWindowPos(child, nullptr, 0, 0, client.right, TbsSkinMainMenu::kBarHeight,
                               SWP_NOZORDER | SWP_NOACTIVATE);
            } else if (auto* button = dynamic_cast<TbsSkinButton*>(control)) {
                button->FollowView();
            }
        }
    }
};

// The window is created hidden, with an outer size computed from the client size asked for. It is
// linked to the form before SetClientSize, so that a WM_SIZE caused by the correction already
// finds its form.
TForm::TForm(const std::string& caption, int clientWidth, int clientHeight) {
    RegisterClassOnce(kFormClass, FormPeer::Proc, CS_DBLCLKS);
    RECT r{0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectEx(&r, kFormStyle, FALSE, kFormExStyle);
    HWND window = ::CreateWindowExW(kFormExStyle, kFormClass, WideFromUtf8(caption).c_str(),
                                    kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left,
                                    r.bottom - r.top, nullptr, nullptr, Instance(), nullptr);
    ControlPeer::Attach(*this, window);
    Forms().push_back(this);
    SetClientSize(window, clientWidth, clientHeight);
}

// The form leaves the list before its window is destroyed, so neither CloseAllForms nor
// AnyFormVisible can meet a half-destroyed form.
TForm::~TForm() {
    auto& forms = Forms();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    ControlPeer::Destroy(*this);
}

void TForm::Show() {
    // Runs at each call, even if the form is already visible, and before the window is measured,
    // so a size set in FormShow counts for the centring.
    FormShow();
    HWND window = Wnd(handle_);
    if (!placed_) {
        // Centred on the desktop when first shown; later shows keep where the user put it.
        RECT work{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        RECT r;
        ::GetWindowRect(window, &r);
        // With a work area of 1920 by 1040 at 0,0 and a window of 800 by 600, the window goes to
        // left (1920 - 800) / 2 = 560 and top (1040 - 600) / 2 = 220.
        const int w = r.right - r.left;
        const int h = r.bottom - r.top;
        ::SetWindowPos(window, nullptr, work.left + (work.right - work.left - w) / 2,
                       work.top + (work.bottom - work.top - h) / 2, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        placed_ = true;
    }
    ::ShowWindow(window, SW_SHOW);
    ::SetForegroundWindow(window);
    ::UpdateWindow(window);
}

void TForm::Hide() { ::ShowWindow(Wnd(handle_), SW_HIDE); }

// Sent, not posted: FormClose has run and the window is hidden when this returns.
void TForm::Close() { ::SendMessageW(Wnd(handle_), WM_CLOSE, 0, 0); }

std::string TForm::Caption() const { return WindowText(Wnd(handle_)); }

// The height given here includes a fixed kFrameHeight for the frame, whatever the real frame
// measures. The rest becomes the client height, and the width stays.
void TForm::SetHeight(int height) {
    SetClientSize(Wnd(handle_), ClientWidth(), height - kFrameHeight);
}

// The window's own flag: shown, or hidden by Hide or a close.
bool TForm::Visible() const { return TControl::Visible(); }

int TForm::ClientWidth() const {
    RECT r;
    ::GetClientRect(Wnd(handle_), &r);
    // A client rectangle starts at 0,0, so its right edge is the width.
    return r.right;
}

int TForm::ClientHeight() const {
    RECT r;
    ::GetClientRect(Wnd(handle_), &r);
    return r.bottom;
}

void TForm::SetClientWidth(int width) { SetClientSize(Wnd(handle_), width, ClientHeight()); }

namespace {

// Sizes the window by the computed frame, measures the result and corrects it once by the
// difference. If 640 by 480 is asked for and the client area comes out 470 high, outerH grows by
// 480 - 470 = 10.
void SetClientSize(HWND window, int width, int height) {
    RECT r{0, 0, width, height};
    ::AdjustWindowRectEx(&r, kFormStyle, FALSE, kFormExStyle);
    int outerW = r.right - r.left;
    int outerH = r.bottom - r.top;
    ::SetWindowPos(window, nullptr, 0, 0, outerW, outerH,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Whatever the frame really takes (a window manager's own), the client area gets the size.
    RECT client;
    ::GetClientRect(window, &client);
    if (client.right != width || client.bottom != height) {
        outerW += width - client.right;
        outerH += height - client.bottom;
        ::SetWindowPos(window, nullptr, 0, 0, outerW, outerH,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

}  // namespace

namespace win32 {

void CloseAllForms() {
    // A copy: a form's closing may show another.
    const std::vector<TForm*> forms = Forms();
    for (TForm* form : forms) {
        // Hidden forms are skipped, so their FormClose does not run. Close works through WM_CLOSE,
        // which ends the program after the main form or the last visible one.
        if (::IsWindowVisible(Wnd(form->Handle()))) form->Close();
    }
}

bool AnyFormVisible() {
    for (TForm* form : Forms()) {
        if (::IsWindowVisible(Wnd(form->Handle()))) return true;
    }
    return false;
}

bool FormKeyboardMessage(MSG& msg) {
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST || msg.hwnd == nullptr) {
        return false;
    }
    // The key message is addressed to the control with the focus; its top-level window tells
    // whether it belongs to a form.
    HWND root = ::GetAncestor(msg.hwnd, GA_ROOT);
    if (root == nullptr || dynamic_cast<TForm*>(ControlPeer::FromHandle(root)) == nullptr) {
        return false;
    }
    // The scroll bars come first, because the dialog manager would use the arrow keys to move the
    // focus between controls.
    bool moved = false;
    TApplication::Guard([&] { moved = KeyMovesBars(msg); });
    if (moved) return true;
    // IsDialogMessageW has already translated and dispatched a message for which it returns true,
    // so the caller must not dispatch it again.
    return ::IsDialogMessageW(root, &msg) != FALSE;
}

}  // namespace win32

}  // namespace keydec
