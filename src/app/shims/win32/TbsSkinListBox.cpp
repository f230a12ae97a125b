/*
 * Wraps a Win32 list box that stores the strings itself while the drawing is done here. The
 * methods talk to the window by messages and convert between UTF-8 and UTF-16. What the list sends
 * to its form comes back through ControlPeer::Notice, which draws lines and turns selections,
 * double clicks and Enter into OnClick and OnDblClick.
 */
#include "app/shims/TbsSkinListBox.h"

#include "Win32Shims.h"

namespace keydec {

using namespace win32;

namespace {

HWND Wnd(void* handle) { return static_cast<HWND>(handle); }

std::wstring Line(HWND list, int index) {
    const LRESULT n = ::SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n == LB_ERR) return {};
    // One character more than the text, because LB_GETTEXT also writes a terminating null; the
    // resize below drops it again.
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

}  // namespace

TbsSkinListBox::TbsSkinListBox(TForm* parent) {
    // LBS_HASSTRINGS keeps the texts in the list although it is owner-drawn, which Line relies on.
    // LBS_WANTKEYBOARDINPUT makes it send WM_VKEYTOITEM, through which Enter arrives.
    ControlPeer::Create(*this, parent, L"LISTBOX", "",
                        WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                            LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_WANTKEYBOARDINPUT,
                        WS_EX_CLIENTEDGE);
    ::SendMessageW(Wnd(handle_), LB_SETITEMHEIGHT, 0, LineHeight() - 2);
}

// Redrawing is off during the refill, so the list is painted once at the end. The old selection is
// lost, and OnClick is not called.
void TbsSkinListBox::SetItems(const std::vector<std::string>& items) {
    HWND list = Wnd(handle_);
    ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& item : items) {
        ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(item).c_str()));
    }
    ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
}

int TbsSkinListBox::ItemIndex() const {
    return static_cast<int>(::SendMessageW(Wnd(handle_), LB_GETCURSEL, 0, 0));
}

void TbsSkinListBox::SetItemIndex(int index) {
    const int before = ItemIndex();
    ::SendMessageW(Wnd(handle_), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so a change made by the program is reported here, and
    // only if the selection really moved.
    if (ItemIndex() != before && OnClick) OnClick();
}

int TbsSkinListBox::Count() const {
    return static_cast<int>(::SendMessageW(Wnd(handle_), LB_GETCOUNT, 0, 0));
}

std::string TbsSkinListBox::Item(int index) const {
    if (index < 0 || index >= Count()) return {};
    return Utf8FromWide(Line(Wnd(handle_), index));
}

// A list box cannot replace a text, so the line is deleted and inserted again at the same index.
// Deleting the chosen line clears the selection, hence the restoring below, which calls no
// OnClick.
void TbsSkinListBox::SetItem(int index, const std::string& text) {
    if (index < 0 || index >= Count()) return;
    HWND list = Wnd(handle_);
    const int chosen = ItemIndex();
    ::SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    ::SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(WideFromUtf8(text).c_str()));
    if (chosen >= 0) ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}

bool ControlPeer::Notice(TbsSkinListBox& list, UINT message, WPARAM wparam, LPARAM lparam,
                         LRESULT& result) {
    switch (message) {
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
            // An empty list that has the focus asks for drawing with item -1; there is no text
            // then, only the background and the focus frame.
            if (item.itemID != static_cast<UINT>(-1)) {
                DrawListLine(
                    item.hDC, item.rcItem, Line(Wnd(list.Handle()), static_cast<int>(item.itemID)),
                    (item.itemState & ODS_SELECTED) != 0, (item.itemState & ODS_DISABLED) == 0);
            } else {
                ::FillRect(item.hDC, &item.rcItem, SkinBrush(Skin().gridCell));
            }
            if (item.itemState & ODS_FOCUS) ::DrawFocusRect(item.hDC, &item.rcItem);
            result = TRUE;
            return true;
        }
        case WM_MEASUREITEM:
            reinterpret_cast<MEASUREITEMSTRUCT*>(lparam)->itemHeight = LineHeight() - 2;
            result = TRUE;
            return true;
        case WM_VKEYTOITEM:
            if (LOWORD(wparam) == VK_RETURN) {
                if (list.ItemIndex() >= 0 && list.OnDblClick) list.OnDblClick();
                result = -2;  // taken
            } else {
                result = -1;  // the list's own move
            }
            return true;
        case WM_COMMAND:
            switch (HIWORD(wparam)) {
                case LBN_SELCHANGE:
                    if (list.OnClick) list.OnClick();
                    return true;
                case LBN_DBLCLK:
                    // A double click with no line chosen is taken but not reported.
                    if (list.ItemIndex() >= 0 && list.OnDblClick) list.OnDblClick();
                    return true;
                default:
                    return false;
            }
        default:
            return false;
    }
}

}  // namespace keydec
