/*
 * Checks on a real Linux file system that WriteWholeFile either puts the full content in place or
 * leaves the old file as it was, and that ReadFileHead does not hang on a pipe. Each test builds
 * its files in a fresh TempDir, writes through a small producer callback, then compares the
 * outcome, the content and the folder's list of names; a leftover temporary file would show up in
 * that list. Failures come from refused targets, from a fault hook put in front of the file calls,
 * from throwing producers and from signals raised in a forked child. The hook outlasts a single
 * call, so a test that sets it must also clear it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/fs/WholeFile.h"
#include "tests/support/PosixFiles.h"
#include "tests/support/TempDir.h"

namespace keydec::fs {
namespace {

using test::TempDir;

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// alike here; the lists of names tell them apart.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

using test::Mode;
using test::Names;

WriteContent Bytes(std::string text) {
    return [text = std::move(text)](std::ostream& out) { out << text; };
}

// Folds success and failure into one string, so a single EXPECT_EQ covers both and prints the
// actual reason when it does not match.
std::string Outcome(const std::optional<FileError>& error) {
    return error ? error->reason : "written";
}

TEST(WholeFile, WritesNewFilesReplacesOldOnesAndFollowsLinks) {
    TempDir dir;
    // umask can be read only by setting it, so a throwaway value goes in and the real one is put
    // back on the next line.
    const mode_t mask = ::umask(022);
    ::umask(mask);

    EXPECT_EQ(Outcome(WriteWholeFile(dir / "new", Bytes("one"))), "written");
    EXPECT_EQ(ReadAll(dir / "new"), "one");
    // A new file gets the mode a plain open would give it: with a mask of 022, 0666 becomes 0644.
    EXPECT_EQ(Mode(dir / "new"), 0666 & ~mask);

    // A replaced file keeps its mode, a private one stays private; set-ID bits go.
    WriteAll(dir / "private", "old");
    ::chmod((dir / "private").c_str(), 0600);
    EXPECT_EQ(Outcome(WriteWholeFile(dir / "private", Bytes("two"))), "written");
    EXPECT_EQ(ReadAll(dir / "private"), "two");
    EXPECT_EQ(Mode(dir / "private"), 0600u);
    WriteAll(dir / "setid", "old");
    ::chmod((dir / "setid").c_str(), 06755);
    EXPECT_EQ(Outcome(WriteWholeFile(dir / "setid", Bytes("three"))), "written");
    // 06755 is set-user-ID (04000) and set-group-ID (02000) on top of 0755; only the last part
    // survives the replacement.
    EXPECT_EQ(Mode(dir / "setid"), 0755u);

    // A link stays a link, through a linked folder too; the file it names gets the content,
    // and a dangling link's file is made.
    std::filesystem::create_directory(dir / "real");
    std::filesystem::create_directory_symlink("real", dir / "alias");
    // A relative link is resolved from the folder that holds it, here real, so ../private names
    // the file private directly under dir, even when the link is reached through alias.
    std::filesystem::create_symlink("../private", dir / "real" / "link");
    EXPECT_EQ(Outcome(WriteWholeFile(dir / "alias" / "link", Bytes("four"))), "written");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "real" / "link"));
    EXPECT_EQ(ReadAll(dir / "private"), "four");
    std::filesystem::create_symlink("made-through-link", dir / "dangling");
    EXPECT_EQ(Outcome(WriteWholeFile(dir / "dangling", Bytes("five"))), "written");
    EXPECT_EQ(ReadAll(dir / "made-through-link"), "five");

    // The longest name a folder allows still leaves room for the temporary file.
    const std::string longest(255, 'k');
    EXPECT_EQ(Outcome(WriteWholeFile(dir / longest, Bytes("six"))), "written");
    EXPECT_EQ(ReadAll(dir / longest), "six");

    // The list is exact: a temporary file left by one of the writes above would be an extra entry,
    // and a link replaced under another name would show as well.
    EXPECT_EQ(Names(dir.Path()),
              (std::vector<std::string>{"alias", "dangling", longest, "made-through-link", "new",
                                        "private", "real", "setid"}));
}

TEST(WholeFile, RefusedTargetsAreLeftAsTheyWere) {
    TempDir dir;
    WriteAll(dir / "input.512", "the image");
    std::filesystem::create_symlink("input.512", dir / "input-link");
    std::filesystem::create_directory(dir / "folder");
    const struct {
        const char* name;
        std::filesystem::path target;
        const char* reason;
    } cases[] = {
        {"a folder", dir / "folder", "Is a directory"},
        {"a name ending in a slash", dir / "new/", "Is a directory"},
        {"a missing folder", dir / "missing" / "x", "No such file or directory"},
        {"a file as a folder", dir / "input.512" / "x", "Not a directory"},
        {"a name too long", dir / std::string(256, 'k'), "File name too long"},
        {"the input", dir / "input.512", "the same file as the input"},
        {"the input through a link", dir / "input-link", "the same file as the input"},
        {"the input by another path", dir / "folder" / ".." / "input.512",
         "the same file as the input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The inner braces name the input file that must not be overwritten; the last three cases
        // reach it directly, through a link and through a path with "..".
        const WriteOptions options{{dir / "input.512"}};
        // The target is judged on construction, before a producer is involved, so a caller can
        // report a bad target before doing the work of making the content.
        WholeFileTarget checked(c.target, options);
        ASSERT_TRUE(checked.Error());
        EXPECT_EQ(checked.Error()->reason, c.reason);
        EXPECT_EQ(checked.Error()->step, FileStep::Open);
        EXPECT_EQ(checked.Error()->what, c.target.string());
        // The one-step call must refuse for the same reason as the separate check, so the two ways
        // in cannot drift apart.
        EXPECT_EQ(Outcome(WriteWholeFile(c.target, Bytes("report"), options)), c.reason);
    }
    EXPECT_EQ(ReadAll(dir / "input.512"), "the image");
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"folder", "input-link", "input.512"}));
}

TEST(WholeFile, APlainFileTargetIsNeverALinkADeviceOrAPipe) {
    TempDir dir;
    WriteAll(dir / "theirs", "theirs");
    std::filesystem::create_symlink("theirs", dir / "link");
    std::filesystem::create_symlink("made", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "real");
    std::filesystem::create_directory_symlink("real", dir / "alias");
    WriteOptions plain;
    // With plainFile set, the last part of the path must itself be a regular file or not exist
    // yet; links in the folders leading to it are still followed.
    plain.plainFile = true;
    const struct {
        std::filesystem::path target;
        const char* outcome;
    } cases[] = {
        {dir / "link", "a symbolic link"},    {dir / "dangling", "a symbolic link"},
        {dir / "fifo", "not a regular file"}, {"/dev/null", "not a regular file"},
        {dir / "alias" / "new", "written"},  // a linked folder on the way is the user's
        {dir / "theirs", "written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.string());
        EXPECT_EQ(Outcome(WriteWholeFile(c.target, Bytes("ours"), plain)), c.outcome);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    // Had the dangling link been followed, its file would have been created, as happens without
    // plainFile in the first test.
    EXPECT_FALSE(std::filesystem::exists(dir / "made"));
    EXPECT_EQ(ReadAll(dir / "real" / "new"), "ours");
    EXPECT_EQ(Names(dir.Path()),
              (std::vector<std::string>{"alias", "dangling", "fifo", "link", "real", "theirs"}));
}

// Each call that can fail once the temporary file exists, made to fail: the old file stays
// whole and nothing is left beside it.
TEST(WholeFile, AFailingCallLeavesTheOldFileWhole) {
    TempDir dir;
    const std::filesystem::path target = dir / "key.512";
    const std::string big(300000, 'x');  // more than one buffer's worth
    const struct {
        FileCall call;
        FileStep step;
        int error;
    } cases[] = {
        {FileCall::Write, FileStep::Write, ENOSPC},
        {FileCall::Sync, FileStep::Sync, EIO},
        {FileCall::Close, FileStep::Close, EDQUOT},
        {FileCall::Rename, FileStep::Rename, EXDEV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        // The old content is written afresh in each round, so a round that did damage the file
        // cannot make the next one fail as well.
        WriteAll(target, "the old image");
        // The hook returns an errno value for the one call under test and 0 for the others, which
        // lets them go ahead. For the Rename case, writing, syncing and closing really happen
        // first.
        SetFileCallFault([&](FileCall call) { return call == c.call ? c.error : 0; });
        const auto error = WriteWholeFile(target, Bytes(big));
        // Cleared before the first ASSERT, which returns from the test on failure; otherwise the
        // hook would stay set for later tests while holding references to locals that are gone.
        SetFileCallFault({});
        ASSERT_TRUE(error);
        EXPECT_EQ(error->step, c.step);
        EXPECT_EQ(error->what, target.string());
        EXPECT_EQ(error->reason, std::strerror(c.error));
        EXPECT_EQ(ReadAll(target), "the old image");
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"key.512"});
    }
    // A producer that refuses leaves the file too, with its own reason.
    const auto refused = WriteWholeFile(target, [](std::ostream& out) {
        // Some output comes before the exception, so the test covers a partly written temporary
        // file and not just an empty one.
        out << "half";
        throw std::length_error("too many rows");
    });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->step, FileStep::Content);
    EXPECT_EQ(refused->reason, "too many rows");
    EXPECT_EQ(ReadAll(target), "the old image");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"key.512"});
}

// As the kernel's protected-links rule: in a shared sticky folder, a link of a third user is
// not followed; the caller's own link, and any link in a private folder, is.
TEST(WholeFile, ALinkPlantedInASharedFolderIsRefused) {
    // Giving a link to another user needs root, so without it the test is skipped rather than
    // failed.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another user";
    TempDir dir;
    WriteAll(dir / "precious", "root's file");
    std::filesystem::create_directory(dir / "shared");
    ::chmod((dir / "shared").c_str(), 01777);
    std::filesystem::create_directory(dir / "private");
    for (const char* folder : {"shared", "private"}) {
        std::filesystem::create_symlink(dir / "precious", dir / folder / "planted");
        // lchown changes the owner of the link itself; chown would follow it and give away
        // precious instead.
        ASSERT_EQ(::lchown((dir / folder / "planted").c_str(), 65534, 65534), 0);
    }
    std::filesystem::create_symlink(dir / "precious", dir / "shared" / "own");

    const auto planted = WriteWholeFile(dir / "shared" / "planted", Bytes("report"));
    ASSERT_TRUE(planted);
    EXPECT_EQ(planted->reason, "Permission denied (a link another user made in a shared folder)");
    EXPECT_EQ(ReadAll(dir / "precious"), "root's file");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "shared" / "planted"));

    // The same shared folder and the same final file as in the refused case: only the link's owner
    // differs, so the refusal depends on that owner and not on the folder alone.
    EXPECT_EQ(Outcome(WriteWholeFile(dir / "shared" / "own", Bytes("own"))), "written");
    EXPECT_EQ(ReadAll(dir / "precious"), "own");
    EXPECT_EQ(Outcome(WriteWholeFile(dir / "private" / "planted", Bytes("private"))), "written");
    EXPECT_EQ(ReadAll(dir / "precious"), "private");
}

// A signal that ends the program half way through a large write takes the temporary file
// with it.
TEST(WholeFile, AnInterruptingSignalRemovesTheTemporaryFile) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        WriteAll(dir / "report.xls", "the old report");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(signal, SIG_DFL);
            // The signal is raised inside the producer, when the temporary file exists but has not
            // yet replaced the report. If the child outlived it, it would leave through _exit(0)
            // and WIFSIGNALED would be false in the parent.
            WriteWholeFile(dir / "report.xls", [signal](std::ostream& out) {
                out << std::string(1 << 20, 'x');
                ::raise(signal);
                out << "never";
            });
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"report.xls"});
        EXPECT_EQ(ReadAll(dir / "report.xls"), "the old report");
    }
}

TEST(WholeFile, PipesAreWrittenInPlaceAndNeverWaitedFor) {
    TempDir dir;
    const std::filesystem::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // Nobody reads: an error at once, when the target is checked.
    WholeFileTarget unread(fifo);
    ASSERT_TRUE(unread.Error());
    EXPECT_EQ(unread.Error()->reason, "no process reads from the pipe");

    // A reader that is there when the target is checked gets the content.
    const int readFd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readFd, 0);
    ::fcntl(readFd, F_SETFL, 0);
    WholeFileTarget read(fifo);
    EXPECT_FALSE(read.Error());
    std::string received;
    // The content has to be drained while it is written: 200000 bytes are more than a Linux pipe
    // holds by default (65536), so without this thread Write would block.
    std::thread reader([&] {
        char buf[4096];
        for (ssize_t n; (n = ::read(readFd, buf, sizeof buf)) > 0;) received.append(buf, n);
    });
    const std::string big(200000, 'p');
    EXPECT_EQ(Outcome(read.Write(Bytes(big))), "written");
    // The reader stops only when read returns 0, once the last writing end is closed. The target
    // object is still alive here, so Write itself must have closed its end or this join would
    // hang.
    reader.join();
    ::close(readFd);
    EXPECT_EQ(received, big);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo)) << "never replaced by a file";

    // A reader that leaves is an error, not the end of the program.
    const int quitter = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // The reader is present for the check and gone before the write. Writing then normally raises
    // SIGPIPE, which would end the test program; the test expects the EPIPE text as a reason
    // instead.
    WholeFileTarget left(fifo);
    ::close(quitter);
    EXPECT_EQ(Outcome(left.Write(Bytes(big))), "Broken pipe");
}

TEST(WholeFile, ReadingNeverWaitsForAWriter) {
    TempDir dir;
    std::array<unsigned char, 16> buf{};
    std::size_t got = 0;

    const std::filesystem::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto error = ReadFileHead(fifo, buf, got);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->what, fifo.string());
    EXPECT_EQ(error->reason, "no process writes to the pipe");

    // A pipe with a writer is read as it comes, however slowly.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::thread writer([&] {
        (void)!::write(fds[1], "abc", 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        (void)!::write(fds[1], "def", 3);
        ::close(fds[1]);
    });
    // Opening /proc/self/fd/N reaches the unnamed pipe by a path. The first read may give just
    // "abc", so reading must go on until the writer closes; got ends at 6 of the 16 bytes.
    EXPECT_EQ(ReadFileHead("/proc/self/fd/" + std::to_string(fds[0]), buf, got), std::nullopt);
    writer.join();
    ::close(fds[0]);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + got), "abcdef");

    // The main window's reads take files and devices only.
    error = ReadFileHead(fifo, buf, got, ReadFrom::FileOrDevice);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->reason, "not a file or a device");
    // /dev/zero never ends, so the size of the buffer is what stops the read, and got equals 16.
    EXPECT_EQ(ReadFileHead("/dev/zero", buf, got, ReadFrom::FileOrDevice), std::nullopt);
    EXPECT_EQ(got, buf.size());
    error = ReadFileHead(dir.Path(), buf, got);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->reason, "Is a directory");
}

}  // namespace
}  // namespace keydec::fs
