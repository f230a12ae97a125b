// The archive on Windows: %LOCALAPPDATA%\keydec\archive, and a folder lock taken with
// LockFileEx on the folder's hidden .lock file. Names are UTF-16 at every call. A link
// (a reparse point) is opened as itself, never followed, and refused.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "archive/ArchiveSystem.h"
#include "platform/fs/Utf8Path.h"
#include "text/Text.h"
// Last: its macros would replace names declared above.
#include <shlobj.h>

#include "platform/fs/Utf16Win32.h"

namespace keydec::archive {

namespace {

// Callers fetch GetLastError right after the failed call and pass it in, as later calls may
// overwrite it.
std::string Said(DWORD error) { return SystemSaid(fs::SystemErrorText(error)); }

// CreateFileW reports failure with INVALID_HANDLE_VALUE and not with null; the same value marks a
// handle that FolderLock has taken over.
struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() {
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};

// Why an open handle is no file of the archive, if it is not.
std::optional<std::string> NoArchiveFile(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    // The type is asked first, because file information is meant for files on a disk. When the
    // result is empty, info has been filled, and ReadArchiveFile takes the size from it.
    const DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_PIPE) return NotAFile("канал");
    if (type != FILE_TYPE_DISK) return NotAFile("устройство");
    if (!::GetFileInformationByHandle(handle, &info))
        return "не удается открыть файл" + Said(::GetLastError());
    // Tested before the folder attribute: a junction carries both and is to be named as a link.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return std::string(kLinkInArchive);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return NotAFile("папка");
    return std::nullopt;
}

}  // namespace

std::filesystem::path DefaultArchiveRoot() {
    std::filesystem::path local = EnvironmentPath("LOCALAPPDATA");
    if (local.empty()) {
        // A program started without the user's environment still has the known folder.
        wchar_t* known = nullptr;
        // The buffer is freed whether or not the call succeeded, as the shell asks; CoTaskMemFree
        // accepts null.
        if (::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known) == S_OK)
            local = known;
        ::CoTaskMemFree(known);
    }
    // Without this return the path would become the relative keydec\archive, somewhere below the
    // current folder.
    if (local.empty()) return {};
    return local / "keydec" / "archive";
}

std::string_view HomeVariable() { return "LOCALAPPDATA"; }

const std::string_view kArchivePlaceHelp = text::N_(
    "The archive keeps every read-out by limiter in %LOCALAPPDATA%\\keydec\\archive (or in\n"
    "the folder KEYDEC_ARCHIVE names), also after the program's folder is deleted.");

std::filesystem::path EnvironmentPath(const char* name) {
    // The wide variant keeps names that the process's ANSI code page cannot express, such as a
    // user folder in another script.
    const wchar_t* value = ::_wgetenv(fs::WideFromUtf8(name).c_str());
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

std::string ErrorText(const std::error_code& error) {
    // On Windows the codes of this category are Win32 errors, so they get the same wording as the
    // errors reported by Said.
    if (error.category() == std::system_category())
        return fs::SystemErrorText(static_cast<DWORD>(error.value()));
    return error.message();
}

std::optional<ArchiveReadError> ReadArchiveFile(const std::filesystem::path& path,
                                                std::size_t maxSize, std::span<std::uint8_t> into,
                                                std::size_t& size) {
    size = 0;
    // A look before opening gives folders their proper reason: CreateFileW without backup
    // semantics would merely answer "access denied". If the look itself fails, the open below
    // supplies the error.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return ArchiveReadError{path, false, std::string(kLinkInArchive)};
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return ArchiveReadError{path, false, NotAFile("папка")};
    }
    HandleCloser file{::CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) {
        const DWORD e = ::GetLastError();
        // A missing folder on the way counts as a missing file too.
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)
            return ArchiveReadError{path, true, "нет такого файла" + Said(e)};
        return ArchiveReadError{path, false, "не удается открыть файл" + Said(e)};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // Asked again through the handle, since the path may have come to mean something else after
    // the first look.
    if (auto refused = NoArchiveFile(file.handle, info))
        return ArchiveReadError{path, false, *refused};
    // Windows gives the length in two 32-bit halves: high 1 and low 0 make 4294967296 bytes.
    const std::uint64_t bytes = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (bytes > maxSize) return ArchiveReadError{path, false, TooLarge(bytes, maxSize)};
    size = static_cast<std::size_t>(bytes);
    // Reads no more than fits, while size keeps the whole length, so a caller with a short buffer
    // still learns how long the file is.
    const std::size_t want = std::min(size, into.size());
    std::size_t got = 0;
    while (got < want) {
        DWORD n = 0;
        if (!::ReadFile(file.handle, into.data() + got, static_cast<DWORD>(want - got), &n,
                        nullptr))
            return ArchiveReadError{path, false, "ошибка чтения файла" + Said(::GetLastError())};
        if (n == 0) break;
        got += n;
    }
    // The file shrank after its length was taken: 500 announced and 300 read give a size of 300,
    // so no unread bytes are counted.
    if (got < want) size = got;
    return std::nullopt;
}

std::optional<ArchiveError> RefusedArchiveTarget(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // Nothing there, or nothing that can be looked at, is no refusal; a write to the path then
    // meets the error itself.
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    const std::string name = fs::Utf8FromPath(path);
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return ArchiveError{name, std::string(kLinkInArchive)};
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ArchiveError{name, NotAFile("папка")};
    return std::nullopt;
}

FolderLock::FolderLock(const std::filesystem::path& folder, const LockWait& wait) {
    const std::filesystem::path file = folder / ".lock";
    const std::string name = fs::Utf8FromPath(file);
    // Hidden, as the dot hides it on Linux; shared, so that the others can open it to wait.
    // A link is opened as itself, so that nothing is made where it points.
    HandleCloser lock{::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
    // Missing rights get their own wording, so that the user can tell a write-protected folder
    // from other trouble with the lock file.
    if (lock.handle == INVALID_HANDLE_VALUE) {
        const DWORD e = ::GetLastError();
        error_ = ArchiveError{name, e == ERROR_ACCESS_DENIED || e == ERROR_WRITE_PROTECT
                                        ? "нет права записи в папку ограничителя" + Said(e)
                                        : "не удается открыть файл блокировки" + Said(e)};
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (auto refused = NoArchiveFile(lock.handle, info)) {
        error_ = ArchiveError{name, *refused};
        return;
    }
    auto failed = WaitForLock(name, wait, [&](std::string& why) {
        // The zeroed structure sets the start at byte 0, and the two MAXDWORD give the longest
        // range. Windows allows locks beyond the end of a file, so an empty .lock serves as well.
        OVERLAPPED whole{};
        if (::LockFileEx(lock.handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                         MAXDWORD, MAXDWORD, &whole))
            return LockTry::Taken;
        const DWORD e = ::GetLastError();
        // Both codes mean that another handle holds the range; anything else ends the waiting with
        // a reason.
        if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return LockTry::Busy;
        why = "не удается заблокировать папку ограничителя" + Said(e);
        return LockTry::Failed;
    });
    if (failed) {
        error_ = std::move(failed);
        return;
    }
    // The object owns the handle from here on, and HandleCloser finds nothing left to close. On
    // the returns above it closes the handle instead.
    handle_ = reinterpret_cast<std::intptr_t>(std::exchange(lock.handle, INVALID_HANDLE_VALUE));
}

// The -1 tested here is INVALID_HANDLE_VALUE seen as an integer, the mark for no handle to close.
FolderLock::~FolderLock() {
    // Closing releases the lock.
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace keydec::archive
