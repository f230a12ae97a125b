// The archive's behaviour that only Linux can set up: an unprivileged user, a small disk,
// processes made with fork.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "archive/Archive.h"
#include "tests/archive/ArchiveFixture.h"
#include "tests/hardening/Sandbox.h"
#include "text/Text.h"

namespace keydec::archive {
namespace {

using test::ArchiveTest;
using test::FilesIn;
using test::kNoon;
using test::LimiterKey;
using test::WriteBytes;

// The stores run unprivileged because root passes permission checks, so a mode of 0555 would not
// stop it. Each stage blocks Store at a later step: first making the limiter's folder, then making
// the lock inside a folder that exists.
TEST_F(ArchiveTest, AFolderThatCannotBeWrittenIsAClearError) {
    // The archive read-only, then only the limiter's folder (its lock cannot be made).
    const KeyImage image = LimiterKey(1, 1, 0).Image();
    // Joins both halves of the error into one text. The tests compare only its end, because the
    // path in front depends on the temporary folder.
    const auto store = [&] {
        return hardening::RunUnprivileged([&] {
            const StoreResult r = archive_.Store(image, kNoon);
            return r.error ? r.error->what + ": " + r.error->reason : std::string("stored");
        });
    };
    std::filesystem::create_directories(dir_.Root());
    std::filesystem::permissions(dir_.Root(), std::filesystem::perms(0555));
    std::string denied = store();
    EXPECT_TRUE(denied.ends_with("00001: не удается создать папку ограничителя (" +
                                 std::string(keydec::text::Tr("Permission denied")) + ")"))
        << denied;
    // The root must be writable again before 00001 is made read-only, so that the refusal can come
    // only from the limiter's folder.
    std::filesystem::permissions(dir_.Root(), std::filesystem::perms(0777));
    std::filesystem::create_directories(dir_.Root() / "00001");
    std::filesystem::permissions(dir_.Root() / "00001", std::filesystem::perms(0555));
    denied = store();
    EXPECT_TRUE(denied.ends_with("00001/.lock: нет права записи в папку ограничителя (" +
                                 std::string(keydec::text::Tr("Permission denied")) + ")"))
        << denied;

    // A file where the archive folder should be.
    WriteBytes(dir_.Dir() / "plain", "x");
    const StoreResult onFile = Archive(dir_.Dir() / "plain").Store(image, kNoon);
    ASSERT_TRUE(onFile.error);
    EXPECT_FALSE(onFile.error->reason.empty());
}

TEST_F(ArchiveTest, AFullDiskLeavesNoPartialFile) {
    const std::filesystem::path small = dir_.Dir() / "small";
    std::filesystem::create_directories(small);
    const KeyImage image = LimiterKey(2, 1, 0).Image();
    // The files are listed in the same callback as the store, so both see the small disk. The
    // expected text ends in " | .lock": the lock is made before the image is written and stays,
    // while neither an image nor a temporary file may.
    const std::string outcome = hardening::RunWithSmallDisk(small, 48 * 1024, [&] {
        const StoreResult r = Archive(small / "archive").Store(image, kNoon);
        std::string files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(small))
            if (e.is_regular_file()) files += " " + e.path().filename().string();
        return (r.error ? r.error->reason : std::string("stored")) + " |" + files;
    });
    // The callback's own text starts with a reason or with "stored", so this prefix means the
    // small disk could not be set up, which is a skip and not a failure.
    if (outcome.starts_with("child:")) GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "не удается записать файл (" +
                           std::string(keydec::text::Tr("No space left on device")) + ") | .lock");
}

TEST_F(ArchiveTest, TwoProcessesStoringAtOnceLoseNothing) {
    // Each child stores its own images and one image all of them share, as fast as it can.
    constexpr int kChildren = 4;
    constexpr int kEach = 20;
    const KeyImage shared = LimiterKey(5, 1, 2).Image();
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // A child leaves through _exit, so its forked copy of the fixture is never torn down and
        // gtest does not go on in it. After a first failure the && skips the remaining stores.
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kEach; ++i) {
                // The cycle counts never meet: child 0 uses 100 to 119, child 3 uses 160 to 179,
                // and the shared image has 1.
                const auto image =
                    LimiterKey(5, static_cast<std::uint16_t>(100 + c * kEach + i), 40).Image();
                ok = ok && archive_.Store(image, kNoon + i).stored.has_value();
                ok = ok && archive_.Store(shared, kNoon + 1000 + c).stored.has_value();
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // 4 children with 20 images each and the shared one make 81 read-outs. The children store the
    // shared image at different times, so a missed duplicate would get a name of its own and raise
    // the count.
    const Listing listing = archive_.Scan();
    EXPECT_TRUE(listing.problems.empty());
    ASSERT_EQ(listing.limiters.size(), 1u);
    EXPECT_EQ(listing.limiters[0].readouts.size(), std::size_t(kChildren * kEach + 1));
    for (const auto& name : FilesIn(dir_.Root() / "00005")) {
        const std::string n = name.string();
        EXPECT_TRUE(n == ".lock" || n.ends_with(".512")) << n;  // no temporary file left
    }
}

}  // namespace
}  // namespace keydec::archive
