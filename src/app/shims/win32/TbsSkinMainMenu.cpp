/*
 * Draws a menu bar as a child window of the form and opens its menus as owner-drawn popups. A
 * mouse press goes through HitTitle to Popup, which builds a Win32 menu from the items, waits
 * until it closes and triggers the item chosen. While it is open, Windows sends the measuring and
 * drawing requests to the bar's window, where MenuBarPeer answers them. Painting and hit testing
 * both use the rectangles from Titles, and open_ tells Paint which title to highlight.
 */
#include "app/shims/TbsSkinMainMenu.h"

#include "Win32Shims.h"
#include "app/shims/TApplication.h"
#include "app/shims/TForm.h"

namespace keydec {

using namespace win32;

namespace {

constexpr wchar_t kMenuBarClass[] = L"keydecMenuBar";
constexpr int kBarPadding = 2;    // left of the first title
constexpr int kTitlePadding = 8;  // each side of a title's text
constexpr int kTitleTop = 4;
constexpr int kItemLeft = 14;  // an open menu's item text
constexpr int kItemRight = 18;

}  // namespace

struct MenuBarPeer {
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* bar = dynamic_cast<TbsSkinMainMenu*>(ControlPeer::FromHandle(window));
        if (bar == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
        switch (message) {
            case WM_ERASEBKGND:
                // Nothing is erased, since Paint covers the whole client area from a memory
                // bitmap; erasing first would flicker.
                return 1;
            case WM_PAINT:
                PaintBuffered(window, [&](HDC dc, const RECT& r) { Paint(*bar, dc, r); });
                return 0;
            case WM_MEASUREITEM: {
                auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
                if (item.CtlType != ODT_MENU) break;
                MeasureItem(window, item);
                return TRUE;
            }
            case WM_DRAWITEM: {
                const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
                if (item.CtlType != ODT_MENU) break;
                DrawItem(item);
                return TRUE;
            }
            case WM_LBUTTONDOWN: {
                // The casts to short keep the sign of a coordinate that is left of or above the
                // window.
                const POINT p{static_cast<short>(LOWORD(lparam)),
                              static_cast<short>(HIWORD(lparam))};
                const int index = HitTitle(*bar, p);
                if (index >= 0) bar->Popup(index);
                return 0;
            }
            default:
                break;
        }
        return ::DefWindowProcW(window, message, wparam, lparam);
    }

    // The open menu's items in the skin's font, the one under the mouse or the keys in the
    // skin's selection colours.
    static void MeasureItem(HWND window, MEASUREITEMSTRUCT& item) {
        // itemData is the TMenuItem pointer that Popup handed to AppendMenuW.
        const auto* entry = reinterpret_cast<const TMenuItem*>(item.itemData);
        const std::wstring text = entry ? WideFromUtf8(entry->Caption()) : std::wstring();
        HDC dc = ::GetDC(window);
        // Measured in the font that DrawItem uses, or the text might not fit its line. The device
        // context gets its old font back before it is released.
        HGDIOBJ old = ::SelectObject(dc, static_cast<HFONT>(SkinFont()));
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        ::SelectObject(dc, old);
        ::ReleaseDC(window, dc);
        // A text 60 pixels wide gives 60 + 14 + 18 = 92.
        item.itemWidth = static_cast<UINT>(size.cx) + kItemLeft + kItemRight;
        item.itemHeight = static_cast<UINT>(LineHeight());
    }

    static void DrawItem(const DRAWITEMSTRUCT& item) {
        const SkinColours& skin = Skin();
        const auto* entry = reinterpret_cast<const TMenuItem*>(item.itemData);
        const bool selected = (item.itemState & ODS_SELECTED) != 0;
        const bool grayed = (item.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
        ::FillRect(item.hDC, &item.rcItem, SkinBrush(selected ? skin.selection : skin.menuBack));
        if (entry == nullptr) return;
        const std::wstring text = WideFromUtf8(entry->Caption());
        ::SetBkMode(item.hDC, TRANSPARENT);
        ::SetTextColor(item.hDC, Rgb(grayed     ? skin.disabledText
                                     : selected ? skin.selectionText
                                                : skin.text));
        HGDIOBJ old = ::SelectObject(item.hDC, static_cast<HFONT>(SkinFont()));
        RECT t = item.rcItem;
        t.left += kItemLeft;
        ::DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &t,
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        ::SelectObject(item.hDC, old);
    }

    // The rectangle of each menu's title.
    static std::vector<RECT> Titles(const TbsSkinMainMenu& bar) {
        std::vector<RECT> titles;
        HWND window = static_cast<HWND>(bar.Handle());
        HDC dc = ::GetDC(window);
        HGDIOBJ old = ::SelectObject(dc, static_cast<HFONT>(SkinFont()));
        int x = kBarPadding;
        for (const auto& menu : bar.menus_) {
            const std::wstring text = WideFromUtf8(menu->Caption());
            SIZE size{};
            ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
            const int w = static_cast<int>(size.cx) + 2 * kTitlePadding;
            titles.push_back({x, kTitleTop, x + w, TbsSkinMainMenu::kBarHeight - kTitleTop});
            x += w;
        }
        ::SelectObject(dc, old);
        ::ReleaseDC(window, dc);
        return titles;
    }

    static int HitTitle(const TbsSkinMainMenu& bar, POINT p) {
        const std::vector<RECT> titles = Titles(bar);
        for (std::size_t i = 0; i < titles.size(); ++i) {
            // PtInRect leaves out the right and bottom edges, so a point on the border of two
            // touching titles belongs to the right one.
            if (::PtInRect(&titles[i], p)) return static_cast<int>(i);
        }
        return -1;
    }

    static void Paint(const TbsSkinMainMenu& bar, HDC dc, const RECT& r) {
        const SkinColours& skin = Skin();
        RECT strip = r;
        // The last pixel row is left for the line under the bar.
        strip.bottom -= 1;
        FillGradient(dc, strip, skin.menuBarTop, skin.menuBarBottom);
        RECT line{r.left, r.bottom - 1, r.right, r.bottom};
        ::FillRect(dc, &line, SkinBrush(skin.menuBarLine));
        ::SetBkMode(dc, TRANSPARENT);
        const std::vector<RECT> titles = Titles(bar);
        for (std::size_t i = 0; i < titles.size(); ++i) {
            RECT t = titles[i];
            // open_ is -1 while no menu is open, which matches no index.
            const bool open = static_cast<int>(i) == bar.open_;
            if (open) ::FillRect(dc, &t, SkinBrush(skin.selection));
            ::SetTextColor(dc, Rgb(open ? skin.selectionText : skin.text));
            const std::wstring text = WideFromUtf8(bar.menus_[i]->Caption());
            ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t,
                        DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
};

TbsSkinMainMenu::TbsSkinMainMenu(TForm* form) {
    RegisterClassOnce(kMenuBarClass, MenuBarPeer::Proc);
    ControlPeer::Create(*this, form, kMenuBarClass, "", 0);
    // This is only the first width; the form stretches the bar again whenever its client size
    // changes.
    SetBounds(0, 0, form->ClientWidth(), kBarHeight);
}

TbsSkinMainMenu::~TbsSkinMainMenu() = default;

void TbsSkinMainMenu::Added(TMenu&) {
    ::InvalidateRect(static_cast<HWND>(handle_), nullptr, FALSE);
}

// Each popup is built anew when it opens.
void TbsSkinMainMenu::Added(TMenu&, TMenuItem&) {}

// Does not return until the menu is closed and the chosen item, if any, has been triggered. An
// index out of range does nothing.
void TbsSkinMainMenu::Popup(int index) {
    if (index < 0 || index >= static_cast<int>(menus_.size())) return;
    HWND window = static_cast<HWND>(handle_);
    TMenu& menu = *menus_[static_cast<std::size_t>(index)];
    HMENU popup = ::CreatePopupMenu();
    // Each entry carries a pointer to its TMenuItem, not a copy of the caption, so the items must
    // stay alive while the popup is open.
    for (const auto& item : menu.items_) {
        if (item->IsSeparator()) {
            ::AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
        } else {
            ::AppendMenuW(popup, MF_OWNERDRAW, item->Id(),
                          reinterpret_cast<const wchar_t*>(item.get()));
        }
    }
    MENUINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIM_BACKGROUND;
    info.hbrBack = SkinBrush(Skin().menuBack);
    ::SetMenuInfo(popup, &info);

    const RECT title = MenuBarPeer::Titles(*this)[static_cast<std::size_t>(index)];
    // One pixel above the bar's lower edge, so the popup covers the line under the title.
    POINT at{title.left, kBarHeight - 1};
    ::ClientToScreen(window, &at);
    // Set before the repaint below, and UpdateWindow paints at once, so the title is already
    // highlighted when the menu appears.
    open_ = index;
    // The menu closes on a click elsewhere only when its window is the foreground one.
    ::SetForegroundWindow(::GetAncestor(window, GA_ROOT));
    ::InvalidateRect(window, nullptr, FALSE);
    ::UpdateWindow(window);
    // With TPM_RETURNCMD the chosen identifier comes back as the result, and TPM_NONOTIFY keeps
    // the window from getting a WM_COMMAND as well. Zero means that the menu was dismissed, so an
    // item with identifier 0 could not be chosen.
    const auto chosen = static_cast<unsigned>(::TrackPopupMenuEx(
        popup, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON | TPM_NONOTIFY, at.x,
        at.y, window, nullptr));
    ::DestroyMenu(popup);
    open_ = -1;
    ::InvalidateRect(window, nullptr, FALSE);
    if (chosen == 0) return;
    for (const auto& item : menu.items_) {
        if (item->Id() == chosen) {
            // By now the popup is destroyed and open_ is reset, so an action that opens a dialog
            // or another menu starts from a closed bar. The return right after it means the loop
            // does not go on over items the action may have changed.
            TApplication::Guard([&] { item->Trigger(); });
            return;
        }
    }
}

}  // namespace keydec
