// One report writer (chosen at build time) on tables of any size with hostile cell texts. Every
// run must give the same bytes for the same table and a file of the writer's format whose
// structure no cell text can break: one line per row, balanced RTF groups, well-nested HTML.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "HostileTable.h"

#if defined(KEYDEC_FUZZ_WRITER_ASCII)
#include "report/TextReport.h"
// Write() calls the chosen writer through this macro, so a new format needs its include and macro
// here and its own branch in CheckFormat().
#define KEYDEC_FUZZ_SAVE keydec::SaveToASCII
#elif defined(KEYDEC_FUZZ_WRITER_DOC)
#include "report/DocReport.h"
#define KEYDEC_FUZZ_SAVE keydec::SaveToDOC
#elif defined(KEYDEC_FUZZ_WRITER_XLS)
#include <stdexcept>

#include "XlsCheck.h"
#include "report/CellText.h"
#include "report/XlsReport.h"
#define KEYDEC_FUZZ_SAVE keydec::SaveToXLS
#elif defined(KEYDEC_FUZZ_WRITER_HTML)
#include "report/HtmlReport.h"
#define KEYDEC_FUZZ_SAVE keydec::SaveToHTML
#else
#error "choose a writer: KEYDEC_FUZZ_WRITER_ASCII, _DOC, _XLS or _HTML"
#endif

namespace {

using keydec::ReportTable;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// substr() clamps to the length of s, so a text shorter than the prefix compares unequal and
// nothing past its end is read.
bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The search resumes one byte after each hit. That counts no line end twice, since neither CR, LF
// nor the pair CR LF can overlap itself.
std::size_t Count(std::string_view s, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string_view::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

// No control character but CR and LF, which the writer places itself.
bool OnlyLineControls(std::string_view s) {
    // The loop variable is unsigned so that UTF-8 bytes from 0x80 up do not turn negative and pass
    // for control characters below 0x20.
    for (unsigned char c : s) {
        if ((c < 0x20 && c != '\r' && c != '\n') || c == 0x7F) return false;
    }
    return true;
}

// Each build calls one of the three format checks in this file at most, and the attribute keeps
// the others from raising warnings.
[[maybe_unused]] void CheckText(const ReportTable& table, std::string_view out) {
    KEYDEC_FUZZ_CHECK(StartsWith(out, kBom));
    out.remove_prefix(kBom.size());
    KEYDEC_FUZZ_CHECK(keydec::fuzz::IsValidUtf8(out));
    KEYDEC_FUZZ_CHECK(OnlyLineControls(out));
    // The three counts work together: for 3 rows there must be 3 pairs, 3 CRs and 3 LFs. A line
    // end that slipped through from a cell, even a lone CR or LF, makes at least one count too
    // high.
    KEYDEC_FUZZ_CHECK(Count(out, "\r\n") == table.RowCount());
    KEYDEC_FUZZ_CHECK(Count(out, "\r") == table.RowCount());
    KEYDEC_FUZZ_CHECK(Count(out, "\n") == table.RowCount());
}

// Walks the RTF tokens: 7-bit bytes only, groups balanced and closed exactly at the end, one
// \cell per cell and one \row per row.
[[maybe_unused]] void CheckRtf(const ReportTable& table, std::string_view out) {
    KEYDEC_FUZZ_CHECK(StartsWith(out, "{\\rtf1"));
    int depth = 0;
    bool closed = false;
    std::size_t cells = 0, rows = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        KEYDEC_FUZZ_CHECK(c < 0x80);
        // Once the outermost group has closed, only line ends may follow. A cell text with an
        // unescaped closing brace would end the group early and fail here on the next byte of real
        // content.
        if (closed) {
            KEYDEC_FUZZ_CHECK(c == '\r' || c == '\n');
            continue;
        }
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            KEYDEC_FUZZ_CHECK(depth > 0);
            closed = --depth == 0;
        } else if (c == '\\') {
            KEYDEC_FUZZ_CHECK(i + 1 < out.size());
            const char next = out[i + 1];
            // A control word is its letters, an optional minus, digits and one optional space.
            // Taking the whole run of letters keeps \cellx from being counted as \cell, and \rowd
            // as \row.
            if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) {
                std::size_t end = i + 1;
                while (end < out.size() && std::isalpha(static_cast<unsigned char>(out[end])))
                    ++end;
                const std::string_view word = out.substr(i + 1, end - i - 1);
                if (word == "cell") ++cells;
                if (word == "row") ++rows;
                if (end < out.size() && out[end] == '-') ++end;
                while (end < out.size() && std::isdigit(static_cast<unsigned char>(out[end])))
                    ++end;
                if (end < out.size() && out[end] == ' ') ++end;  // the delimiter belongs to it
                // The loop's own ++i then lands on the first byte after the word. For "\par x"
                // with the backslash at 10, end goes from 14 to 15 past the space, i becomes 14
                // and the next byte looked at is the x at 15.
                i = end - 1;
            } else if (next == '\'') {
                // An escaped byte is a backslash, a quote and two hex digits, so all four must lie
                // inside the output. Skipping 3 here and 1 in the loop passes over them.
                KEYDEC_FUZZ_CHECK(i + 3 < out.size() &&
                                  std::isxdigit(static_cast<unsigned char>(out[i + 2])) &&
                                  std::isxdigit(static_cast<unsigned char>(out[i + 3])));
                i += 3;
            } else {
                // Skipping the symbol keeps an escaped brace from changing the depth and an
                // escaped backslash from starting a new control word.
                ++i;  // a control symbol such as \\ \{ \}
            }
        }
    }
    KEYDEC_FUZZ_CHECK(closed);
    // A table without columns is expected to yield no RTF rows at all, whatever its row count.
    // CheckHtml differs here and wants a <tr> for each row even then.
    const std::size_t wantRows = table.ColCount() > 0 ? table.RowCount() : 0;
    KEYDEC_FUZZ_CHECK(rows == wantRows);
    KEYDEC_FUZZ_CHECK(cells == wantRows * table.ColCount());
}

// Walks the HTML tags: every tag known, every element closed in order, every character
// reference complete, one <tr> per row and one cell per cell.
[[maybe_unused]] void CheckHtml(const ReportTable& table, std::string_view out) {
    // The transparent comparator std::less<> lets the string_view tag names be looked up without
    // building a std::string for each.
    static const std::set<std::string, std::less<>> kElements = {
        "html",  "head", "title", "style", "body", "table",   "thead",
        "tbody", "tr",   "th",    "td",    "span", "colgroup"};
    static const std::set<std::string, std::less<>> kVoid = {"meta", "col", "br"};
    KEYDEC_FUZZ_CHECK(StartsWith(out, kBom));
    out.remove_prefix(kBom.size());
    KEYDEC_FUZZ_CHECK(keydec::fuzz::IsValidUtf8(out));
    KEYDEC_FUZZ_CHECK(OnlyLineControls(out));
    std::vector<std::string_view> open;
    std::size_t rows = 0, cells = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        // The '>' that ends a tag is skipped along with the tag below, so one met here is text
        // that was not escaped.
        KEYDEC_FUZZ_CHECK(c != '>');
        if (c == '&') {
            const std::size_t semi = out.find(';', i);
            // The distance counts the '&' but not the ';': "&lt;" gives 3 and passes, while a bare
            // "&;" gives 1 and fails. The upper bound stops an unescaped '&' from pairing with
            // some distant semicolon.
            KEYDEC_FUZZ_CHECK(semi != std::string_view::npos && semi - i >= 3 && semi - i <= 10);
            for (std::size_t k = i + 1; k < semi; ++k) {
                KEYDEC_FUZZ_CHECK(std::isalnum(static_cast<unsigned char>(out[k])) ||
                                  (k == i + 1 && out[k] == '#'));
            }
            i = semi;
            continue;
        }
        if (c != '<') continue;
        std::size_t end = i + 1;
        // Attribute values may hold '>' only inside quotes.
        for (char quote = 0; end < out.size() && (quote || out[end] != '>'); ++end) {
            // A quote character opens a value if none is open, closes it if it is the same kind,
            // and otherwise leaves the state alone. In "it's" within double quotes the apostrophe
            // therefore changes nothing.
            if (out[end] == '"' || out[end] == '\'')
                quote = quote == out[end] ? 0 : quote ? quote : out[end];
        }
        KEYDEC_FUZZ_CHECK(end < out.size());
        const std::string_view tag = out.substr(i + 1, end - i - 1);
        i = end;
        if (StartsWith(tag, "!")) continue;  // the document type
        const bool closing = StartsWith(tag, "/");
        const std::string_view body = tag.substr(closing ? 1 : 0);
        // Stopping at a slash as well as at white space makes "br/" and "br" the same name.
        const std::string_view name = body.substr(0, body.find_first_of(" \t\r\n/"));
        // Void elements have no closing tag, so they must not go on the stack. A closing form such
        // as "</br>" is not let through here and fails the lookup that follows.
        if (!closing && kVoid.count(name)) continue;
        KEYDEC_FUZZ_CHECK(kElements.count(name) == 1);
        if (closing) {
            // Only the innermost open element may close. This is what catches a cell text such as
            // "</td></tr>" that reached the file as markup, because the writer's own closing tags
            // then no longer match.
            KEYDEC_FUZZ_CHECK(!open.empty() && open.back() == name);
            open.pop_back();
        } else {
            open.push_back(name);
            if (name == "tr") ++rows;
            if (name == "td" || name == "th") ++cells;
        }
        if (!closing && name == "style") {
            const std::size_t close = out.find("</style>", i);
            KEYDEC_FUZZ_CHECK(close != std::string_view::npos);
            // Style rules are not HTML text and may hold a '>' of their own, so they are skipped.
            // Stopping one byte short makes the loop read "</style>" next as a normal tag, which
            // takes the element off the stack.
            i = close - 1;
        }
    }
    KEYDEC_FUZZ_CHECK(open.empty());
    KEYDEC_FUZZ_CHECK(rows == table.RowCount());
    KEYDEC_FUZZ_CHECK(cells == table.RowCount() * table.ColCount());
}

void CheckFormat([[maybe_unused]] const ReportTable& table, [[maybe_unused]] std::string_view out) {
#if defined(KEYDEC_FUZZ_WRITER_ASCII)
    CheckText(table, out);
#elif defined(KEYDEC_FUZZ_WRITER_DOC)
    CheckRtf(table, out);
#elif defined(KEYDEC_FUZZ_WRITER_XLS)
    keydec::fuzz::CheckXls(table, out);
#elif defined(KEYDEC_FUZZ_WRITER_HTML)
    CheckHtml(table, out);
#endif
}

// Each call uses a fresh stream, so two results can be compared byte for byte. An exception from
// the writer passes through to the caller, which the XLS length test relies on.
std::string Write(const ReportTable& table) {
    std::ostringstream out;
    KEYDEC_FUZZ_SAVE(table, out);
    KEYDEC_FUZZ_CHECK(out.good());
    return std::move(out).str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    keydec::fuzz::FuzzInput in(data, size);
    const ReportTable table = keydec::fuzz::HostileTable(in);
#if defined(KEYDEC_FUZZ_WRITER_XLS)
    // A sheet cell holds at most 32,767 UTF-16 units; the writer refuses a longer one whole.
    std::size_t longest = 0;
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        for (std::size_t c = 0; c < table.ColCount(); ++c) {
            std::size_t units = 0;
            // The limit counts UTF-16 units, not characters: a code point from U+10000 up needs a
            // surrogate pair and counts twice, so 16,384 of them make 32,768 units and are one too
            // many.
            for (char32_t cp : keydec::CellCodePoints(table.Cell(c, r)))
                units += cp < 0x10000 ? 1 : 2;
            longest = std::max(longest, units);
        }
    }
    if (longest > 32767) {
        try {
            // Only std::length_error counts as the proper refusal. Another exception type is not
            // caught here and ends the run as a fault, and a normal return reaches Fail() below.
            Write(table);
        } catch (const std::length_error&) {
            return 0;
        }
        keydec::fuzz::Fail("a cell too long for a sheet was written");
    }
#endif
    const std::string first = Write(table);
    CheckFormat(table, first);
    // The second write of the unchanged table shows up output that depends on anything but the
    // table, such as uninitialised bytes or state kept from the first call.
    KEYDEC_FUZZ_CHECK(Write(table) == first);
    return 0;
}
