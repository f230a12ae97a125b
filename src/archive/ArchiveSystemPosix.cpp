/*
 * Finds the archive's place on a POSIX system, reads its files and locks its folders. Opening goes
 * before checking: a path is opened without following a link, and fstat then judges the
 * descriptor, so that type and size belong to the very file that is read or locked. Failures come
 * back as values, in the returned optional or in the lock's error_. A FolderLock holds its folder
 * from constructor to destructor, and its error has to be looked at before the lock is relied on.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "archive/ArchiveSystem.h"
#include "platform/fs/Utf8Path.h"
#include "text/Text.h"

namespace keydec::archive {

namespace {

// The callers have ruled out regular files and links before, so the last line is left for types
// without a test here.
std::string Kind(const struct stat& st) {
    if (S_ISFIFO(st.st_mode)) return "канал (FIFO)";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "устройство";
    if (S_ISDIR(st.st_mode)) return "папка";
    if (S_ISSOCK(st.st_mode)) return "сокет";
    return "особый файл";
}

// Takes the number as an argument because errno may change in calls made between the failure and
// the message.
std::string Said(int error) { return SystemSaid(std::strerror(error)); }

// Closes the descriptor on every return. A value of -1 means nothing to close: the open failed, or
// FolderLock took the descriptor over.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::filesystem::path DefaultArchiveRoot() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative value is passed over, as the XDG rules ask: it would move the archive with the
    // current folder.
    if (data && *data == '/') return std::filesystem::path(data) / "keydec" / "archive";
    const char* home = std::getenv("HOME");
    if (home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "keydec" / "archive";
    return {};
}

std::string_view HomeVariable() { return "HOME"; }

const std::string_view kArchivePlaceHelp = text::N_(
    "The archive keeps every read-out by limiter, in KEYDEC_ARCHIVE or else\n"
    "$XDG_DATA_HOME/keydec/archive (~/.local/share/keydec/archive);\n"
    "on Windows in %LOCALAPPDATA%\\keydec\\archive.");

std::filesystem::path EnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

std::string ErrorText(const std::error_code& error) { return error.message(); }

std::optional<ArchiveReadError> ReadArchiveFile(const std::filesystem::path& path,
                                                std::size_t maxSize, std::span<std::uint8_t> into,
                                                std::size_t& size) {
    size = 0;
    // O_NONBLOCK: a FIFO's open would wait for a writer, a line's for its carrier.
    FdCloser file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) {
        const int e = errno;
        // Only this error is marked as missing, which lets ReadRecord tell "no record yet" from a
        // file it cannot read.
        if (e == ENOENT) return ArchiveReadError{path, true, "нет такого файла" + Said(e)};
        if (e == ELOOP) return ArchiveReadError{path, false, std::string(kLinkInArchive)};
        return ArchiveReadError{path, false, "не удается открыть файл" + Said(e)};
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        return ArchiveReadError{path, false, "не удается открыть файл" + Said(errno)};
    if (!S_ISREG(st.st_mode)) return ArchiveReadError{path, false, NotAFile(Kind(st))};
    const auto bytes = static_cast<std::uintmax_t>(st.st_size);
    if (bytes > maxSize) return ArchiveReadError{path, false, TooLarge(bytes, maxSize)};
    // The file's full length, even if the buffer is shorter: 100 bytes in the file and room for 16
    // give 16 bytes read and a size of 100.
    size = static_cast<std::size_t>(bytes);
    const std::size_t want = std::min(size, into.size());
    std::size_t got = 0;
    // One read may bring less than asked, so it goes on until the buffer's share is full or the
    // file ends.
    while (got < want) {
        const ssize_t n = ::read(file.fd, into.data() + got, want - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ArchiveReadError{path, false, "ошибка чтения файла" + Said(errno)};
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got < want) size = got;  // cut short while we read: the smaller file it now is
    return std::nullopt;
}

// Looks at the entry itself, not at what a link points to. An empty result means no objection,
// also where nothing exists yet.
std::optional<ArchiveError> RefusedArchiveTarget(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;  // the write says why, if at all
    const std::string name = fs::Utf8FromPath(path);
    if (S_ISLNK(st.st_mode)) return ArchiveError{name, std::string(kLinkInArchive)};
    if (!S_ISREG(st.st_mode)) return ArchiveError{name, NotAFile(Kind(st))};
    return std::nullopt;
}

FolderLock::FolderLock(const std::filesystem::path& folder, const LockWait& wait) {
    const std::filesystem::path file = folder / ".lock";
    const std::string name = fs::Utf8FromPath(file);
    // Never through a link (it would create or lock a file elsewhere), never waiting in open.
    FdCloser lock{::open(file.c_str(),
                         O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666)};
    if (lock.fd < 0) {
        const int e = errno;
        if (e == ELOOP)
            error_ = ArchiveError{name, std::string(kLinkInArchive)};
        else if (e == EACCES || e == EPERM || e == EROFS)
            error_ = ArchiveError{name, "нет права записи в папку ограничителя" + Said(e)};
        else
            error_ = ArchiveError{name, "не удается открыть файл блокировки" + Said(e)};
        return;
    }
    struct stat st {};
    if (::fstat(lock.fd, &st) != 0) {
        error_ = ArchiveError{name, "не удается открыть файл блокировки" + Said(errno)};
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        error_ = ArchiveError{name, NotAFile(Kind(st))};
        return;
    }
    // LOCK_NB makes flock return at once, so the waiting is left to WaitForLock. An interrupted
    // call counts as busy, since it says nothing against the lock.
    auto failed = WaitForLock(name, wait, [&](std::string& why) {
        if (::flock(lock.fd, LOCK_EX | LOCK_NB) == 0) return LockTry::Taken;
        const int e = errno;
        if (e == EINTR || e == EWOULDBLOCK) return LockTry::Busy;
        why = "не удается заблокировать папку ограничителя" + Said(e);
        return LockTry::Failed;
    });
    if (failed) {
        error_ = std::move(failed);
        return;
    }
    // Hands the descriptor to the object. Without the -1 left behind, FdCloser would close it here
    // and drop the lock.
    handle_ = std::exchange(lock.fd, -1);
}

FolderLock::~FolderLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));  // closing releases the lock
}

}  // namespace keydec::archive
