/*
 * Switches the console's output code page until exit, and asks the system about its handles and
 * the user's locale.
 */
#include <cstdlib>

#include "platform/console/Console.h"
#include "platform/fs/Utf16Win32.h"

namespace keydec::console {
namespace {

UINT savedOutputCodePage = 0;

void RestoreOutputCodePage() { ::SetConsoleOutputCP(savedOutputCodePage); }

}  // namespace

void UseUtf8Output() {
    // Zero means nothing is saved yet; a second call would otherwise save UTF-8 as the page to
    // restore.
    if (savedOutputCodePage != 0) return;
    savedOutputCodePage = ::GetConsoleOutputCP();
    // Without a console (output to a file or a pipe) there is nothing to set.
    if (savedOutputCodePage == 0 || !::SetConsoleOutputCP(CP_UTF8)) return;
    std::atexit(RestoreOutputCodePage);
}

bool IsConsole(DWORD which) {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

bool StderrIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }
bool StdoutIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }

std::string UserDecimalSeparator() {
    wchar_t separator[8] = {};
    // The count includes the closing null: "," gives 2, an empty separator 1, a failure 0.
    if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) <= 1) return ".";
    return fs::Utf8FromWide(separator);
}

}  // namespace keydec::console
