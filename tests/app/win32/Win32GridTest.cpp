// The Win32 grid, dialogs and message box, on a virtual X display under Wine. The real dialogs
// are driven from a timer of the thread that runs them: it finds the dialog, fills it in and
// presses its buttons as a user would.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Modal.h"
#include "SkinControls.h"
#include "SkinDialogs.h"
#include "TAdvStringGrid.h"
#include "TApplication.h"
#include "TForm.h"
#include "Win32Filter.h"
#include "Win32Skin.h"
#include "eventlog/EventLog.h"
#include "image/ImageBuilder.h"
#include "image/ImageFile.h"
#include "platform/fs/Utf8Path.h"
#include "tests/support/TempDir.h"

// <windows.h> last of the program's own headers, then what builds on it.
// clang-format off
#include "platform/fs/Utf16Win32.h"
#include <commctrl.h>
#include <dlgs.h>
// clang-format on

namespace keydec {
namespace {

using Clock = std::chrono::steady_clock;
using fs::Utf8FromWide;
using fs::WideFromUtf8;

// Spares the tests the cast from the shims' untyped handle to the HWND that Win32 calls take.
HWND Window(const TControl& control) { return static_cast<HWND>(control.Handle()); }

// Turns 0xRRGGBB into a COLORREF, which keeps red in the lowest byte: 0x102030 becomes 0x00302010.
// Pixels read through Picture can then be compared with the skin's colours.
COLORREF Colour(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

std::string TextOf(HWND window) {
    // One character more than the length, for the terminator GetWindowTextW writes. The resize
    // then cuts the string to the characters really copied, so an empty window text gives an empty
    // string.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return Utf8FromWide(text);
}

std::string ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return Utf8FromWide(name);
}

// EnumChildWindows goes down through all levels, so controls nested in a dialog's inner windows
// are found too. The lambda captures nothing, as a Win32 callback must; the vector reaches it
// through the LPARAM.
std::vector<HWND> Descendants(HWND window) {
    std::vector<HWND> found;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

std::vector<HWND> DescendantsOfClass(HWND window, const std::string& name) {
    std::vector<HWND> found = Descendants(window);
    // The class name is compared exactly, including case: "Button" finds buttons, "button" would
    // find none.
    std::erase_if(found, [&](HWND w) { return ClassOf(w) != name; });
    return found;
}

// Handles what comes for `ms` milliseconds, as a modal loop would.
void Pump(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        MSG msg;
        // The queue is emptied before the clock is read again, so a slow handler can stretch the
        // wait beyond `ms`. Timer messages are dispatched here as well, which Driver::Tick has to
        // allow for.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    }
}

// ---- the grid ----------------------------------------------------------------------------

// A table whose cells read "col:row".
ReportTable Numbered(std::size_t cols, std::size_t rows, std::size_t fixed) {
    ReportTable table(cols, rows, fixed);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < cols; ++c) {
            // Column first, then row: the cell in column 2 of row 5 reads "2:5".
            table.SetCell(c, r, std::to_string(c) + ":" + std::to_string(r));
        }
    }
    return table;
}

// The grid drawn into a bitmap of its own, to read its pixels.
class Picture {
public:
    // WM_PRINTCLIENT has the grid draw its client area into the given device context, so the
    // pixels don't depend on what is invalid or covered on the screen. The bitmap has the client
    // area's size, and one pixel in it is one pixel of the grid.
    explicit Picture(const TAdvStringGrid& grid) {
        RECT client{};
        GetClientRect(Window(grid), &client);
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = client.right;
        info.bmiHeader.biHeight = -client.bottom;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        SendMessageW(Window(grid), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc_), PRF_CLIENT);
    }
    // A bitmap can't be deleted while it is selected into a device context, so the old one is put
    // back first.
    ~Picture() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // A point outside the bitmap gives CLR_INVALID, which equals no real colour, so a wrong
    // coordinate fails a comparison.
    COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

// The width of the text in pixels, measured in the given font apart from the grid, so that the
// column widths the grid works out have something to be checked against.
int Extent(void* font, const std::string& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(font));
    const std::wstring wide = WideFromUtf8(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    return size.cx;
}

class GridTest : public ::testing::Test {
protected:
    // The form is shown before a test puts a grid on it: windows on a hidden parent are not
    // painted, and the tests count painted cells.
    GridTest() : form_("Таблица", 600, 400) { form_.Show(); }

    // Paints what is invalid now, as the thread would once idle.
    static void PaintNow(TAdvStringGrid& grid) { UpdateWindow(Window(grid)); }

    // The columns of a grid whose left edge lies in view.
    static int ColumnsInView(const TAdvStringGrid& grid) {
        RECT client{};
        GetClientRect(Window(grid), &client);
        int count = 0;
        // A column counts as soon as its left edge is inside, even if the rest is cut off: with
        // columns of 100 in a client area of 250, those at 0, 100 and 200 make three. One that
        // starts exactly at the right edge doesn't count.
        for (int c = grid.LeftCol(), x = 0; c < grid.ColCount() && x < client.right; ++c) {
            x += grid.ColWidths(c);
            ++count;
        }
        return count;
    }

    // Being a member, it outlives the grids local to a test's body, so their windows are destroyed
    // while the parent window still exists.
    TForm form_;
};

TEST_F(GridTest, TopRowAndLeftColStayWithinTheTableWithItsLastPageFull) {
    TAdvStringGrid grid(&form_, Numbered(4, 101, 1));
    grid.SetBounds(0, 0, 300, 21 * 11);  // the header and ten whole rows
    for (int c = 0; c < 4; ++c) grid.SetColWidths(c, 100);
    EXPECT_EQ(grid.TopRow(), 1) << "the first row under the header";
    EXPECT_EQ(grid.VisibleRows(), 10);

    // Of the 101 rows one is the header, so rows 1 to 100 scroll. With ten in view the last full
    // page starts at 91; asking for 91 and 92 tries both sides of that limit.
    const struct {
        int asked, top;
    } rows[] = {{-5, 1}, {0, 1}, {1, 1}, {50, 50}, {91, 91}, {92, 91}, {100000, 91}};
    for (const auto& c : rows) {
        grid.SetTopRow(c.asked);
        EXPECT_EQ(grid.TopRow(), c.top) << c.asked;
    }
    // Three of the four columns fit: the view can move one column right.
    const struct { int asked, left; } cols[] = {{-1, 0}, {1, 1}, {2, 1}, {9, 1}};
    for (const auto& c : cols) {
        grid.SetLeftCol(c.asked);
        EXPECT_EQ(grid.LeftCol(), c.left) << c.asked;
    }
    // Four columns of 50 take 200 of the 300 pixels. LeftCol stood at 1, so the grid has to pull
    // it back itself when a width changes.
    for (int c = 0; c < 4; ++c) grid.SetColWidths(c, 50);
    EXPECT_EQ(grid.LeftCol(), 0) << "every column fits now";
    grid.SetLeftCol(1);
    EXPECT_EQ(grid.LeftCol(), 0);

    // A taller grid shows more rows at the end, a shorter one lets the top go further.
    grid.SetTopRow(91);
    // The header and twenty rows: the last page now starts at 101 - 20 = 81, and the top moves
    // back from 91 without being asked. With five rows, further down, it is 101 - 5 = 96.
    grid.SetBounds(0, 0, 300, 21 * 21);
    EXPECT_EQ(grid.TopRow(), 81);
    grid.SetBounds(0, 0, 300, 21 * 6);
    grid.SetTopRow(100000);
    EXPECT_EQ(grid.TopRow(), 96);
    EXPECT_EQ(grid.VisibleRows(), 5);

    // Without fixed rows the first row is 0; an empty table keeps its top there.
    TAdvStringGrid summary(&form_, Numbered(2, 35, 0));
    summary.SetBounds(0, 0, 300, 200);
    EXPECT_EQ(summary.TopRow(), 0);
    summary.SetTopRow(-1);
    EXPECT_EQ(summary.TopRow(), 0);
    // The table is replaced behind the grid's back, so TableChanged has to follow. Its only row is
    // fixed: nothing is left to scroll, and the top rests at 1, just past the header.
    summary.Table() = ReportTable(2, 1, 1);
    summary.TableChanged();
    summary.SetTopRow(5);
    EXPECT_EQ(summary.TopRow(), 1);
    EXPECT_EQ(summary.VisibleRows(), 0);
}

// A grid moved by the window's own bars, as in the report windows: the wheel over the grid or
// over a bar, and the keys with the window's focus, move the bars, and the bars the grid.
TEST_F(GridTest, TheWheelAndTheKeysMoveTheWindowsBars) {
    TAdvStringGrid grid(&form_, Numbered(8, 101, 1));
    grid.SetBounds(0, 0, 300, 21 * 11);  // the header and ten whole rows
    for (int c = 0; c < 8; ++c) grid.SetColWidths(c, 100);
    TbsSkinScrollBar rows(&form_, TScrollBarKind::sbVertical);
    TbsSkinScrollBar cols(&form_, TScrollBarKind::sbHorizontal);
    rows.SetBounds(300, 0, 19, 21 * 11);
    cols.SetBounds(0, 21 * 11, 300, 19);
    // The bar's range is the full row count, not the last page's top. At its end, 101, it asks the
    // grid for row 102, and the grid holds its own limit.
    rows.SetMax(grid.RowCount());
    cols.SetMax(grid.ColCount());
    // The bar counts from 0 and the grid's rows under the header from 1: position 0 shows row 1,
    // position 20 shows row 21.
    rows.OnChange = [&] { grid.SetTopRow(rows.Position() + 1); };
    cols.OnChange = [&] { grid.SetLeftCol(cols.Position()); };
    // How many lines a notch moves is a user's setting, so the expected positions are worked out
    // from it. The 3 stays if the setting can't be read.
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    const int notch = static_cast<int>(lines);

    // Sends the message straight to one window and returns once it is handled, so the bars can be
    // read at once. The turn goes in the high word; the cast to WORD keeps the bits of a negative
    // one, -120 becoming 0xFF88.
    const auto wheel = [](const TControl& over, int delta, WPARAM keys = 0,
                          UINT message = WM_MOUSEWHEEL) {
        SendMessageW(Window(over), message, MAKEWPARAM(keys, static_cast<WORD>(delta)), 0);
    };
    wheel(grid, -WHEEL_DELTA);
    EXPECT_EQ(rows.Position(), notch) << "turned towards the user: down";
    EXPECT_EQ(grid.TopRow(), notch + 1);
    wheel(rows, -2 * WHEEL_DELTA);
    EXPECT_EQ(rows.Position(), 3 * notch) << "over the bar";
    // Finer wheels send parts of a notch. The first 60 of 120 moves nothing but must not be lost:
    // the second completes the notch, and the bar goes from three notches to two.
    wheel(grid, WHEEL_DELTA / 2);
    EXPECT_EQ(rows.Position(), 3 * notch) << "half a notch is kept";
    wheel(grid, WHEEL_DELTA / 2);
    EXPECT_EQ(rows.Position(), 2 * notch);
    wheel(grid, -WHEEL_DELTA, MK_SHIFT);
    EXPECT_EQ(cols.Position(), 1) << "with Shift: across";
    wheel(grid, WHEEL_DELTA, 0, WM_MOUSEHWHEEL);
    EXPECT_EQ(cols.Position(), 2) << "tilted right";
    EXPECT_EQ(grid.LeftCol(), 2);

    rows.SetPosition(20);
    cols.SetPosition(0);
    // Each key goes on from where the one before it left the bars, so the order matters. A page is
    // the ten rows in view: 20, 30, 20, 10, 0. The last entry presses Up at the top, where the
    // position has to stay 0.
    const struct {
        WPARAM key;
        int row, col;
    } keys[] = {{VK_DOWN, 21, 0},  {VK_UP, 20, 0},   {VK_NEXT, 30, 0}, {VK_PRIOR, 20, 0},
                {VK_PRIOR, 10, 0}, {VK_PRIOR, 0, 0}, {VK_END, 101, 0}, {VK_HOME, 0, 0},
                {VK_RIGHT, 0, 1},  {VK_RIGHT, 0, 2}, {VK_LEFT, 0, 1},  {VK_UP, 0, 1}};
    for (const auto& k : keys) {
        // Posted to the form's window, not to the grid, and taken from the queue by
        // ProcessMessages before the bars are read.
        PostMessageW(Window(form_), WM_KEYDOWN, k.key, 0);
        TApplication::ProcessMessages();
        EXPECT_EQ(rows.Position(), k.row) << k.key;
        EXPECT_EQ(cols.Position(), k.col) << k.key;
    }
    EXPECT_EQ(grid.TopRow(), 1);
    EXPECT_EQ(grid.LeftCol(), 1);
}

TEST_F(GridTest, ColumnsKeepTheirWidthsAndTheLastOneReachesTheRightEdge) {
    TAdvStringGrid grid(&form_, Numbered(3, 5, 1));
    grid.SetBounds(0, 0, 300, 200);
    EXPECT_EQ(grid.DefaultRowHeight(), 21);
    // Columns 0 and 2 still have the default width. Columns 3 and -1 don't exist, and asking for
    // them gives the default too.
    for (int c : {0, 2, 3, -1}) EXPECT_EQ(grid.ColWidths(c), 64) << c;
    grid.SetColWidths(0, 100);
    grid.SetColWidths(1, 80);
    grid.SetColWidths(5, 10);  // no such column
    EXPECT_EQ(grid.ColWidths(0), 100);
    EXPECT_EQ(grid.ColWidths(2), 64);
    EXPECT_EQ(grid.ColWidths(5), 64);
    // 100 + 80 + 64 = 244 of the 300 pixels.
    EXPECT_TRUE(grid.ColumnsFit());

    const COLORREF line = Colour(Skin().gridLine);
    const COLORREF cell = Colour(Skin().gridCell);
    const int y = 21 + 1;  // the first row's top, above its text
    {
        // A column's line is its last pixel: column 0 covers 0 to 99, column 1 covers 100 to 179.
        // Column 2 would end at 243 by its own width, but as the last one it is drawn on to 299.
        // The five rows end in a line at y = 104.
        Picture p(grid);
        EXPECT_EQ(p.At(1, 1), Colour(Skin().gridHeader));
        EXPECT_EQ(p.At(1, y), cell);
        EXPECT_EQ(p.At(99, y), line);
        EXPECT_EQ(p.At(179, y), line);
        EXPECT_EQ(p.At(243, y), cell) << "the last column goes on past its own width";
        EXPECT_EQ(p.At(299, y), line);
        EXPECT_EQ(p.At(100, 21 * 5 - 1), line) << "under the last row";
        EXPECT_EQ(p.At(99, 21 * 5 + 10), cell) << "no lines below the table";
    }

    // Wider than the grid: the view moves by columns, and the last still reaches the edge.
    grid.SetColWidths(0, 250);
    // 250 + 80 + 64 = 394, more than the 300 in view, so the view can move.
    EXPECT_FALSE(grid.ColumnsFit());
    grid.SetLeftCol(1);
    ASSERT_EQ(grid.LeftCol(), 1);
    {
        // With column 0 scrolled away, column 1 covers 0 to 79. Column 2 starts at 80 and would
        // end at 143 by its own width, yet has its line at 299.
        Picture p(grid);
        EXPECT_EQ(p.At(79, y), line);
        EXPECT_EQ(p.At(143, y), cell);
        EXPECT_EQ(p.At(299, y), line);
    }
}

TEST_F(GridTest, AutoSizedColumnsAreAsWideAsTheirWidestTextTheHeaderInBold) {
    ReportTable table(3, 3, 1);
    const char* header = "Контр.вх";
    const char* wide = "Широкий текст ячейки";
    table.SetCell(0, 0, header);
    table.SetCell(0, 1, "1");
    table.SetCell(0, 2, "22");
    table.SetCell(1, 0, "W");
    table.SetCell(1, 1, wide);
    table.SetCell(1, 2, "x");
    TAdvStringGrid grid(&form_, table);
    grid.SetBounds(0, 0, 500, 200);
    grid.AutoSizeColumns();
    // If the bold header were no wider than the plain one, the next check couldn't tell which font
    // the grid had measured with, so the test stops here.
    ASSERT_GT(Extent(SkinBoldFont(), header), Extent(SkinFont(), header));
    // The 8 pixels are what the grid adds to the widest text. Column 2 has no text at all and
    // comes out as just these 8.
    EXPECT_EQ(grid.ColWidths(0), Extent(SkinBoldFont(), header) + 8);
    EXPECT_EQ(grid.ColWidths(1), Extent(SkinFont(), wide) + 8);
    EXPECT_EQ(grid.ColWidths(2), 8) << "an empty column";
}

// Records of every kind after the demo's, until the image is full.
KeyImage FullImage() {
    KeyImage demo{};
    // LoadImageFile returns an error if there is one and nothing on success, so a true condition
    // is a failure. It is thrown because gtest's ASSERT macros can't be used in a function that
    // returns a value.
    if (LoadImageFile(KEYDEC_SOURCE_DIR "/samples/demo.512", demo)) {
        throw std::runtime_error("no samples/demo.512");
    }
    ImageBuilder b(demo);
    try {
        // The loop has no end of its own: AddEvent throws std::length_error when no further record
        // fits, and the catch below takes that as the sign that the image is full.
        for (unsigned i = 0;; ++i) {
            EventRecord e;
            // The remainders keep the values in range while neighbouring records differ. Record 30
            // gets 7 and 3 as its date and 6, 30, 30 as its time.
            e.date = {static_cast<std::uint8_t>(i % 12 + 1), static_cast<std::uint8_t>(i % 28 + 1)};
            e.time = {static_cast<std::uint8_t>(i % 24), static_cast<std::uint8_t>(i * 7 % 60),
                      static_cast<std::uint8_t>(i * 13 % 60)};
            e.period = {static_cast<std::uint8_t>(i % 3), static_cast<std::uint8_t>(i % 60),
                        static_cast<std::uint8_t>(i * 11 % 60)};
            e.rawLoad = static_cast<std::uint16_t>(i * 37 % 4000);
            e.controlInputs = static_cast<std::uint8_t>(i);
            e.status = static_cast<std::uint8_t>(i % 8);
            b.AddEvent(e);
        }
    } catch (const std::length_error&) {
    }
    return b.Image();
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The event log of a full key: a paint draws the header and the rows in view, wherever the
// view is, and never the table; both are timed.
TEST_F(GridTest, PaintingTheFullEventLogDrawsOnlyTheCellsInView) {
    TAdvStringGrid grid(&form_, MakeEventLogTable());
    grid.SetBounds(0, 0, 561, 341);
    // The rows are written straight into the grid's table. RowCount shows them at once, but sizes
    // and view are brought up to date only by TableChanged, which is timed below.
    RebuildEventLog(FullImage(), grid.Table());
    // The header and 5,455 records.
    ASSERT_EQ(grid.RowCount(), 5456);

    const auto sizing = Clock::now();
    grid.TableChanged();
    grid.AutoSizeColumns();
    const double autoSizeMs = Ms(Clock::now() - sizing);
    PaintNow(grid);
    const int columns = ColumnsInView(grid);
    // The height of 341 holds the header and 15 rows, 16 * 21 = 336 pixels, and 5 pixels of one
    // more. That cut row has to be painted too, so it counts as visible.
    EXPECT_EQ(grid.VisibleRows(), 16) << "15 whole rows and a part";
    EXPECT_EQ(grid.CellsPainted(), (1 + 16) * columns);
    EXPECT_LE(columns, grid.ColCount());

    // Only whole rows count for the last page, so the last top is 5456 - 15 = 5441. No sixteenth
    // row exists from there on, which is why the painted cells are checked against VisibleRows()
    // and not a fixed 16.
    for (const auto& [asked, top] : {std::pair{5000, 5000}, std::pair{100000, 5456 - 15}}) {
        grid.SetTopRow(asked);
        EXPECT_EQ(grid.TopRow(), top);
        PaintNow(grid);
        EXPECT_EQ(grid.CellsPainted(), (1 + grid.VisibleRows()) * columns) << asked;
    }

    // The times are printed and recorded but held to no limit, so a slow machine doesn't fail the
    // test. After sorting, the eighth of the 15 is the median, which a single slow paint hardly
    // moves.
    std::vector<double> paints;
    for (int i = 0; i < 15; ++i) {
        const auto start = Clock::now();
        grid.TableChanged();
        PaintNow(grid);
        paints.push_back(Ms(Clock::now() - start));
    }
    std::sort(paints.begin(), paints.end());
    std::cout << "5,455 rows: AutoSizeColumns " << autoSizeMs << " ms; TableChanged and paint "
              << paints[paints.size() / 2] << " ms median (" << paints.front() << " to "
              << paints.back() << ")\n";
    RecordProperty("auto_size_ms", std::to_string(autoSizeMs));
    RecordProperty("paint_ms_median", std::to_string(paints[paints.size() / 2]));
}

TEST_F(GridTest, SetCellsRepaintsOnlyThatCell) {
    TAdvStringGrid grid(&form_, Numbered(4, 50, 1));
    grid.SetBounds(0, 0, 300, 21 * 11);
    grid.SetTopRow(2);
    PaintNow(grid);
    // The first paint must have drawn more than one cell, or a count of 1 further down could be
    // left over from it.
    ASSERT_GT(grid.CellsPainted(), 1);

    // The columns keep the default width of 64, so column 2 spans 128 to 192. With row 2 on top,
    // row 5 is the fourth under the header and starts at 21 + 3 * 21 = 84. The header stays at the
    // top however far the view has moved.
    const struct {
        int col, row;
        RECT cell;  // empty: out of view
    } cases[] = {
        {2, 5, {128, 21 + 3 * 21, 192, 21 + 4 * 21}},
        {0, 0, {0, 0, 64, 21}},      // the header
        {3, 2, {192, 21, 300, 42}},  // the last column, to the edge
        {1, 1, {}},                  // above the view
        {1, 40, {}},                 // below it
    };
    for (const auto& c : cases) {
        const std::string text = "новый " + std::to_string(c.row);
        grid.SetCells(c.col, c.row, text);
        EXPECT_EQ(grid.Cells(c.col, c.row), text);
        RECT dirty{};
        const bool inView = c.cell.right > 0;
        // GetUpdateRect returns 0 when nothing is invalid. A write to a cell out of view must
        // change the table but ask for no paint.
        EXPECT_EQ(GetUpdateRect(Window(grid), &dirty, FALSE) != 0, inView) << c.row;
        if (!inView) continue;
        EXPECT_TRUE(EqualRect(&dirty, &c.cell)) << c.row << ": " << dirty.left << "," << dirty.top
                                                << "," << dirty.right << "," << dirty.bottom;
        // Clears the invalid area as well, so the next case sees only what its own write makes
        // invalid.
        PaintNow(grid);
        EXPECT_EQ(grid.CellsPainted(), 1) << c.row;
    }
    // A column that doesn't exist: the write is ignored and the read gives an empty text.
    grid.SetCells(-1, 3, "x");
    EXPECT_EQ(grid.Cells(-1, 3), "");
}

TEST_F(GridTest, SaveToWritesTheWholeTable) {
    test::TempDir dir;
    TAdvStringGrid grid(&form_, Numbered(2, 3, 1));
    const auto file = dir.Path() / fs::PathFromUtf8("отчет.txt");
    EXPECT_EQ(grid.SaveTo(file, ReportFormat::Txt), std::nullopt);
    // Opened as binary, so the bytes are searched just as they were written.
    std::ifstream in(file, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    // The first and last cell of both columns, so neither the header nor the last row can be left
    // out.
    for (const char* cell : {"0:0", "1:0", "0:2", "1:2"}) {
        EXPECT_NE(written.find(cell), std::string::npos) << cell;
    }
    // The folder in this path doesn't exist, and SaveTo has to report the failure as a value.
    EXPECT_NE(grid.SaveTo(dir.Path() / fs::PathFromUtf8("нет/отчет.txt"), ReportFormat::Txt),
              std::nullopt);
}

// The demo key's event log as the report window shows it; the picture is one to look at.
TEST_F(GridTest, TheDemoEventLogFitsTheReportWindowsWidth) {
    KeyImage demo{};
    ASSERT_EQ(LoadImageFile(KEYDEC_SOURCE_DIR "/samples/demo.512", demo), std::nullopt);
    TForm window("Отчет N2", 561, 341);
    TAdvStringGrid grid(&window, MakeEventLogTable());
    grid.SetBounds(0, 0, 561, 341);
    RebuildEventLog(demo, grid.Table());
    grid.TableChanged();
    grid.AutoSizeColumns();
    // Shown only after the columns have their final widths, so the paint counted below is one of
    // the finished grid.
    window.Show();
    EXPECT_TRUE(grid.ColumnsFit());
    EXPECT_EQ(grid.CellsPainted(), (1 + 16) * grid.ColCount());
    for (int c = 0; c < grid.ColCount(); ++c) {
        // The header is drawn in bold, so each column has to be at least as wide as its title in
        // that font plus the padding. Wider cells may make it larger.
        EXPECT_GE(grid.ColWidths(c), Extent(SkinBoldFont(), grid.Cells(c, 0)) + 8) << c;
    }
}

// ---- the seam ----------------------------------------------------------------------------

TEST(ModalSeamTest, MessageBoxesAreRecordedWithTheirCaptionsAndIcons) {
    // While this object lives, boxes and dialogs are recorded in it and none is shown, so nothing
    // here waits for a user.
    ModalSeam seam;
    // mtError is expected with its English caption, the other three with Russian ones.
    const struct {
        TMsgDlgType type;
        const char* caption;
        TBoxIcon icon;
    } dialogs[] = {{mtWarning, "Предупреждение", TBoxIcon::Warning},
                   {mtError, "Error", TBoxIcon::Critical},
                   {mtInformation, "Сведения", TBoxIcon::Information},
                   {mtConfirmation, "Подтверждение", TBoxIcon::Question}};
    TbsSkinMessage message;
    for (const auto& d : dialogs) message.MessageDlg("Файл не верный !", d.type, mbOK, 0);
    const struct {
        loop::TMessageIcon icon;
        TBoxIcon boxIcon;
    } components[] = {{loop::TMessageIcon::Error, TBoxIcon::Critical},
                      {loop::TMessageIcon::Warning, TBoxIcon::Warning},
                      {loop::TMessageIcon::Information, TBoxIcon::Information}};
    // The text comes before the caption here, the other way round from ShowMessageBox. The checks
    // below would notice if the two were swapped.
    for (const auto& c : components) ComponentMessageBox("Порт занят", "COM2", c.icon);

    // An ASSERT, because the loops below index up to the seventh entry.
    ASSERT_EQ(seam.messages.size(), 7u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seam.messages[i].caption, dialogs[i].caption);
        EXPECT_EQ(seam.messages[i].text, "Файл не верный !");
        EXPECT_EQ(seam.messages[i].icon, dialogs[i].icon);
        EXPECT_EQ(seam.messages[i].buttons, mbOK);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const MessageBoxCall& m = seam.messages[4 + i];
        EXPECT_EQ(m.caption, "COM2");
        EXPECT_EQ(m.text, "Порт занят");
        EXPECT_EQ(m.icon, components[i].boxIcon);
        EXPECT_EQ(m.buttons, mbOK);
    }
}

TEST(ModalSeamTest, FileDialogsTakeTheSeamsAnswersAndACancelKeepsTheName) {
    ModalSeam seam;
    TbsSkinSaveDialog save;
    save.Title = "Сохранить образ";
    save.Filter = "Образ Key|*.512";
    save.FileName = "*.512";
    const std::string chosen = "C:\\ключи\\новый.512";
    // Answers are used up in order: a name confirms the dialog, nullopt cancels it, and once none
    // is left every further call is cancelled too.
    seam.fileAnswers = {chosen, std::nullopt};
    EXPECT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName, chosen);
    EXPECT_FALSE(save.Execute());
    EXPECT_FALSE(save.Execute()) << "no answer left: cancelled";
    EXPECT_EQ(save.FileName, chosen);
    TbsSkinOpenDialog open;
    open.FileName = "key.512";
    EXPECT_FALSE(open.Execute());
    EXPECT_EQ(open.FileName, "key.512");

    // Three calls of the save dialog and one of the open dialog: a call is recorded whether or not
    // an answer was left for it.
    ASSERT_EQ(seam.fileCalls.size(), 4u);
    EXPECT_TRUE(seam.fileCalls[0].save);
    EXPECT_EQ(seam.fileCalls[0].title, "Сохранить образ");
    EXPECT_EQ(seam.fileCalls[0].filter, "Образ Key|*.512");
    EXPECT_EQ(seam.fileCalls[0].fileName, "*.512");
    EXPECT_EQ(seam.fileCalls[1].fileName, chosen) << "the name confirmed last is offered again";
    EXPECT_FALSE(seam.fileCalls[3].save);
    EXPECT_EQ(seam.fileCalls[3].fileName, "key.512");
}

TEST(ModalSeamTest, InputBoxGivesTheAnswerOrOnCancelTheDefault) {
    ModalSeam seam;
    // The optional keeps an empty text apart from a cancel: the empty string is returned as typed,
    // nullopt brings back the default.
    seam.inputAnswers = {std::string("КС-45717"), std::string(), std::nullopt};
    TbsSkinInputDialog input;
    EXPECT_EQ(input.InputBox("Кран", "", "старое"), "КС-45717");
    EXPECT_EQ(input.InputBox("Кран", "", "старое"), "") << "an empty text is an answer";
    EXPECT_EQ(input.InputBox("Кран", "", "старое"), "старое");
    EXPECT_EQ(input.InputBox("Подпись", "Кто", "старое"), "старое") << "no answer left";
    ASSERT_EQ(seam.inputCalls.size(), 4u);
    EXPECT_EQ(seam.inputCalls[3].caption, "Подпись");
    EXPECT_EQ(seam.inputCalls[3].prompt, "Кто");
    EXPECT_EQ(seam.inputCalls[3].value, "старое");
}

TEST(ModalSeamTest, SeamsNestAndRealModalsStepsAside) {
    EXPECT_EQ(ModalSeam::Installed(), nullptr);
    ModalSeam outer;
    {
        ModalSeam inner;
        EXPECT_EQ(ModalSeam::Installed(), &inner);
        // Takes the place of whatever seam is installed, so that real dialogs can open. At the end
        // of the scope it goes before the inner seam, each putting back what it found, and the
        // outer one is installed again.
        RealModals real;
        EXPECT_EQ(ModalSeam::Installed(), nullptr);
    }
    EXPECT_EQ(ModalSeam::Installed(), &outer);
}

TEST(Win32FilterTest, EachEntryNamesItsPatternOnce) {
    using namespace std::string_literals;
    // Win32 wants pairs of label and pattern, each ended by a null, and one more null after the
    // last. The pattern is added to a label in brackets unless the label already has it there,
    // even if written with a space for the semicolon. An entry without a pattern gives nothing.
    const struct {
        std::string filter;
        // The expected texts need the `s` suffix: without it a string would end at its first
        // embedded null.
        std::wstring expected;
    } cases[] = {
        {"Образ Key|*.512", L"Образ Key (*.512)\0*.512\0\0"s},
        {"Текстовый документ (*.txt)|*.txt", L"Текстовый документ (*.txt)\0*.txt\0\0"s},
        {"Образы|*.512;*.bin|Все|*.*", L"Образы (*.512;*.bin)\0*.512;*.bin\0Все (*.*)\0*.*\0\0"s},
        {"Образы (*.512 *.bin)|*.512;*.bin", L"Образы (*.512 *.bin)\0*.512;*.bin\0\0"s},
        {"Без шаблона", L""s},
        {"", L""s},
    };
    for (const auto& c : cases) EXPECT_EQ(Win32Filter(c.filter), c.expected) << c.filter;
}

// ---- the real dialogs --------------------------------------------------------------------

// Runs `open`, which shows a modal dialog or box on this thread, and `steps` on it once it is
// up. A dialog the steps leave open is cancelled, and the test fails.
class Driver {
public:
    // open() doesn't return until the dialog closes, so the timer has to be set before it. The
    // dialog's own message loop then dispatches the timer, and Tick runs the steps from inside
    // that loop, on the same thread.
    static void WithDialog(const std::function<void()>& open,
                           const std::function<void(HWND)>& steps) {
        RealModals real;
        Driver driver{steps};
        // A timer callback gets no pointer of ours, so Tick finds the running Driver through this
        // static. It is cleared again after the dialog, and only one Driver can be at work at a
        // time.
        current_ = &driver;
        // Without a window Windows picks the timer's id itself, so the returned value has to be
        // kept for KillTimer.
        driver.timer_ = SetTimer(nullptr, 0, 50, Tick);
        open();
        KillTimer(nullptr, driver.timer_);
        current_ = nullptr;
        // ran_ stays false if open() came back before Tick ever saw a dialog. Without this check
        // the steps, and all their expectations, would be skipped unnoticed.
        EXPECT_TRUE(driver.ran_) << "no dialog came up";
    }

private:
    explicit Driver(const std::function<void(HWND)>& steps) : steps_(steps) {}

    static HWND OpenDialog() {
        HWND found = nullptr;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND w, LPARAM out) {
                // "#32770" is the window class of Win32 dialogs, which message boxes and file
                // dialogs use as well. The forms of the program have a class of their own and are
                // passed over.
                if (IsWindowVisible(w) && IsWindowEnabled(w) && ClassOf(w) == "#32770") {
                    *reinterpret_cast<HWND*>(out) = w;
                    // FALSE ends the enumeration at the first match.
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }

    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        Driver* d = current_;
        // Ticks keep coming until a dialog is up, and one may still be in the queue after the
        // timer is killed.
        if (d == nullptr || d->ran_) return;
        HWND dialog = OpenDialog();
        if (dialog == nullptr) return;
        // Set before Pump, which dispatches messages itself: a tick arriving in there would
        // otherwise run the steps a second time.
        d->ran_ = true;
        KillTimer(nullptr, d->timer_);
        Pump(300);  // let it finish coming up (the file dialog fills its listing)
        d->steps_(dialog);
        Pump(50);
        // Normally the steps have closed the dialog and its window is gone. If an ASSERT ended
        // them early it is still open, and cancelling it lets open() return where the test would
        // otherwise hang.
        if (IsWindow(dialog) && IsWindowVisible(dialog)) {
            ADD_FAILURE() << "the steps left the dialog open";
            SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        }
    }

    inline static Driver* current_ = nullptr;
    std::function<void(HWND)> steps_;
    UINT_PTR timer_ = 0;
    bool ran_ = false;
};

// The whole text has to match, and an & that marks a shortcut key is part of it. Without a match
// the result is null, which Click reports as a failure.
HWND ButtonNamed(HWND dialog, const std::string& text) {
    for (HWND b : DescendantsOfClass(dialog, "Button")) {
        if (TextOf(b) == text) return b;
    }
    return nullptr;
}

// The message is sent, not posted, so the dialog has dealt with the click when this returns. The
// ASSERT leaves only this function: the caller's steps go on after a missing button.
void Click(HWND button) {
    ASSERT_NE(button, nullptr);
    SendMessageW(button, BM_CLICK, 0, 0);
}

TEST(RealModalTest, MessageBoxHasItsCaptionTextIconAndOneOK) {
    Driver::WithDialog(
        [] { ShowMessageBox("Error", "Файл не верный !", TBoxIcon::Critical, mbOK); },
        [](HWND box) {
            EXPECT_EQ(TextOf(box), "Error");
            std::vector<std::string> texts;
            bool icon = false;
            for (HWND s : DescendantsOfClass(box, "Static")) {
                texts.push_back(TextOf(s));
                // Texts and the icon are both Static controls; the type bits of the style tell
                // them apart. STM_GETICON has to give a handle, so an icon control with no picture
                // in it doesn't count.
                if ((GetWindowLongW(s, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
                    SendMessageW(s, STM_GETICON, 0, 0) != 0) {
                    icon = true;
                }
            }
            EXPECT_NE(std::find(texts.begin(), texts.end(), "Файл не верный !"), texts.end());
            EXPECT_TRUE(icon);
            const std::vector<HWND> buttons = DescendantsOfClass(box, "Button");
            // Exactly one: a second button would offer a choice the caller didn't ask for.
            ASSERT_EQ(buttons.size(), 1u);
            EXPECT_EQ(TextOf(buttons[0]), "OK");
            // Centred on the screen's work area.
            RECT frame{}, area{};
            GetWindowRect(box, &frame);
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
            // One pixel of play, since halving an odd sum of edges rounds.
            EXPECT_NEAR((frame.left + frame.right) / 2, (area.left + area.right) / 2, 1);
            EXPECT_NEAR((frame.top + frame.bottom) / 2, (area.top + area.bottom) / 2, 1);
            Click(buttons[0]);
        });
}

TEST(RealModalTest, InputDialogGivesTheEditedTextOrOnCancelTheDefault) {
    const struct {
        const char* name;
        std::string typed;
        const char* button;
        std::string result;
    } cases[] = {
        {"edited", "КС-45717 «Ивановец»", "OK", "КС-45717 «Ивановец»"},
        {"emptied", "", "OK", ""},
        {"cancelled", "другое", "Отмена", "Кран 1"},
    };
    // Two windows of the program: the dialog belongs to the active one and keeps both from
    // taking input while it is open.
    TForm main("Главное окно", 300, 100), report("Отчет", 300, 100);
    main.Show();
    report.Show();
    // Makes the report window the active one explicitly, as the owner checked below depends on it.
    SetActiveWindow(Window(report));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string result;
        Driver::WithDialog(
            [&] { result = TbsSkinInputDialog().InputBox("Название крана", "Кран:", "Кран 1"); },
            [&](HWND dialog) {
                EXPECT_EQ(TextOf(dialog), "Название крана");
                const std::vector<HWND> edits = DescendantsOfClass(dialog, "Edit");
                // A failed ASSERT leaves only this lambda. The dialog is then still open, and Tick
                // cancels it.
                ASSERT_EQ(edits.size(), 1u);
                HWND edit = edits[0];
                EXPECT_EQ(TextOf(edit), "Кран 1");
                // Start values that match neither expectation, so a selection that was never
                // filled in fails. "Кран 1" has six characters, so selecting all of it runs from 0
                // to 6.
                DWORD start = 1, end = 0;
                SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                             reinterpret_cast<LPARAM>(&end));
                EXPECT_EQ(start, 0u);
                EXPECT_EQ(end, 6u) << "the whole default selected";
                EXPECT_EQ(GetFocus(), edit);
                std::vector<std::string> labels;
                for (HWND s : DescendantsOfClass(dialog, "Static")) labels.push_back(TextOf(s));
                EXPECT_EQ(labels, std::vector<std::string>{"Кран:"});
                EXPECT_NE(ButtonNamed(dialog, "OK"), nullptr);
                EXPECT_EQ(GetWindow(dialog, GW_OWNER), Window(report));
                EXPECT_FALSE(IsWindowEnabled(Window(main)));
                EXPECT_FALSE(IsWindowEnabled(Window(report)));
                SetWindowTextW(edit, WideFromUtf8(c.typed).c_str());
                Click(ButtonNamed(dialog, c.button));
            });
        EXPECT_EQ(result, c.result);
        // Both windows have to take input again, after OK as well as after Cancel; otherwise the
        // program would stay locked.
        EXPECT_TRUE(IsWindowEnabled(Window(main)));
        EXPECT_TRUE(IsWindowEnabled(Window(report)));
    }
}

// The file dialog's name field and listing.
HWND NameField(HWND dialog) {
    // A file dialog has its name field either in a combo box, cmb13, or as a plain edit control,
    // edt1. FindWindowExW looks at direct children only, so a combo that keeps its edit deeper is
    // returned itself. The result is null if the dialog has neither.
    if (HWND combo = GetDlgItem(dialog, cmb13)) {
        if (HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr)) return edit;
        return combo;
    }
    return GetDlgItem(dialog, edt1);
}

std::vector<std::string> Listed(HWND dialog) {
    std::vector<std::string> names;
    for (HWND list : DescendantsOfClass(dialog, "SysListView32")) {
        const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[MAX_PATH] = {};
            LVITEMW item{};
            item.iSubItem = 0;
            item.pszText = text;
            item.cchTextMax = MAX_PATH;
            // The list writes the text into our buffer through the pointer in `item`, which works
            // because the dialog runs in this process. Subitem 0 is the name column.
            SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&item));
            names.push_back(Utf8FromWide(text));
        }
    }
    // Sorted, so the comparisons don't depend on the order the dialog shows. The order is that of
    // UTF-8 bytes, which puts "key.512" before "ключ.512".
    std::sort(names.begin(), names.end());
    return names;
}

// Types a name and confirms it with the dialog's OK button.
void Confirm(HWND dialog, const std::string& name) {
    SetWindowTextW(NameField(dialog), WideFromUtf8(name).c_str());
    Click(GetDlgItem(dialog, IDOK));
    // Gives the dialog time to fill its listing again or to close. After an accepted name the
    // window may be gone, so the steps should use it further only when they expect it to stay
    // open.
    Pump(300);
}

class FileDialogTest : public ::testing::Test {
protected:
    FileDialogTest() {
        // Two names match *.512, one of them in Cyrillic, and one doesn't. The contents don't
        // matter, as the dialogs only deal with names.
        for (const char* name : {"key.512", "ключ.512", "notes.txt"}) {
            std::ofstream(dir_.Path() / fs::PathFromUtf8(name)) << "x";
        }
    }
    static std::string Utf8(const std::filesystem::path& p) { return fs::Utf8FromPath(p); }

    test::TempDir dir_;
};

TEST_F(FileDialogTest, ANameWithWildcardsFiltersTheListingAndTheDialogStaysOpen) {
    TbsSkinSaveDialog save;
    save.Title = "Сохранить образ";
    save.Filter = "Образ Key|*.512";
    // A pattern as the file name: the dialog shows it in its name field and lists what matches.
    save.FileName = "*.512";
    save.InitialDir = Utf8(dir_.Path());
    bool confirmed = false;
    Driver::WithDialog([&] { confirmed = save.Execute(); },
                       [&](HWND dialog) {
                           EXPECT_EQ(TextOf(dialog), "Сохранить образ");
                           ASSERT_NE(NameField(dialog), nullptr);
                           EXPECT_EQ(TextOf(NameField(dialog)), "*.512");
                           const std::vector<std::string> keys{"key.512", "ключ.512"};
                           EXPECT_EQ(Listed(dialog), keys);
                           // A pattern the dialog's own filter doesn't offer. Confirming it must
                           // only change the listing, not close the dialog or become the chosen
                           // name.
                           Confirm(dialog, "*.txt");
                           EXPECT_TRUE(IsWindowVisible(dialog));
                           EXPECT_EQ(Listed(dialog), std::vector<std::string>{"notes.txt"});
                           Confirm(dialog, "*.512");
                           EXPECT_TRUE(IsWindowVisible(dialog));
                           EXPECT_EQ(Listed(dialog), keys);
                           Confirm(dialog, "отчет");
                       });
    EXPECT_TRUE(confirmed);
    const std::filesystem::path chosen = fs::PathFromUtf8(save.FileName);
    EXPECT_EQ(chosen.filename(), fs::PathFromUtf8("отчет")) << "no extension added";
    // equivalent compares the folders themselves, so a different spelling of the same path doesn't
    // matter. It needs paths that exist, and no file "отчет" was made, so the name and the folder
    // are checked apart.
    EXPECT_TRUE(std::filesystem::equivalent(chosen.parent_path(), dir_.Path()));
}

TEST_F(FileDialogTest, SaveTakesAnExistingNameAsItIsAndCancelKeepsTheName) {
    TbsSkinSaveDialog save;
    save.Filter = "Образ Key|*.512";
    save.FileName = "*.512";
    save.InitialDir = Utf8(dir_.Path());
    // Starts as true, so that the false checked below can only come from Execute.
    bool confirmed = true;
    TForm main("Главное окно", 300, 100);
    main.Show();
    Driver::WithDialog([&] { confirmed = save.Execute(); },
                       [&](HWND dialog) {
                           // The program's window takes no input while the dialog is open, and
                           // gets it back after a cancel.
                           EXPECT_FALSE(IsWindowEnabled(Window(main)));
                           Click(GetDlgItem(dialog, IDCANCEL));
                       });
    EXPECT_TRUE(IsWindowEnabled(Window(main)));
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(save.FileName, "*.512");

    // No question about replacing it: the dialog closes at once.
    Driver::WithDialog([&] { confirmed = save.Execute(); },
                       [&](HWND dialog) { Confirm(dialog, "ключ.512"); });
    // The steps only confirm the name once. A question about replacing the file would have kept
    // the dialog from closing, and Execute from returning true.
    EXPECT_TRUE(confirmed);
    EXPECT_TRUE(std::filesystem::equivalent(fs::PathFromUtf8(save.FileName),
                                            dir_.Path() / fs::PathFromUtf8("ключ.512")));
}

TEST_F(FileDialogTest, OpenListsThePatternTypedAndTakesAnExistingFile) {
    TbsSkinOpenDialog open;
    open.Filter = "Образ Key|*.512";
    open.FileName = "*.512";
    open.InitialDir = Utf8(dir_.Path());
    bool confirmed = false;
    Driver::WithDialog([&] { confirmed = open.Execute(); },
                       [&](HWND dialog) {
                           Confirm(dialog, "*.txt");
                           EXPECT_TRUE(IsWindowVisible(dialog));
                           EXPECT_EQ(Listed(dialog), std::vector<std::string>{"notes.txt"});
                           // The listing shows only text files at this point, but a name typed in
                           // full is taken even if the current pattern hides it.
                           Confirm(dialog, "key.512");
                       });
    EXPECT_TRUE(confirmed);
    EXPECT_TRUE(std::filesystem::equivalent(fs::PathFromUtf8(open.FileName), dir_ / "key.512"));
}

}  // namespace
}  // namespace keydec
