#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "archive/ArchiveSystem.h"

namespace keydec::archive {

namespace fs = std::filesystem;

namespace {

ArchiveError Errno(const fs::path& path) { return {path.string(), std::strerror(errno)}; }

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

fs::path DefaultArchiveRoot() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/') return fs::path(data) / "keydec" / "archive";
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".local" / "share" / "keydec" / "archive";
    return {};
}

std::optional<ArchiveError> WriteFileWhole(const fs::path& path,
                                           std::span<const std::uint8_t> bytes) {
    // A device or a pipe is written in place: a rename would replace the device itself.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return Errno(path);
        const bool ok = WriteAll(fd, bytes);
        const int error = errno;
        ::close(fd);
        if (!ok) return ArchiveError{path.string(), std::strerror(error)};
        return std::nullopt;
    }
    std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return Errno(path);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return ArchiveError{path.string(), std::strerror(error)};
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ArchiveError error = Errno(path);
        ::unlink(temp.c_str());
        return error;
    }
    // The new name itself must survive a crash too.
    const int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

FolderLock::FolderLock(const fs::path& folder) {
    const fs::path file = folder / ".lock";
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error_ = Errno(file);
        return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        error_ = Errno(file);
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace keydec::archive

namespace keydec::archive {

std::string LocalStamp(std::time_t t) {
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H%M%S", &local);
    return text;
}

std::optional<std::time_t> StampTime(std::string_view stamp) {
    std::tm local{};
    const std::string text(stamp);
    const char* end = ::strptime(text.c_str(), "%Y-%m-%dT%H%M%S", &local);
    if (end == nullptr || *end != '\0') return std::nullopt;
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    if (t == -1) return std::nullopt;
    return t;
}

}  // namespace keydec::archive
