/*
 * Checks that a key image survives the trip to disk and back, and that failed saves and loads
 * report an error without side effects. Each test works in its own temporary directory, made
 * before it and removed after it. The byte helpers go through plain standard streams, so a save
 * can be checked without the loader and a load without the saver. Patterned() supplies a buffer
 * whose old content is known, which shows what a load overwrote or left alone.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "image/ImageFile.h"
#include "tests/support/SystemError.h"

namespace keydec {
namespace {

class ImageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test programs running side by side out of each
        // other's directory.
        dir_ = std::filesystem::temp_directory_path() /
               ("keydec-imagefile-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed run may have left a directory of this name; remove_all does not fail when there
        // is none.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path WriteBytes(const std::string& name,
                                     const std::vector<std::uint8_t>& bytes) {
        const std::filesystem::path p = dir_ / name;
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the path is returned.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    static std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static KeyImage Patterned() {
        KeyImage image;
        // 7 is odd, so each run of 256 bytes holds every value once: byte 0 is 3, byte 36 is 255,
        // byte 37 wraps to 6.
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<std::uint8_t>(i * 7 + 3);
        return image;
    }

    std::filesystem::path dir_;
};

TEST_F(ImageFileTest, SavingAFreshImageWritesZeros) {
    const KeyImage image{};
    ASSERT_EQ(SaveImageFile(dir_ / "zero.512", image), std::nullopt);
    EXPECT_EQ(ReadBytes(dir_ / "zero.512"), std::vector<std::uint8_t>(kImageSize, 0));
}

TEST_F(ImageFileTest, SaveAndLoadGiveBackEveryByte) {
    // Every byte value, line ends and end-of-file marks included, under a name with no
    // extension: the name is used as given.
    KeyImage image;
    std::mt19937 gen(42);
    for (auto& b : image) b = static_cast<std::uint8_t>(gen());
    image[0] = 0x0D;
    image[1] = 0x0A;
    image[2] = 0x1A;
    ASSERT_EQ(SaveImageFile(dir_ / "key", image), std::nullopt);
    EXPECT_EQ(std::filesystem::file_size(dir_ / "key"), kImageSize);

    // Saving again over the file empties it first.
    ASSERT_EQ(SaveImageFile(dir_ / "key", image), std::nullopt);
    KeyImage loaded{};
    ASSERT_EQ(LoadImageFile(dir_ / "key", loaded), std::nullopt);
    EXPECT_EQ(loaded, image);
}

TEST_F(ImageFileTest, AnyLengthLoadsWithTheRestSetTo0xFF) {
    for (std::size_t size : {0u, 1u, 100u, 65535u, 65536u, 65537u, 70000u}) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
        const std::filesystem::path p = WriteBytes("f" + std::to_string(size), bytes);
        // The old content is neither zeros nor 0xFF throughout, so a tail that the load did not
        // fill would show.
        KeyImage image = Patterned();
        ASSERT_EQ(LoadImageFile(p, image), std::nullopt) << size;
        for (std::size_t i = 0; i < kImageSize; ++i) {
            // Size 100 wants 99 at byte 99 and 0xFF from byte 100 on; size 70000 loads without an
            // error and its bytes past kImageSize are dropped.
            const std::uint8_t want = i < size ? bytes[i] : 0xFF;
            ASSERT_EQ(image[i], want) << "size " << size << ", byte " << i;
        }
    }
}

TEST_F(ImageFileTest, FailedLoadLeavesTheImageAlone) {
    // A directory must give the same error as a missing file, although POSIX systems can open one
    // for reading and fail only at the read.
    for (const std::filesystem::path& p : {dir_ / "missing.512", dir_}) {
        KeyImage image = Patterned();
        const auto error = LoadImageFile(p, image);
        ASSERT_TRUE(error.has_value()) << p;
        EXPECT_EQ(error->what, kCannotOpenFile);
        EXPECT_FALSE(error->reason.empty());
        EXPECT_EQ(image, Patterned());
    }
}

TEST_F(ImageFileTest, SaveReportsCreateAndWriteFailures) {
    const KeyImage image{};
    const auto notCreated = SaveImageFile(dir_ / "no-such-folder" / "key.512", image);
    ASSERT_TRUE(notCreated.has_value());
    EXPECT_EQ(notCreated->what, kCannotCreateFile);
    EXPECT_FALSE(notCreated->reason.empty());

    const auto folder = SaveImageFile(dir_, image);
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(folder->what, kCannotCreateFile);

    // A full disk at each step after the file is made, on every system through the writer's
    // seam; the file that was not written is not left behind either.
    for (const fs::FileCall step :
         {fs::FileCall::Write, fs::FileCall::Sync, fs::FileCall::Close, fs::FileCall::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        fs::SetFileCallFault(
            [step](fs::FileCall call) { return call == step ? test::DiskFullError() : 0; });
        const auto full = SaveImageFile(dir_ / "key.512", image);
        // Cleared before the assertions: a failing ASSERT leaves the test at once, and the fault
        // would stay set for later tests.
        fs::SetFileCallFault({});
        ASSERT_TRUE(full.has_value()) << "a write to a full disk was reported as success";
        EXPECT_EQ(full->what, kCannotWriteFile);
        EXPECT_FALSE(full->reason.empty());
        EXPECT_FALSE(std::filesystem::exists(dir_ / "key.512"));
        // Also catches a leftover under another name, which the check for key.512 would miss.
        EXPECT_TRUE(std::filesystem::is_empty(dir_));
    }
}

}  // namespace
}  // namespace keydec
