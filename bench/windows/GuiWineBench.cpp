// keydec-gui.exe timings under Wine (or Windows): "Данные 2" pressed until the event-log table
// of a full key (5,455 records) is painted, program start until the main window is painted,
// and the program's peak memory with both reports shown on that key. The last two run the
// program's start-up in a child process of this one (--child), so that each start is a cold
// start of a process. bench/gui-wine.sh runs it on a private X server.
//   keydec-gui-bench [RUNS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "TApplication.h"
#include "app/Forms.h"
#include "app/U_dat1.h"
#include "app/U_dat2.h"
#include "app/U_main.h"
#include "bench/FullKey.h"
#include "platform/fs/Utf16Win32.h"

// After the program's headers: the serial layer names its own EV_ and CE_ constants.
#include <psapi.h>
#include <windows.h>

namespace {

using Clock = std::chrono::steady_clock;
using keydec::Form_Dat1;
using keydec::Form_Dat2;
using keydec::Form_Main;

// Paints what is due in a form and its controls now, as the screen needs it.
void Paint(const keydec::TForm& form) {
    ::RedrawWindow(static_cast<HWND>(form.Handle()), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The child: start-up of the windows with KEY, then both reports. Prints the milliseconds
// from the process's creation until the main window was painted, and the peak memory (MB).
int Child(const std::string& key) {
    char name[] = "keydec-gui";
    char* argv[] = {name, nullptr};
    int argc = 1;
    keydec::TApplication application(argc, argv);
    keydec::Forms forms;
    keydec::StartProgram({"keydec-gui"});
    Paint(*Form_Main);
    FILETIME created, exited, kernel, user, now;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    ::GetSystemTimePreciseAsFileTime(&now);
    const auto ticks = [](FILETIME t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    const double startMs = static_cast<double>(ticks(now) - ticks(created)) / 10000.0;

    Form_Main->OpenImageFile(key);
    Form_Main->bsSkinButton2Click();
    Paint(*Form_Dat1);
    Form_Dat1->N7Click();
    Form_Main->bsSkinButton3Click();
    Paint(*Form_Dat2);
    PROCESS_MEMORY_COUNTERS memory{};
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);
    std::printf("%.1f %.1f\n", startMs,
                static_cast<double>(std::max(memory.PeakWorkingSetSize, memory.PeakPagefileUsage)) /
                    (1024.0 * 1024.0));
    return 0;
}

bool RunChild(const std::wstring& self, const std::wstring& key, double& startMs, double& peakMb) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = writeEnd;
    start.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    std::wstring command = L"\"" + self + L"\" --child \"" + key + L"\"";
    const bool started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &start, &process);
    ::CloseHandle(writeEnd);
    if (!started) {
        ::CloseHandle(readEnd);
        return false;
    }
    std::string output;
    char buffer[256];
    DWORD n = 0;
    while (::ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0)
        output.append(buffer, n);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    ::CloseHandle(readEnd);
    return std::sscanf(output.c_str(), "%lf %lf", &startMs, &peakMb) == 2;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argc == 3 && std::wstring(argv[1]) == L"--child")
        return Child(keydec::fs::Utf8FromWide(argv[2]));
    const int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 10;

    wchar_t folder[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    const std::wstring key = std::wstring(folder) + L"keydec-bench-full.512";
    {
        const keydec::KeyImage image = keydec::bench::FullKey();
        std::ofstream(key.c_str(), std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }

    std::vector<double> dat2;
    {
        char name[] = "keydec-gui";
        char* args[] = {name, nullptr};
        int count = 1;
        keydec::TApplication application(count, args);
        keydec::Forms forms;
        keydec::StartProgram({"keydec-gui"});
        Form_Main->OpenImageFile(keydec::fs::Utf8FromWide(key));
        for (int i = 0; i <= runs; ++i) {
            const auto t0 = Clock::now();
            Form_Main->bsSkinButton3Click();
            Paint(*Form_Dat2);
            const auto t1 = Clock::now();
            if (i > 0) dat2.push_back(Ms(t1 - t0));  // the first run warms the caches
            Form_Dat2->N2Click();
            keydec::TApplication::ProcessMessages();
        }
    }
    std::vector<double> starts, peaks;
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    for (int i = 0; i < runs; ++i) {
        double startMs = 0, peakMb = 0;
        if (!RunChild(self, key, startMs, peakMb)) {
            std::fputs("keydec-gui-bench: the child run failed\n", stderr);
            return 1;
        }
        starts.push_back(startMs);
        peaks.push_back(peakMb);
    }
    ::DeleteFileW(key.c_str());
    ::LocalFree(argv);
    std::printf("Данные 2 to the 5,455-row table painted: median %.1f ms (goal < 100 ms)\n",
                Median(dat2));
    std::printf("start to the main window painted:       median %.1f ms (goal < 300 ms)\n",
                Median(starts));
    std::printf("peak memory with both reports:          max %.1f MB (goal < 60 MB)\n",
                *std::max_element(peaks.begin(), peaks.end()));
    return 0;
}
