/*
 * Measures how much of a passport group's design life has been spent and projects the month in
 * which it runs out. ParsePassportGroup turns typed text into a canonical group, GroupDesignLife
 * finds that group's capacity in the classification tables, and ComputeLifeUsed or LifeFromUsed
 * sets the spent amount against it. Both end in Pace, which needs group, paceFrom, design and used
 * filled in first and derives the percentage, yearly rate and outlook from them. The link between
 * parsing and lookup is plain string equality, so both sides must spell a group the same way.
 */
#include "summary/LifeUsed.h"

#include <cmath>

#include "image/ImageLayout.h"
#include "report/CellText.h"

namespace keydec {

namespace {

namespace cls = classes;

// Q4 and L4 have no upper factor: a spectrum at full load has the factor 1.
constexpr double kFullLoadFactor = 1.0;
// The largest value a 16-bit counter can hold.
constexpr std::uint32_t kSaturated = 65535;
constexpr int kLastYear = 9999;

// The upper factor of crane mode Qj, of mechanism mode row r (L1 + r).
double CraneModeLimit(std::size_t j) {
    return j < cls::kCraneModeLimits.size() ? cls::kCraneModeLimits[j] : kFullLoadFactor;
}
// Row 0 is L1 with 0.125; row 3 is L4, past the end of the limits, and gets 1.
double MechanismModeLimit(std::size_t r) {
    return r < cls::kMechanismModeLimits.size() ? cls::kMechanismModeLimits[r] : kFullLoadFactor;
}

// The upper limit of a class in cycles or hours; nothing for the top class, which has none.
std::optional<double> CraneClassLimit(std::size_t k) {
    if (k >= cls::kCraneClassLimits.size()) return std::nullopt;
    return cls::kCraneClassLimits[k];
}
std::optional<double> MechanismClassHours(std::size_t k) {
    if (k >= cls::kMechanismClassLimits.size()) return std::nullopt;
    // The table is in minutes; hours make the capacity match the full-load hours in
    // LifeFigure::used. T0's 12000 minutes become 200 h.
    return cls::kMechanismClassLimits[k] / 60.0;
}

// The digit must be 0 to 9, since one character is all it gets.
std::string Label(char letter, std::size_t digit) {
    return {letter, static_cast<char>('0' + digit)};
}

// Must spell a pair exactly as Pair returns it, class first: GroupDesignLife compares the two as
// strings.
std::string CranePair(std::size_t mode, std::size_t klass) {
    return Label('C', klass) + "/" + Label('Q', mode);
}
std::string MechanismPair(std::size_t row, std::size_t klass) {
    return Label('T', klass) + "/" + Label('L', row + cls::kFirstMechanismMode);
}

// Upper-case Latin letters for what a user may type instead; 0 for anything else non-ASCII.
char Normalised(char32_t cp) {
    if (cp >= U'a' && cp <= U'z') return static_cast<char>(cp - U'a' + U'A');
    // Digits and "/" pass through unchanged; the callers decide whether they make sense.
    if (cp < 0x80) return static_cast<char>(cp);
    switch (cp) {
        case U'А':
        case U'а':
            return 'A';
        case U'К':
        case U'к':
            return 'K';
        case U'М':
        case U'м':
            return 'M';
        case U'С':
        case U'с':
            return 'C';
        case U'Т':
        case U'т':
            return 'T';
        default:
            return 0;
    }
}

// The text in Latin capitals without blanks; nothing when a character is none we take.
std::optional<std::string> Compact(std::string_view text) {
    std::string out;
    for (char32_t cp : CellCodePoints(text)) {
        // Blanks are dropped wherever they stand, so "C4 / Q2" and "C 4/Q2" both become "C4/Q2".
        if (cp == U' ' || cp == U'\t') continue;
        const char c = Normalised(cp);
        if (c == 0) return std::nullopt;
        out.push_back(c);
    }
    return out;
}

// "X" followed by one digit from lo to hi: the digit, or nothing.
std::optional<std::size_t> LetterDigit(std::string_view s, char letter, unsigned lo, unsigned hi) {
    if (s.size() != 2 || s[0] != letter || s[1] < '0' + static_cast<int>(lo) ||
        s[1] > '0' + static_cast<int>(hi)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(s[1] - '0');
}

// A pair "class/mode" or "mode/class" as "class/mode".
std::optional<std::string> Pair(std::string_view s, char classLetter, char modeLetter,
                                unsigned lastClass, unsigned firstMode, unsigned lastMode) {
    // Splits at the first slash. A second one stays in the right half, which is then too long for
    // LetterDigit and is refused.
    const std::size_t slash = s.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view a = s.substr(0, slash);
    std::string_view b = s.substr(slash + 1);
    // After the swap `a` should be the class and `b` the mode, so "Q2/C4" comes out as "C4/Q2".
    // The empty test keeps a[0] from being read on input such as "/Q2".
    if (!a.empty() && a[0] == modeLetter) std::swap(a, b);
    if (!LetterDigit(a, classLetter, 0, lastClass) ||
        !LetterDigit(b, modeLetter, firstMode, lastMode)) {
        return std::nullopt;
    }
    return std::string(a) + "/" + std::string(b);
}

// Days in a month of the Gregorian calendar.
int DaysIn(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap only when divisible by 400: 2000 has a 29 February, 1900 has not. The
    // month indexes the table unchecked, so callers must pass 1 to 12.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::string_view AcceptedGroupForms(LifeSubject subject) {
    return subject == LifeSubject::Crane ? "A1-A8, 1K-8K, C0/Q0-C9/Q4" : "M1-M8, T0/L1-T9/L4";
}

// Tries the short group forms first and the class/mode pair last. The result holds the compacted
// text, not what was typed, because GroupDesignLife compares it literally with the table entries.
std::optional<PassportGroup> ParsePassportGroup(LifeSubject subject, std::string_view text) {
    const std::optional<std::string> s = Compact(text);
    if (!s) return std::nullopt;
    std::optional<std::string> canonical;
    if (subject == LifeSubject::Crane) {
        if (LetterDigit(*s, 'A', 1, 8)) {
            canonical = *s;
        } else if (s->size() == 2 && (*s)[1] == 'K' && (*s)[0] >= '1' && (*s)[0] <= '8') {
            canonical = *s;
        } else {
            canonical = Pair(*s, 'C', 'Q', cls::kCraneClasses - 1, 0, cls::kCraneModes - 1);
        }
    } else {
        if (LetterDigit(*s, 'M', 1, 8)) {
            canonical = *s;
        } else {
            canonical = Pair(*s, 'T', 'L', cls::kMechanismClasses - 1, cls::kFirstMechanismMode,
                             cls::kFirstMechanismMode + cls::kMechanismModes - 1);
        }
    }
    if (!canonical) return std::nullopt;
    return PassportGroup{subject, *canonical};
}

// Scans the whole table and keeps the smallest product. For "5K" the first match is C7/Q0 with
// 2000000 * 0.063 = 126000, then C6/Q1 with 1000000 * 0.125 = 125000 replaces it. C5/Q2, C4/Q3 and
// C3/Q4 also give 125000.
std::optional<DesignLife> GroupDesignLife(const PassportGroup& g) {
    std::optional<DesignLife> best;
    const auto consider = [&](std::optional<double> classLimit, double modeLimit,
                              std::string pair) {
        if (!classLimit) return;
        const double product = *classLimit * modeLimit;
        // The strict comparison keeps the first of equal products, so the pair reported for "5K"
        // is C6/Q1, the one in the lowest mode row.
        if (!best || product < best->capacity) best = DesignLife{product, std::move(pair)};
    };
    const bool isPair = g.text.find('/') != std::string::npos;
    if (g.subject == LifeSubject::Crane) {
        for (std::size_t j = 0; j < cls::kCraneModes; ++j) {
            for (std::size_t k = 0; k < cls::kCraneClasses; ++k) {
                const std::string pair = CranePair(j, k);
                const cls::CraneGroupEntry& e = cls::kCraneGroups[j][k];
                // A pair names one cell and is matched by its label; a group may match several
                // cells, by either of the two names each cell carries.
                if (isPair ? pair == g.text : (g.text == e.group || g.text == e.aGroup)) {
                    consider(CraneClassLimit(k), CraneModeLimit(j), pair);
                }
            }
        }
    } else {
        for (std::size_t r = 0; r < cls::kMechanismModes; ++r) {
            for (std::size_t k = 0; k < cls::kMechanismClasses; ++k) {
                const std::string pair = MechanismPair(r, k);
                if (isPair ? pair == g.text : g.text == cls::kMechanismGroups[r][k]) {
                    consider(MechanismClassHours(k), MechanismModeLimit(r), pair);
                }
            }
        }
    }
    return best;
}

// Leaves start and horizonYears at their defaults: the pace runs from the installation unless the
// caller sets them afterwards.
LifeInput ReadLifeInput(const KeyImage& image, const Date& today) {
    LifeInput input;
    input.counters = ReadClassificationInput(image);
    input.installDate = static_cast<std::uint16_t>(ReadField(image, header::kInstallDate));
    input.today = today;
    return input;
}

namespace {

// The pace from the first day of f.paceFrom to `to`, and the month 100 % comes at it.
void Pace(LifeFigure& f, const Date& to, int horizonYears) {
    // Months are counted from year 0 with January as 0, so spans are plain subtraction: March 2015
    // is 2015 * 12 + 2 = 24182. Dividing by 12 gives the year back, and the remainder plus 1 the
    // month.
    const int fromIndex = f.paceFrom.year * 12 + f.paceFrom.month - 1;
    const int toIndex = to.year * 12 + to.month - 1;
    f.installationValid = f.paceFrom.month >= 1 && f.paceFrom.month <= 12 && fromIndex <= toIndex;
    f.horizonYears = horizonYears;
    const int horizonIndex = fromIndex + horizonYears * 12;
    f.horizonEnd = {horizonIndex / 12, horizonIndex % 12 + 1};
    // The validity flag and the horizon above are set even without a capacity; the outlook then
    // stays at its default, NoPace.
    if (!f.computable) return;
    f.percent = f.used / f.design.capacity * 100.0;

    // Months since the first day of the start month, the end's part month included.
    double months = 0;
    if (f.installationValid && to.month >= 1 && to.month <= 12) {
        const int day = to.day < 1 ? 1 : to.day;
        // The part month counts by days elapsed: the 16th of a 31-day month adds 15/31, the 1st
        // adds nothing.
        months = toIndex - fromIndex + static_cast<double>(day - 1) / DaysIn(to.year, to.month);
    }
    // Left empty when no time has passed, which avoids a division by zero and leads to NoPace
    // below.
    if (months > 0) f.percentPerYear = f.percent / (months / 12.0);

    // The order matters: a spent life is reported as Reached even without a usable date, and the
    // zero test comes before the division by percent further down.
    if (f.percent >= 100.0) {
        f.outlook = LifeOutlook::Reached;
    } else if (f.percent <= 0.0) {
        f.outlook = LifeOutlook::NoWear;
    } else if (!f.percentPerYear) {
        f.outlook = LifeOutlook::NoPace;
    } else {
        // The month in which the share, growing at the same pace, passes 100 %.
        const double toFull = months * 100.0 / f.percent;
        // With 40 % used in 60 months from March 2015, toFull is 150 and the index 24182 + 150 =
        // 24332, which is September 2027.
        const double index = fromIndex + std::floor(toFull);
        // Compared as a double before the cast below: a tiny percentage can give an index too
        // large for an int. The bound is December 9999.
        if (index > static_cast<double>(kLastYear) * 12 + 11) {
            f.outlook = LifeOutlook::Beyond;
        } else if (index >= horizonIndex) {
            // The horizon month itself already counts as beyond. From March 2015 with 50 years,
            // the last month that can be named is February 2065.
            f.outlook = LifeOutlook::BeyondHorizon;
        } else {
            const int i = static_cast<int>(index);
            f.outlook = LifeOutlook::Month;
            f.fullAt = {i / 12, i % 12 + 1};
        }
    }
}

}  // namespace

LifeFigure ComputeLifeUsed(const LifeInput& input, const PassportGroup& group) {
    LifeFigure f;
    f.group = group;
    // The date is packed as YY * 100 + MM: 1503 becomes year 2015, month 3. A month outside 1 to
    // 12 is kept here and flagged by Pace.
    f.installed = {2000 + input.installDate / 100, input.installDate % 100};
    f.paceFrom = input.start.value_or(f.installed);

    const std::optional<DesignLife> design = GroupDesignLife(group);
    if (design) {
        f.computable = true;
        f.design = *design;
        // Only the numbers are used, so the separator passed has no effect on the result.
        const ClassificationValues v = Classify(input.counters, ".").values;
        if (group.subject == LifeSubject::Crane) {
            f.used = v.characteristic;
            for (std::uint16_t c : input.counters.cycles) f.lowerBound |= c == kSaturated;
        } else {
            f.used = v.mechanismSum / 60.0;
            // The minutes include the whole hours times 60, so dividing recovers the hours. Extra
            // minutes can carry the quotient past 65535, hence >= where the cycles use ==.
            for (std::uint32_t t : input.counters.minutes) f.lowerBound |= t / 60 >= kSaturated;
        }
    }
    Pace(f, input.today, input.horizonYears);
    return f;
}

// Skips the counters and takes the spent amount as given. When the group has no capacity, `used`
// and `lowerBound` are dropped and keep their defaults.
LifeFigure LifeFromUsed(double used, bool lowerBound, const PassportGroup& group,
                        const YearMonth& from, const Date& to, int horizonYears) {
    LifeFigure f;
    f.group = group;
    f.installed = from;
    f.paceFrom = from;
    if (const auto design = GroupDesignLife(group)) {
        f.computable = true;
        f.design = *design;
        f.used = used;
        f.lowerBound = lowerBound;
    }
    Pace(f, to, horizonYears);
    return f;
}

}  // namespace keydec
