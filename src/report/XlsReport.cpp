#include "report/XlsReport.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "report/CellText.h"
#include "report/CompoundFile.h"

namespace keydec {

namespace {

// Record numbers.
enum : std::uint16_t {
    kBof = 0x0809,
    kEof = 0x000A,
    kCodepage = 0x0042,
    kWindow1 = 0x003D,
    kFont = 0x0031,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kExtSst = 0x00FF,
    kIndex = 0x020B,
    kWsBool = 0x0081,
    kDefColWidth = 0x0055,
    kColInfo = 0x007D,
    kDimensions = 0x0200,
    kRow = 0x0208,
    kLabelSst = 0x00FD,
    kDbCell = 0x00D7,
    kWindow2 = 0x023E,
};

constexpr std::size_t kMaxRecordData = 8224;
constexpr std::size_t kMaxRows = 65536, kMaxCols = 256, kMaxCellChars = 32767;
constexpr std::size_t kRowsPerBlock = 32;

// The cell formats: 0-14 the style formats every workbook has, 15 the default cell format,
// then text in the default font and text in bold.
constexpr std::uint16_t kStyleXfs = 15, kDefaultXf = 15, kTextXf = 16, kBoldTextXf = 17;
constexpr std::uint16_t kBoldFont = 1;
constexpr std::uint16_t kTextFormat = 49;  // the built-in format "@"

class Biff {
public:
    std::vector<std::uint8_t>& Bytes() { return out_; }
    std::size_t Pos() const { return out_.size(); }

    // Starts a record; its length is set by End.
    void Begin(std::uint16_t id) {
        start_ = out_.size();
        U16(id);
        U16(0);
    }
    void End() {
        const std::size_t length = out_.size() - start_ - 4;
        if (length > kMaxRecordData) throw std::logic_error("BIFF record too long");
        Patch16(start_ + 2, static_cast<std::uint16_t>(length));
    }
    std::size_t RecordStart() const { return start_; }
    std::size_t RecordRoom() const { return kMaxRecordData - (out_.size() - start_ - 4); }

    void U8(std::uint8_t v) { out_.push_back(v); }
    void U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void Patch16(std::size_t at, std::uint16_t v) {
        out_[at] = static_cast<std::uint8_t>(v);
        out_[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void Patch32(std::size_t at, std::uint32_t v) {
        Patch16(at, static_cast<std::uint16_t>(v));
        Patch16(at + 2, static_cast<std::uint16_t>(v >> 16));
    }

    void Record(std::uint16_t id, std::initializer_list<std::uint16_t> words) {
        Begin(id);
        for (std::uint16_t w : words) U16(w);
        End();
    }

    // A short string with an 8-bit length, always stored as UTF-16.
    void ShortString(std::u16string_view s) {
        U8(static_cast<std::uint8_t>(s.size()));
        U8(0x01);
        for (char16_t c : s) U16(c);
    }

private:
    std::vector<std::uint8_t> out_;
    std::size_t start_ = 0;
};

std::u16string ToUtf16(const std::u32string& cps) {
    std::u16string s;
    s.reserve(cps.size());
    for (char32_t cp : cps) {
        if (cp < 0x10000) {
            s.push_back(static_cast<char16_t>(cp));
        } else {
            s.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            s.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    return s;
}

struct Cell {
    std::uint16_t col;
    std::uint16_t xf;
    std::uint32_t sst;
};

struct Sheet {
    std::vector<std::u16string> strings;  // the shared strings, in order of first use
    std::uint32_t references = 0;         // text cells, each one reference into the table
    std::vector<std::vector<Cell>> rows;  // per table row, its non-empty cells
    std::vector<std::uint16_t> widths;    // per column, in 1/256 of a character
};

Sheet Collect(const ReportTable& table) {
    if (table.RowCount() > kMaxRows)
        throw std::length_error("an .xls sheet holds at most 65,536 rows; the table has " +
                                std::to_string(table.RowCount()));
    if (table.ColCount() > kMaxCols)
        throw std::length_error("an .xls sheet holds at most 256 columns; the table has " +
                                std::to_string(table.ColCount()));
    Sheet sheet;
    sheet.rows.resize(table.RowCount());
    std::vector<double> chars(table.ColCount(), 0);
    std::unordered_map<std::u16string, std::uint32_t> index;
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        const bool header = r < table.FixedRows();
        for (std::size_t c = 0; c < table.ColCount(); ++c) {
            const std::string& raw = table.Cell(c, r);
            if (raw.empty()) continue;
            const std::u32string cps = CellCodePoints(raw);
            std::u16string text = ToUtf16(cps);
            if (text.size() > kMaxCellChars)
                throw std::length_error("an .xls cell holds at most 32,767 characters; cell (" +
                                        std::to_string(c) + ", " + std::to_string(r) + ") has " +
                                        std::to_string(text.size()));
            // Bold letters and Cyrillic ones are wider than the digit the unit is based on.
            chars[c] = std::max(chars[c], static_cast<double>(cps.size()) * (header ? 1.25 : 1.15));
            auto [it, added] = index.try_emplace(std::move(text),
                                                 static_cast<std::uint32_t>(sheet.strings.size()));
            if (added) sheet.strings.push_back(it->first);
            sheet.rows[r].push_back(
                {static_cast<std::uint16_t>(c), header ? kBoldTextXf : kTextXf, it->second});
            ++sheet.references;
        }
    }
    for (double w : chars)
        sheet.widths.push_back(static_cast<std::uint16_t>(std::clamp(w + 2.0, 4.0, 255.0) * 256));
    return sheet;
}

void Font(Biff& b, bool bold) {
    b.Begin(kFont);
    b.U16(200);                // 10 points, in twentieths
    b.U16(bold ? 0x0001 : 0);  // bold (repeating the weight); no italic, strike-out or outline
    b.U16(0x7FFF);             // the window text colour
    b.U16(bold ? 700 : 400);   // weight
    b.U16(0);                  // no super- or subscript
    b.U8(0);                   // no underline
    b.U8(2);                   // family: swiss
    b.U8(204);                 // character set: Cyrillic
    b.U8(0);
    b.U8(5);  // "Arial", 8-bit characters
    b.U8(0);
    for (char c : std::string_view("Arial")) b.U8(static_cast<std::uint8_t>(c));
    b.End();
}

// An XF record. A cell format marks the attributes it sets differently from its style (font
// and number format here); a style format marks those it leaves alone.
void Xf(Biff& b, std::uint16_t font, std::uint16_t format, bool style, std::uint8_t used = 0) {
    b.Begin(kXf);
    b.U16(font);
    b.U16(format);
    b.U16(style ? 0xFFF5 : 0x0001);  // locked; a style has no parent, a cell's is style 0
    b.U8(0x20);                      // aligned to the bottom
    b.U8(0);                         // no rotation
    b.U8(0);                         // no indent
    if (!style && format != 0) used |= 0x04;
    if (!style && font != 0) used |= 0x08;
    b.U8(used);
    b.U32(0);  // no borders
    b.U32(0);
    b.U16(0x20C0);  // pattern colours: the system's foreground and background
    b.End();
}

void Globals(Biff& b, const Sheet& sheet, std::size_t& boundSheetPos) {
    b.Record(kBof, {0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 0, 0x0006, 0});
    b.Record(kCodepage, {1200});  // UTF-16
    b.Record(kWindow1, {0x0000, 0x0000, 0x3FCF, 0x2A4E, 0x0038, 0, 0, 1, 0x0258});
    // Five fonts, as readers require; index 4 does not exist in BIFF, so these are 0-3 and 5.
    for (int i = 0; i < 5; ++i) Font(b, i == kBoldFont);
    for (std::uint16_t i = 0; i < kStyleXfs; ++i) Xf(b, 0, 0, true, i == 0 ? 0x00 : 0xF4);
    Xf(b, 0, 0, false);                    // 15: the default cell format
    Xf(b, 0, kTextFormat, false);          // 16: text
    Xf(b, kBoldFont, kTextFormat, false);  // 17: bold text
    b.Record(kStyle, {0x8000, 0xFF00});    // style 0 is the built-in "Normal"

    b.Begin(kBoundSheet);
    boundSheetPos = b.Pos();
    b.U32(0);                                     // where the sheet's BOF is, set once known
    b.U8(0);                                      // visible
    b.U8(0);                                      // a worksheet
    b.ShortString(u"\u041B\u0438\u0441\u04421");  // "Лист1"
    b.End();

    // The shared strings: SST, then CONTINUE records once a record is full. A string's
    // header (length and flags) and each character stay whole in one record, and so does a
    // surrogate pair; a string continued in a new record starts it with its flags byte again.
    const std::size_t unique = sheet.strings.size();
    const std::size_t perBucket = std::max<std::size_t>(8, (unique + 127) / 128);
    std::vector<std::pair<std::uint32_t, std::uint16_t>> buckets;
    b.Begin(kSst);
    b.U32(sheet.references);
    b.U32(static_cast<std::uint32_t>(unique));
    for (std::size_t i = 0; i < unique; ++i) {
        const std::u16string& s = sheet.strings[i];
        const bool wide = std::any_of(s.begin(), s.end(), [](char16_t c) { return c > 0xFF; });
        const std::size_t unit = wide ? 2 : 1;
        auto unitsAt = [&](std::size_t k) {
            return s[k] >= 0xD800 && s[k] <= 0xDBFF && k + 1 < s.size() ? 2 : 1;
        };
        const std::size_t first = s.empty() ? 0 : unitsAt(0) * unit;
        if (b.RecordRoom() < 3 + first) {
            b.End();
            b.Begin(kContinue);
        }
        if (i % perBucket == 0)
            buckets.emplace_back(static_cast<std::uint32_t>(b.Pos()),
                                 static_cast<std::uint16_t>(b.Pos() - b.RecordStart()));
        b.U16(static_cast<std::uint16_t>(s.size()));
        b.U8(wide ? 0x01 : 0x00);
        for (std::size_t k = 0; k < s.size();) {
            const std::size_t n = unitsAt(k);
            if (b.RecordRoom() < n * unit) {
                b.End();
                b.Begin(kContinue);
                b.U8(wide ? 0x01 : 0x00);
            }
            for (std::size_t e = k + n; k < e; ++k) {
                if (wide)
                    b.U16(s[k]);
                else
                    b.U8(static_cast<std::uint8_t>(s[k]));
            }
        }
    }
    b.End();

    b.Begin(kExtSst);
    b.U16(static_cast<std::uint16_t>(perBucket));
    for (auto [pos, offset] : buckets) {
        b.U32(pos);
        b.U16(offset);
        b.U16(0);
    }
    b.End();
    b.Record(kEof, {});
}

void Worksheet(Biff& b, const Sheet& sheet) {
    std::uint32_t firstRow = 0, lastRow = 0;  // rows with cells: [firstRow, lastRow)
    std::uint16_t firstCol = 0xFFFF, lastCol = 0;
    std::vector<std::uint32_t> used;
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        if (sheet.rows[r].empty()) continue;
        used.push_back(static_cast<std::uint32_t>(r));
        firstCol = std::min(firstCol, sheet.rows[r].front().col);
        lastCol = std::max<std::uint16_t>(lastCol, sheet.rows[r].back().col + 1);
    }
    if (used.empty()) {
        firstCol = 0;
    } else {
        firstRow = used.front();
        lastRow = used.back() + 1;
    }

    b.Record(kBof, {0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 0, 0x0006, 0});
    b.Begin(kIndex);
    b.U32(0);
    b.U32(firstRow);
    b.U32(lastRow);
    const std::size_t defColWidthRef = b.Pos();
    b.U32(0);  // where DEFCOLWIDTH is, set below
    const std::size_t blocks = (used.size() + kRowsPerBlock - 1) / kRowsPerBlock;
    const std::size_t dbCellRefs = b.Pos();
    for (std::size_t i = 0; i < blocks; ++i) b.U32(0);  // where each DBCELL is, set below
    b.End();

    b.Record(kWsBool, {0x04C1});  // the usual outline and page settings
    b.Patch32(defColWidthRef, static_cast<std::uint32_t>(b.Pos()));
    b.Record(kDefColWidth, {8});
    for (std::size_t c = 0; c < sheet.widths.size(); ++c) {
        const auto col = static_cast<std::uint16_t>(c);
        b.Record(kColInfo, {col, col, sheet.widths[c], kDefaultXf, 0, 0});
    }
    b.Begin(kDimensions);
    b.U32(firstRow);
    b.U32(lastRow);
    b.U16(firstCol);
    b.U16(lastCol);
    b.U16(0);
    b.End();

    // Rows in blocks of 32: their ROW records, their cells, then a DBCELL that tells where
    // the block's rows and each row's first cell lie.
    for (std::size_t blk = 0; blk < blocks; ++blk) {
        const std::size_t from = blk * kRowsPerBlock;
        const std::size_t to = std::min(used.size(), from + kRowsPerBlock);
        const std::size_t rowsStart = b.Pos();
        for (std::size_t i = from; i < to; ++i) {
            const auto& cells = sheet.rows[used[i]];
            b.Record(kRow, {static_cast<std::uint16_t>(used[i]), cells.front().col,
                            static_cast<std::uint16_t>(cells.back().col + 1), 0x00FF, 0, 0, 0x0100,
                            kDefaultXf});
        }
        std::vector<std::uint16_t> offsets;
        std::size_t previous = rowsStart + 20;  // the first offset counts from the second ROW
        for (std::size_t i = from; i < to; ++i) {
            offsets.push_back(static_cast<std::uint16_t>(b.Pos() - previous));
            previous = b.Pos();
            for (const Cell& cell : sheet.rows[used[i]]) {
                b.Begin(kLabelSst);
                b.U16(static_cast<std::uint16_t>(used[i]));
                b.U16(cell.col);
                b.U16(cell.xf);
                b.U32(cell.sst);
                b.End();
            }
        }
        b.Patch32(dbCellRefs + 4 * blk, static_cast<std::uint32_t>(b.Pos()));
        b.Begin(kDbCell);
        b.U32(static_cast<std::uint32_t>(b.Pos() - 4 - rowsStart));
        for (std::uint16_t o : offsets) b.U16(o);
        b.End();
    }

    // Grid lines, headers and zeros shown; the sheet selected and active.
    b.Record(kWindow2, {0x06B6, 0, 0, 0x0040, 0, 0, 0, 0, 0});
    b.Record(kEof, {});
}

}  // namespace

std::vector<std::uint8_t> XlsWorkbookStream(const ReportTable& table) {
    const Sheet sheet = Collect(table);
    Biff b;
    std::size_t boundSheetPos = 0;
    Globals(b, sheet, boundSheetPos);
    b.Patch32(boundSheetPos, static_cast<std::uint32_t>(b.Pos()));
    Worksheet(b, sheet);
    // Shorter streams would go to the compound file's mini stream, which we do not write.
    if (b.Bytes().size() < kCompoundMinStream) b.Bytes().resize(kCompoundMinStream, 0);
    return std::move(b.Bytes());
}

void SaveToXLS(const ReportTable& table, std::ostream& out) {
    const std::vector<std::uint8_t> stream = XlsWorkbookStream(table);
    WriteCompoundFile(out, u"Workbook", stream);
}

}  // namespace keydec
