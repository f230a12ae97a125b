#pragma once
// The progress bar of a device read as text, for the command line.

#include <string>

namespace keydec {

inline constexpr const char* kGaugeText = "Считано ...";

// The share of (value - minimum) in (maximum - minimum), 0 to 100, the value held within the
// range. A range of one point (a key of one block after block 0) shows full: the bar only
// comes into view once block 0 is in, and a single remaining block is no range to climb.
int GaugePercent(int minimum, int maximum, int value);

// "Считано ...45%" followed by a bar of `width` cells.
std::string GaugeLine(int percent, int width);

}  // namespace keydec
