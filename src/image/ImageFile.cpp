/*
 * Moves a key image between memory and disk. Loading goes through a local copy; saving streams the
 * whole array into a WholeFileTarget, and the path form merely builds such a target for the other.
 * A failure becomes one of the program's messages plus the system's reason.
 */
#include "image/ImageFile.h"

#include <algorithm>

namespace keydec {

std::optional<ImageFileError> LoadImageFile(const std::filesystem::path& path, KeyImage& image,
                                            fs::ReadFrom from, std::size_t* length) {
    // Read into a copy first: a read error half way must not leave a mixed image behind.
    KeyImage loaded;
    std::size_t got = 0;
    if (const auto error = fs::ReadFileHead(path, loaded, got, from)) {
        return ImageFileError{std::string(kCannotOpenFile), error->reason};
    }
    // The local array starts uninitialised, so the tail needs a defined value: with 100 bytes
    // read, indexes 100 to 65,535 become 0xFF.
    std::fill(loaded.begin() + static_cast<std::ptrdiff_t>(got), loaded.end(), 0xFF);
    image = loaded;
    if (length) *length = got;
    return std::nullopt;
}

ImageFileError ImageSaveFailure(const fs::FileError& error) {
    // Only a failure in the Open step counts as a file that could not be created; a failure in a
    // later step is a write error.
    const bool created = error.step != fs::FileStep::Open;
    return {std::string(created ? kCannotWriteFile : kCannotCreateFile), error.reason};
}

std::optional<ImageFileError> SaveImageFile(fs::WholeFileTarget& target, const KeyImage& image) {
    const auto error = target.Write([&](std::ostream& out) {
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
    });
    if (error) return ImageSaveFailure(*error);
    return std::nullopt;
}

std::optional<ImageFileError> SaveImageFile(const std::filesystem::path& path,
                                            const KeyImage& image) {
    fs::WholeFileTarget target(path);
    return SaveImageFile(target, image);
}

}  // namespace keydec
