#pragma once
// What the archive tests share: small key images of a limiter with a known load scale (a raw
// load of 100 is 1 % of the rated capacity), its counters and event records; a fresh archive.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "image/ImageBuilder.h"
#include "platform/fs/Utf8Path.h"
#include "tests/support/Environment.h"
#include "tests/support/TempDir.h"

namespace keydec::test {

inline EventRecord Event(std::uint16_t rawLoad) {
    EventRecord e;
    e.date = {5, 21};
    e.time = {14, 7, 0};
    e.rawLoad = rawLoad;
    return e;
}

// Valid for the summary; `records` events of 50 % load after the header.
inline ImageBuilder LimiterKey(std::uint16_t id, std::uint16_t cycles, std::size_t records) {
    ImageBuilder b;
    b.SetSignature().SetVersion(8).SetLimiterId(id).SetInstallDate(2108).SetCapacity(1000, 1);
    b.SetSpan(1000, 3000).SetLoadScaleDivisor(100).SetTransferCoefficient(2);
    b.SetReadingDate(5, 21, 14, 7).SetEngineHours(10, 0);
    for (int band = 1; band <= 5; ++band)
        b.SetCycles(band, cycles).SetLoadTime(band, cycles / 10, 0);
    for (std::size_t i = 0; i < records; ++i) b.AddEvent(Event(5000));
    return b;
}

// Points KEYDEC_ARCHIVE at a fresh folder for the test's lifetime.
class ArchiveDir {
public:
    ArchiveDir() { SetEnvironment("KEYDEC_ARCHIVE", keydec::fs::Utf8FromPath(Root())); }
    std::filesystem::path Root() const { return dir_ / "archive"; }
    const TempDir& Dir() const { return dir_; }

private:
    TempDir dir_;
};

inline constexpr std::time_t kNoon = 1798020000;  // some day in late 2026

// The names in a folder, sorted.
inline std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files.push_back(e.path().filename());
    std::sort(files.begin(), files.end());
    return files;
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// An archive in a fresh folder that KEYDEC_ARCHIVE names.
class ArchiveTest : public ::testing::Test {
protected:
    ArchiveDir dir_;
    archive::Archive archive_{dir_.Root()};
};

}  // namespace keydec::test
