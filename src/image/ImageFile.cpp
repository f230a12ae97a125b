#include "image/ImageFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace keydec {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string SystemReason(int err) { return err != 0 ? std::strerror(err) : "unknown error"; }

ImageFileError Failure(std::string_view message, int err) {
    return {std::string(message), SystemReason(err)};
}

}  // namespace

std::optional<ImageFileError> LoadImageFile(const std::filesystem::path& path, KeyImage& image) {
    errno = 0;
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return Failure(kCannotOpenFile, errno);

    // Read into a copy first: a read error half way must not leave a mixed image behind.
    KeyImage loaded;
    std::size_t got = 0;
    while (got < loaded.size()) {
        errno = 0;
        const std::size_t n = std::fread(loaded.data() + got, 1, loaded.size() - got, file.get());
        got += n;
        if (n == 0) {
            if (std::ferror(file.get())) return Failure(kCannotOpenFile, errno);
            break;  // end of file
        }
    }
    std::fill(loaded.begin() + static_cast<std::ptrdiff_t>(got), loaded.end(), 0xFF);
    image = loaded;
    return std::nullopt;
}

std::optional<ImageFileError> SaveImageFile(const std::filesystem::path& path,
                                            const KeyImage& image) {
    errno = 0;
    std::FILE* raw = std::fopen(path.c_str(), "wb");
    if (!raw) return Failure(kCannotCreateFile, errno);

    errno = 0;
    const std::size_t written = std::fwrite(image.data(), 1, image.size(), raw);
    int err = errno;
    bool ok = written == image.size();
    errno = 0;
    if (std::fflush(raw) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // Buffered data may only fail to reach the disk at close.
    errno = 0;
    if (std::fclose(raw) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) return Failure(kCannotWriteFile, err);
    return std::nullopt;
}

}  // namespace keydec
