// The summary decoding on any key image: it refuses or fills exactly its rows, never throws,
// reads nothing outside the image and writes well-formed UTF-8.

#include <array>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "KeyImageInput.h"
#include "summary/SummaryTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace keydec;
    const KeyImage image = fuzz::ImageFromInput(data, size);
    // Separators a user may have set, chosen by the input's length.
    static constexpr std::array<std::string_view, 4> kSeparators = {",", ".", "\xd9\xab", ""};
    const std::string_view separator = kSeparators[size % kSeparators.size()];

    const ReportTable before = MakeSummaryTable(Date{2024, 2, 29});
    ReportTable table = before;
    const bool decoded = DecodeSummary(image, table, separator);
    KEYDEC_FUZZ_CHECK(decoded == (image[0] == 0xAA && image[1] == 0x55 && image[2] == 8));
    KEYDEC_FUZZ_CHECK(table.ColCount() == before.ColCount());
    KEYDEC_FUZZ_CHECK(table.RowCount() == before.RowCount());
    if (!decoded) {
        KEYDEC_FUZZ_CHECK(table == before);
        return 0;
    }
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        KEYDEC_FUZZ_CHECK(table.Cell(0, r) == before.Cell(0, r));
        const bool decodedRow = r >= 2 && r <= 31;
        if (decodedRow) {
            KEYDEC_FUZZ_CHECK(!table.Cell(1, r).empty());
        } else {
            KEYDEC_FUZZ_CHECK(table.Cell(1, r) == before.Cell(1, r));
        }
        KEYDEC_FUZZ_CHECK(fuzz::IsValidUtf8(table.Cell(1, r)));
    }

    // Decoding keeps no state: the same image gives the same table.
    ReportTable again = before;
    DecodeSummary(image, again, separator);
    KEYDEC_FUZZ_CHECK(again == table);
    return 0;
}
