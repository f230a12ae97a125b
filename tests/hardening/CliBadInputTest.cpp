// Bad inputs as a user of keydec meets them: image files that cannot be read, and output that
// cannot be written. Each ends with a clear message on stderr and its own exit status.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Sandbox.h"
#include "image/ImageFile.h"
#include "tests/sim/SimProcess.h"
#include "text/Text.h"

namespace keydec {
namespace {

using namespace hardening;

// keydec's texts in the language the test runs in, as keydec chooses it.
std::string Tr(std::string_view english) { return std::string(keydec::text::Tr(english)); }

const std::filesystem::path kKeydec = std::filesystem::path(KEYDEC_BINARY_DIR) / "src/cli/keydec";
const std::filesystem::path kDemo = std::filesystem::path(KEYDEC_SOURCE_DIR) / "samples/demo.512";

struct Outcome {
    int status = -1;
    std::string err;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) { *os << o.status << " \"" << o.err << "\""; }

// Runs keydec with its standard output on `out` (a file or a device) and returns its exit
// status and what it wrote to stderr.
Outcome RunKeydec(std::vector<std::string> args, const std::filesystem::path& out,
                  bool asNobody = false) {
    int errPipe[2];
    if (::pipe(errPipe) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(10);  // a keydec that waits ends with SIGALRM, not a hung test
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(errPipe[1], 2) < 0) ::_exit(126);
        if (asNobody && IsRoot() &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(125);
        }
        ::close(errPipe[0]);
        std::vector<char*> argv{const_cast<char*>(kKeydec.c_str())};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(errPipe[1]);
    Outcome outcome;
    char buf[4096];
    for (ssize_t n; (n = ::read(errPipe[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        outcome.err.append(buf, static_cast<std::size_t>(n));
    }
    ::close(errPipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

// Starts keydec with its output and errors thrown away; the caller waits for it.
pid_t StartKeydec(std::vector<std::string> args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(60);
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) ::_exit(126);
        std::vector<char*> argv{const_cast<char*>(kKeydec.c_str())};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::vector<std::string> Names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CliBadInput, ImageFilesThatCannotBeRead) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "folder.512");
    WriteAll(dir / "locked.512", ReadAll(kDemo));
    std::filesystem::permissions(dir / "locked.512", std::filesystem::perms(0200));
    const std::filesystem::path out = dir / "out.txt";
    const auto refused = [&](const std::filesystem::path& p, const char* reason) {
        return Outcome{
            2, "keydec: " + p.string() + ": Файл не удается открыть ! (" + Tr(reason) + ")\n"};
    };
    for (const char* command : {"summary", "events"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(RunKeydec({command, (dir / "missing.512").string()}, out),
                  refused(dir / "missing.512", "No such file or directory"));
        EXPECT_EQ(RunKeydec({command, (dir / "folder.512").string()}, out),
                  refused(dir / "folder.512", "Is a directory"));
        EXPECT_EQ(RunKeydec({command, (dir / "locked.512").string()}, out, true),
                  refused(dir / "locked.512", "Permission denied"));
        EXPECT_EQ(ReadAll(out), "");
    }
}

// Paths that are not key image files, given where an image is read (summary, events,
// export) and where one is written (read -o). Each gets its clear error at once: a pipe
// nobody writes to or reads from is never waited for. A target read accepts is let through
// to the port, which here does not exist.
TEST(CliBadInput, OddPaths) {
    ScratchDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    WriteAll(dir / "empty", "");
    std::filesystem::create_symlink("nowhere", dir / "dangling");
    const std::string noPort = (dir / "no-port").string();
    const std::string invalid = "Файл не верный !\n";
    const auto unopened = [](const std::string& p, const char* reason) {
        return "keydec: " + p + ": Файл не удается открыть ! (" + Tr(reason) + ")\n";
    };
    const auto uncreated = [](const std::string& p, const char* reason) {
        return "keydec: " + p + ": Не удается создать файл ! (" + Tr(reason) + ")\n";
    };
    const std::string portFailed = "\nНе могу открыть выбранный порт !\n";
    const struct {
        std::string path;
        int imageStatus;
        std::string imageError;
        int readStatus;  // read -o PATH; 4 when the target was accepted and the port failed
        std::string readError;
    } cases[] = {
        {(dir / "fifo").string(), 2, unopened(dir / "fifo", "no process writes to the pipe"), 3,
         uncreated(dir / "fifo", "no process reads from the pipe")},
        {(dir / "folder").string(), 2, unopened(dir / "folder", "Is a directory"), 3,
         uncreated(dir / "folder", "Is a directory")},
        {"/dev/null", 1, invalid, 4, portFailed},
        {"/proc/self/maps", 1, invalid, 3,
         uncreated("/proc/self/maps", "No such file or directory")},
        {(dir / "empty").string(), 1, invalid, 4, portFailed},
        {(dir / "dangling").string(), 2, unopened(dir / "dangling", "No such file or directory"), 4,
         portFailed},
    };
    const std::filesystem::path out = dir / "out.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        for (const char* command : {"summary", "events"}) {
            SCOPED_TRACE(command);
            EXPECT_EQ(RunKeydec({command, c.path}, out), (Outcome{c.imageStatus, c.imageError}));
            EXPECT_EQ(ReadAll(out), "");
        }
        EXPECT_EQ(RunKeydec({"export", c.path, "--table", "events", "--format", "htm", "-o",
                             (dir / "report.htm").string()},
                            out),
                  (Outcome{c.imageStatus, c.imageError}));
        EXPECT_FALSE(std::filesystem::exists(dir / "report.htm"));

        const Outcome read = RunKeydec({"read", "--port", noPort, "-o", c.path}, out);
        EXPECT_EQ(read.status, c.readStatus);
        if (c.readStatus == 4) {
            // The message, then the cause on the lines below it.
            EXPECT_NE(read.err.find(c.readError), std::string::npos) << read.err;
        } else {
            EXPECT_EQ(read.err, c.readError);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere")) << "a failed read made the link's file";
    EXPECT_EQ(ReadAll(dir / "empty"), "");
}

// A pipe with a writer is read as any file: the shell's pipeline into /dev/stdin.
TEST(CliBadInput, APipeWithAWriterIsAnImage) {
    ScratchDir dir;
    const std::string command = "cat '" + kDemo.string() + "' | '" + kKeydec.string() +
                                "' summary /dev/stdin > '" + (dir / "piped").string() + "' && '" +
                                kKeydec.string() + "' summary '" + kDemo.string() + "' > '" +
                                (dir / "direct").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadAll(dir / "piped"), ReadAll(dir / "direct"));
    EXPECT_NE(ReadAll(dir / "piped"), "");
}

TEST(CliBadInput, OutputOntoAFullDevice) {
    ScratchDir dir;
    const std::filesystem::path full = FullDevice(dir);
    for (const char* command : {"summary", "events"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(RunKeydec({command, kDemo.string()}, full),
                  (Outcome{3, "keydec: " + Tr("cannot write the output") + "\n"}));
    }
}

// An export that cannot be written names the file and the reason, and leaves a report of that
// name as it was.
TEST(CliBadInput, ExportsThatCannotBeWritten) {
    ScratchDir dir;
    const std::filesystem::path full = FullDevice(dir);
    const std::filesystem::path folder = dir / "reports";
    std::filesystem::create_directory(folder);
    for (const char* format : {"txt", "doc", "xls", "htm"}) {
        WriteAll(folder / (std::string("Отчет_N2.") + format), "earlier");
    }
    std::filesystem::permissions(folder, std::filesystem::perms(0555));
    const auto failed = [](const std::filesystem::path& p, const char* reason) {
        return Outcome{3, "keydec: " + p.string() + ": " + Tr("cannot write the report") + " (" +
                              Tr(reason) + ")\n"};
    };
    for (const char* format : {"txt", "doc", "xls", "htm"}) {
        SCOPED_TRACE(format);
        const auto exportTo = [&](const std::filesystem::path& target, bool asNobody) {
            return RunKeydec({"export", kDemo.string(), "--table", "events", "--format", format,
                              "-o", target.string()},
                             dir / "out.txt", asNobody);
        };
        EXPECT_EQ(exportTo(full, false), failed(full, "No space left on device"));
        const std::filesystem::path report = folder / (std::string("Отчет_N2.") + format);
        EXPECT_EQ(exportTo(report, true), failed(report, "Permission denied"));
        EXPECT_EQ(ReadAll(report), "earlier");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              4);
}

// A read from the device whose image cannot be saved where the user asked: onto a full
// device, over a read-only file, into a missing folder. The device, the file and the folder
// stay as they were.
TEST(CliBadInput, ReadsThatCannotBeSaved) {
    ScratchDir dir;
    KeyImage demo{};
    ASSERT_FALSE(LoadImageFile(kDemo, demo));
    test::SimProcess sim(demo, {"--no-pace"});
    std::filesystem::permissions(sim.DevicePath(),
                                 std::filesystem::perms(0666));  // for the unprivileged run
    const auto readTo = [&](const std::filesystem::path& target, bool asNobody = false) {
        return RunKeydec({"read", "--port", sim.DevicePath(), "-o", target.string()},
                         dir / "out.txt", asNobody);
    };
    const auto failed = [](const std::filesystem::path& p, std::string_view message,
                           const char* reason) {
        return Outcome{
            3, "keydec: " + p.string() + ": " + std::string(message) + " (" + Tr(reason) + ")\n"};
    };

    const std::filesystem::path full = FullDevice(dir);
    EXPECT_EQ(readTo(full), failed(full, kCannotWriteFile, "No space left on device"));
    EXPECT_TRUE(IsCharDevice(full)) << "the device was replaced by a file";

    const std::filesystem::path shared = dir / "shared";
    std::filesystem::create_directory(shared);
    std::filesystem::permissions(shared, std::filesystem::perms(0777));
    const std::filesystem::path readOnly = shared / "old.512";
    WriteAll(readOnly, "earlier");
    std::filesystem::permissions(readOnly, std::filesystem::perms(0444));
    EXPECT_EQ(readTo(readOnly, true), failed(readOnly, kCannotCreateFile, "Permission denied"));
    EXPECT_TRUE(ReadAll(readOnly) == "earlier") << "the read-only file was replaced";

    const std::filesystem::path missing = dir / "missing" / "key.512";
    EXPECT_EQ(readTo(missing), failed(missing, kCannotCreateFile, "No such file or directory"));
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared),
                            std::filesystem::directory_iterator()),
              1);
}

// The two targets of read that are not plain new files: standard output, and a private file
// that must stay private.
TEST(CliBadInput, ReadOntoStandardOutputOrAPrivateFile) {
    ScratchDir dir;
    KeyImage demo{};
    ASSERT_FALSE(LoadImageFile(kDemo, demo));
    test::SimProcess sim(demo, {"--no-pace"});
    const std::string image(demo.begin(), demo.end());

    EXPECT_EQ(RunKeydec({"read", "--port", sim.DevicePath(), "-o", "-"}, dir / "stdout.512"),
              (Outcome{0, ""}));
    EXPECT_TRUE(ReadAll(dir / "stdout.512") == image);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path("-")));

    const std::filesystem::path kept = dir / "private.512";
    WriteAll(kept, "earlier");
    std::filesystem::permissions(kept, std::filesystem::perms(0600));
    EXPECT_EQ(RunKeydec({"read", "--port", sim.DevicePath(), "-o", kept.string()}, dir / "out"),
              (Outcome{0, ""}));
    EXPECT_TRUE(ReadAll(kept) == image);
    EXPECT_EQ(std::filesystem::status(kept).permissions(), std::filesystem::perms(0600));
}

// An export ended by SIGTERM part way through writing a large report (the 9 MB .doc of a full
// log takes some 30 ms), at times spread over its run: the old report stays whole or is
// replaced whole, and no temporary file is left beside it.
TEST(CliBadInput, AnExportEndedBySignalLeavesNoPartOfItsReport) {
    ScratchDir dir;
    KeyImage full;
    full.fill(0xFF);  // 5,455 records, checked with --no-check
    WriteAll(dir / "full.512", std::string(full.begin(), full.end()));
    std::filesystem::create_directory(dir / "out");
    const std::filesystem::path report = dir / "out" / "report.doc";
    const std::vector<std::string> exportArgs = {"export",       (dir / "full.512").string(),
                                                 "--table",      "events",
                                                 "--format",     "doc",
                                                 "--no-check",   "-o",
                                                 report.string()};
    ASSERT_EQ(WaitFor(StartKeydec(exportArgs)), 0);
    const std::string whole = ReadAll(report);
    int interrupted = 0;
    for (int delayMs = 1; delayMs <= 24; delayMs += 2) {
        SCOPED_TRACE(delayMs);
        WriteAll(report, "the old report");
        const pid_t pid = StartKeydec(exportArgs);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(pid, SIGTERM);
        const int status = WaitFor(pid);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) {
            ++interrupted;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{"report.doc"});
        const std::string now = ReadAll(report);
        EXPECT_TRUE(now == "the old report" || now == whole) << now.size() << " bytes";
    }
    EXPECT_GT(interrupted, 0);
}

// A read ended part way by a signal, even one that cannot be caught, leaves nothing behind:
// until the last block is in, there is no file of it, temporary or not.
TEST(CliBadInput, AReadEndedBySignalLeavesTheOldImageAlone) {
    KeyImage demo{};
    ASSERT_FALSE(LoadImageFile(kDemo, demo));
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        ScratchDir dir;
        const std::filesystem::path target = dir / "key.512";
        WriteAll(target, "the old image");
        test::SimProcess sim(demo, {});  // paced: a few seconds for the demo key
        const pid_t pid = StartKeydec({"read", "--port", sim.DevicePath(), "-o", target.string()});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (sim.CountLog("request ") < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_GE(sim.CountLog("request "), 2) << sim.Log();
        ::kill(pid, signal);
        const int status = WaitFor(pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"key.512"});
        EXPECT_EQ(ReadAll(target), "the old image");
    }
}

// Every writer treats a link alike: followed and kept in a folder of one's own, refused in a
// shared sticky folder when someone else made it (as the kernel's protected-links rule would).
TEST(CliBadInput, ExportAndReadTreatALinkAlike) {
    if (!IsRoot()) GTEST_SKIP() << "needs root to make a link of another user";
    KeyImage demo{};
    ASSERT_FALSE(LoadImageFile(kDemo, demo));
    test::SimProcess sim(demo, {"--no-pace"});
    ScratchDir dir;
    std::filesystem::create_directory(dir / "own");
    std::filesystem::create_directory(dir / "shared");
    std::filesystem::permissions(dir / "shared", std::filesystem::perms(01777));
    const struct {
        const char* name;
        std::vector<std::string> args;  // the target follows
    } writers[] = {
        {"export", {"export", kDemo.string(), "--table", "events", "--format", "txt", "-o"}},
        {"read", {"read", "--port", sim.DevicePath(), "-o"}},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        const std::filesystem::path precious = dir / (std::string(w.name) + ".precious");
        WriteAll(precious, "kept");
        const std::filesystem::path own = dir / "own" / w.name, planted = dir / "shared" / w.name;
        std::filesystem::create_symlink(precious, own);
        std::filesystem::create_symlink(precious, planted);
        ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);

        std::vector<std::string> args = w.args;
        args.push_back(planted.string());
        const Outcome refused = RunKeydec(args, dir / "out");
        EXPECT_EQ(refused.status, 3);
        EXPECT_NE(
            refused.err.find(Tr("Permission denied (a link another user made in a shared folder)")),
            std::string::npos)
            << refused.err;
        EXPECT_EQ(ReadAll(precious), "kept");

        args.back() = own.string();
        EXPECT_EQ(RunKeydec(args, dir / "out"), (Outcome{0, ""}));
        EXPECT_TRUE(std::filesystem::is_symlink(own));
        EXPECT_NE(ReadAll(precious), "kept");
    }
    EXPECT_TRUE(ReadAll(dir / "read.precious") == std::string(demo.begin(), demo.end()));
}

}  // namespace
}  // namespace keydec
