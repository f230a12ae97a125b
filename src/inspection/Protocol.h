#pragma once
// The inspection protocol: one self-contained HTML document (UTF-8, inline SVG charts, print
// styles for A4 portrait) that records a key read-out: identification, the whole summary
// table, the classification beside the passport groups, the design life used, the load
// spectrum, the event statistics and a signature block. Every text goes through HtmlEscape.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "image/KeyImage.h"
#include "inspection/CraneTotals.h"
#include "report/ReportTable.h"
#include "summary/LifeUsed.h"
#include "summary/SummaryTable.h"

namespace keydec {

struct ProtocolSource {
    const KeyImage& image;
    const ReportTable& summary;  // decoded, with the crane name and the signature
    const ReportTable& events;   // the event-log table, header row included
    std::optional<PassportGroup> craneGroup;
    std::optional<PassportGroup> mechanismGroup;
    Date today;  // the protocol's date
    std::string_view decimalSeparator;
    // The read-out's date with its year (the archive's stored read time, or one the user
    // gives): the events are dated and the life-used pace ends by it. Without it the key's
    // reading date is taken on or before `today`.
    std::optional<Date> readout = {};
    std::string_view imageName = "ФАЙЛ.512";  // the file as the lists' commands name it
    // The crane's whole life, when the protocol is made from the archive.
    std::optional<CraneTotals> crane = {};
    // The design service life, for the forecast's horizon.
    std::optional<int> serviceYears = {};
};

// The read-out's date the protocol dates the events by.
Date ProtocolReadoutDate(const ProtocolSource& source);

void SaveProtocol(const ProtocolSource& source, std::ostream& out);

}  // namespace keydec
