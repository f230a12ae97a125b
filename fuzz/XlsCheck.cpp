/*
 * Reads an XLS file back independently of the writer and compares its cells with the table it was
 * made from. The data passes through three layers: the sector chains of the compound file give the
 * Workbook stream, the stream is cut into records, and the shared strings and cell records among
 * them give a map of cell texts. The records are views into the stream, so the stream has to
 * outlive them. A broken rule at any layer ends the process through KEYDEC_FUZZ_CHECK or Fail(),
 * so no function returns an error.
 */
#include "XlsCheck.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "report/CellText.h"

namespace keydec::fuzz {

namespace {

// Reads a little-endian number of up to 4 bytes, highest byte first: 34 12 with width 2 gives
// 0x12, then 0x1234. The bounds check makes a truncated structure a reported fault instead of a
// read past the view. The cast to an unsigned byte prevents sign extension.
std::uint32_t Le(std::string_view b, std::size_t at, std::size_t width) {
    KEYDEC_FUZZ_CHECK(at + width <= b.size());
    std::uint32_t v = 0;
    for (std::size_t i = width; i-- > 0;) v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
    return v;
}

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;

// The Workbook stream of a version 3 compound file (512-byte sectors, no mini stream).
std::string WorkbookStream(std::string_view file) {
    KEYDEC_FUZZ_CHECK(file.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    // The second value is the sector size as a power of two: 2^9 is the 512 used throughout this
    // function.
    KEYDEC_FUZZ_CHECK(Le(file, 0x1A, 2) == 3 && Le(file, 0x1E, 2) == 9);
    KEYDEC_FUZZ_CHECK(file.size() % 512 == 0);
    // The header fills the first 512 bytes and is not numbered, so sector 0 starts at byte 512.
    // The reads above guarantee a non-empty file, and with a multiple of 512 the subtraction
    // cannot wrap.
    const std::size_t sectors = file.size() / 512 - 1;
    auto sector = [&](std::uint32_t s) {
        KEYDEC_FUZZ_CHECK(s < sectors);
        return file.substr(512 * (s + 1), 512);
    };

    // The FAT, from the header's list and the DIFAT sectors after it.
    const std::uint32_t fatSectors = Le(file, 0x2C, 4);
    std::vector<std::uint32_t> fatList;
    // The header has room for 109 entries: 0x4C + 4 * 109 is 512, its very end. Further ones come
    // from the DIFAT sectors.
    for (std::size_t i = 0; i < 109 && fatList.size() < fatSectors; ++i) {
        fatList.push_back(Le(file, 0x4C + 4 * i, 4));
    }
    for (std::uint32_t d = Le(file, 0x44, 4), n = 0; fatList.size() < fatSectors; ++n) {
        // A valid list cannot visit more DIFAT sectors than the file has, so this bound ends a
        // list that loops back on itself.
        KEYDEC_FUZZ_CHECK(n < sectors);
        const std::string_view ds = sector(d);
        for (std::size_t i = 0; i < 127 && fatList.size() < fatSectors; ++i) {
            fatList.push_back(Le(ds, 4 * i, 4));
        }
        // Of the 128 words in a DIFAT sector, 127 name FAT sectors and the last, at byte 508,
        // names the next DIFAT sector.
        d = Le(ds, 508, 4);
    }
    std::vector<std::uint32_t> fat;
    for (std::uint32_t s : fatList) {
        const std::string_view fs = sector(s);
        for (std::size_t i = 0; i < 128; ++i) fat.push_back(Le(fs, 4 * i, 4));
    }
    // Every sector needs its own FAT entry. This also lets the code below index fat with any
    // number already checked against sectors.
    KEYDEC_FUZZ_CHECK(fat.size() >= sectors);
    for (std::uint32_t s : fatList) KEYDEC_FUZZ_CHECK(fat[s] == 0xFFFFFFFD);  // marked as FAT

    // Shared by both calls of chain(), so the directory and the Workbook stream may not have a
    // sector in common. It also stops a chain that runs in a circle.
    std::vector<bool> seen(sectors, false);
    auto chain = [&](std::uint32_t start) {
        std::string bytes;
        for (std::uint32_t s = start; s != kEndOfChain; s = fat[s]) {
            KEYDEC_FUZZ_CHECK(s < sectors && !seen[s]);
            seen[s] = true;
            bytes += sector(s);
        }
        return bytes;
    };

    const std::string dir = chain(Le(file, 0x30, 4));
    const std::u16string name = u"Workbook";
    for (std::size_t e = 0; e + 128 <= dir.size(); e += 128) {
        const std::string_view entry = std::string_view(dir).substr(e, 128);
        // Type 2 marks a stream. The stored name length is in bytes and includes the closing zero
        // unit, so "Workbook" gives 2 * (8 + 1) = 18.
        if (entry[0x42] != 2 || Le(entry, 0x40, 2) != 2 * (name.size() + 1)) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size(); ++i) same &= Le(entry, 2 * i, 2) == name[i];
        if (!same) continue;
        const std::uint32_t size = Le(entry, 0x78, 4);
        KEYDEC_FUZZ_CHECK(size >= 4096);  // in regular sectors
        std::string stream = chain(Le(entry, 0x74, 4));
        // The chain must hold the stream with less than one sector to spare: 4,096 bytes need
        // exactly 8 sectors, and a ninth would leave 512 over and fail.
        KEYDEC_FUZZ_CHECK(stream.size() >= size && stream.size() - size < 512);
        stream.resize(size);
        return stream;
    }
    Fail("no Workbook stream");
}

// The data member points into the stream given to Records() and is valid only as long as that
// stream.
struct Record {
    std::uint16_t id;
    std::size_t pos;  // of its header in the stream
    std::string_view data;
};

std::vector<Record> Records(std::string_view stream) {
    std::vector<Record> records;
    std::size_t at = 0;
    int depth = 0;
    while (at < stream.size()) {
        // Depth 0 after the first record means that a substream has just ended. Zeros up to the
        // end are padding, but anything else is read as a further record.
        if (depth == 0 && !records.empty()) {
            // After the last substream only the padding.
            if (stream.substr(at).find_first_not_of('\0') == std::string_view::npos) break;
        }
        const auto id = static_cast<std::uint16_t>(Le(stream, at, 2));
        const std::size_t length = Le(stream, at + 2, 2);
        // 8,224 bytes is the most a BIFF8 record may hold; longer data has to go on in CONTINUE
        // records.
        KEYDEC_FUZZ_CHECK(length <= 8224 && at + 4 + length <= stream.size());
        records.push_back({id, at, stream.substr(at + 4, length)});
        if (id == 0x0809) ++depth;
        if (id == 0x000A) {
            KEYDEC_FUZZ_CHECK(depth > 0);
            --depth;
        }
        at += 4 + length;
    }
    KEYDEC_FUZZ_CHECK(depth == 0 && !records.empty() && records.front().id == 0x0809);
    return records;
}

// The shared-string table: the SST record and the CONTINUE records after it. A string's
// characters may go on in the next record, which then starts with its own flags byte.
std::vector<std::u16string> SharedStrings(const std::vector<Record>& records, std::size_t sst,
                                          std::uint32_t& references) {
    std::vector<std::string_view> parts{records[sst].data};
    for (std::size_t i = sst + 1; i < records.size() && records[i].id == 0x003C; ++i) {
        parts.push_back(records[i].data);
    }
    // The first string follows the two 4-byte counts, hence offset 8.
    std::size_t part = 0, at = 8;
    references = Le(parts[0], 0, 4);
    const std::uint32_t unique = Le(parts[0], 4, 4);
    std::vector<std::u16string> strings;
    for (std::uint32_t n = 0; n < unique; ++n) {
        // A string that begins at a record boundary brings its own length and flags, so no extra
        // flags byte is read here, unlike in the loop below.
        if (at == parts[part].size()) {
            ++part, at = 0;
            KEYDEC_FUZZ_CHECK(part < parts.size());
        }
        std::size_t left = Le(parts[part], at, 2);
        const std::uint8_t flags = static_cast<std::uint8_t>(Le(parts[part], at + 2, 1));
        KEYDEC_FUZZ_CHECK((flags & ~1) == 0);  // no rich text, no phonetic block
        bool wide = flags & 1;
        at += 3;
        std::u16string s;
        while (left > 0) {
            if (at == parts[part].size()) {
                ++part, at = 0;
                KEYDEC_FUZZ_CHECK(part < parts.size());
                const auto f = static_cast<std::uint8_t>(Le(parts[part], 0, 1));
                KEYDEC_FUZZ_CHECK((f & ~1) == 0);
                // The width may change in the middle of a string. If 3 of 5 characters fit in one
                // record as single bytes and the next starts with flag 1, the other 2 take 4 bytes
                // there.
                wide = f & 1;
                at = 1;
            }
            const std::size_t unit = wide ? 2 : 1;
            // A two-byte character may not be split between records, so a single byte left over
            // fails here.
            KEYDEC_FUZZ_CHECK(at + unit <= parts[part].size());
            s.push_back(static_cast<char16_t>(Le(parts[part], at, unit)));
            at += unit;
            --left;
        }
        strings.push_back(std::move(s));
    }
    // The strings must use up the last record exactly; bytes or whole records left over mean that
    // the counts and the data disagree.
    KEYDEC_FUZZ_CHECK(part + 1 == parts.size() && at == parts[part].size());
    return strings;
}

// The code points of a sheet text as a reader sees them: surrogate pairs joined.
std::u32string CodePoints(const std::u16string& s) {
    std::u32string cps;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char32_t u = s[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The ++i takes the
            // second half, so the loop does not see it again. A lone surrogate is kept as it is.
            cps.push_back(0x10000 + ((u - 0xD800) << 10) + (s[++i] - 0xDC00));
        } else {
            cps.push_back(u);
        }
    }
    return cps;
}

}  // namespace

void CheckXls(const ReportTable& table, std::string_view file) {
    const std::string stream = WorkbookStream(file);
    const std::vector<Record> records = Records(stream);

    std::vector<std::u16string> strings;
    std::uint32_t references = 0;
    std::map<std::pair<std::size_t, std::size_t>, std::u16string> cells;
    std::size_t sheets = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        if (r.id == 0x0085) {  // BOUNDSHEET: where the sheet's BOF record is
            ++sheets;
            const std::uint32_t bof = Le(r.data, 0, 4);
            KEYDEC_FUZZ_CHECK(bof + 4 <= stream.size() && Le(stream, bof, 2) == 0x0809);
        } else if (r.id == 0x00FC) {
            strings = SharedStrings(records, i, references);
        } else if (r.id == 0x00FD) {  // LABELSST: row, column, format, string index
            const std::size_t row = Le(r.data, 0, 2), col = Le(r.data, 2, 2);
            const std::uint32_t index = Le(r.data, 6, 4);
            // The string table must come before the cells that use it; until it is read, strings
            // is empty and any index fails.
            KEYDEC_FUZZ_CHECK(index < strings.size());
            // emplace() reports false for a key it already holds, so a cell written twice is
            // caught instead of being overwritten.
            KEYDEC_FUZZ_CHECK(cells.emplace(std::pair{row, col}, strings[index]).second);
        }
    }
    KEYDEC_FUZZ_CHECK(sheets == 1);
    // The table's count of references covers repeated uses: two cells that share one string count
    // as 2 references but 1 unique string.
    KEYDEC_FUZZ_CHECK(references == cells.size());

    std::size_t nonEmpty = 0;
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        for (std::size_t c = 0; c < table.ColCount(); ++c) {
            if (table.Cell(c, r).empty()) continue;
            ++nonEmpty;
            // The map is keyed by row and then column, the reverse of the argument order of
            // Cell().
            const auto it = cells.find({r, c});
            KEYDEC_FUZZ_CHECK(it != cells.end());
            KEYDEC_FUZZ_CHECK(CodePoints(it->second) == CellCodePoints(table.Cell(c, r)));
        }
    }
    // Each non-empty table cell was found above, so equal counts prove that the file has no other
    // text cells, neither outside the table nor for its empty cells.
    KEYDEC_FUZZ_CHECK(nonEmpty == cells.size());
}

}  // namespace keydec::fuzz
