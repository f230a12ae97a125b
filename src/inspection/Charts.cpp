/*
 * Draws charts as SVG text by appending elements to one string. BarChart scales its bars to the
 * largest value, LifeBar scales one share to 100 % or beyond. Both send their coordinates through
 * Px, and the captions that vary go through SvgText. Positions are in viewBox units, with y
 * growing downwards, so a bar of height h starts at base - h.
 */
#include "inspection/Charts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "report/NumberText.h"

namespace keydec {

namespace {

// A text for an SVG text element: the program's own labels and numbers, blanks as they are.
std::string SvgText(std::string_view s) {
    // Quotes stay as they are, which is enough between tags but not inside an attribute value.
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string Px(double v) {
    char buf[32];
    // to_chars ignores the locale, so the decimal sign is a point, as SVG needs; rounding first
    // turns 12.25 into 12.3.
    const auto r =
        std::to_chars(buf, buf + sizeof buf, std::round(v * 10) / 10, std::chars_format::fixed, 1);
    return std::string(buf, r.ptr);
}

}  // namespace

// Vertical bars with their values above them and their labels below.
std::string BarChart(const std::vector<Bar>& bars, std::string_view axisNote, double kWidth,
                     double height) {
    constexpr double kLeft = 8, kRight = 8, kTop = 16;
    // Room below the base line: the label at 13, then either a sub-label at 26 or the note 3 above
    // the bottom edge. With a note the base lies at height - 30, so a sub-label would land almost
    // on top of it; use one or the other.
    const double kLabel = axisNote.empty() ? 32 : 30;
    const double plot = height - kTop - kLabel;
    double top = 0;
    for (const Bar& b : bars) top = std::max(top, b.value);
    // With all values zero, a divisor of 1 gives flat bars in place of 0 / 0.
    if (top <= 0) top = 1;
    // Five bars in a width of 300 get slots of 284 / 5 = 56.8; each bar fills 66 % of its slot and
    // sits centred in it.
    const double slot = (kWidth - kLeft - kRight) / static_cast<double>(bars.size());
    const double barWidth = slot * 0.66;
    const bool narrow = bars.size() > 12;

    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + Px(kWidth) + " " +
                    Px(height) + "\" role=\"img\">\n";
    const double base = kTop + plot;
    s += "<line x1=\"" + Px(kLeft) + "\" y1=\"" + Px(base) + "\" x2=\"" + Px(kWidth - kRight) +
         "\" y2=\"" + Px(base) + "\" stroke=\"#000\" stroke-width=\"1\"/>\n";
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const Bar& b = bars[i];
        const double h = b.value / top * plot;
        const double x = kLeft + slot * static_cast<double>(i) + (slot - barWidth) / 2;
        const double cx = x + barWidth / 2;
        s += "<rect x=\"" + Px(x) + "\" y=\"" + Px(base - h) + "\" width=\"" + Px(barWidth) +
             "\" height=\"" + Px(h) + "\" fill=\"" + (b.alert ? "#c0392b" : "#4a78b0") + "\"/>\n";
        s += "<text x=\"" + Px(cx) + "\" y=\"" + Px(base - h - 3) + "\" text-anchor=\"middle\"" +
             (narrow ? " style=\"font-size:9px\"" : "") + ">" + SvgText(b.valueText) + "</text>\n";
        s += "<text x=\"" + Px(cx) + "\" y=\"" + Px(base + 13) + "\" text-anchor=\"middle\"" +
             (narrow ? " style=\"font-size:9px\"" : "") + ">" + SvgText(b.label) + "</text>\n";
        if (!b.subLabel.empty()) {
            s += "<text x=\"" + Px(cx) + "\" y=\"" + Px(base + 26) + "\" text-anchor=\"middle\">" +
                 SvgText(b.subLabel) + "</text>\n";
        }
    }
    if (!axisNote.empty()) {
        s += "<text x=\"" + Px(kWidth / 2) + "\" y=\"" + Px(height - 3) +
             "\" text-anchor=\"middle\">" + SvgText(axisNote) + "</text>\n";
    }
    s += "</svg>\n";
    return s;
}

// One horizontal bar of a share, with the 100 % mark.
std::string LifeBar(double percent, std::string_view sep) {
    constexpr double kLeft = 10, kWidth = 560, kTop = 16, kHeight = 18;
    // Beyond 100 % the scale ends at the next multiple of 50, at most 1000: 130 % gives 150, a
    // fill of 130 / 150 * 560 = 485.3 and the mark at 10 + 373.3 = 383.3. At 1200 % the fill stops
    // at the full width.
    const double scale = percent <= 100 ? 100 : std::min(std::ceil(percent / 50) * 50, 1000.0);
    const double fill = std::min(percent, scale) / scale * kWidth;
    const double mark = kLeft + 100 / scale * kWidth;
    const char* colour = percent >= 100 ? "#c0392b" : percent >= 80 ? "#e67e22" : "#3c8d3c";
    std::string s =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 600 52\" role=\"img\">\n";
    s += "<rect x=\"" + Px(kLeft) + "\" y=\"" + Px(kTop) + "\" width=\"" + Px(kWidth) +
         "\" height=\"" + Px(kHeight) + "\" fill=\"#eee\" stroke=\"#777\" stroke-width=\"0.8\"/>\n";
    s += "<rect x=\"" + Px(kLeft) + "\" y=\"" + Px(kTop) + "\" width=\"" + Px(fill) +
         "\" height=\"" + Px(kHeight) + "\" fill=\"" + colour + "\"/>\n";
    s += "<line x1=\"" + Px(mark) + "\" y1=\"" + Px(kTop - 5) + "\" x2=\"" + Px(mark) + "\" y2=\"" +
         Px(kTop + kHeight + 5) + "\" stroke=\"#000\" stroke-width=\"2\"/>\n";
    // On the plain scale the mark stands at the right edge of the bar, so its caption ends there
    // instead of being centred on it.
    s += "<text x=\"" + Px(mark) + "\" y=\"" + Px(kTop - 7) + "\" text-anchor=\"" +
         (scale > 100 ? "middle" : "end") + "\">100 %</text>\n";
    s += "<text x=\"" + Px(kLeft) + "\" y=\"" + Px(kTop + kHeight + 13) + "\">0 %</text>\n";
    if (scale > 100) {
        s += "<text x=\"" + Px(kLeft + kWidth) + "\" y=\"" + Px(kTop + kHeight + 13) +
             "\" text-anchor=\"end\">" + SvgText(FormatNumber(scale, 0, sep)) + " %</text>\n";
    }
    s += "</svg>\n";
    return s;
}

}  // namespace keydec
