// The archive on Windows: %LOCALAPPDATA%\keydec\archive, and a folder lock taken with
// LockFileEx on the folder's hidden .lock file. Names are UTF-16 at every call.
#include <cstdlib>

#include "archive/ArchiveSystem.h"
#include "platform/fs/Utf8Path.h"
// Last: its macros would replace names declared above.
#include <shlobj.h>

#include "platform/fs/Utf16Win32.h"

namespace keydec::archive {

namespace fs = std::filesystem;

namespace {

ArchiveError Failure(const fs::path& path, DWORD error) {
    return {keydec::fs::Utf8FromPath(path), keydec::fs::SystemErrorText(error)};
}

}  // namespace

fs::path DefaultArchiveRoot() {
    fs::path local = EnvironmentPath("LOCALAPPDATA");
    if (local.empty()) {
        // A program started without the user's environment still has the known folder.
        wchar_t* known = nullptr;
        if (::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known) == S_OK)
            local = known;
        ::CoTaskMemFree(known);
    }
    if (local.empty()) return {};
    return local / "keydec" / "archive";
}

std::string_view HomeVariable() { return "LOCALAPPDATA"; }

fs::path EnvironmentPath(const char* name) {
    const wchar_t* value = ::_wgetenv(keydec::fs::WideFromUtf8(name).c_str());
    return value && *value ? fs::path(value) : fs::path();
}

std::string ErrorText(const std::error_code& error) {
    if (error.category() == std::system_category())
        return keydec::fs::SystemErrorText(static_cast<DWORD>(error.value()));
    return error.message();
}

FolderLock::FolderLock(const fs::path& folder) {
    const fs::path file = folder / ".lock";
    // Hidden, as the dot hides it on Linux; shared, so that the others can open it to wait.
    const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = Failure(file, ::GetLastError());
        return;
    }
    OVERLAPPED whole{};
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        error_ = Failure(file, ::GetLastError());
        ::CloseHandle(handle);
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
}

FolderLock::~FolderLock() {
    // Closing releases the lock.
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace keydec::archive
