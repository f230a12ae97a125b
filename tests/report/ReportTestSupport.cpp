/*
 * Builds fixed sample tables for the report tests and compares the bytes that come out. A test
 * passes a table and a writer to Render, then hands the result to SameBytes, which on a mismatch
 * has Around print the surroundings of the first difference. Cell texts depend only on the row
 * index, so building a table twice gives the same input. ReadFile and WriteFile move whole files
 * for tests that work on disk.
 */
#include "ReportTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace keydec::test {

ReportTable EventLogLikeTable(std::size_t records) {
    static const char* const kHeaders[] = {"Блок",   "Дата", "Время", "Загр",     "Период",
                                           "Датчик", "Упр",  "Блкр",  "Контр.вх", "Реле"};
    // Row 0 is the one fixed row, so record i lands in row i + 1, and zero records still give a
    // header.
    ReportTable t(10, records + 1, 1);
    for (std::size_t c = 0; c < 10; ++c) t.SetCell(c, 0, kHeaders[c]);
    char buf[32];
    for (std::size_t i = 0; i < records; ++i) {
        const std::size_t r = i + 1;
        std::snprintf(buf, sizeof buf, "%04zu", i);
        t.SetCell(0, r, buf);
        std::snprintf(buf, sizeof buf, "%02zu-%02zu", i % 12 + 1, i % 28 + 1);
        t.SetCell(1, r, buf);
        // The multipliers make the fields run at different speeds: record 10 gives 10:10:10,
        // record 11 gives 11:17:23.
        std::snprintf(buf, sizeof buf, "%02zu:%02zu:%02zu", i % 24, (i * 7) % 60, (i * 13) % 60);
        t.SetCell(2, r, buf);
        std::snprintf(buf, sizeof buf, "%03zu", (i * 37) % 140);
        t.SetCell(3, r, buf);
        std::snprintf(buf, sizeof buf, "%02zu:%02zu:%02zu", i % 3, (i * 11) % 60, i % 60);
        t.SetCell(4, r, i % 9 == 4 ? "00:00:00" : buf);
        t.SetCell(5, r, i % 17 == 3 ? "Ошибка" : "Норма ");
        t.SetCell(6, r, i % 5 == 1 ? "Было" : "Нет ");
        t.SetCell(7, r, i % 7 == 2 ? "Было" : "Нет ");
        std::string bits;
        // The low eight bits of i * 29, highest first: record 1 gives 00011101, and record 9 (261)
        // wraps to 00000101.
        for (int b = 7; b >= 0; --b) bits += ((i * 29) >> b) & 1 ? '1' : '0';
        t.SetCell(8, r, bits);
        t.SetCell(9, r, i % 4 == 0 ? "Защита" : "Работа");
    }
    return t;
}

ReportTable SummaryLikeTable() {
    ReportTable t(2, 6, 0);
    t.SetCell(0, 0, " Наименование крана, его номер:");
    t.SetCell(1, 0, "0289");
    // Row 1 is skipped and stays empty as the spacer.
    t.SetCell(0, 2, " Циклов с загрузкой  Q5   >   100%:");
    t.SetCell(1, 2, "00125");
    t.SetCell(0, 3, " Коэф-т распр-я нагрузки ' Kp ' :");
    t.SetCell(1, 3, "0,125");
    t.SetCell(0, 4, " Грузоподъемность:");
    t.SetCell(1, 4, "25,00 т");
    t.SetCell(0, 5, " Дата:");
    t.SetCell(1, 5, "2024-05-21");
    return t;
}

ReportTable HostileTable() {
    ReportTable t(2, 4, 1);
    t.SetCell(0, 0, "<script>alert(1)</script>");
    t.SetCell(1, 0, "}{\\rtf1 \\par");
    t.SetCell(0, 1, "a & b \"c\" 'd' <e>");
    t.SetCell(1, 1, "{\\b bold}\\line\\u1234?");
    // The explicit length keeps the NUL and the text after it; without it the string would end at
    // "nul".
    t.SetCell(0, 2, std::string("tab\there\r\nnul\0end", 17));
    t.SetCell(1, 2, "bad \xFF\xC3( \xE2\x82 end");
    t.SetCell(0, 3, "=1+1");
    t.SetCell(1, 3, "<!-- -->]]>&amp;");
    return t;
}

// An exception from the writer reaches the caller, which the XLS tests need for EXPECT_THROW.
std::string Render(Writer writer, const ReportTable& table) {
    std::ostringstream out;
    writer(table, out);
    return out.str();
}

namespace {
std::string Around(std::string_view s, std::size_t at) {
    // Clamped because at - 16 would wrap around for an unsigned offset below 16.
    const std::size_t from = at < 16 ? 0 : at - 16;
    std::string shown;
    for (std::size_t i = from; i < std::min(s.size(), at + 16); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        }
    }
    return shown;
}
}  // namespace

::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
    const std::size_t n = std::min(actual.size(), expected.size());
    std::size_t at = 0;
    while (at < n && actual[at] == expected[at]) ++at;
    // Reaching the end of the shorter text is not enough: "abc" against "abcd" fails at offset 3.
    if (at == n && actual.size() == expected.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "first difference at offset " << at << " (sizes " << actual.size() << " and "
           << expected.size() << ")\n  actual:   ..." << Around(actual, at)
           << "...\n  expected: ..." << Around(expected, at) << "...";
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace keydec::test
