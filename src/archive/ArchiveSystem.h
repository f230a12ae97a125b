#pragma once
// What the archive needs of the operating system, one file per OS behind it
// (ArchiveSystemPosix.cpp, ArchiveSystemWin32.cpp): the default folder, the environment's
// paths and a folder lock; whole-file writes go through the platform layer. The stamps are
// the same on every system (ArchiveStamp.cpp).

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace keydec::archive {

// What failed (a path) and why (the system's words).
struct ArchiveError {
    std::string what;
    std::string reason;
};

// The archive folder when KEYDEC_ARCHIVE is not set: on Linux $XDG_DATA_HOME/keydec/archive,
// else ~/.local/share/keydec/archive; on Windows %LOCALAPPDATA%\keydec\archive. Empty when
// the system gives no such folder.
std::filesystem::path DefaultArchiveRoot();

// The variable that gives the default folder its home, for the message when there is none:
// "HOME", "LOCALAPPDATA".
std::string_view HomeVariable();

// The path an environment variable holds, empty when it is not set or empty. On Windows the
// variable is read in UTF-16, so that a Cyrillic folder survives.
std::filesystem::path EnvironmentPath(const char* name);

// Writes `bytes` through the platform's whole-file writer (platform/fs/WholeFile.h): a
// temporary file beside `path`, synced and renamed over it, so a reader sees the old file or
// the whole new one, never a part. The folder must exist. A device or a pipe (/dev/stdout) is
// written in place.
std::optional<ArchiveError> WriteFileWhole(const std::filesystem::path& path,
                                           std::span<const std::uint8_t> bytes);

// The words for a file system error: the system's own, in UTF-8 (on Windows the standard
// library would give them in the ANSI code page).
std::string ErrorText(const std::error_code& error);

// Holds an exclusive lock on a folder (through a hidden ".lock" file in it) for its lifetime,
// so two processes storing into one limiter's folder take turns.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder);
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
