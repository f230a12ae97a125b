// The Win32 shims in real windows: sizes, showing and closing, the controls' rules, the menu
// strip, timers and hand-offs within the message loop, and what a handler throws.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <thread>

#include "DesktopServices.h"
#include "LoopPump.h"
#include "Modal.h"
#include "SkinControls.h"
#include "TApplication.h"
#include "TForm.h"
#include "TTimer.h"
#include "TbsSkinListBox.h"
#include "TbsSkinMainMenu.h"
#include "Win32Skin.h"
#include "platform/fs/Utf16Win32.h"
#include "platform/loop/MessageLoop.h"
#include "platform/loop/Timer.h"

// After the program's headers.
#include <windows.h>

// After <windows.h>.
#include <commctrl.h>
#include <shlwapi.h>

namespace keydec {
namespace {

HWND Wnd(const TControl& control) { return static_cast<HWND>(control.Handle()); }

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "Win32ShimsTest";
        static char* argv[] = {name, nullptr};
        app_ = new TApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

private:
    TApplication* app_ = nullptr;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

class TestForm : public TForm {
public:
    TestForm(int width = 290, int height = 124) : TForm(" Форма", width, height) {}
    std::function<void()> onShow;
    std::function<void()> onClose;
    int aligned = 0;

protected:
    void FormShow() override {
        if (onShow) onShow();
    }
    void FormClose() override {
        if (onClose) onClose();
    }
    void AlignControls() override { ++aligned; }
};

// Handles messages until done holds or two seconds pass.
bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        TApplication::ProcessMessages();
        ::Sleep(1);
    }
    return true;
}

// Ends Run after a while if the test's own ending does not come, so that a fault fails the
// test instead of hanging it.
struct RunGuard {
    TTimer timer{3000, true};
    bool fired = false;
    RunGuard() {
        timer.OnTimer = [this] {
            fired = true;
            TApplication::Terminate();
        };
    }
};

TEST(Win32Shims, ProgramHasTheCommonControlsOfVersion6) {
    // The manifest resource asks for them: the system then loads its side-by-side copy
    // instead of the one in the system folder (version 5).
    HMODULE comctl = ::GetModuleHandleW(L"comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(comctl, path, MAX_PATH);
    std::wstring lower(path);
    for (wchar_t& c : lower) c = static_cast<wchar_t>(::towlower(c));
    EXPECT_NE(lower.find(L"\\winsxs\\"), std::wstring::npos) << fs::Utf8FromWide(path);
}

TEST(Win32Shims, FormHasItsDesignedClientSizeAndTheThreeHeights) {
    TestForm form(290, 124);
    RECT client;
    ::GetClientRect(Wnd(form), &client);
    EXPECT_EQ(client.right, 290);
    EXPECT_EQ(client.bottom, 124);
    EXPECT_EQ(form.Height(), 159);
    EXPECT_EQ(form.Caption(), " Форма");

    for (const int height : {84, 117, 159}) {
        form.SetHeight(height);
        ::GetClientRect(Wnd(form), &client);
        EXPECT_EQ(client.bottom, height - TForm::kFrameHeight) << height;
        EXPECT_EQ(client.right, 290) << height;
        EXPECT_EQ(form.Height(), height);
    }
    form.SetClientWidth(400);
    EXPECT_EQ(form.ClientWidth(), 400);
    EXPECT_GT(form.aligned, 0);

    // A fixed size: no border to drag, no maximizing.
    const LONG_PTR style = ::GetWindowLongPtrW(Wnd(form), GWL_STYLE);
    EXPECT_EQ(style & WS_THICKFRAME, 0);
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
}

TEST(Win32Shims, ShowRunsFormShowFirstAndCentresOnlyTheFirstTime) {
    TestForm form;
    bool visibleInFormShow = true;
    int shows = 0;
    form.onShow = [&] {
        ++shows;
        visibleInFormShow = ::IsWindowVisible(Wnd(form)) != FALSE;
    };
    form.Show();
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(visibleInFormShow);
    EXPECT_TRUE(::IsWindowVisible(Wnd(form)));

    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT r;
    ::GetWindowRect(Wnd(form), &r);
    EXPECT_NEAR((r.left + r.right) / 2, (work.left + work.right) / 2, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, (work.top + work.bottom) / 2, 1);

    // Where the user put it, it stays.
    form.Hide();
    ::SetWindowPos(Wnd(form), nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    form.Show();
    ::GetWindowRect(Wnd(form), &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(shows, 2);
    form.Hide();
}

TEST(Win32Shims, ClosingHidesAfterFormCloseAndOnlyTheMainFormEndsRun) {
    TestForm main;
    TestForm other;
    main.SetMainForm(true);
    std::vector<std::string> closed;
    main.onClose = [&] { closed.push_back("main"); };
    other.onClose = [&] { closed.push_back("other"); };
    main.Show();
    other.Show();

    // The other window's close leaves Run running: the main window's close after it comes.
    ::PostMessageW(Wnd(other), WM_CLOSE, 0, 0);
    ::PostMessageW(Wnd(main), WM_CLOSE, 0, 0);
    RunGuard guard;
    EXPECT_EQ(TApplication::Run(), 0);
    EXPECT_FALSE(guard.fired);
    EXPECT_EQ(closed, (std::vector<std::string>{"other", "main"}));
    // Hidden, not destroyed: they show again.
    EXPECT_TRUE(::IsWindow(Wnd(main)));
    EXPECT_FALSE(::IsWindowVisible(Wnd(main)));
    EXPECT_FALSE(::IsWindowVisible(Wnd(other)));
    main.Show();
    EXPECT_TRUE(::IsWindowVisible(Wnd(main)));
    main.Hide();
}

TEST(Win32Shims, QuitMessageEndsRunWithItsStatusAlsoFromANestedLoop) {
    ::PostQuitMessage(3);
    RunGuard guard;
    EXPECT_EQ(TApplication::Run(), 3);
    EXPECT_FALSE(guard.fired);

    // Taken by a handler's own loop, it still ends Run once the handler returns.
    TTimer timer(1, true);
    bool handlerReturned = false;
    timer.OnTimer = [&] {
        timer.SetEnabled(false);
        ::PostQuitMessage(4);
        TApplication::ProcessMessages();
        handlerReturned = true;
    };
    EXPECT_EQ(TApplication::Run(), 4);
    EXPECT_TRUE(handlerReturned);
    EXPECT_FALSE(guard.fired);
}

TEST(Win32Shims, LoggingOffClosesEveryWindowAndEndsRun) {
    TestForm main;
    TestForm other;
    main.SetMainForm(true);
    int closes = 0;
    main.onClose = [&] { ++closes; };
    other.onClose = [&] { ++closes; };
    main.Show();
    other.Show();
    ::PostMessageW(Wnd(other), WM_ENDSESSION, TRUE, 0);
    RunGuard guard;
    TApplication::Run();
    EXPECT_FALSE(guard.fired);
    EXPECT_EQ(closes, 2);
}

// Delivers a console event as the system does when a console takes one: a thread of its own
// runs the process's handlers, last installed first (CtrlRoutine, which Windows 8 and later
// and Wine keep in kernelbase, Windows 7 in kernel32). For where no console takes
// GenerateConsoleCtrlEvent, as under Wine without a terminal.
bool DeliverConsoleEvent(DWORD event) {
    FARPROC routine = nullptr;
    for (const wchar_t* module : {L"kernelbase.dll", L"kernel32.dll"})
        if (HMODULE m = ::GetModuleHandleW(module); m != nullptr && routine == nullptr)
            routine = ::GetProcAddress(m, "CtrlRoutine");
    if (routine == nullptr) return false;
    // Through void (*)(): the routine's own type is not FARPROC's.
    const auto start =
        reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(routine));
    HANDLE thread = ::CreateThread(
        nullptr, 0, start, reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
    if (thread == nullptr) return false;
    ::CloseHandle(thread);
    return true;
}

TEST(Win32Shims, ConsoleCtrlBreakDuringRunClosesTheWindows) {
    TestForm main;
    main.SetMainForm(true);
    int closes = 0;
    main.onClose = [&] { ++closes; };
    main.Show();
    // Under a test runner there may be no console: one of our own then, the output staying
    // where it goes.
    bool ownConsole = false;
    if (::GetConsoleWindow() == nullptr) {
        HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
        HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
        HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
        ownConsole = ::AllocConsole() != FALSE;
        ::SetStdHandle(STD_OUTPUT_HANDLE, out);
        ::SetStdHandle(STD_ERROR_HANDLE, err);
        ::SetStdHandle(STD_INPUT_HANDLE, in);
    }
    const bool sent = ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0) != FALSE;
    // Failing a console that takes it, the event is delivered the system's way once Run is
    // under way.
    bool delivered = sent;
    TTimer deliver{100, !sent};
    deliver.OnTimer = [&] {
        deliver.SetEnabled(false);
        delivered = DeliverConsoleEvent(CTRL_BREAK_EVENT);
    };
    {
        RunGuard guard;
        TApplication::Run();
        EXPECT_TRUE(delivered) << "no way to deliver a console event";
        EXPECT_FALSE(guard.fired);
        EXPECT_EQ(closes, 1);
        EXPECT_FALSE(::IsWindowVisible(Wnd(main)));
    }
    if (ownConsole) ::FreeConsole();
    main.Hide();
}

// Placed as the windows place their controls: from the form's own code.
class ButtonForm : public TestForm {
public:
    TbsSkinButton button{this, "Данные 1"};
    TbsSkinButton top{this, "Считать"};
    ButtonForm() {
        button.SetBounds(8, 88, 81, 25);
        top.SetBounds(216, 16, 65, 25);
    }
};

TEST(Win32Shims, ButtonBelowTheClientAreaTakesNoPressAndNoFocus) {
    ButtonForm form;
    TbsSkinButton& button = form.button;
    TbsSkinButton& top = form.top;
    int clicks = 0;
    button.OnClick = [&] { ++clicks; };
    EXPECT_EQ(button.Caption(), "Данные 1");
    form.Show();

    // The first control in Tab order has the focus once the window shows.
    EXPECT_EQ(::GetFocus(), Wnd(button));

    form.SetHeight(84);  // 49 client pixels: the button lies below them
    EXPECT_EQ(::GetFocus(), Wnd(top));
    EXPECT_FALSE(button.InView());
    EXPECT_TRUE(button.Visible());
    EXPECT_TRUE(button.Enabled());
    button.Click();
    ::SendMessageW(Wnd(button), BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 0);
    ::SetFocus(Wnd(button));
    EXPECT_NE(::GetFocus(), Wnd(button));
    EXPECT_EQ(::GetWindowLongPtrW(Wnd(button), GWL_STYLE) & WS_TABSTOP, 0);
    // Tab, as typed, passes it over.
    const auto tab = [&] {
        ::PostMessageW(::GetFocus(), WM_KEYDOWN, VK_TAB, 0);
        TApplication::ProcessMessages();
    };
    ::SetFocus(Wnd(top));
    tab();
    EXPECT_EQ(::GetFocus(), Wnd(top));

    form.SetHeight(159);
    EXPECT_TRUE(button.InView());
    button.Click();
    ::SendMessageW(Wnd(button), BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 2);
    ::SetFocus(Wnd(button));
    EXPECT_EQ(::GetFocus(), Wnd(button));
    EXPECT_NE(::GetWindowLongPtrW(Wnd(button), GWL_STYLE) & WS_TABSTOP, 0);
    ::SetFocus(Wnd(top));
    tab();
    EXPECT_EQ(::GetFocus(), Wnd(button));
    ::SetFocus(Wnd(button));

    // The focus leaves a button that drops out of view.
    form.SetHeight(84);
    EXPECT_NE(::GetFocus(), Wnd(button));

    form.SetHeight(159);
    button.SetEnabled(false);
    button.Click();
    EXPECT_EQ(clicks, 2);
    form.Hide();
}

TEST(Win32Shims, ComboBoxChangesOnlyWhenTheUserPicksAnotherItem) {
    TestForm form;
    TbsSkinComboBox combo(&form, {"Файл", "COM 1", "COM 2", "COM 3", "Поиск УСИ", "Архив"});
    combo.SetBounds(128, 16, 73, 25);
    int changes = 0;
    combo.OnChange = [&] { ++changes; };
    form.Show();

    EXPECT_EQ(combo.Height(), 25);
    EXPECT_EQ(combo.Width(), 73);
    EXPECT_EQ(combo.Count(), 6);
    EXPECT_EQ(combo.ItemIndex(), 0);
    EXPECT_EQ(combo.Text(), "Файл");

    combo.SetItemIndex(2);  // the program: no event
    EXPECT_EQ(changes, 0);
    combo.Choose(2);  // the same item again
    EXPECT_EQ(changes, 0);
    combo.Choose(4);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(combo.Text(), "Поиск УСИ");

    // The arrow key on the closed box is a choice.
    ::SetFocus(Wnd(combo));
    ::SendMessageW(Wnd(combo), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(combo.ItemIndex(), 5);
    EXPECT_EQ(changes, 2);

    // The open list is as wide as its longest item, wider than the box.
    ::SendMessageW(Wnd(combo), CB_SHOWDROPDOWN, TRUE, 0);
    const auto dropped = static_cast<int>(::SendMessageW(Wnd(combo), CB_GETDROPPEDWIDTH, 0, 0));
    ::SendMessageW(Wnd(combo), CB_SHOWDROPDOWN, FALSE, 0);
    HDC dc = ::GetDC(Wnd(combo));
    ::SelectObject(dc, static_cast<HFONT>(SkinFont()));
    SIZE text{};
    ::GetTextExtentPoint32W(dc, L"Поиск УСИ", 9, &text);
    ::ReleaseDC(Wnd(combo), dc);
    EXPECT_GE(dropped, text.cx + 4);
    EXPECT_GE(dropped, 73);
    EXPECT_EQ(combo.ItemIndex(), 5);
    form.Hide();
}

TEST(Win32Shims, GaugeTextAndValueHeldWithinItsRange) {
    TestForm form;
    TbsSkinGauge gauge(&form, "Считано ...");
    struct Case {
        int min, max, value;
        int held;
        const char* text;
    };
    const Case cases[] = {
        {0, 100, 0, 0, "Считано ...0%"},
        {0, 100, 50, 50, "Считано ...50%"},
        {0, 100, 100, 100, "Считано ...100%"},
        {0, 100, 150, 100, "Считано ...100%"},
        {0, 100, -5, 0, "Считано ...0%"},
        {0, 3, 1, 1, "Считано ...33%"},
        {512, 512, 512, 512, "Считано ...100%"},  // one point: full
        {0, 65536, 65535, 65535, "Считано ...99%"},
    };
    for (const Case& c : cases) {
        gauge.SetMinValue(0);
        gauge.SetMaxValue(c.max);
        gauge.SetMinValue(c.min);
        gauge.SetValue(c.value);
        EXPECT_EQ(gauge.Value(), c.held) << c.text;
        EXPECT_EQ(gauge.Text(), c.text);
    }
}

// The closed box at the main window's 73 pixels shows "Поиск УСИ" whole, and the focus marks
// it: the frame in the selection colour, as on the buttons, and a dotted line round the choice.
TEST(Win32Shims, ClosedComboBoxShowsTheWholeChoiceAndItsFocus) {
    TestForm form;
    TbsSkinComboBox combo(&form, {"Файл", "COM 1", "COM 2", "COM 3", "Поиск УСИ", "Архив"});
    TbsSkinButton other(&form, "Считать");
    combo.SetBounds(128, 16, 73, 25);
    other.SetBounds(216, 16, 62, 25);
    combo.SetItemIndex(4);
    form.Show();
    const int w = combo.Width(), h = combo.Height();
    // The box as it draws itself, one pixel per word 0xRRGGBB.
    const auto picture = [&] {
        HDC screen = ::GetDC(nullptr);
        HDC dc = ::CreateCompatibleDC(screen);
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, w, h);
        HGDIOBJ old = ::SelectObject(dc, bitmap);
        ::SendMessageW(Wnd(combo), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const COLORREF c = ::GetPixel(dc, x, y);
                pixels.push_back(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
            }
        }
        ::SelectObject(dc, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(dc);
        ::ReleaseDC(nullptr, screen);
        return pixels;
    };
    ::SetFocus(Wnd(other));
    const std::vector<std::uint32_t> plain = picture();
    ::SetFocus(Wnd(combo));
    const std::vector<std::uint32_t> focused = picture();
    form.Hide();

    HDC dc = ::GetDC(Wnd(combo));
    HGDIOBJ oldFont = ::SelectObject(dc, static_cast<HFONT>(SkinFont()));
    SIZE text{};
    ::GetTextExtentPoint32W(dc, L"Поиск УСИ", 9, &text);
    ::SelectObject(dc, oldFont);
    ::ReleaseDC(Wnd(combo), dc);
    // The rightmost column of dark ink in the middle rows: the last letter's, not the end of
    // "У...", which stops well short of the text's width.
    // The drop button, 11 pixels and its line at the right edge, is dark too: left of it.
    int inkRight = -1;
    for (int y = h / 2 - 4; y <= h / 2 + 4; ++y) {
        for (int x = 0; x < w - 14; ++x) {
            if ((plain[std::size_t(y) * w + x] & 0xff) < 0x60) inkRight = std::max(inkRight, x);
        }
    }
    const SkinColours& skin = Skin();
    EXPECT_GE(inkRight, static_cast<int>(text.cx)) << "text " << text.cx << " of box " << w;
    EXPECT_EQ(plain[std::size_t(h / 2) * w], skin.border);
    EXPECT_EQ(focused[std::size_t(h / 2) * w], skin.selection);
    int marked = 0;
    for (int x = 2; x < w / 2; ++x) marked += focused[std::size_t(2) * w + x] != plain[2 * w + x];
    EXPECT_GT(marked, 5) << "a dotted line along the top of the choice";
}

TEST(Win32Shims, GaugePaintsItsFilledPartUpToTheValue) {
    TestForm form;
    TbsSkinGauge gauge(&form, "");
    gauge.SetBounds(8, 56, 273, 17);
    gauge.SetValue(50);
    form.Show();
    ::UpdateWindow(Wnd(gauge));
    ::Sleep(50);
    TApplication::ProcessMessages();
    HDC dc = ::GetDC(Wnd(gauge));
    const COLORREF left = ::GetPixel(dc, 60, 8);
    const COLORREF right = ::GetPixel(dc, 210, 8);
    ::ReleaseDC(Wnd(gauge), dc);
    form.Hide();
    if (left == CLR_INVALID) GTEST_SKIP() << "the screen cannot be read back";
    const SkinColours& skin = Skin();
    const auto rgb = [](COLORREF c) {
        return static_cast<std::uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
    };
    EXPECT_NE(rgb(left), skin.gaugeBack);
    EXPECT_GT(GetGValue(left), GetRValue(left));  // green
    EXPECT_EQ(rgb(right), skin.gaugeBack);
}

TEST(Win32Shims, ScrollBarRangeIsInclusiveAndMovesRaiseOnChange) {
    TestForm form;
    TbsSkinScrollBar bar(&form, TScrollBarKind::sbVertical);
    bar.SetBounds(270, 0, 17, 120);
    int changes = 0;
    bar.OnChange = [&] { ++changes; };
    bar.SetMax(10);
    bar.SetLargeChange(4);
    EXPECT_EQ(changes, 0);

    bar.SetPosition(20);
    EXPECT_EQ(bar.Position(), 10);
    EXPECT_EQ(changes, 1);
    bar.SetPosition(10);
    EXPECT_EQ(changes, 1);
    // The system's bar reaches Max too.
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    ::GetScrollInfo(Wnd(bar), SB_CTL, &info);
    EXPECT_EQ(info.nPos, 10);
    EXPECT_EQ(info.nMax - static_cast<int>(info.nPage) + 1, 10);

    bar.SetMax(5);  // the position follows the range
    EXPECT_EQ(bar.Position(), 5);
    EXPECT_EQ(changes, 2);

    // The user's moves, as the bar reports them to its window.
    struct Move {
        WORD code;
        int from, to;
    };
    const Move moves[] = {{SB_TOP, 5, 0},     {SB_LINEDOWN, 0, 1}, {SB_PAGEDOWN, 1, 5},
                          {SB_PAGEUP, 5, 1},  {SB_LINEUP, 0, 0},   {SB_BOTTOM, 0, 5},
                          {SB_LINEDOWN, 5, 5}};
    for (const Move& m : moves) {
        bar.SetPosition(m.from);
        const int before = changes;
        ::SendMessageW(Wnd(form), WM_VSCROLL, MAKEWPARAM(m.code, 0),
                       reinterpret_cast<LPARAM>(Wnd(bar)));
        EXPECT_EQ(bar.Position(), m.to) << m.code;
        EXPECT_EQ(changes - before, m.from == m.to ? 0 : 1) << m.code;
    }
}

TEST(Win32Shims, ListBoxEventsFromTheProgramAndTheKeyboard) {
    TestForm form(560, 300);
    TbsSkinListBox list(&form);
    list.SetBounds(8, 28, 200, 224);
    int clicks = 0;
    int activations = 0;
    list.OnClick = [&] { ++clicks; };
    list.OnDblClick = [&] { ++activations; };
    form.Show();

    list.SetItems({"ОГП-1  кран 1  (3)", "ОГП-2  (1)", "ОГП-3  (7)"});
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.ItemIndex(), -1);
    EXPECT_EQ(clicks, 0);

    list.SetItemIndex(1);
    EXPECT_EQ(clicks, 1);
    list.SetItemIndex(1);
    EXPECT_EQ(clicks, 1);
    list.SetItem(1, "ОГП-2  кран 2  (1)");
    EXPECT_EQ(list.Item(1), "ОГП-2  кран 2  (1)");
    EXPECT_EQ(list.ItemIndex(), 1);
    EXPECT_EQ(list.Item(5), "");

    // Down and Enter, through the message loop as typed.
    ::SetFocus(Wnd(list));
    ::PostMessageW(Wnd(list), WM_KEYDOWN, VK_DOWN, 0);
    ::PostMessageW(Wnd(list), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(PumpUntil([&] { return activations == 1; }));
    EXPECT_EQ(list.ItemIndex(), 2);
    EXPECT_EQ(clicks, 2);

    list.SetItems({"a"});  // no event
    EXPECT_EQ(clicks, 2);
    form.Hide();
}

TEST(Win32Shims, MenuStripOpensItsMenusAndRunsTheChosenItem) {
    TestForm form(580, 390);
    TbsSkinMainMenu menu(&form);
    std::vector<std::string> ran;
    TMenu* report = menu.AddMenu("Отчет N2");
    for (const char* name : {"Текстовый документ", "Документ Word", "Книга Exel", "Документ HTML"})
        menu.AddItem(report, name, [&ran, name] { ran.push_back(name); });
    TMenuItem* separator = menu.AddSeparator(report);
    TMenuItem* finish = menu.AddItem(report, "Закончить", [&] { ran.push_back("Закончить"); });
    TMenu* more = menu.AddMenu("Дополнительно");
    menu.AddItem(more, "Кран", [&] { ran.push_back("Кран"); });
    form.Show();

    EXPECT_EQ(menu.Left(), 0);
    EXPECT_EQ(menu.Top(), 0);
    EXPECT_EQ(menu.Width(), 580);
    EXPECT_EQ(menu.Height(), TbsSkinMainMenu::kBarHeight);
    EXPECT_TRUE(separator->IsSeparator());
    EXPECT_FALSE(finish->IsSeparator());
    EXPECT_EQ(report->Items().size(), 6u);

    finish->Trigger();
    EXPECT_EQ(ran, (std::vector<std::string>{"Закончить"}));

    // Down five times passes over the separator to the last item.
    ran.clear();
    for (int i = 0; i < 5; ++i) ::PostMessageW(Wnd(menu), WM_KEYDOWN, VK_DOWN, 0);
    ::PostMessageW(Wnd(menu), WM_KEYDOWN, VK_RETURN, 0);
    menu.Popup(0);
    EXPECT_EQ(ran, (std::vector<std::string>{"Закончить"}));

    // Escape chooses nothing.
    ran.clear();
    ::PostMessageW(Wnd(menu), WM_KEYDOWN, VK_ESCAPE, 0);
    menu.Popup(0);
    EXPECT_TRUE(ran.empty());

    // A click on the second title opens the second menu.
    HDC dc = ::GetDC(Wnd(menu));
    ::SelectObject(dc, static_cast<HFONT>(SkinFont()));
    SIZE first{};
    ::GetTextExtentPoint32W(dc, L"Отчет N2", 8, &first);
    ::ReleaseDC(Wnd(menu), dc);
    const int x = 2 + first.cx + 16 + 10;
    ::PostMessageW(Wnd(menu), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 15));
    ::PostMessageW(Wnd(menu), WM_KEYDOWN, VK_DOWN, 0);
    ::PostMessageW(Wnd(menu), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(PumpUntil([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, (std::vector<std::string>{"Кран"}));
    form.Hide();
}

TEST(Win32Shims, TimerFiresInANestedLoopOfAHandler) {
    TestForm form;
    TbsSkinButton button(&form, "Считать");
    button.SetBounds(216, 16, 65, 25);
    TTimer timer(20, false);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    bool waited = false;
    // As a device read does: the handler waits in a loop of its own.
    button.OnClick = [&] {
        timer.SetEnabled(true);
        waited = PumpUntil([&] { return ticks >= 3; });
        timer.SetEnabled(false);
    };
    form.Show();
    ::PostMessageW(Wnd(button), BM_CLICK, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return waited; }));
    EXPECT_GE(ticks, 3);

    // Disabled, it stays quiet.
    const int before = ticks;
    ::Sleep(60);
    TApplication::ProcessMessages();
    EXPECT_EQ(ticks, before);
    form.Hide();
}

TEST(Win32Shims, WorkerHandOffRunsOnTheWindowThreadWhileItWaits) {
    LoopPump pump;
    const std::thread::id ui = std::this_thread::get_id();
    std::thread::id ranOn;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        loop::MainLoop().Synchronize([&] { ranOn = std::this_thread::get_id(); });
        done = true;
        loop::MainLoop().Wake();
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < end) TApplication::HandleMessage();
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(ranOn, ui);
}

TEST(Win32Shims, LoopTimerRunsFromTheWindowsMessageLoop) {
    LoopPump pump;
    loop::TLoopTimer timer;
    timer.SetEnabled(false);
    int ticks = 0;
    timer.OnTimer = [&](loop::TLoopTimer*) { ++ticks; };
    timer.SetInterval(15);
    timer.SetEnabled(true);
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 2; }));
    timer.SetEnabled(false);
}

TEST(Win32Shims, WhatAHandlerThrowsGoesToTheErrorBoxAndTheProgramGoesOn) {
    ModalSeam seam;
    TestForm form;
    TbsSkinButton button(&form, "Сохранить");
    button.SetBounds(200, 88, 81, 25);
    int presses = 0;
    button.OnClick = [&] {
        ++presses;
        throw std::runtime_error("Нет доступа к файлу");
    };
    TTimer timer(10, true);
    timer.OnTimer = [&] {
        timer.SetEnabled(false);
        throw 42;
    };
    form.Show();

    ::PostMessageW(Wnd(button), BM_CLICK, 0, 0);
    ::PostMessageW(Wnd(button), BM_CLICK, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return presses == 2 && seam.messages.size() == 3; }));
    ASSERT_EQ(seam.messages.size(), 3u);
    for (const MessageBoxCall& box : seam.messages) {
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.icon, TBoxIcon::Critical);
        EXPECT_EQ(box.buttons, mbOK);
    }
    const auto count = [&](const std::string& text) {
        return std::count_if(seam.messages.begin(), seam.messages.end(),
                             [&](const MessageBoxCall& box) { return box.text == text; });
    };
    EXPECT_EQ(count("Нет доступа к файлу"), 2);
    EXPECT_EQ(count("Unknown error"), 1);  // the timer's
    form.Hide();
}

TEST(Win32Shims, DesktopSeamRecordsWhatWouldBeOpened) {
    DesktopSeam seam;
    EXPECT_TRUE(OpenDocument("C:\\Отчёты\\report.html"));
    EXPECT_EQ(seam.opened, (std::vector<std::string>{"C:\\Отчёты\\report.html"}));
}

}  // namespace
}  // namespace keydec
