#pragma once
// File names are UTF-8 inside the program. These turn them into paths and back the same way
// on every system: on Windows a path made from a plain std::string would read it in the ANSI
// code page, and path::string() would write it so, garbling every Cyrillic name.

#include <filesystem>
#include <string>
#include <string_view>

namespace keydec::fs {

inline std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace keydec::fs
