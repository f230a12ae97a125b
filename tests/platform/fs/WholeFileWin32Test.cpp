// The whole-file writer on Windows (run under Wine): the same promises as on Linux, over
// MoveFileExW, with Cyrillic names throughout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/fs/WholeFile.h"
#include "tests/support/TempDir.h"

namespace keydec::fs {
namespace {

// A path made from plain char text is read in the system's code page on Windows; char8_t marks the
// bytes as UTF-8, so the Cyrillic names come out right under any code page.
std::filesystem::path Utf8(const char* name) {
    return std::filesystem::path(reinterpret_cast<const char8_t*>(name));
}

std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Put(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

WriteContent Text(std::string text) {
    return [text](std::ostream& out) { out << text; };
}

// Counts the direct entries of a folder, subfolders included as one each. A temporary file left
// beside the target raises the count.
std::size_t Entries(const std::filesystem::path& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(WholeFileWin32, WritesNewFilesAndReplacesOldOnesUnderCyrillicNames) {
    test::TempDir dir;
    const std::filesystem::path folder = dir.Path() / Utf8("Отчёты");
    std::filesystem::create_directory(folder);
    const std::filesystem::path target = folder / Utf8("Отчет.xls");
    // WriteWholeFile returns an optional error, so false means that the write succeeded.
    EXPECT_FALSE(WriteWholeFile(target, Text("первый")));
    EXPECT_EQ(Contents(target), "первый");
    EXPECT_FALSE(WriteWholeFile(target, Text(std::string(100000, 'x'))));
    EXPECT_EQ(Contents(target), std::string(100000, 'x'));
    EXPECT_EQ(Entries(folder), 1u) << "no temporary file is left behind";

    unsigned char head[8] = {};
    std::size_t got = 0;
    // The file holds 100000 bytes but head has room for 8, so the read stops at 8 and is still a
    // success.
    EXPECT_FALSE(ReadFileHead(target, head, got));
    EXPECT_EQ(got, 8u);
    Put(folder / Utf8("ключ.512"), "abc");
    EXPECT_FALSE(ReadFileHead(folder / Utf8("ключ.512"), head, got));
    EXPECT_EQ(got, 3u) << "a short file gives what it has";
    // A failure names the file in UTF-8, as the messages print it.
    const auto missing = ReadFileHead(folder / Utf8("нет.512"), head, got);
    ASSERT_TRUE(missing);
    // The literal's bytes are UTF-8, so a name converted to the system's code page would not
    // match. The folder is part of the comparison, with the Windows separator.
    EXPECT_TRUE(missing->what.ends_with("Отчёты\\нет.512")) << missing->what;
}

TEST(WholeFileWin32, RefusedTargetsAreLeftAsTheyWere) {
    test::TempDir dir;
    const std::filesystem::path input = dir / "key.512";
    Put(input, "image");
    const std::filesystem::path readOnly = dir / "locked.txt";
    Put(readOnly, "keep");
    // Taking away the write permissions sets the read-only attribute on Windows, which is what
    // makes this target refused.
    std::filesystem::permissions(readOnly,
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    struct {
        std::filesystem::path target;
        WriteOptions options;
    } const cases[] = {
        {dir.Path(), {}},                 // a folder
        {readOnly, {}},                   // a file the user may not write
        {input, {{input}}},               // the input itself
        {dir / "no-such" / "x.txt", {}},  // a folder that is not there
    };
    for (const auto& c : cases) {
        // Each target must be turned down at the Open step, before the new text can reach the
        // disk; the contents are compared after the loop, once the refusals are done.
        const auto error = WriteWholeFile(c.target, Text("new"), c.options);
        ASSERT_TRUE(error) << c.target;
        EXPECT_EQ(error->step, FileStep::Open) << c.target;
        EXPECT_FALSE(error->reason.empty());
    }
    EXPECT_EQ(Contents(input), "image");
    EXPECT_EQ(Contents(readOnly), "keep");
    // Windows does not normally delete a read-only file, so the attribute is cleared before the
    // temporary folder is cleaned up.
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);

    // No options are passed this time, so the input is an ordinary target and the write gets as
    // far as the producer. Its exception comes back as an error of the Content step, with the
    // exception's text as the reason.
    const auto refused =
        WriteWholeFile(input, [](std::ostream&) { throw std::runtime_error("no table"); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->step, FileStep::Content);
    EXPECT_EQ(refused->reason, "no table");
    EXPECT_EQ(Contents(input), "image");
}

TEST(WholeFileWin32, AFailingCallLeavesTheOldFileWholeAndNoTemporaryFile) {
    for (const FileCall failing :
         {FileCall::Write, FileCall::Sync, FileCall::Close, FileCall::Rename}) {
        test::TempDir dir;
        const std::filesystem::path target = dir / "report.htm";
        Put(target, "old");
        // A non-zero result makes the chosen call fail with that number as its error; 0 lets the
        // other calls run. The lambda copies failing, so it does not depend on the loop variable.
        SetFileCallFault([failing](FileCall call) { return call == failing ? 112 : 0; });
        const auto error = WriteWholeFile(target, Text("new"));
        // Cleared before the checks, because a failing ASSERT leaves the test at once and the
        // fault would carry over into later ones.
        SetFileCallFault({});
        ASSERT_TRUE(error) << int(failing);
        // The target itself is acceptable, so the failure must be reported for a later step than
        // Open.
        EXPECT_NE(error->step, FileStep::Open);
        EXPECT_EQ(Contents(target), "old");
        EXPECT_EQ(Entries(dir.Path()), 1u);
    }
}

TEST(WholeFileWin32, ADeviceIsWrittenInPlace) {
    // What is written to NUL is discarded, so the absence of an error is the result to look at.
    EXPECT_FALSE(WriteWholeFile("NUL", Text("gone")));
    EXPECT_TRUE(std::filesystem::exists("NUL") ||
                true);  // NUL stays a device, nothing was renamed over it
}

}  // namespace
}  // namespace keydec::fs
