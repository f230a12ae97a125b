#pragma once
// Design life used: how much of the design life that the crane's or the mechanism's passport
// group gives, the key's counters show as spent; how fast since the limiter was installed; and
// in which month 100 % comes at that pace.
//
// The group tables of the classification are diagonals: along one group, the upper limit of
// the utilisation class times the upper limit of the loading mode's factor is nearly constant.
// That product is the group's capacity: equivalent full-load cycles for the crane (A1 about
// 8,000, doubling per group), full-load hours for the mechanism (M1 about 100 h). The
// characteristic number S is the crane's equivalent full-load cycles so far, Sm / 60 the
// mechanism's full-load hours. Every limit is read from the classification's own tables.
//
// Pure functions: no clock, no locale. Texts are left to the callers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "image/KeyImage.h"
#include "summary/Classification.h"
#include "summary/SummaryTable.h"

namespace keydec {

enum class LifeSubject { Crane, Mechanism };

// A passport group: a group of the tables ("A5", "5K", "M5") or one cell of them, a utilisation
// class and a loading mode ("C4/Q2", "T5/L2").
struct PassportGroup {
    LifeSubject subject = LifeSubject::Crane;
    std::string text;  // Latin capitals; a pair names its class first

    bool operator==(const PassportGroup&) const = default;
};

// The forms ParsePassportGroup takes, for messages in any language: "A1-A8, 1K-8K,
// C0/Q0-C9/Q4" for the crane, "M1-M8, T0/L1-T9/L4" for the mechanism.
std::string_view AcceptedGroupForms(LifeSubject subject);

// Reads a passport group as a user types it: blanks around it and around the "/", small
// letters, and the Cyrillic letters that look like the Latin ones (А К М С Т) are taken; a
// pair may name its mode first. Nothing when the text is none of the accepted forms.
std::optional<PassportGroup> ParsePassportGroup(LifeSubject subject, std::string_view text);

// A group's capacity: the smallest product over the cells of the table that give the group
// (the conservative figure), or the pair's own product. C9 and T9 have no upper limit and are
// left out of a group; a pair naming one has no capacity. A mode without an upper limit (Q4,
// L4) counts with 1, the factor of a spectrum at full load.
struct DesignLife {
    double capacity = 0;  // equivalent full-load cycles, or full-load hours
    std::string pair;     // the cell it comes from, class first: "C6/Q1"
};
std::optional<DesignLife> GroupDesignLife(const PassportGroup& group);

struct YearMonth {
    int year = 0;
    int month = 0;  // 1 to 12

    bool operator==(const YearMonth&) const = default;
};

// How far ahead a forecast is given when the crane's design service life is not known.
inline constexpr int kDefaultHorizonYears = 50;

// What the life figures are computed from.
struct LifeInput {
    ClassificationInput counters;   // as the summary reads them
    std::uint16_t installDate = 0;  // header bytes 9-10: YY * 100 + MM
    // Where the pace ends: the read-out's date (a key shows nothing of the days after it).
    Date today{};
    // Where the pace starts when not at the installation: the crane's commissioning.
    std::optional<YearMonth> start;
    // The forecast is given only within this many years from the start.
    int horizonYears = kDefaultHorizonYears;
};

// The header fields LifeInput takes, and `today`.
LifeInput ReadLifeInput(const KeyImage& image, const Date& today);

enum class LifeOutlook {
    Month,    // 100 % comes in fullAt, at the pace since installation
    Reached,  // 100 % or more already
    NoWear,   // nothing counted: no pace to go by
    NoPace,   // no usable installation date, or no time since it
    Beyond,   // after the year 9999
    // after the horizon: the design service life, or kDefaultHorizonYears without one
    BeyondHorizon,
};

struct LifeFigure {
    PassportGroup group;
    // False when the group is a pair naming C9 or T9: nothing below is computed then.
    bool computable = false;
    DesignLife design;
    double used = 0;     // S, or Sm / 60
    double percent = 0;  // used / capacity * 100
    // A counter stands at 65,535 (a cycle counter for the crane, a load-hours counter for the
    // mechanism): it may have stopped counting, so the figures are lower bounds.
    bool lowerBound = false;
    YearMonth installed;  // 2000 + YY and MM, as the key holds them
    // The installation date is a month that can be one: 1 to 12, not after today.
    bool installationValid = false;
    std::optional<double> percentPerYear;  // since installation; nothing without a pace
    LifeOutlook outlook = LifeOutlook::NoPace;
    YearMonth fullAt;    // with LifeOutlook::Month
    YearMonth paceFrom;  // the installation, or LifeInput::start
    int horizonYears = kDefaultHorizonYears;
    YearMonth horizonEnd;  // paceFrom plus horizonYears
};

// The design life used for the subject of `group`. Time runs from the first day of the
// installation month (or of LifeInput::start) to `today`.
LifeFigure ComputeLifeUsed(const LifeInput& input, const PassportGroup& group);

// The same for a share used that is known already (a crane's summed duty): `used` in the
// group's unit, paced from the first day of `from` to `to`.
LifeFigure LifeFromUsed(double used, bool lowerBound, const PassportGroup& group,
                        const YearMonth& from, const Date& to,
                        int horizonYears = kDefaultHorizonYears);

}  // namespace keydec
