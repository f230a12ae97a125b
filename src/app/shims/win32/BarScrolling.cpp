// The wheel and the keys in a window whose grid is moved by scroll bars of its own (the report
// windows): they move the bars, as the bars' arrows and the page areas do, and the bars move
// the grid. The grid takes no input itself, so the wheel over it comes to the window, and the
// window has the keyboard focus, as none of its controls takes it.
#include <algorithm>
#include <climits>

#include "Win32Shims.h"
#include "app/shims/SkinControls.h"
#include "app/shims/TAdvStringGrid.h"

namespace keydec::win32 {

namespace {

// The window's visible bar of that kind, and its grid.
TbsSkinScrollBar* Bar(HWND window, TScrollBarKind kind) {
    for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        auto* bar = dynamic_cast<TbsSkinScrollBar*>(ControlPeer::FromHandle(child));
        if (bar != nullptr && bar->Kind() == kind && ::IsWindowVisible(child)) return bar;
    }
    return nullptr;
}

TAdvStringGrid* Grid(HWND window) {
    for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (auto* grid = dynamic_cast<TAdvStringGrid*>(ControlPeer::FromHandle(child))) return grid;
    }
    return nullptr;
}

// The rows of one page: those wholly in view under the header, at least one.
int PageRows(HWND window) {
    const TAdvStringGrid* grid = Grid(window);
    return grid != nullptr ? std::max(1, grid->FullRows()) : 1;
}

void Move(TbsSkinScrollBar* bar, int by) {
    if (bar != nullptr && by != 0) bar->SetPosition(bar->Position() + by);
}

// The part of a wheel turn not yet turned into rows, per window: a fine-grained wheel sends
// less than a notch at a time.
int& WheelRest(HWND window, bool horizontal) {
    static HWND last = nullptr;
    static int rest[2] = {0, 0};
    if (window != last) {
        last = window;
        rest[0] = rest[1] = 0;
    }
    return rest[horizontal ? 1 : 0];
}

}  // namespace

bool WheelMovesBars(HWND window, UINT message, WPARAM wparam) {
    if (message != WM_MOUSEWHEEL && message != WM_MOUSEHWHEEL) return false;
    // The wheel tilted, or turned with Shift held, goes across.
    const bool horizontal = message == WM_MOUSEHWHEEL || (GET_KEYSTATE_WPARAM(wparam) & MK_SHIFT);
    TbsSkinScrollBar* bar =
        Bar(window, horizontal ? TScrollBarKind::sbHorizontal : TScrollBarKind::sbVertical);
    if (bar == nullptr) return false;
    int& rest = WheelRest(window, horizontal);
    // Turned away from the user the wheel goes up, tilted right it goes right.
    rest += message == WM_MOUSEHWHEEL ? GET_WHEEL_DELTA_WPARAM(wparam)
                                      : -GET_WHEEL_DELTA_WPARAM(wparam);
    const int notches = rest / WHEEL_DELTA;
    rest -= notches * WHEEL_DELTA;
    // As many rows per notch as the system's mouse settings say (a page if they say so);
    // columns one per notch.
    int step = 1;
    if (!horizontal) {
        UINT lines = 3;
        ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        step = lines == WHEEL_PAGESCROLL ? PageRows(window)
                                         : static_cast<int>(std::min<UINT>(lines, INT_MAX / 4));
    }
    Move(bar, notches * step);
    return true;
}

bool KeyMovesBars(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.hwnd == nullptr) return false;
    // Only with the window's own focus: a control that has it keeps its keys.
    HWND window = msg.hwnd;
    if (::GetParent(window) != nullptr && (::GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD))
        return false;
    TbsSkinScrollBar* rows = Bar(window, TScrollBarKind::sbVertical);
    if (rows == nullptr) return false;
    TbsSkinScrollBar* cols = Bar(window, TScrollBarKind::sbHorizontal);
    switch (msg.wParam) {
        case VK_UP:
            Move(rows, -1);
            return true;
        case VK_DOWN:
            Move(rows, 1);
            return true;
        case VK_PRIOR:
            Move(rows, -PageRows(window));
            return true;
        case VK_NEXT:
            Move(rows, PageRows(window));
            return true;
        case VK_HOME:
            rows->SetPosition(rows->Min());
            return true;
        case VK_END:
            rows->SetPosition(rows->Max());
            return true;
        case VK_LEFT:
            Move(cols, -1);
            return true;
        case VK_RIGHT:
            Move(cols, 1);
            return true;
        default:
            return false;
    }
}

}  // namespace keydec::win32
