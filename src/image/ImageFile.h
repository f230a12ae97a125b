#pragma once
// Image files (".512"): the 65,536 bytes of the key image in index order, nothing else.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "image/KeyImage.h"
#include "platform/Failure.h"
#include "platform/fs/WholeFile.h"

namespace keydec {

inline constexpr std::string_view kCannotOpenFile = "Файл не удается открыть !";
inline constexpr std::string_view kCannotCreateFile = "Не удается создать файл !";
inline constexpr std::string_view kCannotWriteFile = "Ошибка записи файла !";

// `what` is the program's own text, one of the constants above; `reason` what the system said,
// e.g. "No such file or directory".
using ImageFileError = Failure;

// Reads an image file of any length and content: a short file leaves 0xFF in the bytes past
// its end, a long one gives its first 65,536 bytes. On failure (missing, unreadable, a folder,
// a pipe nobody writes to, or with FileOrDevice anything but a file or a character device)
// `image` is left untouched and the error carries kCannotOpenFile. Never waits for a writer.
// `length`, where given, gets the number of bytes the file held (at most 65,536).
std::optional<ImageFileError> LoadImageFile(const std::filesystem::path& path, KeyImage& image,
                                            fs::ReadFrom from = fs::ReadFrom::Anything,
                                            std::size_t* length = nullptr);

// Writes exactly 65,536 bytes through the whole-file writer: a failed save leaves a file
// already there whole. kCannotCreateFile when the file cannot be made or replaced at all;
// kCannotWriteFile when writing, syncing or putting it in place fails afterwards (disk full,
// I/O error).
std::optional<ImageFileError> SaveImageFile(const std::filesystem::path& path,
                                            const KeyImage& image);

// The same into a target checked earlier (before a read from the device).
std::optional<ImageFileError> SaveImageFile(fs::WholeFileTarget& target, const KeyImage& image);

// The program's message for a failed write of an image.
ImageFileError ImageSaveFailure(const fs::FileError& error);

}  // namespace keydec
