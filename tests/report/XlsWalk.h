#pragma once
// A strict reader of the .xls files our writer makes: it walks the compound file (header,
// DIFAT, FAT chains, directory) and the BIFF records of the Workbook stream, and reports
// through GoogleTest every point at which a reader could refuse the file or read it wrong.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keydec::test {

struct XlsCell {
    std::string text;  // UTF-8
    bool bold = false;
};

struct XlsWalk {
    std::map<std::pair<std::uint32_t, std::uint16_t>, XlsCell> cells;  // (row, column)
    std::vector<std::uint16_t> columnWidths;                           // COLINFO, by column
    std::uint32_t fatSectors = 0, difatSectors = 0;
    std::uint32_t streamSize = 0;
    std::uint32_t sstTotal = 0, sstUnique = 0;
    std::size_t continueRecords = 0;  // CONTINUE records after the SST
    std::size_t splitStrings = 0;     // strings whose characters run on into a CONTINUE
};

// Walks the compound file alone and returns its Workbook stream (cut to the stream's size).
std::string CompoundFileStream(std::string_view file, XlsWalk& walk);

// Walks a whole .xls file. Problems are added as test failures; the result holds what could
// be read.
XlsWalk WalkXls(std::string_view file);

}  // namespace keydec::test
