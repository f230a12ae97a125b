#pragma once
// The protocol's event lists and its plausibility section, bounded so that a full key's
// protocol stays a handful of pages; and the running head and page numbers of its printout.

#include <string>
#include <string_view>
#include <vector>

#include "eventlog/Plausibility.h"
#include "image/KeyImage.h"
#include "inspection/EventStats.h"
#include "summary/SummaryTable.h"

namespace keydec {

// Rows a list shows in full; beyond them it says how many more there are and which command
// writes them all.
inline constexpr std::size_t kListedRows = 40;

struct EventListSource {
    const KeyImage& image;
    const EventStats& stats;
    const Date& readout;         // gives the records their years
    std::string_view imageName;  // as the command that writes a whole list names the file
};

// The lists of overloads, of loads of 100 % or more with the sensor fault, of sensor faults
// grouped by day, of "Блкр" and of "Упр" records: HTML, each text escaped.
std::string EventListsHtml(const EventListSource& source);

// The section of the plausibility remarks: its heading, then one item per remark or
// kNoRemarks.
std::string PlausibilityHtml(std::string_view heading, const std::vector<Remark>& remarks);

// A style sheet that puts the limiter number and the start of the image's hash at the head
// of every printed page, and "Страница N из M" at its foot.
std::string PageMarginsStyle(std::string_view limiterId, std::string_view sha256Hex);

}  // namespace keydec
