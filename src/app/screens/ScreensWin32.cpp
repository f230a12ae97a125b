// keydec-screens.exe IMAGE OUTDIR: starts the windows as keydec-gui.exe does with IMAGE and
// saves pictures (.bmp) of the main window at its three heights and with its source list open,
// of both report windows and the report menu, of the save dialog, the input dialog and the
// error box, and of the archive window, as the screen shows them. docs/screens-windows.sh runs
// it under Wine on a private X server and turns the pictures into PNG.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/Forms.h"
#include "app/U_archive.h"
#include "app/U_dat1.h"
#include "app/U_dat2.h"
#include "app/U_main.h"
#include "app/shims/TApplication.h"
#include "eventlog/EventSelection.h"
#include "platform/fs/Utf16Win32.h"
#include "summary/ReadoutDate.h"

// After the program's headers: the serial layer names its own EV_ and CE_ constants.
#include <windows.h>

namespace {

std::wstring outDir;

// Handles what comes for `ms` milliseconds.
void Settle(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        keydec::TApplication::ProcessMessages();
        ::Sleep(10);
    }
}

// The screen's pixels in `area`, as a 24-bit BMP file.
bool SaveArea(const RECT& area, const std::wstring& name) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return false;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    ::SelectObject(memory, old);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = -height;  // top row first
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const int stride = (width * 3 + 3) & ~3;
    std::vector<char> pixels(static_cast<std::size_t>(stride) * height);
    ::GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info),
                DIB_RGB_COLORS);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4d42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    FILE* out = ::_wfopen((outDir + L"\\" + name).c_str(), L"wb");
    if (out == nullptr) return false;
    bool ok = std::fwrite(&file, sizeof file, 1, out) == 1;
    ok &= std::fwrite(&info, sizeof info, 1, out) == 1;
    ok &= std::fwrite(pixels.data(), pixels.size(), 1, out) == 1;
    ok &= std::fclose(out) == 0;
    if (!ok) std::fwprintf(stderr, L"keydec-screens: cannot write %ls\n", name.c_str());
    return ok;
}

RECT Frame(HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    return r;
}

RECT United(RECT a, const RECT& b) {
    ::UnionRect(&a, &a, &b);
    return a;
}

bool Shoot(const keydec::TForm& form, const std::wstring& name) {
    Settle(300);
    return SaveArea(Frame(static_cast<HWND>(form.Handle())), name);
}

// The visible top-level window of this process with the given class, if any.
HWND FindOurs(const wchar_t* windowClass) {
    struct Search {
        const wchar_t* windowClass;
        HWND found;
    } search{windowClass, nullptr};
    ::EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD process = 0;
            ::GetWindowThreadProcessId(w, &process);
            wchar_t name[64];
            if (process == ::GetCurrentProcessId() && ::IsWindowVisible(w) &&
                ::GetClassNameW(w, name, 64) > 0 && std::wstring(name) == s->windowClass) {
                s->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Runs `open`, which shows a modal window of `windowClass` (a dialog, a box, a menu), and
// pictures the window (with `also`, when given) once it has been up for a moment; then
// closes it as Escape would.
template <class Open>
bool ShootModal(Open open, const wchar_t* windowClass, const std::wstring& name,
                HWND also = nullptr) {
    std::atomic<bool> ok{false};
    std::thread shooter([&] {
        HWND window = nullptr;
        for (int i = 0; i < 500 && window == nullptr; ++i) {
            ::Sleep(10);
            window = FindOurs(windowClass);
        }
        if (window == nullptr) return;
        ::Sleep(500);
        RECT area = Frame(window);
        if (also != nullptr) area = United(area, Frame(also));
        ok = SaveArea(area, name);
        ::PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    });
    open();
    shooter.join();
    if (!ok) std::fwprintf(stderr, L"keydec-screens: no picture %ls\n", name.c_str());
    return ok;
}

}  // namespace

int main() {
    using namespace keydec;
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argc != 3) {
        std::fputs("usage: keydec-screens IMAGE OUTDIR\n", stderr);
        return 2;
    }
    const std::string image = fs::Utf8FromWide(argv[1]);
    outDir = argv[2];
    char name[] = "keydec-screens";
    char* args[] = {name, nullptr};
    int count = 1;
    TApplication application(count, args);
    bool ok = true;
    {
        Forms forms;
        StartProgram({"keydec-gui"});
        ok &= Shoot(*Form_Main, L"main-84.bmp");

        // The source list open, "COM 2" chosen in it.
        auto combo = static_cast<HWND>(Form_Main->bsSkinComboBox1.Handle());
        ::SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
        ::SendMessageW(combo, CB_SETCURSEL, 2, 0);
        Settle(300);
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        ::GetComboBoxInfo(combo, &info);
        ok &= SaveArea(United(Frame(static_cast<HWND>(Form_Main->Handle())), Frame(info.hwndList)),
                       L"main-list.bmp");
        ::SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);

        // What a device read shows once block 0 has passed its checks and blocks are coming.
        Form_Main->bsSkinGauge1.SetMinValue(1);
        Form_Main->bsSkinGauge1.SetMaxValue(511);
        Form_Main->bsSkinGauge1.SetValue(215);
        Form_Main->bsSkinComboBox1.SetItemIndex(2);
        Form_Main->SetHeight(TForm_Main::kHeightProgress);
        ok &= Shoot(*Form_Main, L"main-117.bmp");

        Form_Main->bsSkinGauge1.SetMinValue(0);
        Form_Main->bsSkinGauge1.SetMaxValue(100);
        Form_Main->bsSkinComboBox1.SetItemIndex(0);
        Form_Main->OpenImageFile(image);
        ok &= Shoot(*Form_Main, L"main-159.bmp");
        ok &= ShootModal([] { Form_Main->bsSkinButton4Click(); }, L"#32770", L"save-dialog.bmp");
        ok &= ShootModal([] { Form_Main->ShowError("Файл не верный !"); }, L"#32770",
                         L"error-box.bmp");

        Form_Main->bsSkinButton2Click();
        ok &= Shoot(*Form_Dat1, L"dat1.bmp");
        ok &= ShootModal([] { Form_Dat1->N3Click(); }, L"#32770", L"input-dialog.bmp");
        ok &= ShootModal([] { Form_Dat1->NCheckClick(); }, L"#32770", L"dat1-check.bmp");
        Form_Dat1->N7Click();

        Form_Main->bsSkinButton3Click();
        ok &= Shoot(*Form_Dat2, L"dat2.bmp");
        ok &= ShootModal([] { Form_Dat2->bsSkinMainMenu1.Popup(0); }, L"#32768", L"dat2-menu.bmp",
                         static_cast<HWND>(Form_Dat2->Handle()));
        // The choice of records: its menu, its dialog, and the window showing an hour of it.
        ok &= ShootModal([] { Form_Dat2->bsSkinMainMenu1.Popup(1); }, L"#32768",
                         L"dat2-choice-menu.bmp", static_cast<HWND>(Form_Dat2->Handle()));
        ok &= ShootModal([] { Form_Dat2->NChooseClick(); }, L"#32770", L"dat2-choice-dialog.bmp");
        {
            const Date today = Today();
            const std::string y = std::to_string(
                ReadingDateOnOrBefore(Form_Main->Key_Image, today).value_or(today).year);
            Form_Dat2->Choice = ParseSelectionText(y + "-04-16 11:00 - " + y + "-04-16 13:30")
                                    .value_or(EventSelection{});
        }
        Form_Dat2->N2Click();
        Form_Main->bsSkinButton3Click();
        ok &= Shoot(*Form_Dat2, L"dat2-choice.bmp");
        Form_Dat2->Choice = {};
        Form_Dat2->N2Click();

        Form_Archive->Show();
        ok &= Shoot(*Form_Archive, L"archive-window.bmp");
        Form_Archive->Close();
    }
    ::LocalFree(argv);
    return ok ? 0 : 1;
}
