// The archive's JSON files of any content, as a user may have edited them: limiter.json read
// from a limiter's folder, a crane record, and the text as a field for the writer. Nothing
// read is taken unless the file was valid UTF-8 JSON; what the program writes is valid UTF-8
// JSON that reads back to what was written, whatever it was given.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "FuzzCheck.h"
#include "archive/Archive.h"
#include "archive/CraneLedger.h"
#include "report/Json.h"

namespace {

using keydec::fuzz::IsValidUtf8;

struct TempArchive {
    std::filesystem::path root;
    TempArchive() {
        root = std::filesystem::temp_directory_path() /
               ("keydec-fuzz-" + std::to_string(::getpid()) + "-archive");
        std::filesystem::create_directories(root / "01473");
    }
    ~TempArchive() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The reader takes only valid UTF-8 JSON, and what it read is written and read back the same.
void FlatObject(std::string_view text) {
    std::string error;
    const auto read = keydec::ParseFlatJson(text, error);
    KEYDEC_FUZZ_CHECK(read.has_value() == error.empty());
    if (!read) return;
    KEYDEC_FUZZ_CHECK(IsValidUtf8(text));
    for (std::size_t i = 0; i < read->fields.size(); ++i) {
        const auto& [name, value] = read->fields[i];
        KEYDEC_FUZZ_CHECK(IsValidUtf8(name) && IsValidUtf8(value));
        for (std::size_t j = 0; j < i; ++j) KEYDEC_FUZZ_CHECK(read->fields[j].first != name);
    }
    const std::string written = keydec::WriteFlatJson(read->fields);
    const auto again = keydec::ParseFlatJson(written, error);
    KEYDEC_FUZZ_CHECK(again && again->fields == read->fields);
}

// Any bytes as a field: valid UTF-8 JSON, a valid text kept as it is.
void AnyText(std::string_view text) {
    const std::string written = keydec::WriteFlatJson({{std::string(text), std::string(text)}});
    KEYDEC_FUZZ_CHECK(IsValidUtf8(written));
    std::string error;
    const auto read = keydec::ParseFlatJson(written, error);
    KEYDEC_FUZZ_CHECK(read && read->fields.size() == 1);
    const auto& [name, value] = read->fields[0];
    KEYDEC_FUZZ_CHECK(name == value && IsValidUtf8(value));
    if (IsValidUtf8(text)) KEYDEC_FUZZ_CHECK(value == text);
}

void CraneRecord(std::string_view text) {
    std::string error;
    const auto record = keydec::archive::ParseCraneRecord(text, error);
    if (!record) return;
    const std::string written = keydec::archive::WriteCraneRecord(*record);
    KEYDEC_FUZZ_CHECK(IsValidUtf8(written));
    const auto again = keydec::archive::ParseCraneRecord(written, error);
    KEYDEC_FUZZ_CHECK(again.has_value());
    KEYDEC_FUZZ_CHECK(keydec::archive::WriteCraneRecord(*again) == written);
}

// limiter.json in a limiter's folder: read, rewritten by a change of nothing, read again.
void LimiterFile(const TempArchive& archive, std::string_view text) {
    const std::filesystem::path file = archive.root / "01473" / keydec::archive::kInfoFile;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) keydec::fuzz::Fail("cannot write limiter.json");
    }
    const keydec::archive::Archive a(archive.root);
    std::optional<keydec::archive::Problem> problem;
    const keydec::archive::LimiterInfo info = a.LoadInfo("01473", &problem);
    if (problem) {
        // A damaged file is refused, and left as it is.
        KEYDEC_FUZZ_CHECK(a.UpdateInfo("01473", [](keydec::archive::LimiterInfo&) {}));
        KEYDEC_FUZZ_CHECK(ReadAll(file) == text);
        return;
    }
    KEYDEC_FUZZ_CHECK(IsValidUtf8(info.crane) && IsValidUtf8(info.craneGroup) &&
                      IsValidUtf8(info.mechanismGroup));
    KEYDEC_FUZZ_CHECK(!a.UpdateInfo("01473", [](keydec::archive::LimiterInfo&) {}));
    KEYDEC_FUZZ_CHECK(IsValidUtf8(ReadAll(file)));
    problem.reset();
    KEYDEC_FUZZ_CHECK(a.LoadInfo("01473", &problem) == info && !problem);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TempArchive archive;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FlatObject(text);
    AnyText(text);
    CraneRecord(text);
    LimiterFile(archive, text);
    return 0;
}
