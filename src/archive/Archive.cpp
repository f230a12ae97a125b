/*
 * Stores key images in one folder per limiter and reads them back as sorted listings, with the
 * problems met on the way. FolderName turns a number into a folder name and FolderId turns it back
 * during a scan, so the two must stay exact inverses. Store and UpdateInfo make the folder, take
 * its lock and only then look at what is there and write. Scan, Find and LoadInfo take no lock and
 * rely on files being replaced whole. An Archive holds nothing but its root path, so each call
 * sees the folder as it is at that moment.
 */
#include "archive/Archive.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include "archive/SyncConflict.h"
#include "image/ImageFile.h"
#include "image/ImageLayout.h"
#include "image/Sha256.h"
#include "platform/fs/Utf8Path.h"
#include "platform/fs/WholeFile.h"
#include "report/Json.h"
#include "report/PadNumber.h"
#include "report/ReportTable.h"
#include "report/Utf8.h"
#include "summary/ReadoutDate.h"
#include "summary/SummaryTable.h"

namespace keydec::archive {

namespace {

// These three fix the length of a read-out's name: 17 for the stamp, 1 for the dash, 8 hash digits
// and 4 for the extension make 30.
constexpr std::string_view kImageExtension = ".512";
constexpr std::size_t kStampSize = 17;  // "2026-12-22T101500"
constexpr std::size_t kHashDigits = 8;

// A file's name as the program's UTF-8 (on Windows path::string() would give the ANSI code
// page, or throw for a name it cannot hold).
std::string Utf8Name(const std::filesystem::path& path) {
    return fs::Utf8FromPath(path.filename());
}

bool SafeChar(char c) {
    // The cast is needed because isalnum is undefined for a negative char, which the bytes of a
    // UTF-8 name can be.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.';
}

// Names Windows keeps for devices, in any case and with any extension.
bool ReservedName(std::string_view name) {
    // Only the part before the first dot counts, so "con.txt" is tested as "CON"; without a dot,
    // find gives npos and the whole name is taken.
    std::string base(name.substr(0, name.find('.')));
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static constexpr std::string_view kReserved[] = {"CON", "PRN", "AUX", "NUL"};
    if (std::find(std::begin(kReserved), std::end(kReserved), base) != std::end(kReserved))
        return true;
    // Exactly four characters with a digit from 1 to 9: "COM1" and "lpt9" are reserved, "COM0" and
    // "COM10" are not.
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
           base[3] >= '1' && base[3] <= '9';
}

bool SafeName(std::string_view name) {
    // The ban on a leading dot keeps out "." and ".." as well as hidden names, which the scans
    // skip. "~" is not among the allowed characters, so a name that passes here can't be mistaken
    // for FolderName's encoded form.
    return !name.empty() && name.size() <= 64 && name.front() != '.' &&
           std::all_of(name.begin(), name.end(), SafeChar) && !ReservedName(name);
}

bool IsHex(std::string_view text) {
    // Lower case only, as FolderName writes it; an empty text passes.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The stamp and hash of a read-out's file name, nothing for any other name.
std::optional<Readout> ParseReadoutName(const std::filesystem::path& path) {
    const std::string name = Utf8Name(path);
    // The length is compared first, so the index and the substr calls below stay inside the name.
    if (name.size() != kStampSize + 1 + kHashDigits + kImageExtension.size() ||
        !name.ends_with(kImageExtension) || name[kStampSize] != '-')
        return std::nullopt;
    Readout r;
    r.path = path;
    r.stamp = name.substr(0, kStampSize);
    r.hash = name.substr(kStampSize + 1, kHashDigits);
    // The shape alone is not enough: a stamp with month 13 has the right length but StampTime
    // refuses it.
    if (!IsHex(r.hash) || !StampTime(r.stamp)) return std::nullopt;
    return r;
}

Failure NotAKeyImage(const std::filesystem::path& path, std::size_t size) {
    return {fs::Utf8FromPath(path), "не образ ключа: " + std::to_string(size) + " байт"};
}

// The header area of a file that is a whole key image, else why it is not.
std::optional<Failure> ReadHeader(const std::filesystem::path& path, KeyImage& image) {
    // Only the first header::kSize bytes are read, but `size` is the length of the file itself, so
    // a truncated image is still found out. The rest of `image` keeps what the caller had there.
    std::size_t size = 0;
    if (auto error =
            ReadArchiveFile(path, kImageSize, std::span(image.data(), header::kSize), size))
        return std::move(*error);
    if (size != kImageSize) return NotAKeyImage(path, size);
    if (!PassesValidityCheck(image))
        return Failure{fs::Utf8FromPath(path), std::string(kInvalidFile)};
    return std::nullopt;
}

}  // namespace

std::optional<ArchiveError> WriteFileWhole(const std::filesystem::path& path,
                                           std::span<const std::uint8_t> bytes) {
    const auto error = fs::WriteWholeFile(path, [&](std::ostream& out) {
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    });
    // The writer's reason is passed on as it is, while WriteArchiveFile puts its own words in
    // front.
    if (error) return ArchiveError{fs::Utf8FromPath(path), error->reason};
    return std::nullopt;
}

std::optional<ArchiveError> WriteArchiveFile(const std::filesystem::path& path,
                                             std::span<const std::uint8_t> bytes) {
    const std::string name = fs::Utf8FromPath(path);
    // Said here in the program's words; the writer refuses the same again at its own check,
    // so that a link planted in between is not followed either.
    if (auto refused = RefusedArchiveTarget(path)) return refused;
    fs::WriteOptions options;
    // Asks the writer for its own check of the target; WriteFileWhole leaves this unset because it
    // may write to a device or a pipe.
    options.plainFile = true;
    const auto error = fs::WriteWholeFile(
        path,
        [&](std::ostream& out) {
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        },
        options);
    if (error) return ArchiveError{name, "не удается записать файл" + SystemSaid(error->reason)};
    return std::nullopt;
}

std::optional<std::string> ParseLimiterId(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // For zeros only, find_first_not_of gives npos and the minimum keeps the last digit: "000"
    // becomes "0" and then "00000". "001473" has its first other digit at 2, which leaves "1473"
    // and gives "01473".
    const std::size_t first = std::min(text.find_first_not_of('0'), text.size() - 1);
    const std::string_view digits = text.substr(first);
    // Checked after the leading zeros are gone, so they don't count, and before stoul, which would
    // throw on a number too long for it. 65535 is the largest accepted; 65536 has five digits too
    // and falls to the next test.
    if (digits.size() > 5) return std::nullopt;
    const unsigned long value = std::stoul(std::string(digits));
    if (value > 0xFFFF) return std::nullopt;  // the key's field is 16 bits wide
    return PadNumber(value, 5);
}

std::optional<std::string> CraneNameProblem(std::string_view crane) {
    // Encoding comes before length, so that characters are counted only in well-formed text. The
    // limit is inclusive: 200 characters pass, 201 do not.
    if (!ValidUtf8(crane)) return "наименование крана не в кодировке UTF-8";
    if (const std::size_t n = Utf8Length(crane); n > kMaxCraneChars)
        return "наименование крана длиннее " + std::to_string(kMaxCraneChars) + " знаков (" +
               std::to_string(n) + ")";
    return std::nullopt;
}

std::size_t NeededBytes(const KeyImage& image) {
    // One block is added to the count from the length word, so a count of 3 needs 4 blocks. A
    // length word that gives no count leaves just the one block.
    return (1 + BlockCount(LengthWord(image)).value_or(0)) * kBlockSize;
}

std::optional<Failure> LoadReadout(const std::filesystem::path& path, KeyImage& image) {
    // Read into a local first, so that `image` is unchanged on failure. Only the size is checked
    // here; unlike ReadHeader, this does not run the validity check.
    KeyImage loaded;
    std::size_t size = 0;
    if (auto error = ReadArchiveFile(path, kImageSize, loaded, size)) return std::move(*error);
    if (size != kImageSize) return NotAKeyImage(path, size);
    image = loaded;
    return std::nullopt;
}

std::filesystem::path ArchiveRoot() {
    // The result can still be empty when the system gives no default folder either; Store and
    // UpdateInfo test for that before they touch the disk.
    if (std::filesystem::path chosen = EnvironmentPath("KEYDEC_ARCHIVE"); !chosen.empty())
        return chosen;
    return DefaultArchiveRoot();
}

std::string LimiterId(const KeyImage& image) {
    // Padded to five digits just as ParseLimiterId does, so a typed number and one read from a key
    // compare equal and lead to the same folder.
    return PadNumber(ReadField(image, header::kLimiterId), 5);
}

std::string FolderName(std::string_view id) {
    if (SafeName(id)) return std::string(id);
    static constexpr char kHex[] = "0123456789abcdef";
    // Each byte becomes two hex digits after the "~": "a/b" gives "~612f62". An empty id gives "~"
    // alone, which FolderId turns back into an empty id.
    std::string name = "~";
    for (char c : id) {
        // Without the cast a byte from 0x80 up could be negative and index outside kHex.
        const auto b = static_cast<unsigned char>(c);
        name += kHex[b >> 4];
        name += kHex[b & 15];
    }
    return name;
}

std::optional<std::string> FolderId(std::string_view name) {
    if (SafeName(name)) return std::string(name);
    // A valid encoding has odd length, the "~" and then whole pairs. IsHex also guarantees that
    // stoi below finds digits and doesn't throw.
    if (!name.starts_with('~') || name.size() % 2 != 1 || !IsHex(name.substr(1)))
        return std::nullopt;
    std::string id;
    for (std::size_t i = 1; i < name.size(); i += 2)
        id += static_cast<char>(std::stoi(std::string(name.substr(i, 2)), nullptr, 16));
    // Only the encoding of an unsafe id is a limiter folder; "~3031" would stand for "01".
    if (FolderName(id) != name) return std::nullopt;
    return id;
}

std::string ReadoutFileName(std::string_view stamp, std::string_view sha256Hex) {
    return std::string(stamp) + "-" + std::string(sha256Hex.substr(0, kHashDigits)) +
           std::string(kImageExtension);
}

std::filesystem::path Archive::LimiterFolder(std::string_view id) const {
    // FolderName never returns a separator or "..", so whatever the id holds, the result is a
    // direct child of the root.
    return root_ / FolderName(id);
}

std::optional<ArchiveError> Archive::MakeFolder(const std::filesystem::path& folder) const {
    std::error_code ec;
    // A folder that exists already is no error, and neither is a link to one. That is why `ec` is
    // tested rather than the return value, and why links need the check of their own below.
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return ArchiveError{fs::Utf8FromPath(folder),
                            "не удается создать папку ограничителя" + SystemSaid(ErrorText(ec))};
    // A limiter's folder linked elsewhere would take the stores and limiter.json there.
    if (std::filesystem::is_symlink(folder, ec))
        return ArchiveError{fs::Utf8FromPath(folder), std::string(kLinkInArchive)};
    return std::nullopt;
}

namespace {

ArchiveError NoRoot() {
    return {"архив",
            "нет папки архива: не задана ни KEYDEC_ARCHIVE, ни " + std::string(HomeVariable())};
}

}  // namespace

StoreResult Archive::Store(const KeyImage& image, std::time_t readAt, const LockWait& wait) const {
    StoreResult result;
    if (root_.empty()) {
        result.error = NoRoot();
        return result;
    }
    // Tested before MakeFolder, so that a refused image leaves no empty folder under a number that
    // may be meaningless.
    if (!PassesValidityCheck(image)) {
        result.error = ArchiveError{"образ ключа", std::string(kInvalidFile)};
        return result;
    }
    const std::filesystem::path folder = LimiterFolder(LimiterId(image));
    if (auto error = MakeFolder(folder)) {
        result.error = std::move(error);
        return result;
    }
    // Taken after MakeFolder because the lock file lives inside the folder, and held until return.
    // It has to cover both the search and the write: otherwise two processes could each find no
    // copy and each store one.
    const FolderLock lock(folder, wait);
    if (lock.Error()) {
        result.error = lock.Error();
        return result;
    }
    const std::string hash = Sha256Hex(image);
    // The stamp is left out of the match, so the same image is found whatever time it was first
    // read: "-1a2b3c4d.512" fits any stamp before it.
    const std::string tail = "-" + hash.substr(0, kHashDigits) + std::string(kImageExtension);
    std::error_code ec;
    KeyImage other{};
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = Utf8Name(entry.path());
        // Eight hash digits only pick the candidates; the comparison of all bytes decides.
        // LoadReadout returns nothing on success, hence the "!", and a candidate that can't be
        // loaded is passed over.
        if (name.ends_with(tail) && !LoadReadout(entry.path(), other) && other == image) {
            result.stored = Stored{entry.path(), false};
            return result;
        }
    }
    const std::filesystem::path file = folder / ReadoutFileName(LocalStamp(readAt), hash);
    if (auto error = WriteArchiveFile(file, image)) {
        result.error = std::move(error);
        return result;
    }
    result.stored = Stored{file, true};
    return result;
}

std::optional<Limiter> Archive::ScanFolder(const std::filesystem::path& folder, std::string id,
                                           std::vector<Problem>& problems) const {
    Limiter limiter;
    limiter.id = std::move(id);
    limiter.folder = folder;
    std::optional<Problem> infoProblem;
    // A damaged limiter.json doesn't hide the limiter: the problem is noted and the scan goes on
    // with empty fields.
    limiter.info = LoadInfo(limiter.id, &infoProblem);
    if (infoProblem) problems.push_back(*infoProblem);
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        files.push_back(entry.path());
    if (ec) {
        problems.push_back({folder, "не удается прочесть папку" + SystemSaid(ErrorText(ec))});
        return std::nullopt;
    }
    // Directory order is unspecified. The names that count begin with a stamp of fixed width, from
    // year down to second, so sorting by path puts the read-outs oldest first.
    std::sort(files.begin(), files.end());
    // One buffer serves all files; ReadHeader fills only its start, and the bytes after the header
    // stay zero.
    KeyImage header{};
    for (const std::filesystem::path& path : files) {
        const std::string name = Utf8Name(path);
        // Hidden files are the archive's own: the lock and files being written.
        if (name.starts_with('.') || name == kInfoFile) continue;
        // Comes before the name test below, so that a conflict copy of limiter.json gets its own
        // explanation instead of the general one.
        if (IsSyncConflictCopy(name, kInfoFile)) {
            problems.push_back({path, SyncConflictReason(kInfoFile)});
            continue;
        }
        // The name is judged first, so a file with a foreign name is never opened.
        auto readout = ParseReadoutName(path);
        if (!readout) {
            problems.push_back({path, "не считывание архива: имя не по образцу"});
            continue;
        }
        if (auto failure = ReadHeader(path, header)) {
            problems.push_back({path, failure->reason});
            continue;
        }
        // Taken from the key, not from the folder, so it can differ from limiter.id when a file
        // was copied into another limiter's folder.
        readout->id = LimiterId(header);
        // Archive.h writes this array's size as a plain 70; the assertion stops the build if
        // header::kSize moves away from it, as the copy below would then no longer fit.
        static_assert(std::tuple_size_v<decltype(readout->header)> == header::kSize);
        std::copy_n(header.begin(), header::kSize, readout->header.begin());
        limiter.readouts.push_back(std::move(*readout));
    }
    return limiter;
}

std::optional<Date> StoredDay(const Readout& readout) {
    // Covers a Readout not filled by ParseReadoutName, such as a default one with an empty stamp.
    // From "2026-12-22T101500" the first ten characters give the date.
    if (readout.stamp.size() < 10) return std::nullopt;
    return ParseIsoDate(std::string_view(readout.stamp).substr(0, 10));
}

std::optional<Date> ReadoutDay(const Readout& readout) {
    const auto stored = StoredDay(readout);
    if (!stored) return std::nullopt;
    // The header has no year, so it is worked out from the stored day: 22 December in a key stored
    // on 2027-01-03 gives 2026-12-22, as that day in 2027 would lie after the storing.
    return LatestOnOrBefore(readout.header[header::kReadingDate1.offset],
                            readout.header[header::kReadingDate2.offset], *stored)
        .value_or(*stored);
}

Listing Archive::Scan() const {
    Listing listing;
    std::error_code ec;
    // A root that doesn't exist is an empty archive, not a problem: nothing has been stored yet.
    // An empty root path ends here too.
    if (!std::filesystem::exists(root_, ec)) return listing;
    std::vector<std::pair<std::string, std::filesystem::path>> folders;
    for (const auto& entry : std::filesystem::directory_iterator(root_, ec)) {
        const std::string name = Utf8Name(entry.path());
        if (name.starts_with('.')) continue;
        const auto id = FolderId(name);
        // A stray file or a name FolderName could not have made is reported, so the user learns
        // why it isn't listed.
        if (!id || !entry.is_directory()) {
            listing.problems.push_back({entry.path(), "не папка ограничителя"});
            continue;
        }
        folders.emplace_back(*id, entry.path());
    }
    if (ec)
        listing.problems.push_back(
            {root_, "не удается прочесть папку" + SystemSaid(ErrorText(ec))});
    // Pairs compare by id first; as the numbers are padded to five digits, text order is also
    // numeric order.
    std::sort(folders.begin(), folders.end());
    for (auto& [id, folder] : folders) {
        // A folder that can't be listed yields no limiter, but ScanFolder has already added the
        // reason to the problems.
        if (auto limiter = ScanFolder(folder, id, listing.problems))
            listing.limiters.push_back(std::move(*limiter));
    }
    return listing;
}

std::optional<Limiter> Archive::Find(std::string_view id, std::vector<Problem>* problems) const {
    const std::filesystem::path folder = LimiterFolder(id);
    std::error_code ec;
    // Returns before `problems` is touched. A folder that exists but can't be read also gives
    // nothing, but then leaves its reason there.
    if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
    std::vector<Problem> found;
    auto limiter = ScanFolder(folder, std::string(id), found);
    // Replaces what the caller had in the list, whereas ScanFolder appends.
    if (problems) *problems = std::move(found);
    return limiter;
}

LimiterInfo Archive::LoadInfo(std::string_view id, std::optional<Problem>* problem) const {
    const std::filesystem::path file = LimiterFolder(id) / kInfoFile;
    // Every refusal returns empty fields, so only `problem` tells a damaged file from one that was
    // never written. Callers that mean to write back must pass it, as UpdateInfo does.
    const auto refuse = [&](std::string reason) {
        if (problem) *problem = Problem{file, std::move(reason)};
        return LimiterInfo{};
    };
    std::string text(kMaxInfoSize, '\0');
    std::size_t size = 0;
    if (auto error =
            ReadArchiveFile(file, kMaxInfoSize,
                            {reinterpret_cast<std::uint8_t*>(text.data()), text.size()}, size)) {
        if (error->missing) return {};  // nothing typed for it yet
        return refuse(error->reason);
    }
    // The buffer starts at the largest size allowed and is cut to the bytes read, so the parser
    // doesn't see the zero padding.
    text.resize(size);
    std::string error;
    const auto fields = ParseFlatJson(text, error);
    if (!fields) return refuse("не файл ограничителя: " + error);
    LimiterInfo info;
    info.crane = fields->Get("crane");
    info.craneGroup = fields->Get("craneGroup");
    info.mechanismGroup = fields->Get("mechanismGroup");
    // The same rule as on saving, so a name made too long by hand makes the file refused on load,
    // and UpdateInfo then leaves it alone.
    if (auto bad = CraneNameProblem(info.crane)) return refuse("не файл ограничителя: " + *bad);
    return info;
}

std::optional<ArchiveError> Archive::WriteInfo(std::string_view id, const LimiterInfo& info) const {
    // The id is for whoever opens the file; LoadInfo doesn't read it back and goes by the folder.
    // This takes no lock itself: the caller must hold the folder's.
    const std::string text = WriteFlatJson({{"id", std::string(id)},
                                            {"crane", info.crane},
                                            {"craneGroup", info.craneGroup},
                                            {"mechanismGroup", info.mechanismGroup}});
    return WriteArchiveFile(LimiterFolder(id) / kInfoFile,
                            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::optional<ArchiveError> Archive::SaveInfo(std::string_view id, const LimiterInfo& info,
                                              const LockWait& wait) const {
    // The old fields are all overwritten, but going through UpdateInfo still means that a damaged
    // limiter.json is refused rather than replaced.
    return UpdateInfo(
        id, [&](LimiterInfo& kept) { kept = info; }, wait);
}

std::optional<ArchiveError> Archive::UpdateInfo(std::string_view id,
                                                const std::function<void(LimiterInfo&)>& change,
                                                const LockWait& wait) const {
    if (root_.empty()) return NoRoot();
    const std::filesystem::path folder = LimiterFolder(id);
    if (auto error = MakeFolder(folder)) return error;
    const FolderLock lock(folder, wait);
    if (lock.Error()) return lock.Error();
    // Read under the lock: a change made by another since would otherwise be lost.
    std::optional<Problem> problem;
    LimiterInfo info = LoadInfo(id, &problem);
    // The true marks the record as bad, which lets the caller tell this case from a failed write
    // or a busy lock. A missing file is no problem here and starts from empty fields.
    if (problem) return ArchiveError{fs::Utf8FromPath(problem->path), problem->reason, true};
    // Runs with the lock held, so it should be short: other writers to this folder wait meanwhile
    // and give up at their limit.
    change(info);
    // Checked after the change and before the write, so a refused name leaves the file on disk as
    // it was.
    if (auto bad = CraneNameProblem(info.crane)) return ArchiveError{"наименование крана", *bad};
    return WriteInfo(id, info);
}

}  // namespace keydec::archive

namespace keydec::archive {

std::optional<ArchiveError> StoreDeviceRead(const KeyImage& image, const LockWait& wait) {
    // A key the summary refuses is no read-out of a limiter; the summary says so when shown.
    if (!PassesValidityCheck(image)) return std::nullopt;
    // Only the error is passed on, so a new image and one stored earlier both return nothing. The
    // root is looked up on each call.
    return Archive(ArchiveRoot()).Store(image, std::time(nullptr), wait).error;
}

}  // namespace keydec::archive
