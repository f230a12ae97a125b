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

std::string_view HomeVariable() { return "HOME"; }

fs::path EnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? fs::path(value) : fs::path();
}

std::string ErrorText(const std::error_code& error) { return error.message(); }

FolderLock::FolderLock(const fs::path& folder) {
    const fs::path file = folder / ".lock";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error_ = Errno(file);
        return;
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        error_ = Errno(file);
        ::close(fd);
        return;
    }
    handle_ = fd;
}

FolderLock::~FolderLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));  // closing releases the lock
}

}  // namespace keydec::archive
