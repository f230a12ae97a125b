// Bad inputs as a user of keydec meets them: image files that cannot be read, and output that
// cannot be written. Each ends with a clear message on stderr and its own exit status.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iterator>
#include <string>
#include <vector>

#include "Sandbox.h"
#include "image/ImageFile.h"
#include "tests/sim/SimProcess.h"

namespace keydec {
namespace {

using namespace hardening;

const fs::path kKeydec = fs::path(KEYDEC_BINARY_DIR) / "src/cli/keydec";
const fs::path kDemo = fs::path(KEYDEC_SOURCE_DIR) / "samples/demo.512";

struct Outcome {
    int status = -1;
    std::string err;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) { *os << o.status << " \"" << o.err << "\""; }

// Runs keydec with its standard output on `out` (a file or a device) and returns its exit
// status and what it wrote to stderr.
Outcome RunKeydec(std::vector<std::string> args, const fs::path& out, bool asNobody = false) {
    int errPipe[2];
    if (::pipe(errPipe) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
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

TEST(CliBadInput, ImageFilesThatCannotBeRead) {
    ScratchDir dir;
    fs::create_directory(dir / "folder.512");
    WriteAll(dir / "locked.512", ReadAll(kDemo));
    fs::permissions(dir / "locked.512", fs::perms(0200));
    const fs::path out = dir / "out.txt";
    const auto refused = [&](const fs::path& p, const char* reason) {
        return Outcome{2,
                       "keydec: " + p.string() + ": Файл не удается открыть ! (" + reason + ")\n"};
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

// An empty file loads as 65,536 bytes of 0xFF: no key image for the summary, and the event
// log of every record that fits.
TEST(CliBadInput, EmptyImageFile) {
    ScratchDir dir;
    WriteAll(dir / "empty.512", "");
    EXPECT_EQ(RunKeydec({"summary", (dir / "empty.512").string()}, dir / "out.txt"),
              (Outcome{1, "Файл не верный !\n"}));
    EXPECT_EQ(RunKeydec({"events", (dir / "empty.512").string()}, dir / "out.txt"),
              (Outcome{0, ""}));
    EXPECT_NE(ReadAll(dir / "out.txt").find("5454"), std::string::npos);
}

TEST(CliBadInput, OutputOntoAFullDevice) {
    ScratchDir dir;
    const fs::path full = FullDevice(dir);
    for (const char* command : {"summary", "events"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(RunKeydec({command, kDemo.string()}, full),
                  (Outcome{3, "keydec: cannot write the output\n"}));
    }
}

// An export that cannot be written names the file and the reason, and leaves a report of that
// name as it was.
TEST(CliBadInput, ExportsThatCannotBeWritten) {
    ScratchDir dir;
    const fs::path full = FullDevice(dir);
    const fs::path folder = dir / "reports";
    fs::create_directory(folder);
    for (const char* format : {"txt", "doc", "xls", "htm"}) {
        WriteAll(folder / (std::string("Отчет_N2.") + format), "earlier");
    }
    fs::permissions(folder, fs::perms(0555));
    const auto failed = [](const fs::path& p, const char* reason) {
        return Outcome{2, "keydec: " + p.string() + ": cannot write the report (" + reason + ")\n"};
    };
    for (const char* format : {"txt", "doc", "xls", "htm"}) {
        SCOPED_TRACE(format);
        const auto exportTo = [&](const fs::path& target, bool asNobody) {
            return RunKeydec({"export", kDemo.string(), "--table", "events", "--format", format,
                              "-o", target.string()},
                             dir / "out.txt", asNobody);
        };
        EXPECT_EQ(exportTo(full, false), failed(full, "No space left on device"));
        const fs::path report = folder / (std::string("Отчет_N2.") + format);
        EXPECT_EQ(exportTo(report, true), failed(report, "Permission denied"));
        EXPECT_EQ(ReadAll(report), "earlier");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 4);
}

// A read from the device whose image cannot be saved where the user asked: onto a full
// device, over a read-only file, into a missing folder. The device, the file and the folder
// stay as they were.
TEST(CliBadInput, ReadsThatCannotBeSaved) {
    ScratchDir dir;
    KeyImage demo{};
    ASSERT_FALSE(LoadImageFile(kDemo, demo));
    test::SimProcess sim(demo, {"--no-pace"});
    fs::permissions(sim.DevicePath(), fs::perms(0666));  // for the unprivileged run
    const auto readTo = [&](const fs::path& target, bool asNobody = false) {
        return RunKeydec({"read", "--port", sim.DevicePath(), "-o", target.string()},
                         dir / "out.txt", asNobody);
    };
    const auto failed = [](const fs::path& p, std::string_view message, const char* reason) {
        return Outcome{
            3, "keydec: " + p.string() + ": " + std::string(message) + " (" + reason + ")\n"};
    };

    const fs::path full = FullDevice(dir);
    EXPECT_EQ(readTo(full), failed(full, kCannotWriteFile, "No space left on device"));
    EXPECT_TRUE(IsCharDevice(full)) << "the device was replaced by a file";

    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(0777));
    const fs::path readOnly = shared / "old.512";
    WriteAll(readOnly, "earlier");
    fs::permissions(readOnly, fs::perms(0444));
    EXPECT_EQ(readTo(readOnly, true), failed(readOnly, kCannotCreateFile, "Permission denied"));
    EXPECT_TRUE(ReadAll(readOnly) == "earlier") << "the read-only file was replaced";

    const fs::path missing = dir / "missing" / "key.512";
    EXPECT_EQ(readTo(missing), failed(missing, kCannotCreateFile, "No such file or directory"));
    EXPECT_FALSE(fs::exists(missing.parent_path()));
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace keydec
