#pragma once
// Whole files: every file the program writes is replaced whole or not at all, and reading a
// file never waits for a pipe's writer. One implementation per system (WholeFilePosix.cpp,
// WholeFileWin32.cpp) behind this header; paths are std::filesystem::path, UTF-8 inside the
// program and the system's own form at its calls.
//
// Writing a target:
// - A regular file, or a name not yet taken, is written to a temporary file in the target's
//   folder, synced, and renamed over the target. A failure at any step removes the temporary
//   file and leaves the target as it was; an interrupting signal (SIGINT, SIGTERM, SIGHUP
//   left at their default) removes it too. A file-size limit is an error ("File too large")
//   like a full disk, not the end of the program. A replaced file keeps its permission bits,
//   less set-user-ID and set-group-ID; a new file gets the mode any new file would get.
// - A device or a pipe is written in place: replacing it would replace the device. A pipe
//   that nobody reads is an error at once, not a wait, and a reader that goes away is an
//   error, not the end of the program.
// - A symbolic link is followed and kept: the file it points to gets the content. A link in
//   a world-writable sticky folder (such as /tmp) that belongs neither to the folder's owner
//   nor to the caller is refused, as the kernel's protected-links rule refuses to follow it.
// - A file the caller may not write is refused, although its folder would allow replacing
//   it; a folder is refused; a target that is one of `WriteOptions::notOver` (the same file
//   through any path or link) is refused before anything is written.
//
// Threading: the functions may run on any thread, one write per target at a time.
// SetFileCallFault is for tests and must not race with a write.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/Failure.h"
#include "platform/fs/Utf8Path.h"

namespace keydec::fs {

// Where a file operation failed.
enum class FileStep {
    Open,     // the target or source cannot be used at all; nothing was written
    Content,  // the content's producer refused (it threw); nothing was written
    Read,     // reading the source failed part way
    Write,
    Sync,
    Close,
    Rename,
};

// `what` is the target or source (UTF-8); `reason` the system's text ("No space left on
// device") or the producer's.
struct FileError : Failure {
    FileError(FileStep step, std::string reason) : Failure{{}, std::move(reason)}, step(step) {}
    FileStep step;
};

struct WriteOptions {
    // Files the target must not be: an export's input image, so that it is never replaced
    // by its own report.
    std::vector<std::filesystem::path> notOver;
    // Only a regular file or a name not yet taken: a link there is refused, not followed, and
    // so are a device and a pipe (a folder others can write to holds what they planted). A
    // link made after the check is replaced by the rename, never written through.
    bool plainFile = false;
};

// Writes the content into the stream it is given; an exception it throws is a refusal whose
// what() becomes the reason.
using WriteContent = std::function<void(std::ostream&)>;

// One target of a whole-file write. Made before long work whose output is not there yet (a
// read from the device), it checks the target at once: everything the write itself checks
// first, and that the folder of a new or replaced file lets one be created in it. A device or
// a pipe is opened here and held open until the write, so that a pipe nobody reads from is
// found out now. Write() checks a regular target again, as the folder may have changed.
class WholeFileTarget {
public:
    explicit WholeFileTarget(const std::filesystem::path& target, WriteOptions options = {});
    ~WholeFileTarget();
    WholeFileTarget(const WholeFileTarget&) = delete;
    WholeFileTarget& operator=(const WholeFileTarget&) = delete;

    // What the check found wrong, or nothing.
    const std::optional<FileError>& Error() const;

    // Writes the content, once; the check's error when there was one.
    std::optional<FileError> Write(const WriteContent& content);

private:
    struct State;  // per system
    std::unique_ptr<State> state_;
};

// Checks and writes the target at once.
inline std::optional<FileError> WriteWholeFile(const std::filesystem::path& target,
                                               const WriteContent& content,
                                               WriteOptions options = {}) {
    return WholeFileTarget(target, std::move(options)).Write(content);
}

// What a read may open.
enum class ReadFrom {
    Anything,      // regular files, devices and pipes (a command line's /dev/stdin)
    FileOrDevice,  // regular files and character devices only
};

// Reads the start of a file into `into`, at most its size, and sets `got` to the number of
// bytes read (fewer when the file is shorter). Never waits for a writer: a pipe that nobody
// writes to is an error at once; a pipe with a writer is read as it comes. On failure `got`
// is unspecified and the error's step is Open or Read.
std::optional<FileError> ReadFileHead(const std::filesystem::path& source,
                                      std::span<unsigned char> into, std::size_t& got,
                                      ReadFrom from = ReadFrom::Anything);

// Test seam: called before each write, sync, close and rename of WriteWholeFile; a result
// other than 0 makes that call fail with that system error code (errno, or GetLastError on
// Windows) instead of being made. An empty function, the default, injects nothing.
enum class FileCall { Write, Sync, Close, Rename };
using FileCallFault = std::function<int(FileCall)>;

namespace detail {
// What the public calls return names the file.
inline std::optional<FileError> Named(const std::filesystem::path& path,
                                      std::optional<FileError> error) {
    if (error) error->what = Utf8FromPath(path);
    return error;
}

inline FileCallFault& Fault() {
    static FileCallFault fault;
    return fault;
}
}  // namespace detail

inline void SetFileCallFault(FileCallFault fault) { detail::Fault() = std::move(fault); }

}  // namespace keydec::fs
