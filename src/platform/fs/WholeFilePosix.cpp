#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <random>
#include <streambuf>
#include <utility>

#include "platform/ending/EndSignals.h"
#include "platform/fs/WholeFile.h"

namespace keydec::fs {

namespace {

FileError StepFailure(FileStep step, int error) { return {step, std::strerror(error)}; }

int Injected(FileCall call) {
    const FileCallFault& fault = detail::Fault();
    return fault ? fault(call) : 0;
}

int CloseFd(int fd) {
    if (const int e = Injected(FileCall::Close)) {
        ::close(fd);
        return e;
    }
    return ::close(fd) == 0 ? 0 : errno;
}

// ---- Temporary files removed on an interrupting signal ----

// The temporary files being written, for the signal handler: a folder's descriptor and a
// name in it, so that unlinkat needs no path (and no allocation).
struct TempSlot {
    std::atomic<int> dirFd{-1};  // -1 free, -2 being filled
    char name[32] = {};
};
std::array<TempSlot, 16> gTemps;

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// Run by the end-signal handler (see EndSignals.h) while a write is held.
void RemoveTemps() {
    for (TempSlot& slot : gTemps) {
        const int dirFd = slot.dirFd.load();
        if (dirFd >= 0) ::unlinkat(dirFd, slot.name, 0);
    }
}

// Blocks the interrupting signals for a scope, so that a temporary file is never made
// without being listed.
class InterruptsHeld {
public:
    InterruptsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kInterrupts) sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

// A temporary file in a folder: made, listed for the signal handler, and removed unless it
// was renamed.
class TempFile {
public:
    ~TempFile() { Drop(true); }

    // A short name of its own (".keydec-" and six characters), so that any name the target
    // can have still leaves room for it. Returns the descriptor, or -1 with errno set.
    int Create(int dirFd) {
        static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        thread_local std::mt19937 random(std::random_device{}() ^
                                         static_cast<unsigned>(::getpid()));
        std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
        InterruptsHeld held;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::strcpy(name_, ".keydec-XXXXXX");
            for (char* p = name_ + 8; *p != '\0'; ++p) *p = kChars[pick(random)];
            const int fd =
                ::openat(dirFd, name_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd >= 0) List(dirFd);
            return fd;
        }
        errno = EEXIST;
        return -1;
    }

    const char* Name() const { return name_; }

    // The file has become the target (`removed` false) or is to go.
    void Drop(bool remove) {
        if (dirFd_ < 0) return;
        if (remove) ::unlinkat(dirFd_, name_, 0);
        if (slot_) slot_->dirFd.store(-1);
        slot_ = nullptr;
        dirFd_ = -1;
    }

private:
    void List(int dirFd) {
        dirFd_ = dirFd;
        for (TempSlot& slot : gTemps) {
            int free = -1;
            if (slot.dirFd.compare_exchange_strong(free, -2)) {
                std::strcpy(slot.name, name_);
                slot.dirFd.store(dirFd);
                slot_ = &slot;
                return;
            }
        }
        // Sixteen writes at once: this one goes unlisted, as before the handler existed.
    }

    char name_[32] = {};
    int dirFd_ = -1;
    TempSlot* slot_ = nullptr;
};

// ---- Writing into a descriptor ----

// An output buffer over a descriptor that keeps the first error of write(2), so that the
// caller can give the system's reason and not just a failed stream.
class FdBuf : public std::streambuf {
public:
    explicit FdBuf(int fd) : fd_(fd) { setp(buf_.data(), buf_.data() + buf_.size()); }
    int Error() const { return error_; }

protected:
    int_type overflow(int_type ch) override {
        if (!Drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        // Large blocks skip the buffer.
        if (n < static_cast<std::streamsize>(buf_.size())) return std::streambuf::xsputn(s, n);
        if (!Drain() || !Put(s, static_cast<std::size_t>(n))) return 0;
        return n;
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    bool Put(const char* p, std::size_t left) {
        if (error_ != 0) return false;
        while (left > 0) {
            if (const int e = Injected(FileCall::Write)) {
                error_ = e;
                return false;
            }
            const ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                return false;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        return true;
    }
    bool Drain() {
        const bool ok = Put(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        setp(buf_.data(), buf_.data() + buf_.size());
        return ok;
    }

    int fd_;
    int error_ = 0;
    std::array<char, 1 << 16> buf_;
};

// Puts the content into fd.
std::optional<FileError> Render(int fd, const WriteContent& content) {
    FdBuf buf(fd);
    std::ostream out(&buf);
    try {
        content(out);
        out.flush();
    } catch (const std::exception& e) {
        if (buf.Error() != 0) return StepFailure(FileStep::Write, buf.Error());
        return FileError{FileStep::Content, e.what()};
    }
    if (buf.Error() != 0) return StepFailure(FileStep::Write, buf.Error());
    if (!out) return StepFailure(FileStep::Write, EIO);
    return std::nullopt;
}

// The signals a failing write raises held back while writing, so that they come back as
// errors: a reader of a pipe who leaves (SIGPIPE, then EPIPE) and a file-size limit (SIGXFSZ,
// then EFBIG, which would otherwise end the program with the temporary file left behind). A
// signal raised here is taken away again; one that was pending before stays.
class WriteSignalsHeld {
public:
    WriteSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int s : kSignals) sigaddset(&held, s);
        pthread_sigmask(SIG_BLOCK, &held, &old_);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            wasPending_[i] = sigismember(&pending, kSignals[i]) == 1;
        }
    }
    ~WriteSignalsHeld() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            if (wasPending_[i]) continue;
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, kSignals[i]);
            const timespec none{};
            while (sigtimedwait(&one, nullptr, &none) == kSignals[i]) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    static constexpr int kSignals[] = {SIGPIPE, SIGXFSZ};
    sigset_t old_;
    bool wasPending_[std::size(kSignals)] = {};
};

// ---- Finding the target ----

std::deque<std::string> Components(const std::string& path) {
    std::deque<std::string> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        const std::size_t end = std::min(path.find('/', i), path.size());
        if (end > i) parts.emplace_back(path, i, end - i);
        i = end + 1;
    }
    return parts;
}

std::string Parent(const std::string& dir) { return dir.substr(0, dir.rfind('/')); }

// Where a write goes, with every link on the way followed.
struct Resolved {
    std::string dir;   // the folder, absolute, without links ("" is the root)
    std::string name;  // the file's name in it
    bool exists = false;
    struct stat st {};  // the file's, when it exists
    std::string Path() const { return dir + "/" + name; }
    std::string Folder() const { return dir.empty() ? "/" : dir; }
};

// The kernel's protected-links rule: in a folder that anyone may write and whose sticky bit
// keeps users from each other's files, a link is followed only for its owner or the folder's.
std::optional<FileError> RefusedLink(const std::string& dir, const struct stat& link) {
    struct stat folder {};
    if (::stat(dir.empty() ? "/" : dir.c_str(), &folder) != 0) {
        return StepFailure(FileStep::Open, errno);
    }
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    if (shared && link.st_uid != folder.st_uid && link.st_uid != ::geteuid()) {
        return FileError{FileStep::Open,
                         "Permission denied (a link another user made in a shared folder)"};
    }
    return std::nullopt;
}

// Walks the path one name at a time, as the kernel would, following links and checking each
// against the protected-links rule.
std::optional<FileError> Resolve(const std::filesystem::path& target, Resolved& out,
                                 bool linkAtEnd = true) {
    const std::string given = target.string();
    if (given.empty()) return StepFailure(FileStep::Open, ENOENT);
    std::string dir;
    if (given[0] != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd) return StepFailure(FileStep::Open, errno);
        dir = cwd;
        std::free(cwd);
        if (dir == "/") dir.clear();
    }
    std::deque<std::string> rest = Components(given);
    const bool asFolder = given.back() == '/';
    int links = 0;
    while (!rest.empty()) {
        const std::string name = std::move(rest.front());
        rest.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            dir = Parent(dir);
            continue;
        }
        const bool last = rest.empty();
        const std::string path = dir + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT && last && !asFolder) {
                out.dir = dir;
                out.name = name;
                out.exists = false;
                return std::nullopt;
            }
            return StepFailure(FileStep::Open, errno == ENOENT && last ? EISDIR : errno);
        }
        if (S_ISLNK(st.st_mode)) {
            if (last && !linkAtEnd) return FileError{FileStep::Open, "a symbolic link"};
            if (++links > 40) return StepFailure(FileStep::Open, ELOOP);
            if (auto refused = RefusedLink(dir, st)) return refused;
            // A link of /proc to a pipe or a terminal ("pipe:[123]") names nothing a path
            // can reach; the system follows it, and the device is written through it.
            struct stat followed {};
            if (last && ::stat(path.c_str(), &followed) == 0 && !S_ISREG(followed.st_mode) &&
                !S_ISDIR(followed.st_mode)) {
                out.dir = dir;
                out.name = name;
                out.exists = true;
                out.st = followed;
                return std::nullopt;
            }
            std::string to(PATH_MAX, '\0');
            const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
            if (n < 0) return StepFailure(FileStep::Open, errno);
            to.resize(static_cast<std::size_t>(n));
            if (!to.empty() && to[0] == '/') dir.clear();
            std::deque<std::string> parts = Components(to);
            rest.insert(rest.begin(), parts.begin(), parts.end());
            if (rest.empty()) return StepFailure(FileStep::Open, EISDIR);  // a link to "/"
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            if (!last || asFolder) return StepFailure(FileStep::Open, ENOTDIR);
            out.dir = dir;
            out.name = name;
            out.exists = true;
            out.st = st;
            return std::nullopt;
        }
        dir = path;
    }
    return StepFailure(FileStep::Open, EISDIR);
}

bool InPlace(const Resolved& r) { return r.exists && !S_ISREG(r.st.st_mode); }

// Everything that refuses the target before a byte is written.
std::optional<FileError> Check(const std::filesystem::path& target, const WriteOptions& options,
                               Resolved& r) {
    if (auto error = Resolve(target, r, !options.plainFile)) return error;
    if (!r.exists) return std::nullopt;
    if (options.plainFile && !S_ISREG(r.st.st_mode)) {
        return FileError{FileStep::Open, "not a regular file"};
    }
    for (const std::filesystem::path& other : options.notOver) {
        struct stat st {};
        if (::stat(other.c_str(), &st) == 0 && st.st_dev == r.st.st_dev &&
            st.st_ino == r.st.st_ino) {
            return FileError{FileStep::Open, "the same file as the input"};
        }
    }
    // A file the user may not write stays as it is, although its folder would let us
    // replace it.
    if (S_ISREG(r.st.st_mode) && ::faccessat(AT_FDCWD, r.Path().c_str(), W_OK, AT_EACCESS) != 0) {
        return StepFailure(FileStep::Open, errno);
    }
    return std::nullopt;
}

// Opens a device or a pipe for writing without waiting: not for a pipe's reader, nor for a
// line's carrier.
int OpenInPlace(const Resolved& r, std::optional<FileError>& error) {
    const int fd = ::open(r.Path().c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ENXIO && S_ISFIFO(r.st.st_mode)
                    ? FileError{FileStep::Open, "no process reads from the pipe"}
                    : StepFailure(FileStep::Open, errno);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::optional<FileError> WriteInPlace(int fd, const WriteContent& content) {
    WriteSignalsHeld held;
    std::optional<FileError> error = Render(fd, content);
    if (const int e = CloseFd(fd); e != 0 && !error) error = StepFailure(FileStep::Close, e);
    return error;
}

std::optional<FileError> WriteReplacing(const Resolved& r, const WriteContent& content) {
    const int dirFd = ::open(r.Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return StepFailure(FileStep::Open, errno);
    struct DirCloser {
        int fd;
        ~DirCloser() { ::close(fd); }
    } dirCloser{dirFd};

    ending::TEndSignalsHeld endSignals(RemoveTemps);
    TempFile temp;  // destroyed before the hold is given back
    const int fd = temp.Create(dirFd);
    if (fd < 0) return StepFailure(FileStep::Open, errno);

    std::optional<FileError> error;
    if (r.exists) {
        // A replaced file keeps its owner where we may keep it, and its permissions, but
        // never set-user-ID or set-group-ID on a file someone else may have made.
        if (::fchown(fd, r.st.st_uid, r.st.st_gid) != 0) (void)!::fchown(fd, -1, r.st.st_gid);
        if (::fchmod(fd, r.st.st_mode & 01777) != 0) error = StepFailure(FileStep::Open, errno);
    }
    if (!error) {
        WriteSignalsHeld held;
        error = Render(fd, content);
    }
    if (!error) {
        const int e = Injected(FileCall::Sync);
        if (e != 0 || ::fsync(fd) != 0) error = StepFailure(FileStep::Sync, e != 0 ? e : errno);
    }
    if (const int e = CloseFd(fd); e != 0 && !error) error = StepFailure(FileStep::Close, e);
    if (!error) {
        const int e = Injected(FileCall::Rename);
        if (e != 0 || ::renameat(dirFd, temp.Name(), dirFd, r.name.c_str()) != 0) {
            error = StepFailure(FileStep::Rename, e != 0 ? e : errno);
        }
    }
    if (error) return error;  // the temporary file goes with `temp`
    temp.Drop(false);
    ::fsync(dirFd);  // makes the rename durable; a folder that cannot be synced adds nothing
    return std::nullopt;
}

// Makes and removes a temporary file where the write will make one: the only sure test of a
// folder (permission bits say nothing to root, nor about a read-only or special file system).
std::optional<FileError> ProbeFolder(const Resolved& r) {
    const int dirFd = ::open(r.Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return StepFailure(FileStep::Open, errno);
    std::optional<FileError> error;
    {
        InterruptsHeld held;
        TempFile temp;
        const int fd = temp.Create(dirFd);
        if (fd < 0) {
            error = StepFailure(FileStep::Open, errno);
        } else {
            ::close(fd);
        }
    }
    ::close(dirFd);
    return error;
}

}  // namespace

struct WholeFileTarget::State {
    std::filesystem::path target;
    WriteOptions options;
    std::optional<FileError> error;
    int fd = -1;  // a device or pipe opened by the check
    bool written = false;
};

WholeFileTarget::WholeFileTarget(const std::filesystem::path& target, WriteOptions options)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.target = target;
    s.options = std::move(options);
    Resolved r;
    s.error = Check(target, s.options, r);
    if (!s.error) {
        if (InPlace(r)) {
            s.fd = OpenInPlace(r, s.error);
        } else {
            s.error = ProbeFolder(r);
        }
    }
    s.error = detail::Named(target, std::move(s.error));
}

WholeFileTarget::~WholeFileTarget() {
    if (state_->fd >= 0) ::close(state_->fd);
}

const std::optional<FileError>& WholeFileTarget::Error() const { return state_->error; }

std::optional<FileError> WholeFileTarget::Write(const WriteContent& content) {
    State& s = *state_;
    if (s.error) return s.error;
    const auto write = [&]() -> std::optional<FileError> {
        if (s.written) return StepFailure(FileStep::Open, EALREADY);
        s.written = true;
        if (s.fd >= 0) {
            const int fd = std::exchange(s.fd, -1);
            return WriteInPlace(fd, content);
        }
        Resolved r;
        if (auto error = Check(s.target, s.options, r)) return error;
        if (InPlace(r)) {
            std::optional<FileError> error;
            const int fd = OpenInPlace(r, error);
            if (fd < 0) return error;
            return WriteInPlace(fd, content);
        }
        return WriteReplacing(r, content);
    };
    return detail::Named(s.target, write());
}

// ---- Reading ----

namespace {

std::optional<FileError> ReadHead(const std::filesystem::path& source,
                                  std::span<unsigned char> into, std::size_t& got, ReadFrom from) {
    got = 0;
    // Never waits in open: not for a FIFO's writer, nor for a line's carrier.
    const int fd = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return StepFailure(FileStep::Open, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return StepFailure(FileStep::Open, errno);
    if (S_ISDIR(st.st_mode)) return StepFailure(FileStep::Open, EISDIR);
    if (from == ReadFrom::FileOrDevice && !S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
        return FileError{FileStep::Open, "not a file or a device"};
    }
    if (S_ISFIFO(st.st_mode)) {
        // An empty pipe reads as its end at once when no one has it open for writing, and as
        // "try again" while a writer is there.
        const ssize_t n = ::read(fd, into.data(), into.size());
        if (n == 0) return FileError{FileStep::Open, "no process writes to the pipe"};
        if (n < 0 && errno != EAGAIN && errno != EINTR) return StepFailure(FileStep::Read, errno);
        if (n > 0) got = static_cast<std::size_t>(n);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    while (got < into.size()) {
        const ssize_t n = ::read(fd, into.data() + got, into.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return StepFailure(FileStep::Read, errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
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
