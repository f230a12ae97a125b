#include "report/ReportFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <random>
#include <streambuf>

#include "report/DocReport.h"
#include "report/HtmlReport.h"
#include "report/TextReport.h"
#include "report/XlsReport.h"

namespace keydec {

namespace {

// An output buffer over a file descriptor that keeps the first error of write(2), so the
// caller can report the system's reason and not just a failed stream.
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
    int sync() override { return Drain() ? 0 : -1; }

private:
    bool Drain() {
        if (error_ != 0) return false;
        const char* p = pbase();
        std::size_t left = static_cast<std::size_t>(pptr() - pbase());
        while (left > 0) {
            const ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                return false;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        setp(buf_.data(), buf_.data() + buf_.size());
        return true;
    }

    int fd_;
    int error_ = 0;
    std::array<char, 1 << 16> buf_;
};

std::string Reason(int error) { return std::strerror(error); }

// Renders the report into fd; the reason on failure.
std::optional<std::string> Render(int fd, const ReportWriter& write) {
    FdBuf buf(fd);
    std::ostream out(&buf);
    try {
        write(out);
        out.flush();
    } catch (const std::exception& e) {
        if (buf.Error() != 0) return Reason(buf.Error());
        return std::string(e.what());
    }
    if (buf.Error() != 0) return Reason(buf.Error());
    if (!out) return Reason(EIO);
    return std::nullopt;
}

// A device or a pipe: written in place. SIGPIPE is held back while writing, so that a pipe
// without a reader is an error (EPIPE) and not the end of the program.
std::optional<std::string> WriteInPlace(const std::filesystem::path& path,
                                        const ReportWriter& write) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Reason(errno);
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    std::optional<std::string> error = Render(fd, write);
    if (::close(fd) != 0 && !error) error = Reason(errno);
    if (!wasPending) {
        const timespec none{};
        while (sigtimedwait(&pipeSet, nullptr, &none) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return error;
}

// A new file beside the target, with a name no one else uses; created with mode 0666 so that
// the umask applies as to any new file.
int CreateTemporary(const std::filesystem::path& dir, std::filesystem::path& name) {
    std::random_device seed;
    std::mt19937_64 random(seed() ^ (static_cast<std::uint64_t>(::getpid()) << 32));
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".keydec-%016llx.tmp",
                      static_cast<unsigned long long>(random()));
        name = dir / suffix;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void SyncDirectory(const std::filesystem::path& dir) {
    // Makes the rename durable; a file system that cannot sync a directory has nothing to add.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::optional<std::string> WriteReplacing(const std::filesystem::path& target, bool exists,
                                          mode_t mode, const ReportWriter& write) {
    std::filesystem::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    std::filesystem::path temporary;
    const int fd = CreateTemporary(dir, temporary);
    if (fd < 0) return Reason(errno);

    std::optional<std::string> error;
    if (exists && ::fchmod(fd, mode & 07777) != 0) error = Reason(errno);
    if (!error) error = Render(fd, write);
    if (!error && ::fsync(fd) != 0) error = Reason(errno);
    if (::close(fd) != 0 && !error) error = Reason(errno);
    if (!error && ::rename(temporary.c_str(), target.c_str()) != 0) error = Reason(errno);
    if (error) {
        ::unlink(temporary.c_str());
        return error;
    }
    SyncDirectory(dir);
    return std::nullopt;
}

}  // namespace

std::string_view ReportExtension(ReportFormat format) {
    switch (format) {
        case ReportFormat::Txt:
            return ".txt";
        case ReportFormat::Doc:
            return ".doc";
        case ReportFormat::Xls:
            return ".xls";
        case ReportFormat::Htm:
            return ".htm";
    }
    return {};
}

std::optional<ReportFormat> ParseReportFormat(std::string_view name) {
    for (ReportFormat f :
         {ReportFormat::Txt, ReportFormat::Doc, ReportFormat::Xls, ReportFormat::Htm}) {
        if (ReportExtension(f).substr(1) == name) return f;
    }
    return std::nullopt;
}

void SaveReport(const ReportTable& table, ReportFormat format, std::ostream& out) {
    switch (format) {
        case ReportFormat::Txt:
            SaveToASCII(table, out);
            break;
        case ReportFormat::Doc:
            SaveToDOC(table, out);
            break;
        case ReportFormat::Xls:
            SaveToXLS(table, out);
            break;
        case ReportFormat::Htm:
            SaveToHTML(table, out);
            break;
    }
}

std::optional<std::string> WriteReportFile(const std::filesystem::path& path,
                                           const ReportTable& table, ReportFormat format) {
    return WriteReportFile(path, [&](std::ostream& out) { SaveReport(table, format, out); });
}

std::optional<std::string> WriteReportFile(const std::filesystem::path& path,
                                           const ReportWriter& write) {
    std::filesystem::path target = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Replace what the link points to, keeping the link.
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
    }
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return Reason(errno);
    if (exists && !S_ISREG(st.st_mode)) return WriteInPlace(target, write);
    // A file the user may not write stays as it is, although its folder would let us
    // replace it.
    if (exists && ::access(target.c_str(), W_OK) != 0) return Reason(errno);
    return WriteReplacing(target, exists, st.st_mode, write);
}

}  // namespace keydec
