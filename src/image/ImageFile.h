#pragma once
// Image files (".512"): the 65,536 bytes of the key image in index order, nothing else.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "image/KeyImage.h"

namespace keydec {

inline constexpr std::string_view kCannotOpenFile = "Файл не удается открыть !";
inline constexpr std::string_view kCannotCreateFile = "Не удается создать файл !";
inline constexpr std::string_view kCannotWriteFile = "Ошибка записи файла !";

struct ImageFileError {
    std::string message;  // the program's own text, one of the constants above
    std::string reason;   // what the system said, e.g. "No such file or directory"
};

// Reads an image file of any length and content: a short file leaves 0xFF in the bytes past
// its end, a long one gives its first 65,536 bytes. On failure (missing, unreadable, a folder)
// `image` is left untouched and the error carries kCannotOpenFile.
std::optional<ImageFileError> LoadImageFile(const std::filesystem::path& path, KeyImage& image);

// Creates the file (or empties it) and writes exactly 65,536 bytes. kCannotCreateFile when it
// cannot be created; kCannotWriteFile when writing or closing it fails afterwards (disk full,
// I/O error): the file is then incomplete and must not be trusted.
std::optional<ImageFileError> SaveImageFile(const std::filesystem::path& path,
                                            const KeyImage& image);

}  // namespace keydec
