/*
 * Checks the archive below the user interface: the mapping between limiter ids and folder names,
 * the rules for typed ids and crane names, and storing, scanning and describing limiters on a real
 * disk. Store files an image under its limiter's folder, and Scan reads the folders back as
 * limiters with their read-outs plus a list of problems, from which History derives flags. The
 * fixture gives each of its tests a fresh folder, so no test relies on another's files.
 * KEYDEC_ARCHIVE is shared by the whole process, and the last test changes it directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <thread>

#include "archive/Archive.h"
#include "archive/Fleet.h"
#include "image/ImageFile.h"
#include "image/Sha256.h"
#include "summary/SummaryTable.h"
#include "tests/archive/ArchiveFixture.h"

namespace keydec::archive {
namespace {

using test::ArchiveTest;
using test::FilesIn;
using test::kNoon;
using test::LimiterKey;
using test::WriteBytes;

// An id that is already a harmless file name stays as it is (kept), and the others are encoded.
// Either way the name must be non-empty, free of separators and without a leading dot, and
// FolderId must give back the exact id. "~1" has to be encoded too, since the tilde marks encoded
// names, and CON and com1.txt are device names on Windows.
TEST(FolderNameTest, UnsafeIdsAreEncodedAndComeBack) {
    struct Case {
        std::string id;
        bool kept;
    };
    // The case with a zero byte passes its length, because a string built from the bare literal
    // would end at that byte and be empty.
    const Case cases[] = {{"01473", true}, {"A-1_b.2", true}, {"..", false},
                          {".", false},    {"", false},       {"a/b", false},
                          {"a\\b", false}, {"x\ny", false},   {std::string("\0z", 2), false},
                          {"~1", false},   {"CON", false},    {"com1.txt", false},
                          {"крaн", false}, {".hidden", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string name = FolderName(c.id);
        EXPECT_EQ(name == c.id, c.kept);
        EXPECT_NE(name, "");
        EXPECT_EQ(name.find_first_of("/\\"), std::string::npos);
        EXPECT_FALSE(name.starts_with('.'));
        EXPECT_EQ(FolderId(name), c.id);
    }
    // Names no id gives: not the encoding of an unsafe id, or no encoding at all.
    for (std::string_view name : {"~3031", "~4", "~zz", "..", ""}) {
        SCOPED_TRACE(name);
        // The answer has to be nullopt and not an empty string, because the empty id is a real one
        // that makes the round trip above.
        EXPECT_EQ(FolderId(name), std::nullopt);
    }
}

// Leading zeros do not count towards the length: "0001473" has seven digits and still gives
// "01473", while 65536 is one past the largest 16-bit id. Signs, spaces, a trailing newline and
// digits of other scripts are refused, not trimmed or converted.
TEST(LimiterIdTest, DigitsInTheSummarysFormAndNothingElse) {
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"1473", "01473"},  {"01473", "01473"}, {"0001473", "01473"}, {"0", "00000"},
        {"65535", "65535"}, {"65536", {}},      {"123456", {}},       {"", {}},
        {"abc", {}},        {".", {}},          {"..", {}},           {"CON", {}},
        {"14 73", {}},      {"+1473", {}},      {"1473\n", {}},       {"१४७३", {}}};
    for (const auto& [text, id] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseLimiterId(text), id);
    }
}

// The limit counts characters, not bytes: 200 letters "я" take 400 bytes in UTF-8 and pass, and
// one more character is reported as 201. The lone \xD0 is a lead byte with nothing after it.
TEST(CraneNameTest, Utf8AndLength) {
    std::string name;
    for (int i = 0; i < 200; ++i) name += "я";
    EXPECT_EQ(CraneNameProblem(name), std::nullopt);
    EXPECT_EQ(CraneNameProblem(name + "x"), "наименование крана длиннее 200 знаков (201)");
    EXPECT_EQ(CraneNameProblem("\xD0"), "наименование крана не в кодировке UTF-8");
}

TEST_F(ArchiveTest, StoresAPlainImageNamedByTimeAndHashOnce) {
    const KeyImage image = LimiterKey(1473, 100, 3).Image();
    const StoreResult first = archive_.Store(image, kNoon);
    ASSERT_FALSE(first.error) << first.error->reason;
    EXPECT_TRUE(first.stored->added);
    const std::filesystem::path file = first.stored->file;
    EXPECT_EQ(file.parent_path(), dir_.Root() / "01473");
    EXPECT_EQ(file.filename().string(),
              LocalStamp(kNoon) + "-" + Sha256Hex(image).substr(0, 8) + ".512");
    EXPECT_TRUE(std::regex_match(file.filename().string(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d{6}-[0-9a-f]{8}\.512)")));
    KeyImage back{};
    // LoadImageFile returns its error, so a false result means the image was read.
    ASSERT_FALSE(LoadImageFile(file, back));
    EXPECT_EQ(back, image);
    EXPECT_EQ(std::filesystem::file_size(file), kImageSize);

    // The same image an hour later is the same read-out.
    const StoreResult again = archive_.Store(image, kNoon + 3600);
    // A duplicate is a success: stored is set and names the first file, with its first time stamp,
    // and only added tells that nothing was written.
    ASSERT_TRUE(again.stored);
    EXPECT_FALSE(again.stored->added);
    EXPECT_EQ(again.stored->file, file);
    // One cycle more makes a different image, so this one is added as a second read-out.
    ASSERT_TRUE(archive_.Store(LimiterKey(1473, 101, 3).Image(), kNoon + 60).stored->added);

    const Listing listing = archive_.Scan();
    EXPECT_TRUE(listing.problems.empty());
    ASSERT_EQ(listing.limiters.size(), 1u);
    EXPECT_EQ(listing.limiters[0].id, "01473");
    ASSERT_EQ(listing.limiters[0].readouts.size(), 2u);
    EXPECT_EQ(listing.limiters[0].readouts[0].path, file);  // oldest first
    EXPECT_EQ(listing.limiters[0].readouts[1].stamp, LocalStamp(kNoon + 60));
}

TEST_F(ArchiveTest, RefusesAnImageTheSummaryRefuses) {
    KeyImage image = LimiterKey(7, 1, 0).Image();
    // One changed byte is enough for a refusal. The archive folder must not exist afterwards, so
    // the image has to be checked before any folder is made.
    image[2] = 9;
    const StoreResult result = archive_.Store(image, kNoon);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->reason, kInvalidFile);
    EXPECT_FALSE(std::filesystem::exists(dir_.Root()));
}

// Five entries must be reported: the short file, the zero-filled one, notes.txt, stray.512 and the
// folder ~zz. The unfinished temporary file and the lock are passed over in silence, so the count
// would show it if either were reported.
TEST_F(ArchiveTest, DamagedAndForeignFilesAreProblemsAndSkipped) {
    const std::filesystem::path good =
        archive_.Store(LimiterKey(12, 5, 1).Image(), kNoon).stored->file;
    const std::filesystem::path folder = good.parent_path();
    const KeyImage other = LimiterKey(99, 5, 1).Image();
    std::string otherBytes(other.begin(), other.end());
    WriteBytes(folder / "2026-01-01T000000-00000000.512", std::string(100, 'x'));  // short
    WriteBytes(folder / "2026-01-02T000000-00000000.512", std::string(kImageSize, '\0'));
    WriteBytes(folder / "2026-01-03T000000-11111111.512", otherBytes);  // another limiter's
    WriteBytes(folder / "notes.txt", "hello");
    WriteBytes(folder / ".limiter.json.AbCdEf", "{");  // a write that never finished
    WriteBytes(dir_.Root() / "stray.512", otherBytes);
    std::filesystem::create_directories(dir_.Root() / "~zz");

    const Listing listing = archive_.Scan();
    std::vector<std::string> problems;
    for (const auto& p : listing.problems)
        problems.push_back(p.path.filename().string() + ": " + p.reason);
    EXPECT_EQ(problems.size(), 5u) << testing::PrintToString(problems);
    ASSERT_EQ(listing.limiters.size(), 1u);
    const auto& readouts = listing.limiters[0].readouts;
    ASSERT_EQ(readouts.size(), 2u);
    // The id comes from the image, not from the folder 00012. Its stamp in January 2026 puts it
    // before the good read-out, and the history keeps the same order as the read-outs.
    EXPECT_EQ(readouts[0].id, "00099");  // kept, and flagged by the history
    EXPECT_EQ(readouts[1].path, good);
    const auto history = History(listing.limiters[0]);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_TRUE(history[0].flags.idMismatch);
    EXPECT_FALSE(history[1].flags.idMismatch);
    for (std::string_view reason : {"не образ ключа: 100 байт", "Файл не верный !",
                                    "не считывание архива", "не папка ограничителя"}) {
        EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
            return p.find(reason) != std::string::npos;
        })) << reason;
    }
}

TEST_F(ArchiveTest, LimiterInfoIsKeptWhole) {
    const LimiterInfo info{"КС-45717 №12", "A5", "M5"};
    // Saving works before any read-out exists and makes the folder itself. The exact file list
    // below also shows that no temporary file is left beside limiter.json.
    ASSERT_FALSE(archive_.SaveInfo("01473", info));
    EXPECT_EQ(archive_.LoadInfo("01473"), info);
    EXPECT_EQ(FilesIn(dir_.Root() / "01473"),
              (std::vector<std::filesystem::path>{".lock", "limiter.json"}));
    // Storing an image later must leave the saved description alone.
    archive_.Store(LimiterKey(1473, 1, 0).Image(), kNoon);
    EXPECT_EQ(archive_.Scan().limiters.at(0).info, info);

    WriteBytes(dir_.Root() / "01473" / "limiter.json", "{\"crane\": ");
    std::optional<Problem> problem;
    // Damaged JSON gives an empty LimiterInfo, the same value as no description, so a caller has
    // to look at problem to tell them apart.
    EXPECT_EQ(archive_.LoadInfo("01473", &problem), LimiterInfo{});
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->reason.find("не файл ограничителя: "), std::string::npos);
}

TEST_F(ArchiveTest, StoresAtOnceIntoOneFolderLoseNothing) {
    // Each thread stores its own images and one image all of them share, as fast as it can;
    // only the folder's lock keeps the shared one from being stored twice.
    constexpr int kThreads = 4;
    constexpr int kEach = 20;
    const KeyImage shared = LimiterKey(6, 1, 2).Image();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run. All threads
        // use the same Archive object, unlike the processes in the Linux test, and the atomic
        // counter gathers their failures for a check after the join.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const auto image =
                    LimiterKey(6, static_cast<std::uint16_t>(100 + t * kEach + i), 40).Image();
                if (!archive_.Store(image, kNoon + i).stored) ++failures;
                if (!archive_.Store(shared, kNoon + 1000 + t).stored) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    const Listing listing = archive_.Scan();
    EXPECT_TRUE(listing.problems.empty());
    ASSERT_EQ(listing.limiters.size(), 1u);
    // 4 threads with 20 images each and the shared one make 81.
    EXPECT_EQ(listing.limiters[0].readouts.size(), std::size_t(kThreads * kEach + 1));
}

TEST(ArchiveRootTest, TheVariableNamesTheFolderInAnyScript) {
    const test::TempDir dir;
    // Cyrillic letters and a space in the path show that the UTF-8 value survives the way through
    // the environment and back into a path.
    const std::filesystem::path root = dir / "Архив ключей";
    test::SetEnvironment("KEYDEC_ARCHIVE", keydec::fs::Utf8FromPath(root));
    EXPECT_EQ(ArchiveRoot(), root);
    const Archive archive(ArchiveRoot());
    const StoreResult stored = archive.Store(LimiterKey(3, 1, 0).Image(), kNoon);
    ASSERT_TRUE(stored.stored) << stored.error->what << ": " << stored.error->reason;
    EXPECT_EQ(stored.stored->file.parent_path(), root / "00003");
    EXPECT_EQ(archive.Scan().limiters.size(), 1u);
    // With the variable emptied the default folder applies again, and later tests in this process
    // do not inherit a path into this test's temporary folder.
    test::SetEnvironment("KEYDEC_ARCHIVE", "");
    EXPECT_EQ(ArchiveRoot(), DefaultArchiveRoot());
}

}  // namespace
}  // namespace keydec::archive
