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

}  // namespace

fs::path DefaultArchiveRoot() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/') return fs::path(data) / "keydec" / "archive";
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".local" / "share" / "keydec" / "archive";
    return {};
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
