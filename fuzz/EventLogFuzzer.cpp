// The event-log decoding on any key image: every length word, zero divisors and spans that
// go below zero. One row per record that fits in the image, each cell well-formed, nothing
// read outside the image, and a rebuild for a shorter log drops the surplus rows.

#include <algorithm>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "KeyImageInput.h"
#include "eventlog/EventLog.h"
#include "image/ImageBuilder.h"
#include "image/ImageLayout.h"
#include "report/PadNumber.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace keydec;
    KeyImage image = fuzz::ImageFromInput(data, size);
    const std::size_t records = std::min<std::size_t>(LengthWord(image), record::kMaxRecords);

    ReportTable table = MakeEventLogTable();
    RebuildEventLog(image, table);
    KEYDEC_FUZZ_CHECK(EventCount(image) == records);
    KEYDEC_FUZZ_CHECK(table.RowCount() == records + 1);
    KEYDEC_FUZZ_CHECK(table.ColCount() == kEventCols);
    KEYDEC_FUZZ_CHECK(table.FixedRows() == 1);
    for (std::size_t c = 0; c < kEventCols; ++c) {
        KEYDEC_FUZZ_CHECK(table.Cell(c, 0) == kEventHeaders[c]);
    }
    for (std::size_t r = 1; r <= records; ++r) {
        KEYDEC_FUZZ_CHECK(table.Cell(0, r) == PadNumber(r - 1, 4));
        const std::string& load = table.Cell(3, r);
        KEYDEC_FUZZ_CHECK(
            load == kNoLoad ||
            (load.size() >= 3 && load.find_first_not_of("0123456789") == std::string::npos));
        for (std::size_t c = 0; c < kEventCols; ++c) {
            KEYDEC_FUZZ_CHECK(!table.Cell(c, r).empty());
            KEYDEC_FUZZ_CHECK(fuzz::IsValidUtf8(table.Cell(c, r)));
        }
    }

    // The same table shown again for a shorter log (a few records, to keep runs quick).
    const ReportTable full = table;
    const std::uint16_t shorter = static_cast<std::uint16_t>(records % 8);
    image = ImageBuilder(image).SetLengthWord(shorter).Image();
    RebuildEventLog(image, table);
    KEYDEC_FUZZ_CHECK(table.RowCount() == shorter + 1u);
    for (std::size_t r = 0; r <= shorter; ++r) {
        for (std::size_t c = 0; c < kEventCols; ++c) {
            KEYDEC_FUZZ_CHECK(table.Cell(c, r) == full.Cell(c, r));
        }
    }
    return 0;
}
