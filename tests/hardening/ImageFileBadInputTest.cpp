// Image files that are missing, unreadable, odd in size, or that change while they are read;
// saves that cannot succeed. Each is answered by an error, and nothing is lost: a failed load
// leaves the key image as it was, a failed save leaves what was on the disk.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Sandbox.h"
#include "image/ImageFile.h"
#include "image/KeyImage.h"
#include "tests/support/PosixFiles.h"

namespace keydec {
namespace {

using namespace hardening;

// Bytes 1 to 250: never 0x00, 0xFE (the earlier image) nor 0xFF (the fill).
std::string Pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i % 250 + 1);
    return s;
}

// What an earlier load left in the key image.
KeyImage Earlier() {
    KeyImage image;
    image.fill(0xFE);
    image[0] = 0xAA;
    image[1] = 0x55;
    return image;
}

// The image a load of `bytes` must give.
KeyImage Loaded(const std::string& bytes) {
    KeyImage image;
    image.fill(0xFF);
    for (std::size_t i = 0; i < bytes.size() && i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(bytes[i]);
    }
    return image;
}

TEST(ImageFileBadInput, RefusedLoadsLeaveTheImageAlone) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "folder.512");
    const std::filesystem::path locked = dir / "locked.512";
    WriteAll(locked, Pattern(kImageSize));
    std::filesystem::permissions(locked, std::filesystem::perms(0200));

    const auto refusal = [](const std::filesystem::path& p) -> std::string {
        KeyImage image = Earlier();
        const auto error = LoadImageFile(p, image);
        if (!error) return "loaded";
        if (image != Earlier()) return "image changed";
        return error->what + " / " + error->reason;
    };
    EXPECT_EQ(refusal(dir / "missing.512"),
              std::string(kCannotOpenFile) + " / No such file or directory");
    EXPECT_EQ(refusal(dir / "folder.512"), std::string(kCannotOpenFile) + " / Is a directory");
    EXPECT_EQ(RunUnprivileged([&] { return refusal(locked); }),
              std::string(kCannotOpenFile) + " / Permission denied");
}

TEST(ImageFileBadInput, AnyLengthLoads) {
    ScratchDir dir;
    for (const std::size_t size : {std::size_t{0}, std::size_t{70000}}) {
        SCOPED_TRACE(size);
        const std::string bytes = Pattern(size);
        WriteAll(dir / "key.512", bytes);
        KeyImage image = Earlier();
        ASSERT_FALSE(LoadImageFile(dir / "key.512", image));
        EXPECT_EQ(image, Loaded(bytes));
    }
}

// A pipe hands over its bytes in pieces and has no size to ask for in advance.
TEST(ImageFileBadInput, PipeDeliveringPiecesLoadsAllOfThem) {
    ScratchDir dir;
    const std::filesystem::path fifo = dir / "pipe.512";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string bytes = Pattern(50000);
    // The writer is there before the load starts (a load never waits for one); the reading
    // end held here only lets the writer's open return.
    const int holder = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    std::promise<void> opened;
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        opened.set_value();
        if (fd < 0) return;
        for (std::size_t at = 0; at < bytes.size(); at += 10000) {
            if (::write(fd, bytes.data() + at, 10000) != 10000) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(fd);
    });
    opened.get_future().wait();
    KeyImage image = Earlier();
    const auto error = LoadImageFile(fifo, image);
    writer.join();
    ::close(holder);
    ASSERT_FALSE(error) << error->reason;
    EXPECT_EQ(image, Loaded(bytes));
}

// Another program cuts the file down and writes it again while we load it, over and over. A
// load may see any length, and zeros where a cut raced with our read (the kernel zeroes the
// cut-off part of a page), but nothing else: no byte of the earlier image, and 0xFF only after
// the last byte read.
TEST(ImageFileBadInput, FileShrinkingWhileReadGivesAConsistentImage) {
    ScratchDir dir;
    const std::filesystem::path path = dir / "key.512";
    const std::string bytes = Pattern(kImageSize);
    WriteAll(path, bytes);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0) return;
        for (off_t len = 1; !stop; len = (len * 7919 + 13) % kImageSize) {
            if (::ftruncate(fd, len) != 0) break;
            if (::pwrite(fd, bytes.data(), kImageSize, 0) != static_cast<ssize_t>(kImageSize))
                break;
        }
        ::close(fd);
    });
    struct Joiner {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Joiner() {
            stop = true;
            thread.join();
        }
    } joiner{stop, changer};

    for (int round = 0; round < 300; ++round) {
        KeyImage image = Earlier();
        const auto error = LoadImageFile(path, image);
        if (error) {
            ASSERT_EQ(image, Earlier()) << "a failed load changed the image";
            continue;
        }
        std::size_t end = kImageSize;
        while (end > 0 && image[end - 1] == 0xFF) --end;
        for (std::size_t i = 0; i < end; ++i) {
            ASSERT_TRUE(image[i] == static_cast<std::uint8_t>(bytes[i]) || image[i] == 0)
                << "round " << round << ": byte " << i << " is " << int{image[i]};
        }
    }
}

TEST(ImageFileBadInput, RefusedSavesLoseNothing) {
    ScratchDir dir;
    KeyImage image;
    image.fill(0x11);

    const std::filesystem::path readOnly = dir / "old.512";
    const std::string old = Pattern(kImageSize);
    WriteAll(readOnly, old);
    std::filesystem::permissions(readOnly, std::filesystem::perms(0444));
    EXPECT_EQ(RunUnprivileged([&]() -> std::string {
                  const auto error = SaveImageFile(readOnly, image);
                  return error ? error->what + " / " + error->reason : "saved";
              }),
              std::string(kCannotCreateFile) + " / Permission denied");
    EXPECT_EQ(ReadAll(readOnly), old);

    const std::filesystem::path missing = dir / "no such folder" / "key.512";
    const auto error = SaveImageFile(missing, image);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->what, kCannotCreateFile);
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
}

// A disk that fills up, or a file-size limit, part way through a save: the image saved
// earlier under that name stays whole.
TEST(ImageFileBadInput, ASaveThatRunsOutOfRoomKeepsTheOldImage) {
    ScratchDir dir;
    const std::filesystem::path disk = dir / "disk";
    std::filesystem::create_directory(disk);
    KeyImage image;
    image.fill(0x22);
    const std::string old = Pattern(kImageSize);
    const auto save = [&](const std::filesystem::path& path,
                          const std::function<void()>& constrain) {
        WriteAll(path, old);
        constrain();
        const auto error = SaveImageFile(path, image);
        const std::string kept = ReadAll(path) == old ? "old image whole" : "old image lost";
        return (error ? error->what + " / " + error->reason : "saved") + " / " + kept;
    };
    const std::string full =
        RunWithSmallDisk(disk, 100 * 1024, [&] { return save(disk / "k.512", [] {}); });
    const bool smallDisk = full.rfind("child:", 0) != 0;
    if (smallDisk) {
        EXPECT_EQ(full,
                  std::string(kCannotWriteFile) + " / No space left on device / old image whole");
    }
    const std::string limited = RunInChild(
        [&] {
            return save(dir / "k.512", [] {
                ::signal(SIGXFSZ, SIG_DFL);  // which would end the program
                const rlimit limit{40960, 40960};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        },
        false);
    EXPECT_EQ(limited, std::string(kCannotWriteFile) + " / File too large / old image whole");
    // And no temporary file left beside it.
    EXPECT_EQ(test::Names(dir.Path()), (std::vector<std::string>{"disk", "k.512"}));
    if (!smallDisk) GTEST_SKIP() << "the full disk needs a small disk of its own: " << full;
}

TEST(ImageFileBadInput, SaveOntoAFullDeviceIsAWriteError) {
    ScratchDir dir;
    const std::filesystem::path full = FullDevice(dir);
    KeyImage image{};
    const auto error = SaveImageFile(full, image);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->what, kCannotWriteFile);
    EXPECT_EQ(error->reason, "No space left on device");
    EXPECT_TRUE(IsCharDevice(full));
}

}  // namespace
}  // namespace keydec
