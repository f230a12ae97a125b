// UTF-8 inside the program, UTF-16 at Windows' API: the two conversions, for the Win32 files
// only (it includes <windows.h>; include it after the program's own headers, whose names its
// macros would otherwise replace).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace keydec::fs {

// Invalid UTF-8 becomes U+FFFD rather than being dropped, so a bad name still fails visibly.
inline std::wstring WideFromUtf8(std::string_view Text) {
    if (Text.empty()) return {};
    const int size = static_cast<int>(Text.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), size, wide.data(), n);
    return wide;
}

inline std::string Utf8FromWide(std::wstring_view Text) {
    if (Text.empty()) return {};
    const int size = static_cast<int>(Text.size());
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, Text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, Text.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// The system's text for an error code, without the line end it comes with: in Russian, as
// every text of the program, where the system has it, else in the system's language.
inline std::string SystemErrorText(DWORD Code) {
    wchar_t* buffer = nullptr;
    const auto format = [&](DWORD language) {
        return ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, Code, language, reinterpret_cast<wchar_t*>(&buffer), 0,
                                nullptr);
    };
    DWORD n = format(MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT));
    if (n == 0) n = format(0);
    std::wstring text = n ? std::wstring(buffer, n) : L"error " + std::to_wstring(Code);
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return Utf8FromWide(text);
}

}  // namespace keydec::fs
