/*
 * Reads a finished .xls file back in two layers and records departures from the expected layout as
 * test failures instead of throwing. The lower layer rebuilds the FAT, follows sector chains and
 * joins the Workbook stream; the upper one cuts that stream into records, first the globals and
 * then the one sheet, whose position the globals give. The globals have to come first because
 * cells name their strings and formats by index into them. One XlsWalk passes through both layers
 * and gathers counts, sizes, widths and cells. A mismatch that leaves later reads possible is only
 * noted, while one that would send them out of range ends the walk early.
 */
#include "XlsWalk.h"

#include <gtest/gtest.h>

#include <set>

#include "report/CellText.h"

namespace keydec::test {

namespace {

// These markers share the number space of sector ids but lie above any id that fits in a file
// here, so a plain `id >= sectors` test rejects them too.
constexpr std::uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFat = 0xFFFFFFFD, kDif = 0xFFFFFFFC;

// Reads two bytes, low byte first: 09 08 gives 0x0809. A read past the end is a test failure and
// yields 0, so callers can go on without checking each length themselves.
std::uint16_t U16(std::string_view s, std::size_t at) {
    if (at + 2 > s.size()) {
        ADD_FAILURE() << "read past the end at " << at;
        return 0;
    }
    // The casts to unsigned char matter: where char is signed, a byte such as 0xE0 would be
    // extended with ones and spoil the high byte.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                      static_cast<unsigned char>(s[at + 1]) << 8);
}
std::uint32_t U32(std::string_view s, std::size_t at) {
    // The high half is widened before the shift, since a 16-bit value would be promoted to int and
    // its top bit would land in the sign.
    return U16(s, at) | static_cast<std::uint32_t>(U16(s, at + 2)) << 16;
}

// Joins surrogate pairs before encoding, because UTF-8 has one sequence for the whole code point.
// D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate at the very end is
// passed on as it stands.
std::string Utf8(const std::u16string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size()) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// `data` is a view into the stream, so the stream must outlive its records. `pos` counts from the
// start of the whole stream, not of the substream, which lets it be compared directly with the
// offsets stored in the file.
struct Record {
    std::uint16_t id;
    std::size_t pos;  // of the header
    std::string_view data;
};

// The records from `at` to the EOF that closes the substream started by the BOF there.
std::vector<Record> Substream(std::string_view stream, std::size_t at) {
    std::vector<Record> records;
    while (at + 4 <= stream.size()) {
        const std::uint16_t id = U16(stream, at), length = U16(stream, at + 2);
        // BIFF8 allows at most 8224 data bytes in a record; longer content has to go on in
        // CONTINUE records.
        EXPECT_LE(length, 8224u) << "record " << std::hex << id << " at " << std::dec << at;
        // This must be tested before substr, which would quietly return a shorter view instead of
        // failing.
        if (at + 4 + length > stream.size()) {
            ADD_FAILURE() << "record at " << at << " runs past the stream";
            break;
        }
        records.push_back({id, at, stream.substr(at + 4, length)});
        // A step is the 4-byte header plus the data: a record of length 2 at 100 puts the next one
        // at 106.
        at += 4 + length;
        // The EOF record is part of the result, so the last element marks where the substream
        // ends.
        if (id == 0x000A) return records;
    }
    ADD_FAILURE() << "no EOF record";
    return records;
}

// Keeps file order, so a position in the result is the index by which other records refer to a
// font or XF. The pointers hold only while `rs` lives unchanged.
std::vector<const Record*> All(const std::vector<Record>& rs, std::uint16_t id) {
    std::vector<const Record*> out;
    for (const Record& r : rs)
        if (r.id == id) out.push_back(&r);
    return out;
}

}  // namespace

std::string CompoundFileStream(std::string_view file, XlsWalk& walk) {
    // The smallest size accepted is the header plus one sector, so there is at least one sector
    // below.
    if (file.size() < 1024 || file.size() % 512 != 0) {
        ADD_FAILURE() << "file size " << file.size() << " is not a whole number of sectors";
        return {};
    }
    EXPECT_EQ(file.substr(0, 8), std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    EXPECT_EQ(U16(file, 24), 0x003E);
    EXPECT_EQ(U16(file, 26), 3) << "major version";
    EXPECT_EQ(U16(file, 28), 0xFFFE);
    EXPECT_EQ(U16(file, 30), 9) << "512-byte sectors";
    EXPECT_EQ(U16(file, 32), 6);
    EXPECT_EQ(U32(file, 40), 0u) << "directory sector count must be 0 in version 3";
    EXPECT_EQ(U32(file, 56), 4096u);
    EXPECT_EQ(U32(file, 60), kEnd) << "no mini FAT";
    EXPECT_EQ(U32(file, 64), 0u);

    const std::uint32_t sectors = static_cast<std::uint32_t>(file.size() / 512 - 1);
    // Sector 0 starts after the 512-byte header, so sector 3 is at byte 2048. Callers check the id
    // first, because substr throws when the start lies beyond the file.
    auto sector = [&](std::uint32_t id) { return file.substr(512 + std::size_t{id} * 512, 512); };
    walk.fatSectors = U32(file, 44);
    walk.difatSectors = U32(file, 72);

    std::vector<std::uint32_t> fatIds;
    // The header has room for the first 109 FAT sector ids, from byte 76 to its end at 512. Slots
    // beyond the declared count must be marked free.
    for (std::uint32_t i = 0; i < 109; ++i) {
        const std::uint32_t id = U32(file, 76 + 4 * i);
        if (i < walk.fatSectors) {
            fatIds.push_back(id);
        } else {
            EXPECT_EQ(id, kFree) << "header DIFAT slot " << i;
        }
    }
    std::vector<std::uint32_t> difatIds;
    std::uint32_t next = U32(file, 68);
    if (walk.difatSectors == 0) {
        EXPECT_EQ(next, kEnd);
    }
    // Each DIFAT sector holds 127 more ids and, in its last four bytes, the link to the next. With
    // 300 FAT sectors the header lists 109, the first DIFAT sector 127 and the second 64, leaving
    // 63 free slots. The declared count bounds the loop, so a chain that returns to itself still
    // ends.
    for (std::uint32_t d = 0; d < walk.difatSectors; ++d) {
        if (next >= sectors) {
            ADD_FAILURE() << "DIFAT chain leaves the file";
            return {};
        }
        difatIds.push_back(next);
        const std::string_view s = sector(next);
        for (std::uint32_t i = 0; i < 127; ++i) {
            const std::uint32_t id = U32(s, 4 * i);
            if (fatIds.size() < walk.fatSectors) {
                fatIds.push_back(id);
            } else {
                EXPECT_EQ(id, kFree) << "DIFAT sector " << d << " slot " << i;
            }
        }
        next = U32(s, 508);
    }
    EXPECT_EQ(next, kEnd) << "the last DIFAT sector ends the chain";
    EXPECT_EQ(fatIds.size(), walk.fatSectors) << "FAT sectors listed in header and DIFAT";
    if (walk.fatSectors <= 109) {
        EXPECT_EQ(walk.difatSectors, 0u);
    }

    // The FAT sectors are joined in listed order, so that fat[n] names the sector after sector n.
    // One FAT sector covers 128 sectors, or 64 KiB of file.
    std::vector<std::uint32_t> fat;
    for (std::uint32_t id : fatIds) {
        if (id >= sectors) {
            ADD_FAILURE() << "FAT sector " << id << " outside the file";
            return {};
        }
        for (std::uint32_t i = 0; i < 128; ++i) fat.push_back(U32(sector(id), 4 * i));
    }
    // From here on fat[id] is read for any id below `sectors`, which needs a FAT at least that
    // long.
    if (fat.size() < sectors) {
        ADD_FAILURE() << "the FAT covers " << fat.size() << " of " << sectors << " sectors";
        return {};
    }
    for (std::uint32_t i = sectors; i < fat.size(); ++i)
        EXPECT_EQ(fat[i], kFree) << "FAT entry past the file: " << i;
    for (std::uint32_t id : fatIds) EXPECT_EQ(fat[id], kFat) << "FAT sector " << id;
    for (std::uint32_t id : difatIds) EXPECT_EQ(fat[id], kDif) << "DIFAT sector " << id;

    // Counts how many uses each sector has. The FAT and DIFAT sectors are entered here and the
    // chains add theirs as they are followed, so the check near the end needs both chains to have
    // been walked.
    std::vector<int> owner(sectors, 0);
    for (std::uint32_t id : fatIds) ++owner[id];
    for (std::uint32_t id : difatIds) ++owner[id];
    // Follows the FAT from `start` to the end marker and claims each sector on the way. Every id
    // it returns is below `sectors`, so callers may pass it straight to sector(). On a bad link it
    // returns the part found so far.
    auto chain = [&](std::uint32_t start) {
        std::vector<std::uint32_t> ids;
        for (std::uint32_t id = start; id != kEnd;) {
            // A chain longer than the number of sectors must have come round to a sector again;
            // without this limit such a loop would never end.
            if (id >= sectors || ids.size() > sectors) {
                ADD_FAILURE() << "chain from " << start << " breaks at " << id;
                break;
            }
            ids.push_back(id);
            ++owner[id];
            id = fat[id];
        }
        return ids;
    };

    const std::vector<std::uint32_t> dirIds = chain(U32(file, 48));
    std::string dir;
    for (std::uint32_t id : dirIds) dir += sector(id);
    EXPECT_GE(dir.size(), 512u);
    // The length at offset 64 is in bytes and includes the final null, which the loop leaves out:
    // "Workbook" has length 18, so i runs from 0 to 14 and gives 8 characters.
    auto entryName = [&](std::size_t e) {
        std::u16string name;
        const std::uint16_t bytes = U16(dir, e * 128 + 64);
        for (std::size_t i = 0; i + 2 < bytes; i += 2) name.push_back(U16(dir, e * 128 + i));
        return name;
    };
    EXPECT_EQ(entryName(0), u"Root Entry");
    EXPECT_EQ(static_cast<unsigned char>(dir[66]), 5) << "root entry type";
    EXPECT_EQ(U32(dir, 116), kEnd) << "no mini stream";

    // The root's children: a red-black tree by left, right and child links.
    std::uint32_t workbook = kFree;
    std::vector<std::uint32_t> todo = {U32(dir, 76)};
    std::set<std::uint32_t> seen;
    while (!todo.empty()) {
        const std::uint32_t e = todo.back();
        todo.pop_back();
        if (e == kFree) continue;
        // The set stops links that form a circle and also catches an entry reached by two paths.
        // The range test comes first, so entryName is called only for entries that exist.
        if (e >= dir.size() / 128 || !seen.insert(e).second) {
            ADD_FAILURE() << "bad directory link " << e;
            continue;
        }
        if (entryName(e) == u"Workbook") workbook = e;
        todo.push_back(U32(dir, e * 128 + 68));
        todo.push_back(U32(dir, e * 128 + 72));
    }
    // kFree can stand for "not found" because the loop above never visits an entry with that
    // number.
    if (workbook == kFree) {
        ADD_FAILURE() << "no Workbook stream";
        return {};
    }
    EXPECT_EQ(static_cast<unsigned char>(dir[workbook * 128 + 66]), 2) << "a stream";
    walk.streamSize = U32(dir, workbook * 128 + 120);
    // The size field is 64 bits wide; its upper half must be zero, which makes the 32-bit read
    // above complete.
    EXPECT_EQ(U32(dir, workbook * 128 + 124), 0u);
    EXPECT_GE(walk.streamSize, 4096u) << "a shorter stream belongs in the mini stream";
    // Entries the tree did not reach must be blank and without links, or a stream could be present
    // that no reader would find.
    for (std::size_t e = 0; e < dir.size() / 128; ++e) {
        if (e != 0 && !seen.count(static_cast<std::uint32_t>(e))) {
            EXPECT_EQ(dir[e * 128 + 66], 0) << "unused directory entry " << e;
            EXPECT_EQ(U32(dir, e * 128 + 68), kFree);
            EXPECT_EQ(U32(dir, e * 128 + 72), kFree);
            EXPECT_EQ(U32(dir, e * 128 + 76), kFree);
        }
    }

    const std::vector<std::uint32_t> ids = chain(U32(dir, workbook * 128 + 116));
    // Rounds up to whole sectors: 4097 bytes need 9.
    EXPECT_EQ(ids.size(), (walk.streamSize + 511) / 512) << "Workbook chain length";
    std::string stream;
    for (std::uint32_t id : ids) stream += sector(id);
    // Cuts off the padding of the last sector. The minimum keeps resize from adding zeros when the
    // chain was too short.
    stream.resize(std::min<std::size_t>(stream.size(), walk.streamSize));

    // Every sector belongs to exactly one thing, and the FAT calls only the others free.
    for (std::uint32_t i = 0; i < sectors; ++i) {
        EXPECT_LE(owner[i], 1) << "sector " << i << " used twice";
        if (owner[i] == 0) {
            EXPECT_EQ(fat[i], kFree) << "sector " << i << " lost";
        }
    }
    return stream;
}

namespace {

// The shared strings: SST and its CONTINUE records, read with the rules Excel applies.
std::vector<std::u16string> SharedStrings(const std::vector<Record>& globals, std::size_t sstAt,
                                          XlsWalk& walk) {
    // Only CONTINUE records directly after the SST belong to it; the first record of another kind
    // ends the list.
    std::vector<const Record*> segments = {&globals[sstAt]};
    for (std::size_t i = sstAt + 1; i < globals.size() && globals[i].id == 0x003C; ++i)
        segments.push_back(&globals[i]);
    walk.continueRecords = segments.size() - 1;
    const std::string_view first = segments[0]->data;
    walk.sstTotal = U32(first, 0);
    walk.sstUnique = U32(first, 4);

    std::vector<std::u16string> strings;
    std::vector<std::pair<std::size_t, std::size_t>> starts;  // stream pos, record pos
    // The strings start after the two 4-byte counts. `seg` and `pos` together are the read
    // position and only move forward.
    std::size_t seg = 0, pos = 8;
    for (std::uint32_t i = 0; i < walk.sstUnique; ++i) {
        // A string may begin exactly at the start of a CONTINUE record. Then no extra flags byte
        // comes first, unlike when characters run on, and the string's own header is read at 0.
        if (pos == segments[seg]->data.size() && seg + 1 < segments.size()) {
            ++seg;
            pos = 0;
        }
        const std::string_view d = segments[seg]->data;
        // The 2-byte character count and the flags byte must stand in one record.
        if (pos + 3 > d.size()) {
            ADD_FAILURE() << "string " << i << ": header split or missing";
            return strings;
        }
        // Noted before `pos` moves on, since the EXTSST buckets point at the string's header. The
        // 4 is the size of the record header.
        starts.emplace_back(segments[seg]->pos + 4 + pos, segments[seg]->pos);
        // Counts characters, not bytes, so it stays right when the width changes partway.
        std::size_t left = U16(d, pos);
        std::uint8_t flags = static_cast<std::uint8_t>(d[pos + 2]);
        EXPECT_EQ(flags & ~1u, 0u) << "string " << i << ": rich text or extended flags";
        pos += 3;
        std::u16string s;
        bool split = false;
        while (left > 0) {
            if (pos == segments[seg]->data.size()) {
                if (++seg == segments.size()) {
                    ADD_FAILURE() << "string " << i << " runs past the last CONTINUE";
                    return strings;
                }
                pos = 0;
                // Characters that run on into a CONTINUE record are preceded by a new flags byte,
                // which may change their width: a string can start with one byte per character and
                // go on with two. Taking this byte for text would shift all that follows.
                flags = static_cast<std::uint8_t>(segments[seg]->data[pos++]);
                EXPECT_EQ(flags & ~1u, 0u);
                split = true;
                if (!s.empty() && s.back() >= 0xD800 && s.back() <= 0xDBFF)
                    ADD_FAILURE() << "string " << i << ": surrogate pair split";
            }
            const std::string_view cd = segments[seg]->data;
            const std::size_t unit = flags & 1 ? 2 : 1;
            if (pos + unit > cd.size()) {
                ADD_FAILURE() << "string " << i << ": character split between records";
                return strings;
            }
            // A one-byte character is the low half of a UTF-16 unit whose high half is zero, so it
            // is widened without conversion.
            s.push_back(unit == 2 ? U16(cd, pos) : static_cast<unsigned char>(cd[pos]));
            pos += unit;
            --left;
        }
        if (split) ++walk.splitStrings;
        strings.push_back(std::move(s));
    }
    EXPECT_EQ(seg + 1, segments.size()) << "unread CONTINUE records";
    EXPECT_EQ(pos, segments[seg]->data.size()) << "bytes left after the last string";

    // EXTSST right after: one bucket per dsst strings, each pointing at its first string.
    const std::size_t ext = sstAt + segments.size();
    if (ext >= globals.size() || globals[ext].id != 0x00FF) {
        ADD_FAILURE() << "no EXTSST after the shared strings";
        return strings;
    }
    const std::string_view e = globals[ext].data;
    const std::uint16_t dsst = U16(e, 0);
    EXPECT_GE(dsst, 8u);
    // Rounds up, so 1000 strings with 8 to a bucket make 125 buckets. A zero `dsst` is kept out of
    // the division.
    const std::size_t buckets = dsst ? (walk.sstUnique + dsst - 1) / dsst : 0;
    EXPECT_LE(buckets, 128u);
    EXPECT_EQ(e.size(), 2 + 8 * buckets);
    for (std::size_t b = 0; b < buckets && 2 + 8 * b + 8 <= e.size(); ++b) {
        // The index is in range because each of the `sstUnique` strings has left an entry; the
        // earlier returns cover the case where reading stopped.
        const auto [streamPos, recordPos] = starts[b * dsst];
        EXPECT_EQ(U32(e, 2 + 8 * b), streamPos) << "bucket " << b;
        // The offset within the record counts its 4-byte header, so the first string of the SST
        // has 4 + 8 = 12.
        EXPECT_EQ(U16(e, 6 + 8 * b), streamPos - recordPos) << "bucket " << b;
    }
    return strings;
}

}  // namespace

XlsWalk WalkXls(std::string_view file) {
    XlsWalk walk;
    // Kept in a local until the end, as all records below are views into it.
    const std::string stream = CompoundFileStream(file, walk);
    if (stream.empty()) return walk;

    const std::vector<Record> globals = Substream(stream, 0);
    if (globals.empty()) return walk;
    EXPECT_EQ(globals[0].id, 0x0809) << "BOF first";
    EXPECT_EQ(U16(globals[0].data, 0), 0x0600) << "BIFF8";
    EXPECT_EQ(U16(globals[0].data, 2), 0x0005) << "workbook globals";
    const auto codepage = All(globals, 0x0042);
    EXPECT_EQ(codepage.size(), 1u);
    if (!codepage.empty()) {
        EXPECT_EQ(U16(codepage[0]->data, 0), 1200);
    }
    EXPECT_EQ(All(globals, 0x003D).size(), 1u) << "WINDOW1";
    const auto fonts = All(globals, 0x0031);
    EXPECT_GE(fonts.size(), 5u);
    const auto xfs = All(globals, 0x00E0);
    EXPECT_GE(xfs.size(), 16u);
    for (std::size_t i = 0; i < xfs.size(); ++i) {
        const bool style = U16(xfs[i]->data, 4) & 0x0004;
        EXPECT_EQ(style, i < 15) << "XF " << i << ": 0-14 are style formats, the rest cell ones";
    }
    EXPECT_FALSE(All(globals, 0x0293).empty()) << "STYLE";
    // Font numbering skips 4, so a stored index of 5 means the fifth FONT record, fonts[4], while
    // 0 to 3 are used unchanged. A weight of 700 or more counts as bold.
    auto boldXf = [&](std::uint16_t xf) {
        if (xf >= xfs.size()) return false;
        std::uint16_t font = U16(xfs[xf]->data, 0);
        if (font >= 4) --font;  // font index 4 does not exist
        return font < fonts.size() && U16(fonts[font]->data, 6) >= 700;
    };

    const auto sheets = All(globals, 0x0085);
    EXPECT_EQ(sheets.size(), 1u) << "one BOUNDSHEET";
    // The list's size stands for "no SST", so one comparison below decides whether there are
    // strings to read.
    std::size_t sstAt = globals.size();
    for (std::size_t i = 0; i < globals.size(); ++i)
        if (globals[i].id == 0x00FC) sstAt = i;
    std::vector<std::u16string> strings;
    if (sstAt < globals.size()) {
        strings = SharedStrings(globals, sstAt, walk);
    } else {
        ADD_FAILURE() << "no SST";
    }
    if (sheets.empty()) return walk;

    // This position counts from the start of the Workbook stream, so it can be handed to Substream
    // as it is.
    const std::uint32_t sheetPos = U32(sheets[0]->data, 0);
    EXPECT_LT(sheetPos, stream.size());
    if (sheetPos >= stream.size()) return walk;
    const std::vector<Record> sheet = Substream(stream, sheetPos);
    if (sheet.empty()) return walk;
    EXPECT_EQ(sheet[0].id, 0x0809) << "BOUNDSHEET must point at the sheet's BOF";
    EXPECT_EQ(U16(sheet[0].data, 2), 0x0010) << "a worksheet";

    // A missing record is entered as sheet.size(), which the later uses of order[0] (INDEX) and
    // order[3] (DIMENSIONS) test before reading.
    std::vector<std::size_t> order;  // where the records a sheet must have stand
    for (std::uint16_t id : {0x020B, 0x0081, 0x0055, 0x0200, 0x023E}) {
        std::size_t at = sheet.size();
        for (std::size_t i = 0; i < sheet.size(); ++i)
            if (sheet[i].id == id) at = i;
        EXPECT_LT(at, sheet.size()) << "sheet lacks record " << std::hex << id;
        order.push_back(at);
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()))
        << "INDEX, WSBOOL, DEFCOLWIDTH, DIMENSIONS, WINDOW2 out of order";
    // Finds a record only by the exact position of its header, so a pointer into the middle of a
    // record is not accepted.
    std::map<std::size_t, const Record*> byPos;
    for (const Record& r : sheet) byPos[r.pos] = &r;

    // Cells, the rows that hold them, and the DBCELL records that index both.
    std::uint32_t labels = 0;
    // Both maps hold column ranges whose end is one past the last column. One is what the ROW
    // records claim, the other what the cells show; they must be equal in the end.
    std::map<std::uint32_t, std::pair<std::uint16_t, std::uint16_t>> rowSpans;
    std::map<std::uint32_t, std::pair<std::uint16_t, std::uint16_t>> cellSpans;
    std::vector<std::size_t> dbcells;
    std::vector<std::size_t> blockRows;    // stream positions of ROW records since last DBCELL
    std::vector<std::size_t> blockFirsts;  // of each row's first cell in the block
    std::uint32_t lastCellRow = UINT32_MAX;
    for (const Record& r : sheet) {
        if (r.id == 0x007D) {
            const std::uint16_t col = U16(r.data, 0);
            EXPECT_EQ(U16(r.data, 2), col);
            // Columns without a COLINFO record before a later one keep width 0.
            if (walk.columnWidths.size() <= col) walk.columnWidths.resize(col + 1);
            walk.columnWidths[col] = U16(r.data, 4);
        } else if (r.id == 0x0208) {
            rowSpans[U16(r.data, 0)] = {U16(r.data, 2), U16(r.data, 4)};
            blockRows.push_back(r.pos);
        } else if (r.id == 0x00FD) {
            ++labels;
            const std::uint32_t row = U16(r.data, 0);
            const std::uint16_t col = U16(r.data, 2), xf = U16(r.data, 4);
            const std::uint32_t isst = U32(r.data, 6);
            EXPECT_GE(xf, 15u) << "cell XF";
            EXPECT_LT(xf, xfs.size());
            EXPECT_LT(isst, strings.size()) << "cell (" << row << ", " << col << ")";
            // A change of row marks the first cell of a row, so the cells of a row must stand
            // together; a row taken up again would add a second entry. The starting value of
            // `lastCellRow` is beyond any 16-bit row number.
            if (row != lastCellRow) blockFirsts.push_back(r.pos);
            lastCellRow = row;
            // The first cell of a row creates the range and later ones widen it: columns 2 and 5
            // give (2, 6).
            auto& span = cellSpans.try_emplace(row, col, col + 1).first->second;
            span.first = std::min(span.first, col);
            span.second = std::max<std::uint16_t>(span.second, col + 1);
            // emplace keeps the first cell if the same place comes twice. A string index out of
            // range gives an empty text, so the walk can go on.
            const bool added =
                walk.cells
                    .emplace(std::make_pair(row, col),
                             XlsCell{isst < strings.size() ? Utf8(strings[isst]) : "", boldXf(xf)})
                    .second;
            EXPECT_TRUE(added) << "cell (" << row << ", " << col << ") twice";
        } else if (r.id == 0x00D7) {
            dbcells.push_back(r.pos);
            if (blockRows.empty()) {
                ADD_FAILURE() << "DBCELL without rows";
                continue;
            }
            EXPECT_LE(blockRows.size(), 32u);
            EXPECT_EQ(U32(r.data, 0), r.pos - blockRows.front()) << "DBCELL to its first ROW";
            EXPECT_EQ(r.data.size(), 4 + 2 * blockFirsts.size());
            // The first offset counts from the end of the block's first ROW record, 20 bytes with
            // its header, and each later one from the previous row's first cell. With ROWs at 1000
            // and 1020 and first cells at 1040 and 1080, the offsets are 20 and 40.
            std::size_t from = blockRows.front() + 20;
            for (std::size_t i = 0; i < blockFirsts.size() && 4 + 2 * i + 2 <= r.data.size(); ++i) {
                EXPECT_EQ(U16(r.data, 4 + 2 * i), blockFirsts[i] - from) << "DBCELL row " << i;
                from = blockFirsts[i];
            }
            // Each DBCELL closes its block, so the next one must count only the rows after it.
            blockRows.clear();
            blockFirsts.clear();
        }
    }
    EXPECT_TRUE(blockRows.empty()) << "rows after the last DBCELL";
    // The total counts uses, not stored strings: a text in three cells adds three here but one to
    // the unique count.
    EXPECT_EQ(labels, walk.sstTotal) << "SST total count";
    EXPECT_EQ(rowSpans, cellSpans) << "ROW records and the cells of each row";

    // An empty sheet keeps all four at zero. Otherwise the maxima are one past the last: cells at
    // (0, 0) and (4, 2) give rows 0 to 5 and columns 0 to 3.
    std::uint32_t rowMin = 0, rowMax = 0;
    std::uint16_t colMin = 0, colMax = 0;
    if (!cellSpans.empty()) {
        rowMin = cellSpans.begin()->first;
        rowMax = cellSpans.rbegin()->first + 1;
        colMin = 0xFFFF;
        for (const auto& [row, span] : cellSpans) {
            colMin = std::min(colMin, span.first);
            colMax = std::max(colMax, span.second);
        }
    }
    if (order[3] < sheet.size()) {
        const std::string_view d = sheet[order[3]].data;
        EXPECT_EQ(U32(d, 0), rowMin) << "DIMENSIONS";
        EXPECT_EQ(U32(d, 4), rowMax) << "DIMENSIONS";
        EXPECT_EQ(U16(d, 8), colMin) << "DIMENSIONS";
        EXPECT_EQ(U16(d, 10), colMax) << "DIMENSIONS";
    }
    if (order[0] < sheet.size()) {
        const std::string_view d = sheet[order[0]].data;
        EXPECT_EQ(U32(d, 4), rowMin) << "INDEX";
        EXPECT_EQ(U32(d, 8), rowMax) << "INDEX";
        const auto defColWidth = byPos.find(U32(d, 12));
        EXPECT_TRUE(defColWidth != byPos.end() && defColWidth->second->id == 0x0055)
            << "INDEX must point at DEFCOLWIDTH";
        // After 16 fixed bytes INDEX holds one 4-byte stream position for each DBCELL, in the
        // order they stand in the sheet.
        EXPECT_EQ(d.size(), 16 + 4 * dbcells.size());
        for (std::size_t i = 0; i < dbcells.size() && 16 + 4 * i + 4 <= d.size(); ++i)
            EXPECT_EQ(U32(d, 16 + 4 * i), dbcells[i]) << "INDEX entry " << i;
    }

    const std::size_t end = sheet.back().pos + 4 + sheet.back().data.size();
    EXPECT_EQ(stream.find_first_not_of('\0', end), std::string::npos)
        << "only zero padding after the sheet's EOF";
    EXPECT_LE(std::max(globals.back().pos, sheet.back().pos), stream.size());
    return walk;
}

}  // namespace keydec::test
