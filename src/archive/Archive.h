#pragma once
// The read-out archive: a folder of plain key images that a user can see, copy and back up
// without keydec. One sub-folder per limiter identification number, one image file per
// read-out named by the local time of the read and the start of the image's SHA-256
// ("2026-12-22T101500-1a2b3c4d.512"), and limiter.json with what the user typed for it.
// Every file is written whole or not at all; stores into one limiter's folder take turns
// under a lock, so two processes storing at once lose nothing.

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/ArchiveSystem.h"
#include "image/KeyImage.h"
#include "summary/SummaryTable.h"

namespace keydec::archive {

inline constexpr std::string_view kInfoFile = "limiter.json";
// limiter.json is written by the program and holds a few short fields; anything larger was
// not written by it and is not read.
inline constexpr std::size_t kMaxInfoSize = 4096;
// The longest crane name kept, in characters: one line of a list.
inline constexpr std::size_t kMaxCraneChars = 200;

// KEYDEC_ARCHIVE when set and not empty, else the system's default folder.
std::filesystem::path ArchiveRoot();

// The limiter identification number as the summary shows it ("00123").
std::string LimiterId(const KeyImage& image);

// An identification number as a user types it, in the summary's form: digits, "1473" and
// "001473" are "01473"; nothing for anything else ("abc", "", "..", a number no key holds).
std::optional<std::string> ParseLimiterId(std::string_view text);

// Why `crane` cannot be kept as a crane name (longer than kMaxCraneChars, not UTF-8), or
// nothing.
std::optional<std::string> CraneNameProblem(std::string_view crane);

// The bytes an image file must hold for every block its length word needs, as a read from the
// device fetches them.
std::size_t NeededBytes(const KeyImage& image);

// Reads a read-out's image whole, as an archive file (ArchiveSystem.h): only a regular file of
// exactly kImageSize bytes. Why, when it is not one.
std::optional<Failure> LoadReadout(const std::filesystem::path& path, KeyImage& image);

// The folder name of an identification number: the number itself when it is a safe name,
// else "~" and the hex digits of its bytes. FolderId reverses it; nothing for a name that
// no identification number gives.
std::string FolderName(std::string_view id);
std::optional<std::string> FolderId(std::string_view name);

// "2026-12-22T101500-1a2b3c4d.512" from the stamp and the image's SHA-256 in hex.
std::string ReadoutFileName(std::string_view stamp, std::string_view sha256Hex);

// What the user typed for a limiter.
struct LimiterInfo {
    std::string crane;           // crane name and number, as summary row 0
    std::string craneGroup;      // passport group of the crane, e.g. "A5"
    std::string mechanismGroup;  // passport group of the mechanism, e.g. "M5"
    bool operator==(const LimiterInfo&) const = default;
};

struct Readout {
    std::filesystem::path path;
    std::string stamp;  // "2026-12-22T101500"
    std::string hash;   // the 8 hex digits of the name
    std::string id;     // the identification number inside the file
    // The header area (image bytes 0 to 69) as the scan read it: the counters, without a
    // second read.
    std::array<std::uint8_t, 70> header{};
};

// The day the archive stored a read-out: the date of its stamp; nothing for a stamp that is no
// date.
std::optional<Date> StoredDay(const Readout& readout);

// The read-out's date, where its pace ends and its events take their years: the key's reading
// date (month and day, from the header) in the latest year that does not pass the day it was
// stored, so a file added later keeps the day the limiter wrote it; the stored day when the
// month-day is no date.
std::optional<Date> ReadoutDay(const Readout& readout);

// A file inside the archive that is not a read-out of its folder's limiter.
struct Problem {
    std::filesystem::path path;
    std::string reason;
};

struct Limiter {
    std::string id;
    std::filesystem::path folder;
    LimiterInfo info;
    std::vector<Readout> readouts;  // oldest first
};

struct Listing {
    std::vector<Limiter> limiters;  // by identification number
    std::vector<Problem> problems;
};

struct Stored {
    std::filesystem::path file;
    bool added = false;  // false: the same image was stored already, under `file`
};

struct StoreResult {
    std::optional<Stored> stored;
    std::optional<ArchiveError> error;  // set when nothing was stored
};

class Archive {
public:
    explicit Archive(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path LimiterFolder(std::string_view id) const;

    // Stores an image read at `readAt`; one that fails the summary's validity check is
    // refused with its message, one already there is not stored again.
    StoreResult Store(const KeyImage& image, std::time_t readAt, const LockWait& wait = {}) const;

    // Every limiter with its read-outs. Only the first bytes of each image are read: a file
    // that is not a whole key image, or not named as a read-out, is a problem and left out.
    Listing Scan() const;
    // One limiter, nothing when the archive holds none of that number.
    std::optional<Limiter> Find(std::string_view id, std::vector<Problem>* problems) const;

    // The limiter's limiter.json, empty fields when there is none; a file that cannot be
    // read or parsed is reported in `problem`.
    LimiterInfo LoadInfo(std::string_view id, std::optional<Problem>* problem = nullptr) const;
    // Replaces limiter.json with `info`, under the folder's lock.
    std::optional<ArchiveError> SaveInfo(std::string_view id, const LimiterInfo& info,
                                         const LockWait& wait = {}) const;
    // Reads limiter.json, lets `change` change it and writes it back, all under the folder's
    // lock, so that two changes at once both land. A damaged limiter.json is refused, not
    // replaced: what the user typed into it may still be read by hand.
    std::optional<ArchiveError> UpdateInfo(std::string_view id,
                                           const std::function<void(LimiterInfo&)>& change,
                                           const LockWait& wait = {}) const;

private:
    std::optional<Limiter> ScanFolder(const std::filesystem::path& folder, std::string id,
                                      std::vector<Problem>& problems) const;
    std::optional<ArchiveError> WriteInfo(std::string_view id, const LimiterInfo& info) const;
    // The limiter's folder, made if need be, or why it cannot be.
    std::optional<ArchiveError> MakeFolder(const std::filesystem::path& folder) const;

    std::filesystem::path root_;
};

}  // namespace keydec::archive

namespace keydec::archive {

// Stores a successful device read in the archive of ArchiveRoot(), read now. Returns the
// failure, if any, for the caller to warn about: it never undoes the read. An image that
// fails the summary's validity check is left out without a word, as the summary reports it.
std::optional<ArchiveError> StoreDeviceRead(const KeyImage& image, const LockWait& wait = {});

}  // namespace keydec::archive
