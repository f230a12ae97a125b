/*
 * Wraps Win32 controls and a gauge of its own in the program's control classes, drawn in the
 * skin's colours. Notifications and drawing requests enter through ControlPeer::Reflected, which
 * picks the Notice overload by the control's type; that one draws, answers with a brush or runs
 * the control's handler. Buttons and combo boxes are subclassed as well, to follow the mouse and
 * to paint the closed box. Texts and the combo's items live in the system's windows and are read
 * back from there when needed. Geometry changes come in through Placed.
 */
#include "app/shims/SkinControls.h"

#include <algorithm>
#include <cstdint>

#include "Win32Shims.h"
#include "app/shims/TApplication.h"
#include "app/shims/TForm.h"

// After <windows.h>.
#include <commctrl.h>

namespace keydec {

using namespace win32;

namespace {

HWND Wnd(void* handle) { return static_cast<HWND>(handle); }

constexpr wchar_t kGaugeClass[] = L"keydecGauge";

// The open list shows this many lines before it scrolls.
constexpr int kListLines = 30;

constexpr wchar_t kHoverProp[] = L"keydec.hover";  // the mouse is on the button

// Follows the mouse onto and off a button, which is drawn lighter while it is on it.
LRESULT CALLBACK ButtonHover(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                             DWORD_PTR) {
    switch (message) {
        case WM_MOUSEMOVE:
            // The property is the whole hover state, so only the first move onto the button gets
            // in here. TrackMouseEvent reports one leave and then stops, which is why it is asked
            // for again each time the mouse returns.
            if (::GetPropW(window, kHoverProp) == nullptr) {
                ::SetPropW(window, kHoverProp, window);
                TRACKMOUSEEVENT track{};
                track.cbSize = sizeof track;
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = window;
                ::TrackMouseEvent(&track);
                ::InvalidateRect(window, nullptr, FALSE);
            }
            break;
        case WM_MOUSELEAVE:
            ::RemovePropW(window, kHoverProp);
            ::InvalidateRect(window, nullptr, FALSE);
            break;
        // The property and the subclass have to be gone before the window is; the message still
        // goes on to the control below.
        case WM_NCDESTROY:
            ::RemovePropW(window, kHoverProp);
            ::RemoveWindowSubclass(window, ButtonHover, 1);
            break;
        default:
            break;
    }
    return ::DefSubclassProc(window, message, wparam, lparam);
}

// Paints the button from the ground up: face colour, gradient one pixel inside, frame, caption.
// Pressed wins over hover for the gradient, and a disabled button shows neither hover nor the
// selection colour on its edge.
void DrawButton(const DRAWITEMSTRUCT& item) {
    const SkinColours& skin = Skin();
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;
    const bool hover = !disabled && ::GetPropW(item.hwndItem, kHoverProp) != nullptr;
    ::FillRect(dc, &r, SkinBrush(skin.face));
    RECT face = r;
    ::InflateRect(&face, -1, -1);
    if (pressed) {
        FillGradient(dc, face, skin.pressedTop, skin.pressedBottom);
    } else if (hover) {
        FillGradient(dc, face, skin.hoverTop, skin.hoverMiddle, skin.hoverBottom);
    } else {
        FillGradient(dc, face, skin.buttonTop, skin.buttonMiddle, skin.buttonBottom);
    }
    // A rounded frame: the border colour, the selection colour when focused.
    const std::uint32_t edge = disabled           ? skin.disabledBorder
                               : focused || hover ? skin.selection
                                                  : skin.border;
    HPEN pen = ::CreatePen(PS_SOLID, 1, Rgb(edge));
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    // RoundRect also fills its inside; the null brush leaves the gradient visible.
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::RoundRect(dc, r.left, r.top, r.right, r.bottom, 5, 5);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);

    const int n = ::GetWindowTextLengthW(item.hwndItem);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(item.hwndItem, text.data(), n + 1)));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, Rgb(disabled ? skin.disabledText : skin.text));
    HGDIOBJ oldFont = ::SelectObject(dc, static_cast<HFONT>(SkinFont()));
    RECT t = r;
    // The caption moves down one pixel with the press.
    if (pressed) ::OffsetRect(&t, 0, 1);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, oldFont);
}

// Reads one item's text from the system's list. An index the list does not have answers CB_ERR and
// gives an empty text. The buffer has room for the terminating null that CB_GETLBTEXT writes,
// which is cut off again.
std::wstring ComboItem(HWND combo, int index) {
    const LRESULT n = ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n == CB_ERR) return {};
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// The closed source list, drawn whole by us: the system's drop button (as wide as a scroll
// bar) would leave the choice too little room, and the system marks the focus only in the
// field it draws itself. Ours: the skin's frame, in the selection colour with the focus as on
// the buttons, a dotted focus mark round the choice, and a narrow button with a triangle.
constexpr int kComboButtonWidth = 11;

void PaintCombo(HWND window, HDC dc) {
    const SkinColours& skin = Skin();
    RECT r;
    ::GetClientRect(window, &r);
    const bool enabled = ::IsWindowEnabled(window) != FALSE;
    const bool focused = ::GetFocus() == window;
    ::FillRect(dc, &r, SkinBrush(skin.gridCell));

    // For a box 100 by 20 the button spans 88 to 99 across and 1 to 19 down, the dividing line is
    // at 87, and the field for the text runs from 1 to 87. The triangle then has its middle at 93,
    // 10 and its corners at 90, 9 and 96, 9 and 93, 12.
    RECT button{r.right - 1 - kComboButtonWidth, r.top + 1, r.right - 1, r.bottom - 1};
    FillGradient(dc, button, skin.buttonTop, skin.buttonMiddle, skin.buttonBottom);
    RECT line{button.left - 1, button.top, button.left, button.bottom};
    ::FillRect(dc, &line, SkinBrush(skin.border));
    const int cx = (button.left + button.right) / 2;
    const int cy = (button.top + button.bottom) / 2;
    const POINT triangle[] = {{cx - 3, cy - 1}, {cx + 3, cy - 1}, {cx, cy + 2}};
    const COLORREF mark = Rgb(enabled ? skin.text : skin.disabledText);
    HBRUSH markBrush = ::CreateSolidBrush(mark);
    HPEN markPen = ::CreatePen(PS_SOLID, 1, mark);
    HGDIOBJ oldBrush = ::SelectObject(dc, markBrush);
    HGDIOBJ oldPen = ::SelectObject(dc, markPen);
    ::Polygon(dc, triangle, 3);
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::DeleteObject(markPen);
    ::DeleteObject(markBrush);

    RECT field{r.left + 1, r.top + 1, line.left, r.bottom - 1};
    // Negative when nothing is chosen; the field then stays empty.
    const int index = static_cast<int>(::SendMessageW(window, CB_GETCURSEL, 0, 0));
    const std::wstring text = index < 0 ? std::wstring() : ComboItem(window, index);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, Rgb(enabled ? skin.text : skin.disabledText));
    HGDIOBJ oldFont = ::SelectObject(dc, static_cast<HFONT>(SkinFont()));
    RECT t{field.left + 2, field.top, field.right - 1, field.bottom};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    ::SelectObject(dc, oldFont);
    if (focused) {
        RECT focus = field;
        ::InflateRect(&focus, -1, -1);
        ::SetTextColor(dc, Rgb(skin.text));
        ::SetBkColor(dc, Rgb(skin.gridCell));
        ::DrawFocusRect(dc, &focus);
    }
    FrameBox(dc, r, !enabled ? skin.disabledBorder : focused ? skin.selection : skin.border);
}

// Takes the closed box's painting away from the system. The erase request is answered as done,
// because PaintCombo fills the whole client area and a separate erase would only flicker.
LRESULT CALLBACK ComboPaint(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                            DWORD_PTR) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(window, &ps);
            PaintCombo(window, dc);
            ::EndPaint(window, &ps);
            return 0;
        }
        case WM_PRINTCLIENT:
            PaintCombo(window, reinterpret_cast<HDC>(wparam));
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE: {
            // The control handles the change first, and the repaint asked for afterwards covers
            // whatever it drew itself and shows the new state.
            const LRESULT result = ::DefSubclassProc(window, message, wparam, lparam);
            ::InvalidateRect(window, nullptr, FALSE);
            return result;
        }
        case WM_NCDESTROY:
            ::RemoveWindowSubclass(window, ComboPaint, 1);
            break;
        default:
            break;
    }
    return ::DefSubclassProc(window, message, wparam, lparam);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TbsSkinButton::TbsSkinButton(TForm* parent, const std::string& caption) {
    // BS_OWNERDRAW brings WM_DRAWITEM to Notice, and BS_NOTIFY brings BN_SETFOCUS, which a plain
    // button does not send.
    ControlPeer::Create(*this, parent, L"BUTTON", caption, WS_TABSTOP | BS_OWNERDRAW | BS_NOTIFY);
    ::SetWindowSubclass(Wnd(handle_), ButtonHover, 1, 0);
}

std::string TbsSkinButton::Caption() const { return WindowText(Wnd(handle_)); }

// True only when the whole button lies in the form's client area. With a client width of 300, a
// button at 250 and 50 wide is in view, as 300 is not beyond the edge; one 51 wide is not. A
// button without a parent counts as in view.
bool TbsSkinButton::InView() const {
    if (parent_ == nullptr) return true;
    const int left = Left();
    const int top = Top();
    return left >= 0 && top >= 0 && left + Width() <= parent_->ClientWidth() &&
           top + Height() <= parent_->ClientHeight();
}

// A press made by the program, under the conditions a user's press has: a disabled button or one
// out of view does nothing. The handler runs inside TApplication::Guard.
void TbsSkinButton::Click() {
    if (!Enabled() || !InView()) return;
    TApplication::Guard([this] {
        if (OnClick) OnClick();
    });
}

// Keeps the keyboard away from a button the user cannot see. In view it is a tab stop; out of view
// it loses that style and, if it has the focus, hands it to the form. It goes by the current
// geometry, so it has to run again after a move, as Placed does.
void TbsSkinButton::FollowView() {
    HWND window = Wnd(handle_);
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    if (InView()) {
        ::SetWindowLongPtrW(window, GWL_STYLE, style | WS_TABSTOP);
        return;
    }
    ::SetWindowLongPtrW(window, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    if (::GetFocus() == window && parent_ != nullptr) ::SetFocus(Wnd(parent_->Handle()));
}

// Returns whether the message was handled. Only the drawing request sets result; the WM_COMMAND
// cases leave it as the caller had it.
bool ControlPeer::Notice(TbsSkinButton& button, UINT message, WPARAM wparam, LPARAM lparam,
                         LRESULT& result) {
    if (message == WM_DRAWITEM) {
        DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        result = TRUE;
        return true;
    }
    if (message != WM_COMMAND) return false;
    switch (HIWORD(wparam)) {
        case BN_CLICKED:
            // A press that reached it anyway (Space, a mnemonic, BM_CLICK) does nothing
            // while it is out of view.
            if (button.InView() && button.OnClick) button.OnClick();
            return true;
        case BN_SETFOCUS:
            // The focus can still arrive by other ways than the Tab key, so a button out of view
            // passes it on to the form here.
            if (!button.InView() && button.Parent() != nullptr) {
                ::SetFocus(Wnd(button.Parent()->Handle()));
            }
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------

TbsSkinTextLabel::TbsSkinTextLabel(TForm* parent, const std::string& text) {
    // SS_NOTIFY: the mouse reaches it, so that its hint shows.
    ControlPeer::Create(*this, parent, L"STATIC", text,
                        SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY);
}

void TbsSkinTextLabel::SetCaption(const std::string& text) {
    ::SetWindowTextW(Wnd(handle_), WideFromUtf8(text).c_str());
}

std::string TbsSkinTextLabel::Caption() const { return WindowText(Wnd(handle_)); }

bool ControlPeer::Notice(TbsSkinTextLabel& label, UINT message, WPARAM wparam, LPARAM,
                         LRESULT& result) {
    // Sent before the label draws itself: the colours set on its context are used for the text,
    // and the brush returned fills the ground. The brush belongs to SkinBrush's store and is not
    // freed here.
    if (message != WM_CTLCOLORSTATIC) return false;
    const SkinColours& skin = Skin();
    HDC dc = reinterpret_cast<HDC>(wparam);
    ::SetTextColor(dc, Rgb(label.Enabled() ? skin.text : skin.disabledText));
    ::SetBkColor(dc, Rgb(skin.face));
    result = reinterpret_cast<LRESULT>(SkinBrush(skin.face));
    return true;
}

// ---------------------------------------------------------------------------------------------

TbsSkinComboBox::TbsSkinComboBox(TForm* parent, const std::vector<std::string>& items) {
    // CBS_HASSTRINGS makes the system keep the texts although we draw the items; ComboItem depends
    // on that. Without CBS_SORT the items stay in the order given, so indexes match the caller's
    // vector.
    ControlPeer::Create(
        *this, parent, L"COMBOBOX", "",
        WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS);
    HWND window = Wnd(handle_);
    ::SendMessageW(window, CB_SETITEMHEIGHT, 0, LineHeight());
    for (const std::string& item : items) {
        ::SendMessageW(window, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(WideFromUtf8(item).c_str()));
    }
    // The first item is selected from the start.
    if (!items.empty()) SetItemIndex(0);
    ::SetWindowSubclass(window, ComboPaint, 1, 0);
}

int TbsSkinComboBox::ItemIndex() const {
    return static_cast<int>(::SendMessageW(Wnd(handle_), CB_GETCURSEL, 0, 0));
}

void TbsSkinComboBox::SetItemIndex(int index) {
    ::SendMessageW(Wnd(handle_), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // Read back rather than copied from index, so it holds what the control really took: -1 clears
    // the choice and chosen_ becomes -1. Chosen() is not run here, unlike in Choose.
    chosen_ = ItemIndex();
}

int TbsSkinComboBox::Count() const {
    return static_cast<int>(::SendMessageW(Wnd(handle_), CB_GETCOUNT, 0, 0));
}

std::string TbsSkinComboBox::ItemText(int index) const {
    if (index < 0 || index >= Count()) return {};
    return Utf8FromWide(ComboItem(Wnd(handle_), index));
}

// Selects a line as a user would: chosen_ is left alone here, and Chosen() deals with the change
// inside the guard.
void TbsSkinComboBox::Choose(int index) {
    ::SendMessageW(Wnd(handle_), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    TApplication::Guard([this] { Chosen(); });
}

// A combo box's window height includes its open list, so this is the room to add for it. With
// lines of 19 pixels, 5 items need 5 * 19 + 2 = 97 and 100 items stop at 30 lines, 572. An empty
// list still gets one line, and other controls need nothing.
int ControlPeer::ExtraWindowHeight(const TControl& control) {
    const auto* combo = dynamic_cast<const TbsSkinComboBox*>(&control);
    if (combo == nullptr) return 0;
    return std::min(std::max(combo->Count(), 1), kListLines) * LineHeight() + 2;
}

// Runs after a control got its place: a button checks whether it is in view, a combo box fits its
// closed height. Other types need no follow-up.
void ControlPeer::Placed(TControl& control, int width, int height) {
    if (auto* button = dynamic_cast<TbsSkinButton*>(&control)) button->FollowView();
    if (auto* combo = dynamic_cast<TbsSkinComboBox*>(&control)) Placed(*combo, width, height);
}

void ControlPeer::Placed(TbsSkinComboBox& combo, int width, int height) {
    // The closed box as high as asked: its field's height is what the system goes by.
    HWND window = Wnd(combo.Handle());
    // The box's height follows the field's by a margin of the system's own, found by trying.
    int field =
        static_cast<int>(::SendMessageW(window, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    // Each round corrects the field by what the box is off. Asked for 24 with a box of 22 and a
    // field of 16, the field becomes 16 + 24 - 22 = 18. The loop ends as soon as the height fits,
    // after three rounds at the latest, and the field never goes below 1.
    for (int i = 0; i < 3 && combo.Height() != height; ++i) {
        field = std::max(1, field + height - combo.Height());
        ::SendMessageW(window, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
    }
    ::SendMessageW(window, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width), 0);
}

bool ControlPeer::Notice(TbsSkinComboBox& combo, UINT message, WPARAM wparam, LPARAM lparam,
                         LRESULT& result) {
    HWND window = Wnd(combo.Handle());
    switch (message) {
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
            // An item number of -1 means there is no item to draw, as in an empty list.
            const std::wstring text = item.itemID == static_cast<UINT>(-1)
                                          ? std::wstring()
                                          : ComboItem(window, static_cast<int>(item.itemID));
            const bool field = (item.itemState & ODS_COMBOBOXEDIT) != 0;
            // The closed box is drawn whole by its own painting (PaintCombo): a change of the
            // choice or the focus, which the system draws here at once, repaints it instead.
            if (field) {
                ::InvalidateRect(window, nullptr, FALSE);
                result = TRUE;
                return true;
            }
            // The open list highlights in the skin's selection colour.
            DrawListLine(item.hDC, item.rcItem, text, !field && (item.itemState & ODS_SELECTED),
                         (item.itemState & ODS_DISABLED) == 0);
            result = TRUE;
            return true;
        }
        case WM_MEASUREITEM: {
            auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
            // Number -1 is the closed field, whose height Placed settles; only the list's lines
            // are set here.
            if (item.itemID != static_cast<UINT>(-1)) item.itemHeight = LineHeight();
            result = TRUE;
            return true;
        }
        case WM_COMMAND:
            switch (HIWORD(wparam)) {
                case CBN_DROPDOWN: {
                    // The open list as wide as its longest item, never narrower than the box.
                    HDC dc = ::GetDC(window);
                    HGDIOBJ old = ::SelectObject(dc, static_cast<HFONT>(SkinFont()));
                    int widest = combo.Width();
                    for (int i = 0; i < combo.Count(); ++i) {
                        const std::wstring text = ComboItem(window, i);
                        SIZE size{};
                        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()),
                                                &size);
                        // Only a list of more than 30 lines scrolls, so only then is room kept for
                        // the scroll bar.
                        const int scroll =
                            combo.Count() > kListLines ? ::GetSystemMetrics(SM_CXVSCROLL) : 0;
                        // A text of 70 pixels needs 70 + 4 + 2 + 8 = 84, and with a scroll bar of
                        // 17 it needs 101. A box 120 wide stays the wider one and the list gets
                        // 120.
                        widest = std::max(widest, static_cast<int>(size.cx) + 4 + 2 + 8 + scroll);
                    }
                    ::SelectObject(dc, old);
                    ::ReleaseDC(window, dc);
                    ::SendMessageW(window, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest), 0);
                    return true;
                }
                // The user accepted a line of the list, so this counts as a choice.
                case CBN_SELENDOK:
                    combo.Chosen();
                    return true;
                case CBN_SELCHANGE:
                    // Moving through the open list is no choice yet; the arrow keys on the
                    // closed box are.
                    if (!::SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0)) combo.Chosen();
                    return true;
                default:
                    return false;
            }
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------

struct GaugePeer {
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        // Nothing to erase: Paint covers the whole area, from a buffer, so the old picture stays
        // until the new one is ready.
        if (message == WM_ERASEBKGND) return 1;
        if (message != WM_PAINT) return ::DefWindowProcW(window, message, wparam, lparam);
        auto* gauge = static_cast<TbsSkinGauge*>(ControlPeer::FromHandle(window));
        PaintBuffered(window, [&](HDC dc, const RECT& r) {
            // Without a gauge object behind the window nothing is drawn, but the paint request is
            // still answered.
            if (gauge != nullptr) Paint(*gauge, dc, r);
        });
        return 0;
    }

    static void Paint(const TbsSkinGauge& gauge, HDC dc, const RECT& r) {
        const SkinColours& skin = Skin();
        ::FillRect(dc, &r, SkinBrush(skin.gaugeBack));
        RECT inside = r;
        ::InflateRect(&inside, -1, -1);
        RECT bar = inside;
        // The full length is the width inside the frame, two pixels less than the gauge; range_
        // turns it into the part that is done. The caption is drawn later, over bar and ground
        // alike.
        bar.right = inside.left + gauge.range_.Done(inside.right - inside.left);
        FillGradient(dc, bar, skin.gaugeBarTop, skin.gaugeBar, skin.gaugeBarBottom);
        FrameBox(dc, r, skin.border);
        const std::wstring text = WideFromUtf8(gauge.Text());
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, Rgb(skin.text));
        RECT t = r;
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
};

TbsSkinGauge::TbsSkinGauge(TForm* parent, const std::string& progressText)
    : progressText_(progressText) {
    RegisterClassOnce(kGaugeClass, GaugePeer::Proc);
    ControlPeer::Create(*this, parent, kGaugeClass, "", 0);
}

void TbsSkinGauge::Redraw() { ::InvalidateRect(static_cast<HWND>(handle_), nullptr, FALSE); }

// The number follows the given text directly, so a space between them has to be part of that text:
// "Done " at 40 reads "Done 40%".
std::string TbsSkinGauge::Text() const { return progressText_ + std::to_string(Percent()) + "%"; }

// ---------------------------------------------------------------------------------------------

TbsSkinScrollBar::TbsSkinScrollBar(TForm* parent, TScrollBarKind kind) : kind_(kind) {
    ControlPeer::Create(*this, parent, L"SCROLLBAR", "",
                        kind == TScrollBarKind::sbHorizontal ? SBS_HORZ : SBS_VERT);
    // Gives the new system bar its range, page and position at once, so that it does not start
    // with the system's defaults.
    Redraw();
}

void TbsSkinScrollBar::Redraw() {
    // The system's bar reaches nMax - nPage + 1; the page (the thumb's size) is the large
    // change, and the range grows by it so that Max stays reachable.
    const int page = std::max(1, large_);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = min_;
    // With Max 50 and a large change of 10 this is 59, and the furthest position the system allows
    // is 59 - 10 + 1 = 50. Leaving out the page would stop the thumb at 41.
    info.nMax = max_ + page - 1;
    info.nPage = static_cast<UINT>(page);
    info.nPos = position_;
    ::SetScrollInfo(static_cast<HWND>(handle_), SB_CTL, &info, TRUE);
}

bool ControlPeer::Notice(TbsSkinScrollBar& bar, UINT message, WPARAM wparam, LPARAM,
                         LRESULT& result) {
    if (message == WM_CTLCOLORSCROLLBAR) {
        result = reinterpret_cast<LRESULT>(SkinBrush(Skin().scrollBack));
        return true;
    }
    if (message != WM_HSCROLL && message != WM_VSCROLL) return false;
    // Starting from the present position makes codes without a case, such as the end of scrolling,
    // set the same position again.
    int to = bar.Position();
    switch (LOWORD(wparam)) {
        // The codes for left and right have the same values as those for up and down, so one
        // switch serves both kinds of bar.
        case SB_LINEUP:
            to -= bar.SmallChange();
            break;
        case SB_LINEDOWN:
            to += bar.SmallChange();
            break;
        case SB_PAGEUP:
            to -= bar.LargeChange();
            break;
        case SB_PAGEDOWN:
            to += bar.LargeChange();
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // The message itself carries only 16 bits of the thumb's position; GetScrollInfo gives
            // all 32, which long grids need.
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_TRACKPOS;
            ::GetScrollInfo(static_cast<HWND>(bar.Handle()), SB_CTL, &info);
            to = info.nTrackPos;
            break;
        }
        case SB_TOP:
            to = bar.Min();
            break;
        case SB_BOTTOM:
            to = bar.Max();
            break;
        default:
            break;
    }
    // The target may lie outside the range here: position 3 less a page of 10 is handed on as -7.
    bar.SetPosition(to);
    result = 0;
    return true;
}

// Sends a message that came to the parent window back to the control it is about. The first
// matching type decides, and its answer is returned as it is; false means the message was not
// handled and result is not to be used.
bool ControlPeer::Reflected(TControl& control, UINT message, WPARAM wparam, LPARAM lparam,
                            LRESULT& result) {
    if (auto* c = dynamic_cast<TbsSkinButton*>(&control)) {
        return Notice(*c, message, wparam, lparam, result);
    }
    if (auto* c = dynamic_cast<TbsSkinTextLabel*>(&control)) {
        return Notice(*c, message, wparam, lparam, result);
    }
    if (auto* c = dynamic_cast<TbsSkinComboBox*>(&control)) {
        return Notice(*c, message, wparam, lparam, result);
    }
    if (auto* c = dynamic_cast<TbsSkinScrollBar*>(&control)) {
        return Notice(*c, message, wparam, lparam, result);
    }
    if (auto* c = dynamic_cast<TbsSkinListBox*>(&control)) {
        return Notice(*c, message, wparam, lparam, result);
    }
    return false;
}

}  // namespace keydec
