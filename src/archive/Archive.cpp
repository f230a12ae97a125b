#include "archive/Archive.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "archive/LimiterJson.h"
#include "image/ImageFile.h"
#include "image/ImageLayout.h"
#include "platform/fs/Utf8Path.h"
#include "platform/fs/WholeFile.h"
#include "protocol/Sha256.h"
#include "report/PadNumber.h"
#include "summary/SummaryTable.h"

namespace keydec::archive {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kImageExtension = ".512";
constexpr std::size_t kStampSize = 17;  // "2026-12-22T101500"
constexpr std::size_t kHashDigits = 8;

// A file's name as the program's UTF-8 (on Windows path::string() would give the ANSI code
// page, or throw for a name it cannot hold).
std::string Utf8Name(const fs::path& path) { return keydec::fs::Utf8FromPath(path.filename()); }

bool SafeChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.';
}

// Names Windows keeps for devices, in any case and with any extension.
bool ReservedName(std::string_view name) {
    std::string base(name.substr(0, name.find('.')));
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static constexpr std::string_view kReserved[] = {"CON", "PRN", "AUX", "NUL"};
    if (std::find(std::begin(kReserved), std::end(kReserved), base) != std::end(kReserved))
        return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
           base[3] >= '1' && base[3] <= '9';
}

bool SafeName(std::string_view name) {
    return !name.empty() && name.size() <= 64 && name.front() != '.' &&
           std::all_of(name.begin(), name.end(), SafeChar) && !ReservedName(name);
}

bool IsHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The stamp and hash of a read-out's file name, nothing for any other name.
std::optional<Readout> ParseReadoutName(const fs::path& path) {
    const std::string name = Utf8Name(path);
    if (name.size() != kStampSize + 1 + kHashDigits + kImageExtension.size() ||
        !name.ends_with(kImageExtension) || name[kStampSize] != '-')
        return std::nullopt;
    Readout r;
    r.path = path;
    r.stamp = name.substr(0, kStampSize);
    r.hash = name.substr(kStampSize + 1, kHashDigits);
    if (!IsHex(r.hash) || !StampTime(r.stamp)) return std::nullopt;
    return r;
}

// The header area of a file that is a whole key image, else the reason it is not.
std::optional<std::string> ReadHeader(const fs::path& path, KeyImage& image) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return ErrorText(ec);
    if (size != kImageSize) return "not a key image: " + std::to_string(size) + " bytes";
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(image.data()), header::kSize))
        return std::string(kCannotOpenFile);
    if (!PassesValidityCheck(image)) return std::string(kInvalidFile);
    return std::nullopt;
}

bool SameContent(const fs::path& path, const KeyImage& image) {
    KeyImage other{};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(other.data()), kImageSize)) return false;
    return in.peek() == std::char_traits<char>::eof() && other == image;
}

}  // namespace

std::optional<ArchiveError> WriteFileWhole(const fs::path& path,
                                           std::span<const std::uint8_t> bytes) {
    const auto error = files::WriteWholeFile(path, [&](std::ostream& out) {
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    });
    if (error) return ArchiveError{keydec::fs::Utf8FromPath(path), error->reason};
    return std::nullopt;
}

fs::path ArchiveRoot() {
    if (fs::path chosen = EnvironmentPath("KEYDEC_ARCHIVE"); !chosen.empty()) return chosen;
    return DefaultArchiveRoot();
}

std::string LimiterId(const KeyImage& image) {
    return PadNumber(ReadField(image, header::kLimiterId), 5);
}

std::string FolderName(std::string_view id) {
    if (SafeName(id)) return std::string(id);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = "~";
    for (char c : id) {
        const auto b = static_cast<unsigned char>(c);
        name += kHex[b >> 4];
        name += kHex[b & 15];
    }
    return name;
}

std::optional<std::string> FolderId(std::string_view name) {
    if (SafeName(name)) return std::string(name);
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

fs::path Archive::LimiterFolder(std::string_view id) const { return root_ / FolderName(id); }

StoreResult Archive::Store(const KeyImage& image, std::time_t readAt) const {
    StoreResult result;
    if (root_.empty()) {
        result.error = ArchiveError{"archive", "no archive folder: neither KEYDEC_ARCHIVE nor " +
                                                   std::string(HomeVariable()) + " is set"};
        return result;
    }
    if (!PassesValidityCheck(image)) {
        result.error = ArchiveError{"key image", std::string(kInvalidFile)};
        return result;
    }
    const fs::path folder = LimiterFolder(LimiterId(image));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        result.error = ArchiveError{keydec::fs::Utf8FromPath(folder), ErrorText(ec)};
        return result;
    }
    const FolderLock lock(folder);
    if (lock.Error()) {
        result.error = lock.Error();
        return result;
    }
    const std::string hash = Sha256Hex(image);
    const std::string tail = "-" + hash.substr(0, kHashDigits) + std::string(kImageExtension);
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = Utf8Name(entry.path());
        if (name.ends_with(tail) && SameContent(entry.path(), image)) {
            result.stored = Stored{entry.path(), false};
            return result;
        }
    }
    const fs::path file = folder / ReadoutFileName(LocalStamp(readAt), hash);
    if (auto error = WriteFileWhole(file, image)) {
        result.error = std::move(error);
        return result;
    }
    result.stored = Stored{file, true};
    return result;
}

std::optional<Limiter> Archive::ScanFolder(const fs::path& folder, std::string id,
                                           std::vector<Problem>& problems) const {
    Limiter limiter;
    limiter.id = std::move(id);
    limiter.folder = folder;
    std::optional<Problem> infoProblem;
    limiter.info = LoadInfo(limiter.id, &infoProblem);
    if (infoProblem) problems.push_back(*infoProblem);
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder, ec)) files.push_back(entry.path());
    if (ec) {
        problems.push_back({folder, ErrorText(ec)});
        return std::nullopt;
    }
    std::sort(files.begin(), files.end());
    KeyImage header{};
    for (const fs::path& path : files) {
        const std::string name = Utf8Name(path);
        // Hidden files are the archive's own: the lock and files being written.
        if (name.starts_with('.') || name == kInfoFile) continue;
        auto readout = ParseReadoutName(path);
        if (!readout) {
            problems.push_back({path, "not a read-out of the archive"});
            continue;
        }
        if (auto reason = ReadHeader(path, header)) {
            problems.push_back({path, *reason});
            continue;
        }
        readout->id = LimiterId(header);
        limiter.readouts.push_back(std::move(*readout));
    }
    return limiter;
}

Listing Archive::Scan() const {
    Listing listing;
    std::error_code ec;
    if (!fs::exists(root_, ec)) return listing;
    std::vector<std::pair<std::string, fs::path>> folders;
    for (const auto& entry : fs::directory_iterator(root_, ec)) {
        const std::string name = Utf8Name(entry.path());
        if (name.starts_with('.')) continue;
        const auto id = FolderId(name);
        if (!id || !entry.is_directory()) {
            listing.problems.push_back({entry.path(), "not a limiter folder"});
            continue;
        }
        folders.emplace_back(*id, entry.path());
    }
    if (ec) listing.problems.push_back({root_, ErrorText(ec)});
    std::sort(folders.begin(), folders.end());
    for (auto& [id, folder] : folders) {
        if (auto limiter = ScanFolder(folder, id, listing.problems))
            listing.limiters.push_back(std::move(*limiter));
    }
    return listing;
}

std::optional<Limiter> Archive::Find(std::string_view id, std::vector<Problem>* problems) const {
    const fs::path folder = LimiterFolder(id);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    std::vector<Problem> found;
    auto limiter = ScanFolder(folder, std::string(id), found);
    if (problems) *problems = std::move(found);
    return limiter;
}

LimiterInfo Archive::LoadInfo(std::string_view id, std::optional<Problem>* problem) const {
    const fs::path file = LimiterFolder(id) / kInfoFile;
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    const auto fields = ParseFlatJson(text, error);
    if (!fields) {
        if (problem) *problem = Problem{file, "not a limiter file: " + error};
        return {};
    }
    LimiterInfo info;
    info.crane = fields->Get("crane");
    info.craneGroup = fields->Get("craneGroup");
    info.mechanismGroup = fields->Get("mechanismGroup");
    return info;
}

std::optional<ArchiveError> Archive::SaveInfo(std::string_view id, const LimiterInfo& info) const {
    const fs::path folder = LimiterFolder(id);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return ArchiveError{keydec::fs::Utf8FromPath(folder), ErrorText(ec)};
    const FolderLock lock(folder);
    if (lock.Error()) return lock.Error();
    const std::string text = WriteFlatJson({{"id", std::string(id)},
                                            {"crane", info.crane},
                                            {"craneGroup", info.craneGroup},
                                            {"mechanismGroup", info.mechanismGroup}});
    return WriteFileWhole(folder / kInfoFile,
                          {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace keydec::archive

namespace keydec::archive {

std::optional<ArchiveError> StoreDeviceRead(const KeyImage& image) {
    // A key the summary refuses is no read-out of a limiter; the summary says so when shown.
    if (!PassesValidityCheck(image)) return std::nullopt;
    return Archive(ArchiveRoot()).Store(image, std::time(nullptr)).error;
}

}  // namespace keydec::archive
