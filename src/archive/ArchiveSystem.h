#pragma once
// What the archive needs of the operating system, one file per OS behind it
// (ArchiveSystemPosix.cpp, ArchiveSystemWin32.cpp): the default folder, the environment's
// paths, a folder lock and the careful opening of the archive's own files; whole-file writes
// go through the platform layer. The stamps are the same on every system (ArchiveStamp.cpp).
//
// The archive folder may be one other users can write to (/tmp/keydec-archive), so nothing
// in it is trusted: only regular files are opened, an open never waits (a FIFO, a device),
// a file larger than the archive ever writes is refused, and a link where one of the
// archive's files should be is refused, for reading, writing and locking alike.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/Failure.h"
#include "platform/fs/Utf8Path.h"
#include "text/Text.h"

namespace keydec::archive {

// What failed (a path, or "архив") and why: what it means, in the program's words, then the
// system's words in brackets where the system gave any.
struct ArchiveError : Failure {
    ArchiveError(std::string what, std::string reason, bool badRecord = false)
        : Failure{std::move(what), std::move(reason)}, badRecord(badRecord) {}
    // A record file that is damaged or no file at all: the user's to look at, left as it is.
    bool badRecord = false;
};

// The archive folder when KEYDEC_ARCHIVE is not set: on Linux $XDG_DATA_HOME/keydec/archive,
// else ~/.local/share/keydec/archive; on Windows %LOCALAPPDATA%\keydec\archive. Empty when
// the system gives no such folder.
std::filesystem::path DefaultArchiveRoot();

// The variable that gives the default folder its home, for the message when there is none:
// "HOME", "LOCALAPPDATA".
std::string_view HomeVariable();

// Where the archive is, in the words of the system, for "keydec archive --help" (English:
// the catalogue's key).
extern const std::string_view kArchivePlaceHelp;

// The path an environment variable holds, empty when it is not set or empty. On Windows the
// variable is read in UTF-16, so that a Cyrillic folder survives.
std::filesystem::path EnvironmentPath(const char* name);

// Writes `bytes` through the platform's whole-file writer (platform/fs/WholeFile.h): a
// temporary file beside `path`, synced and renamed over it, so a reader sees the old file or
// the whole new one, never a part. The folder must exist. A device or a pipe (/dev/stdout) is
// written in place. For a report the user names; the archive's own files go through
// WriteArchiveFile.
std::optional<ArchiveError> WriteFileWhole(const std::filesystem::path& path,
                                           std::span<const std::uint8_t> bytes);

// The same for a file inside the archive: a link, a device, a pipe or a folder where the file
// should be is refused, never written through.
std::optional<ArchiveError> WriteArchiveFile(const std::filesystem::path& path,
                                             std::span<const std::uint8_t> bytes);

// The archive's words for what it finds where one of its files should be; the same on
// every system.
inline constexpr std::string_view kLinkInArchive =
    "символическая ссылка на месте файла архива; ссылкам внутри архива программа не следует";
// `kind`: "канал (FIFO)", "устройство", "папка"...
inline std::string NotAFile(std::string_view kind) {
    return "не файл, а " + std::string(kind) + "; такое программа в архиве не открывает";
}
inline std::string TooLarge(std::uintmax_t bytes, std::size_t maxSize) {
    return "файл слишком велик: " + std::to_string(bytes) + " байт, а файлы архива не больше " +
           std::to_string(maxSize) + " байт";
}
inline std::string SystemSaid(std::string_view words) {
    return words.empty() ? std::string() : " (" + std::string(text::Tr(words)) + ")";
}

// Why a file of the archive could not be read: `what` is the file, `reason` in the program's
// words, the system's in brackets.
struct ArchiveReadError : Failure {
    ArchiveReadError(const std::filesystem::path& file, bool missing, std::string reason)
        : Failure{fs::Utf8FromPath(file), std::move(reason)}, missing(missing) {}
    bool missing = false;  // there is no such file: for limiter.json, nothing was typed yet
};

// Opens a file inside the archive without waiting: only a regular file, not through a link,
// at most `maxSize` bytes. Reads its first `into.size()` bytes (all of a smaller file) and
// sets `size` to the file's size.
std::optional<ArchiveReadError> ReadArchiveFile(const std::filesystem::path& path,
                                                std::size_t maxSize, std::span<std::uint8_t> into,
                                                std::size_t& size);

// Why `path` may not be written as a file of the archive (a link, a device, a pipe, a
// folder), nothing when it is a regular file or not there.
std::optional<ArchiveError> RefusedArchiveTarget(const std::filesystem::path& path);

// The words for a file system error: the system's own, in UTF-8 (on Windows the standard
// library would give them in the ANSI code page).
std::string ErrorText(const std::error_code& error);

// How long a store waits for another process's lock on a limiter's folder. Stores take a
// fraction of a second; a lock held longer belongs to a program that is stuck or stopped, and
// a finished read must not wait on it for ever.
inline constexpr std::chrono::milliseconds kLockWait{5000};

struct LockWait {
    std::chrono::milliseconds limit = kLockWait;
    // Called once, when the lock is not free at once: the user is told why nothing happens.
    std::function<void()> onBusy;
};

// The reason a lock held by another too long gives.
inline std::string BusyText(std::chrono::milliseconds limit) {
    return "архив занят: другая программа держит папку этого ограничителя дольше " +
           std::to_string((limit.count() + 999) / 1000) + " с";
}

// The wait for a lock, the same on every system. `tryOnce(why)` tries to take it without
// waiting: Taken, Busy (held by another), or Failed with its reason in `why`. Returns why the
// lock file `what` was not locked, or nothing once it is.
enum class LockTry { Taken, Busy, Failed };
template <class TryOnce>
std::optional<ArchiveError> WaitForLock(const std::string& what, const LockWait& wait,
                                        TryOnce tryOnce) {
    const auto deadline = std::chrono::steady_clock::now() + wait.limit;
    bool told = false;
    for (;;) {
        std::string why;
        switch (tryOnce(why)) {
            case LockTry::Taken:
                return std::nullopt;
            case LockTry::Failed:
                return ArchiveError{what, why};
            case LockTry::Busy:
                break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return ArchiveError{what, BusyText(wait.limit)};
        if (!told && wait.onBusy) wait.onBusy();
        told = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Holds an exclusive lock on a folder (through a hidden ".lock" file in it) for its lifetime,
// so two processes storing into one limiter's folder take turns. A link, a device or a pipe
// named .lock is refused; so is a lock still held by another after `wait.limit`.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder, const LockWait& wait = {});
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // The reason the lock could not be taken, if it could not.
    const std::optional<ArchiveError>& Error() const { return error_; }

private:
    std::intptr_t handle_ = -1;  // the .lock file: a file descriptor, or a Windows HANDLE
    std::optional<ArchiveError> error_;
};

}  // namespace keydec::archive

namespace keydec::archive {

// The local time of `t` as "YYYY-MM-DDTHHMMSS".
std::string LocalStamp(std::time_t t);

// The seconds since the epoch of a local "YYYY-MM-DDTHHMMSS", nothing when it is no time.
std::optional<std::time_t> StampTime(std::string_view stamp);

}  // namespace keydec::archive
