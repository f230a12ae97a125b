#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "ReportTestSupport.h"
#include "report/ReportFile.h"
#include "tests/support/PosixFiles.h"

namespace keydec {
namespace {

using test::ReadFile;
using test::SameBytes;
using test::TempDir;

constexpr ReportFormat kFormats[] = {ReportFormat::Txt, ReportFormat::Doc, ReportFormat::Xls,
                                     ReportFormat::Htm};

std::string Rendered(const ReportTable& t, ReportFormat f) {
    std::ostringstream out;
    SaveReport(t, f, out);
    return out.str();
}

using test::Mode;
using test::Names;

// Runs `body` in a child process, as an ordinary user when the tests run as root (root
// ignores file permissions), and returns what it returned. The child's limits and signal
// settings stay in the child.
std::string InChild(const std::function<std::string()>& body, bool unprivileged) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string result;
        if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            result = "cannot drop privileges";
        } else {
            result = body();
        }
        if (::write(fds[1], result.data(), result.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string result;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) result.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return result;
}

std::string Outcome(const std::optional<fs::FileError>& error) {
    return error ? error->reason : "ok";
}

TEST(ReportFile, NamesAndExtensions) {
    EXPECT_EQ(ReportExtension(ReportFormat::Txt), ".txt");
    EXPECT_EQ(ReportExtension(ReportFormat::Doc), ".doc");
    EXPECT_EQ(ReportExtension(ReportFormat::Xls), ".xls");
    EXPECT_EQ(ReportExtension(ReportFormat::Htm), ".htm");
    for (ReportFormat f : kFormats) EXPECT_EQ(ParseReportFormat(ReportExtension(f).substr(1)), f);
    for (const char* bad : {"", "html", ".txt", "TXT", "xlsx"})
        EXPECT_FALSE(ParseReportFormat(bad).has_value()) << bad;
}

TEST(ReportFile, WritesNewAndReplacesExistingFilesLeavingNothingElse) {
    TempDir dir;
    const ReportTable table = test::EventLogLikeTable(40);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    for (ReportFormat f : kFormats) {
        const std::filesystem::path path = dir / ("Отчет_N2" + std::string(ReportExtension(f)));
        EXPECT_EQ(WriteReportFile(path, table, f), std::nullopt);
        EXPECT_TRUE(SameBytes(ReadFile(path), Rendered(table, f)));
        EXPECT_EQ(Mode(path), 0666 & ~mask);
    }
    EXPECT_EQ(Names(dir.Path()).size(), 4u) << "no temporary file left";

    // A file that exists is replaced and keeps its permissions.
    const std::filesystem::path old = dir / "old.htm";
    test::WriteFile(old, "old content");
    ::chmod(old.c_str(), 0640);
    EXPECT_EQ(WriteReportFile(old, test::SummaryLikeTable(), ReportFormat::Htm), std::nullopt);
    EXPECT_TRUE(SameBytes(ReadFile(old), Rendered(test::SummaryLikeTable(), ReportFormat::Htm)));
    EXPECT_EQ(Mode(old), 0640u);

    // A symbolic link stays a link; the file it points to gets the report.
    const std::filesystem::path link = dir / "link.txt";
    std::filesystem::create_symlink("old.htm", link);
    EXPECT_EQ(WriteReportFile(link, table, ReportFormat::Txt), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(SameBytes(ReadFile(old), Rendered(table, ReportFormat::Txt)));
    EXPECT_EQ(Names(dir.Path()).size(), 6u);
}

TEST(ReportFile, FailuresGiveTheSystemsReasonAndLeaveFilesAlone) {
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    const ReportTable table = test::EventLogLikeTable(5455);
    const std::filesystem::path readOnly = dir / "ro";
    std::filesystem::create_directory(readOnly);
    const std::filesystem::path kept = readOnly / "kept.xls";
    test::WriteFile(kept, "keep me");
    ::chmod(kept.c_str(), 0644);
    ::chmod(readOnly.c_str(), 0555);
    const std::filesystem::path lockedFile = dir / "locked.doc";  // in a folder anyone may write
    test::WriteFile(lockedFile, "keep me too");
    ::chmod(lockedFile.c_str(), 0444);
    std::filesystem::create_directory(dir / "open");
    ::chmod((dir / "open").c_str(), 0777);
    std::filesystem::copy_file(lockedFile, dir / "open" / "locked.doc");
    ::chmod((dir / "open" / "locked.doc").c_str(), 0444);

    const struct {
        const char* name;
        std::filesystem::path path;
        ReportFormat format;
        const char* reason;
        bool unprivileged;
    } cases[] = {
        {"missing folder", dir / "no" / "such.txt", ReportFormat::Txt, "No such file or directory",
         false},
        {"a folder", readOnly, ReportFormat::Htm, "Is a directory", false},
        {"a full device", "/dev/full", ReportFormat::Xls, "No space left on device", false},
        {"read-only folder, new file", readOnly / "new.txt", ReportFormat::Txt, "Permission denied",
         true},
        {"read-only folder, existing file", kept, ReportFormat::Xls, "Permission denied", true},
        {"read-only file", dir / "open" / "locked.doc", ReportFormat::Doc, "Permission denied",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string outcome = InChild(
            [&] { return Outcome(WriteReportFile(c.path, table, c.format)); }, c.unprivileged);
        EXPECT_EQ(outcome, c.reason);
    }
    EXPECT_EQ(ReadFile(kept), "keep me");
    EXPECT_EQ(ReadFile(dir / "open" / "locked.doc"), "keep me too");
    EXPECT_EQ(Names(readOnly), std::vector<std::string>{"kept.xls"});
    EXPECT_EQ(Names(dir / "open"), std::vector<std::string>{"locked.doc"});
}

TEST(ReportFile, DiskFullOrARefusedTableKeepsTheOldFile) {
    TempDir dir;
    const std::filesystem::path path = dir / "report.xls";
    test::WriteFile(path, "the old report");

    // A file size limit fails a write as a full disk would, after part of the file is out, and
    // its signal does not end the program.
    const std::string full = InChild(
        [&] {
            ::signal(SIGXFSZ, SIG_DFL);  // which would end the program
            const rlimit limit{100000, 100000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return Outcome(WriteReportFile(path, test::EventLogLikeTable(5455), ReportFormat::Xls));
        },
        false);
    EXPECT_EQ(full, "File too large");
    EXPECT_EQ(ReadFile(path), "the old report");

    const auto refused = WriteReportFile(path, ReportTable(1, 70000), ReportFormat::Xls);
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->reason.find("65,536 rows"), std::string::npos) << refused->reason;
    EXPECT_EQ(ReadFile(path), "the old report");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"report.xls"});
}

TEST(ReportFile, PipesAreWrittenInPlaceAndAClosedReaderIsAnError) {
    TempDir dir;
    const std::filesystem::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ReportTable table = test::EventLogLikeTable(5455);
    EXPECT_EQ(Outcome(WriteReportFile(fifo, table, ReportFormat::Htm)),
              "no process reads from the pipe");

    // The reader is there before the write starts, as a shell's pipeline would have it.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ::fcntl(fd, F_SETFL, 0);
    std::string received;
    std::thread reader([&] {
        // The end of the pipe until the writer has opened it; then everything up to its close.
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) >= 0;) {
            if (n > 0) {
                received.append(buf, static_cast<std::size_t>(n));
            } else if (!received.empty()) {
                break;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    EXPECT_EQ(WriteReportFile(fifo, table, ReportFormat::Htm), std::nullopt);
    reader.join();
    ::close(fd);
    EXPECT_TRUE(SameBytes(received, Rendered(table, ReportFormat::Htm)));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo)) << "never replaced by a file";

    // The reader leaves after one byte: the rest cannot go out, and SIGPIPE is not fatal.
    const int quitter = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ::fcntl(quitter, F_SETFL, 0);
    std::thread leaving([&] {
        char c;
        // The end of the pipe until the writer has opened it, then its first byte.
        while (::read(quitter, &c, 1) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::close(quitter);
    });
    EXPECT_EQ(Outcome(WriteReportFile(fifo, table, ReportFormat::Htm)), "Broken pipe");
    leaving.join();
}

}  // namespace
}  // namespace keydec
