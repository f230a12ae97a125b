#include "app/shims/TAdvStringGrid.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "Win32Shims.h"
#include "Win32Skin.h"
#include "platform/fs/Utf16Win32.h"

namespace keydec {

namespace {

constexpr wchar_t kGridClass[] = L"KeydecGrid";
// The text's distance from a cell's left edge.
constexpr int kTextIndent = 3;
// The width of a column no width was given to.
constexpr int kDefaultColWidth = 64;

COLORREF Colour(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

// UTF-16 of a cell into a buffer kept between calls.
void Widen(std::string_view text, std::wstring& out) {
    out.clear();
    if (text.empty()) return;
    const int size = static_cast<int>(text.size());
    out.resize(text.size());  // never more UTF-16 units than UTF-8 bytes
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), size);
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
}

RECT ClientRect(void* window) {
    RECT r{};
    if (window != nullptr) GetClientRect(static_cast<HWND>(window), &r);
    return r;
}

}  // namespace

// The grid's window: its geometry, its painting and its procedure.
struct GridPeer {
    static void Register() {
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.style = CS_HREDRAW | CS_VREDRAW;  // the last column follows the width
            wc.lpfnWndProc = Procedure;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
            wc.lpszClassName = kGridClass;
            return RegisterClassExW(&wc) != 0;
        }();
        (void)registered;
    }

    static int FixedRows(const TAdvStringGrid& g) {
        return static_cast<int>(std::min(g.table_.FixedRows(), g.table_.RowCount()));
    }

    static int HeaderHeight(const TAdvStringGrid& g) { return FixedRows(g) * g.rowHeight_; }

    // The top row and the left column that keep the view within the table, its last page full:
    // the rows that fit wholly under the header end with the table's last row, and the columns
    // that fit wholly end with its last column.
    static void Clamp(TAdvStringGrid& g) {
        const RECT client = ClientRect(g.handle_);
        const int fixed = FixedRows(g);
        const int fullRows =
            std::max(0, (static_cast<int>(client.bottom) - HeaderHeight(g)) / g.rowHeight_);
        const int lastTop = std::max(fixed, g.RowCount() - std::max(1, fullRows));
        g.topRow_ = std::clamp(g.topRow_, fixed, lastTop);

        int fitting = 0;
        for (int c = g.ColCount() - 1, room = static_cast<int>(client.right); c >= 0;
             --c, ++fitting) {
            room -= g.ColWidths(c);
            if (room < 0) break;
        }
        const int lastLeft = std::max(0, g.ColCount() - std::max(1, fitting));
        g.leftCol_ = std::clamp(g.leftCol_, 0, lastLeft);
    }

    // Left and right edges of a column in view, the last one reaching the grid's right edge.
    static bool ColumnSpan(const TAdvStringGrid& g, int col, int clientWidth, int& left,
                           int& right) {
        if (col < g.leftCol_ || col >= g.ColCount()) return false;
        int x = 0;
        for (int c = g.leftCol_; c < col && x < clientWidth; ++c) x += g.ColWidths(c);
        if (x >= clientWidth) return false;
        left = x;
        right = x + g.ColWidths(col);
        if (col == g.ColCount() - 1) right = std::max(right, clientWidth);
        return true;
    }

    // The cell's rectangle in the window, when it is in view.
    static bool CellRect(const TAdvStringGrid& g, int col, int row, RECT& cell) {
        const RECT client = ClientRect(g.handle_);
        const int fixed = FixedRows(g);
        int top = 0;
        if (row < fixed) {
            top = row * g.rowHeight_;
        } else if (row >= g.topRow_ && row < g.RowCount()) {
            top = HeaderHeight(g) + (row - g.topRow_) * g.rowHeight_;
        } else {
            return false;
        }
        if (top >= client.bottom) return false;
        int left = 0, right = 0;
        if (!ColumnSpan(g, col, client.right, left, right)) return false;
        cell = {left, top, right, top + g.rowHeight_};
        return true;
    }

    static void Invalidate(const TAdvStringGrid& g) {
        if (g.handle_ != nullptr) InvalidateRect(static_cast<HWND>(g.handle_), nullptr, FALSE);
    }

    static void Paint(TAdvStringGrid& g, HWND window) {
        PAINTSTRUCT ps;
        HDC screen = BeginPaint(window, &ps);
        const RECT dirty = ps.rcPaint;
        const int width = dirty.right - dirty.left;
        const int height = dirty.bottom - dirty.top;
        if (width <= 0 || height <= 0) {
            EndPaint(window, &ps);
            return;
        }
        // Drawn off screen, then put on screen at once: no flicker while scrolling.
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
        HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
        SetViewportOrgEx(dc, -dirty.left, -dirty.top, nullptr);
        g.cellsPainted_ = DrawCells(g, dc, ClientRect(window), dirty);
        BitBlt(screen, dirty.left, dirty.top, width, height, dc, dirty.left, dirty.top, SRCCOPY);
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
        EndPaint(window, &ps);
    }

    // Draws the header and the rows in view that meet `dirty`; gives how many cells it drew.
    static int DrawCells(const TAdvStringGrid& g, HDC dc, const RECT& client, const RECT& dirty) {
        const SkinColours& skin = Skin();
        HBRUSH cellBrush = CreateSolidBrush(Colour(skin.gridCell));
        HBRUSH headerBrush = CreateSolidBrush(Colour(skin.gridHeader));
        HBRUSH lineBrush = CreateSolidBrush(Colour(skin.gridLine));
        FillRect(dc, &dirty, cellBrush);  // also the room below the last row
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, Colour(skin.text));
        HGDIOBJ oldFont = SelectObject(dc, static_cast<HFONT>(SkinBoldFont()));

        // The columns in view.
        struct Span {
            int col, left, right;
        };
        std::vector<Span> columns;
        for (int c = g.leftCol_, x = 0; c < g.ColCount() && x < client.right; ++c) {
            int left = 0, right = 0;
            ColumnSpan(g, c, client.right, left, right);
            if (left < dirty.right && dirty.left < right) columns.push_back({c, left, right});
            x = right;
        }

        int painted = 0;
        std::wstring text;
        const int fixed = FixedRows(g);
        const auto drawRow = [&](int row, int top, HBRUSH back) {
            const int bottom = top + g.rowHeight_;
            if (bottom <= dirty.top || top >= dirty.bottom) return;
            for (const Span& s : columns) {
                RECT cell{s.left, top, s.right, bottom};
                if (back != cellBrush) FillRect(dc, &cell, back);
                // The lines along the cell's right and bottom edges.
                RECT line{s.right - 1, top, s.right, bottom};
                FillRect(dc, &line, lineBrush);
                line = {s.left, bottom - 1, s.right, bottom};
                FillRect(dc, &line, lineBrush);
                Widen(g.table_.Cell(static_cast<std::size_t>(s.col), static_cast<std::size_t>(row)),
                      text);
                if (!text.empty()) {
                    RECT inside{s.left + kTextIndent, top, s.right - 1 - kTextIndent / 2,
                                bottom - 1};
                    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inside,
                              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
                }
                ++painted;
            }
        };
        for (int r = 0; r < fixed; ++r) drawRow(r, r * g.rowHeight_, headerBrush);
        SelectObject(dc, static_cast<HFONT>(SkinFont()));
        for (int r = g.topRow_, y = HeaderHeight(g); r < g.RowCount() && y < client.bottom;
             ++r, y += g.rowHeight_) {
            drawRow(r, y, cellBrush);
        }

        SelectObject(dc, oldFont);
        DeleteObject(lineBrush);
        DeleteObject(headerBrush);
        DeleteObject(cellBrush);
        return painted;
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* grid = dynamic_cast<TAdvStringGrid*>(ControlPeer::FromHandle(window));
        switch (message) {
            case WM_PAINT:
                if (grid != nullptr) {
                    Paint(*grid, window);
                    return 0;
                }
                break;
            case WM_PRINTCLIENT:  // the whole client area into the given context
                if (grid != nullptr) {
                    const RECT client = ClientRect(window);
                    DrawCells(*grid, reinterpret_cast<HDC>(wparam), client, client);
                    return 0;
                }
                break;
            case WM_ERASEBKGND:
                return 1;  // WM_PAINT covers every pixel
            case WM_SIZE:
                if (grid != nullptr) Clamp(*grid);
                break;
            // The grid takes no input: clicks and the wheel go to the window under it. The wheel
            // is passed on here as well, where it comes to the grid all the same (as the
            // focus window's, or tilted, which not every system passes on by itself).
            case WM_MOUSEWHEEL:
            case WM_MOUSEHWHEEL:
                if (HWND parent = GetParent(window)) {
                    return SendMessageW(parent, message, wparam, lparam);
                }
                break;
            case WM_NCHITTEST:
                return HTTRANSPARENT;
            case WM_MOUSEACTIVATE:
                return MA_NOACTIVATE;
            default:
                break;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }
};

TAdvStringGrid::TAdvStringGrid(TForm* parent, ReportTable table) : table_(std::move(table)) {
    GridPeer::Register();
    ControlPeer::Create(*this, parent, kGridClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
    TableChanged();
}

TAdvStringGrid::~TAdvStringGrid() = default;

void TAdvStringGrid::TableChanged() { Relayout(); }

void TAdvStringGrid::Relayout() {
    GridPeer::Clamp(*this);
    GridPeer::Invalidate(*this);
}

void TAdvStringGrid::CellChanged(int col, int row) {
    RECT cell;
    if (handle_ != nullptr && GridPeer::CellRect(*this, col, row, cell)) {
        InvalidateRect(static_cast<HWND>(handle_), &cell, FALSE);
    }
}

void TAdvStringGrid::SetTopRow(int row) {
    const int before = topRow_;
    topRow_ = row;
    GridPeer::Clamp(*this);
    if (topRow_ != before) GridPeer::Invalidate(*this);
}

int TAdvStringGrid::TopRow() const { return topRow_; }

void TAdvStringGrid::SetLeftCol(int col) {
    const int before = leftCol_;
    leftCol_ = col;
    GridPeer::Clamp(*this);
    if (leftCol_ != before) GridPeer::Invalidate(*this);
}

int TAdvStringGrid::LeftCol() const { return leftCol_; }

void TAdvStringGrid::SetDefaultRowHeight(int height) {
    rowHeight_ = std::max(1, height);
    Relayout();
}

int TAdvStringGrid::DefaultColWidth() const { return kDefaultColWidth; }

int TAdvStringGrid::ClientWidth() const { return ClientRect(handle_).right; }

int TAdvStringGrid::VisibleRows() const {
    const int room = ClientRect(handle_).bottom - GridPeer::HeaderHeight(*this);
    if (room <= 0) return 0;
    const int inView = (room + rowHeight_ - 1) / rowHeight_;
    return std::max(0, std::min(inView, RowCount() - topRow_));
}

int TAdvStringGrid::FullRows() const {
    const int room = ClientRect(handle_).bottom - GridPeer::HeaderHeight(*this);
    return std::max(0, room / rowHeight_);
}

std::vector<int> TAdvStringGrid::MeasureColumns() const {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFont = SelectObject(dc, static_cast<HFONT>(SkinBoldFont()));
    std::wstring wide;
    const auto measure = [&](const std::string& text) {
        Widen(text, wide);
        SIZE size{};
        GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
        return static_cast<int>(size.cx);
    };
    std::vector<int> widest(table_.ColCount(), 0);
    const std::size_t fixed = std::min(table_.FixedRows(), table_.RowCount());
    for (std::size_t c = 0; c < table_.ColCount(); ++c) {
        for (std::size_t r = 0; r < fixed; ++r) {
            const std::string& text = table_.Cell(c, r);
            if (!text.empty()) widest[c] = std::max(widest[c], measure(text));
        }
    }
    SelectObject(dc, static_cast<HFONT>(SkinFont()));
    // Columns repeat few texts, and every column has the same font: each text is measured once.
    std::unordered_map<std::string_view, int> measured;
    for (std::size_t c = 0; c < table_.ColCount(); ++c) {
        for (std::size_t r = fixed; r < table_.RowCount(); ++r) {
            const std::string& text = table_.Cell(c, r);
            if (text.empty()) continue;
            auto [it, added] = measured.try_emplace(text, 0);
            if (added) it->second = measure(text);
            widest[c] = std::max(widest[c], it->second);
        }
    }
    SelectObject(dc, oldFont);
    DeleteDC(dc);
    return widest;
}

}  // namespace keydec
