// Whole files on Windows: a temporary file beside the target, flushed to the disk and moved over
// the target with MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH); devices
// (NUL, CON, a port) written in place. Names are UTF-16 at every call.
#include <algorithm>
#include <exception>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "platform/fs/WholeFile.h"

// Last: its macros would replace names declared above.
#include "platform/fs/Utf16Win32.h"

namespace keydec::fs {
namespace {

// `error` must be taken from GetLastError before another system call can change it; the text is
// looked up here, once the code is already a plain value.
FileError StepFailure(FileStep step, DWORD error) { return {step, fs::SystemErrorText(error)}; }

// Windows has no plain code for it; the same words as on Linux.
FileError AFolder() { return {FileStep::Open, "Is a directory"}; }

// 0 means that the real call is to be made; another value stands for the error code the call would
// have left.
DWORD Injected(FileCall call) {
    const FileCallFault& fault = detail::Fault();
    return fault ? static_cast<DWORD>(fault(call)) : 0;
}

// Tests against INVALID_HANDLE_VALUE and not null, because that is what CreateFileW returns on
// failure; an early return then needs no close of its own.
struct HandleCloser {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~HandleCloser() {
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};

// The temporary files of writes in progress; Ctrl+C or closing the console removes them
// before the program ends.
std::mutex tempsMutex;
// Guarded by tempsMutex, as writes on several threads and the console handler share it.
std::set<std::wstring> temps;
std::once_flag handlerInstalled;

// The system calls this on a thread of its own, so it can wait for the mutex: writers hold it just
// for one insert or erase, not while writing.
BOOL WINAPI RemoveTemps(DWORD) {
    std::lock_guard<std::mutex> lock(tempsMutex);
    for (const std::wstring& name : temps) ::DeleteFileW(name.c_str());
    return FALSE;  // and on to the default handler, which ends the program
}

// The handler is registered by the first replacing write; a program that only reads, or writes to
// devices, leaves the console's handling as it was.
void Remember(const std::wstring& name) {
    std::call_once(handlerInstalled, [] { ::SetConsoleCtrlHandler(RemoveTemps, TRUE); });
    std::lock_guard<std::mutex> lock(tempsMutex);
    temps.insert(name);
}

void Forget(const std::wstring& name) {
    std::lock_guard<std::mutex> lock(tempsMutex);
    temps.erase(name);
}

// What the target is now.
struct Found {
    // The name as given, not made absolute: a relative one is taken against the current directory
    // at each call.
    std::wstring path;
    bool exists = false;
    bool device = false;  // a character device or a pipe: written in place
    // Filled only for an existing disk file and zero otherwise, so test `exists` and `device`
    // before comparing it.
    BY_HANDLE_FILE_INFORMATION info{};
};

// Three outcomes: an error refuses the target; no error with `exists` false means a name not yet
// taken; no error with `exists` true means a file or device, told apart by `device`. The open
// below asks for no access rights, since only the type and identity are wanted.
std::optional<FileError> Look(const std::filesystem::path& target, Found& found, bool plainFile) {
    found.path = target.wstring();
    if (found.path.empty()) return StepFailure(FileStep::Open, ERROR_PATH_NOT_FOUND);
    // The failure value has all bits set, so each test below must rule it out first, or a missing
    // file would pass for a link, a folder and a read-only file at once.
    const DWORD attributes = ::GetFileAttributesW(found.path.c_str());
    // The attributes are those of the link itself, so a link that leads nowhere is caught too.
    // Tested ahead of the folder check, so that a link to a folder is reported as a link.
    if (plainFile && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return FileError{FileStep::Open, "a symbolic link"};
    // Must come before the open, which fails on a folder with "access denied" and would hide the
    // real reason.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return AFolder();
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return StepFailure(FileStep::Open, ERROR_ACCESS_DENIED);
    // Devices such as NUL have no attributes to ask; opening them tells.
    HandleCloser file{::CreateFileW(found.path.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // Only the last name may be missing. A missing folder on the way gives
        // ERROR_PATH_NOT_FOUND and is refused.
        if (error == ERROR_FILE_NOT_FOUND) return std::nullopt;
        return StepFailure(FileStep::Open, error);
    }
    found.exists = true;
    found.device = ::GetFileType(file.handle) != FILE_TYPE_DISK;
    if (plainFile && found.device) return FileError{FileStep::Open, "not a regular file"};
    if (!found.device) ::GetFileInformationByHandle(file.handle, &found.info);
    return std::nullopt;
}

// Volume serial number and file index together identify a file, so a hard link or another spelling
// of the path still matches. A file that cannot be opened, such as one that does not exist, counts
// as different.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const std::filesystem::path& other) {
    HandleCloser file{::CreateFileW(other.wstring().c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    BY_HANDLE_FILE_INFORMATION b{};
    return file.handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(file.handle, &b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

std::optional<FileError> Check(const std::filesystem::path& target, const WriteOptions& options,
                               Found& found) {
    if (auto error = Look(target, found, options.plainFile)) return error;
    // A new name cannot be an existing input, and a device has no file index to compare.
    if (found.exists && !found.device) {
        for (const std::filesystem::path& other : options.notOver)
            if (SameFile(found.info, other))
                return FileError{FileStep::Open, "the same file as the input"};
    }
    return std::nullopt;
}

// The temporary file has to be on the target's volume, because the move is not allowed to fall
// back to copying. "report.txt" has no parent and gives ".", "out\report.txt" gives "out".
std::wstring Folder(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    return folder.empty() ? L"." : folder.wstring();
}

// A new file in Folder that nobody else has the name of.
HANDLE CreateTemporary(const std::wstring& folder, std::wstring& name, DWORD flags) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // With folder "." and the number 12345 this is ".\~keydec-12345.tmp".
        name = folder + L"\\~keydec-" + std::to_wstring(random()) + L".tmp";
        // CREATE_NEW fails on a taken name instead of opening that file. Only this clash is tried
        // again; a missing folder or missing rights return at once, with the reason left in
        // GetLastError for the caller.
        const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL | flags, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

// The content is collected in memory before the first byte goes out, so a producer that throws
// leaves even a device untouched. The whole output must therefore fit in memory.
std::optional<FileError> WriteAll(HANDLE file, const WriteContent& content) {
    std::ostringstream out;
    try {
        content(out);
    } catch (const std::exception& e) {
        return FileError{FileStep::Content, e.what()};
    }
    const std::string bytes = std::move(out).str();
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (const DWORD e = Injected(FileCall::Write)) return StepFailure(FileStep::Write, e);
        // WriteFile takes a 32-bit length, so large content goes in pieces of at most 1,048,576
        // bytes: 2,500,000 bytes go as two full pieces and one of 402,848.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr))
            return StepFailure(FileStep::Write, ::GetLastError());
        // A success that wrote nothing would otherwise repeat this loop for ever.
        if (written == 0) return StepFailure(FileStep::Write, ERROR_WRITE_FAULT);
        done += written;
    }
    return std::nullopt;
}

// The handle is closed even when a test injects a failure; the injected code then takes precedence
// over the real result.
std::optional<FileError> Close(HANDLE file) {
    DWORD e = Injected(FileCall::Close);
    if (!::CloseHandle(file) && e == 0) e = ::GetLastError();
    if (e != 0) return StepFailure(FileStep::Close, e);
    return std::nullopt;
}

std::optional<FileError> WriteInPlace(const Found& found, const WriteContent& content) {
    const HANDLE file =
        ::CreateFileW(found.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return StepFailure(FileStep::Open, ::GetLastError());
    auto error = WriteAll(file, content);
    // The first error is the one reported; a failed close counts only when the writing went well.
    if (auto closed = Close(file); closed && !error) error = closed;
    return error;
}

std::optional<FileError> WriteReplacing(const std::filesystem::path& target, const Found& found,
                                        const WriteContent& content) {
    std::wstring temporary;
    const HANDLE file = CreateTemporary(Folder(target), temporary, 0);
    if (file == INVALID_HANDLE_VALUE) return StepFailure(FileStep::Open, ::GetLastError());
    Remember(temporary);
    auto error = WriteAll(file, content);
    if (!error) {
        // Flushed before the move, so that the target's name does not come to stand for data still
        // waiting in the cache.
        DWORD e = Injected(FileCall::Sync);
        if (e == 0 && !::FlushFileBuffers(file)) e = ::GetLastError();
        if (e != 0) error = StepFailure(FileStep::Sync, e);
    }
    // Closed on failure too, and before the move or the delete: the file was opened without
    // sharing, so both would be refused while the handle is open.
    if (auto closed = Close(file); closed && !error) error = closed;
    if (!error) {
        DWORD e = Injected(FileCall::Rename);
        // A file another process has open, if only to read it for a moment (another keydec
        // listing the archive, a virus scanner, a sync tool), cannot be replaced until it is
        // closed: a short while is waited for that.
        for (int tries = 0; e == 0; ++tries) {
            if (::MoveFileExW(temporary.c_str(), found.path.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                break;
            e = ::GetLastError();
            // Other errors end the loop at once. These two are tried up to 51 times with 50 pauses
            // of 20 ms between, about one second in all; `e` keeps the last error when the loop
            // gives up.
            if ((e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION) || tries == 50) break;
            // The loop runs only while `e` is 0, so the error is cleared for the next try.
            e = 0;
            ::Sleep(20);
        }
        if (e != 0) error = StepFailure(FileStep::Rename, e);
    }
    if (error) ::DeleteFileW(temporary.c_str());
    // Taken off the list last, after the file has been moved or its deletion tried.
    Forget(temporary);
    return error;
}

}  // namespace

struct WholeFileTarget::State {
    std::filesystem::path target;
    WriteOptions options;
    std::optional<FileError> error;
    bool written = false;
};

WholeFileTarget::WholeFileTarget(const std::filesystem::path& target, WriteOptions options)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.target = target;
    s.options = std::move(options);
    Found found;
    s.error = Check(target, s.options, found);
    // A device is not opened for writing here; that waits until Write().
    if (!s.error && !found.device) {
        // The folder must let a file be made in it: made now, gone again at its close.
        std::wstring probe;
        // The system deletes the probe when its handle closes, so it needs no place in `temps`.
        const HANDLE file = CreateTemporary(Folder(target), probe, FILE_FLAG_DELETE_ON_CLOSE);
        if (file == INVALID_HANDLE_VALUE)
            s.error = StepFailure(FileStep::Open, ::GetLastError());
        else
            ::CloseHandle(file);
    }
    s.error = detail::Named(target, std::move(s.error));
}

// Defined here, where State is complete; the header only declares it, and unique_ptr needs the
// full type to delete it.
WholeFileTarget::~WholeFileTarget() = default;

const std::optional<FileError>& WholeFileTarget::Error() const { return state_->error; }

std::optional<FileError> WholeFileTarget::Write(const WriteContent& content) {
    State& s = *state_;
    if (s.error) return s.error;
    // A lambda, so that each early return passes through Named below and carries the target's
    // name.
    const auto write = [&]() -> std::optional<FileError> {
        if (s.written) return StepFailure(FileStep::Open, ERROR_ALREADY_EXISTS);
        // Set before the work starts: a failed write uses up the target as well, and a second call
        // gets an error.
        s.written = true;
        Found found;
        if (auto error = Check(s.target, s.options, found)) return error;
        if (found.device) return WriteInPlace(found, content);
        return WriteReplacing(s.target, found, content);
    };
    return detail::Named(s.target, write());
}

namespace {

std::optional<FileError> ReadHead(const std::filesystem::path& source,
                                  std::span<unsigned char> into, std::size_t& got, ReadFrom from) {
    got = 0;
    const HANDLE file =
        ::CreateFileW(source.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Saved first, as the attribute query below may overwrite it.
        const DWORD error = ::GetLastError();
        // A folder cannot be opened as a file; say so rather than "access denied".
        const DWORD attributes = ::GetFileAttributesW(source.wstring().c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return AFolder();
        return StepFailure(FileStep::Open, error);
    }
    HandleCloser closer{file};
    const DWORD type = ::GetFileType(file);
    if (from == ReadFrom::FileOrDevice && type != FILE_TYPE_DISK && type != FILE_TYPE_CHAR)
        return FileError{FileStep::Open, "not a file or a device"};
    if (type == FILE_TYPE_PIPE) {
        DWORD available = 0;
        // Peeking takes no bytes out of the pipe. Only a broken pipe is refused here; other
        // failures are left for ReadFile to report.
        if (!::PeekNamedPipe(file, nullptr, 0, nullptr, &available, nullptr) &&
            ::GetLastError() == ERROR_BROKEN_PIPE)
            return FileError{FileStep::Open, "no process writes to the pipe"};
    }
    // One read may bring less than asked, so reading goes on until the buffer is full or the
    // source ends. A 200-byte file read into 512 bytes gives 200, then 0, and `got` is 200. An
    // empty buffer succeeds without a read.
    while (got < into.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(into.size() - got, 1 << 20));
        if (!::ReadFile(file, into.data() + got, want, &n, nullptr)) {
            const DWORD error = ::GetLastError();
            // A writer that closes its pipe part way ends the data; what came before it is kept
            // and counts as success.
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;  // its end
            return StepFailure(FileStep::Read, error);
        }
        if (n == 0) break;
        got += n;
    }
    return std::nullopt;
}

}  // namespace

std::optional<FileError> ReadFileHead(const std::filesystem::path& source,
                                      std::span<unsigned char> into, std::size_t& got,
                                      ReadFrom from) {
    return detail::Named(source, ReadHead(source, into, got, from));
}

}  // namespace keydec::fs
