// What Explorer shows of the two programs: the version resource (product, version and
// description in Russian, the project's version) and the program's icon.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/fs/Utf16Win32.h"

namespace {

// A program of the build, by its Linux path as Wine's drive Z: names it.
std::wstring Program(const char* path) {
    std::wstring name = L"Z:" + keydec::fs::WideFromUtf8(path);
    for (wchar_t& c : name)
        if (c == L'/') c = L'\\';
    return name;
}

// One text of the Russian block of the version resource, or "" when there is none.
std::string VersionText(const std::wstring& program, const wchar_t* what) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<char> info(size);
    if (!::GetFileVersionInfoW(program.c_str(), 0, size, info.data())) return {};
    void* text = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\041904B0\\") + what;
    if (!::VerQueryValueW(info.data(), key.c_str(), &text, &length) || length == 0) return {};
    return keydec::fs::Utf8FromWide(static_cast<const wchar_t*>(text));
}

TEST(ResourcesTest, BothProgramsCarryTheirVersionInRussianAndTheIcon) {
    struct Case {
        const char* path;
        const char* file;
        const char* description;
    };
    const Case cases[] = {
        {KEYDEC_CLI_EXE, "keydec.exe",
         "Дешифратор ключа ограничителя грузоподъёмности: командная строка"},
        {KEYDEC_GUI_EXE, "keydec-gui.exe", "Дешифратор ключа ограничителя грузоподъёмности"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::wstring program = Program(c.path);
        EXPECT_EQ(VersionText(program, L"ProductName"),
                  "keydec — дешифратор ключа ограничителя грузоподъёмности");
        EXPECT_EQ(VersionText(program, L"ProductVersion"), KEYDEC_VERSION);
        EXPECT_EQ(VersionText(program, L"FileVersion"), KEYDEC_VERSION);
        EXPECT_EQ(VersionText(program, L"FileDescription"), c.description);
        EXPECT_EQ(VersionText(program, L"OriginalFilename"), c.file);
        EXPECT_EQ(::ExtractIconExW(program.c_str(), -1, nullptr, nullptr, 0), 1u);
    }
}

}  // namespace
