#pragma once
// The verdict an inspector reads beside the design life used: whether the crane (or the
// mechanism) still works within its passport group, in words and with the figures each
// finding rests on.
//
// The rules, each on the counters of load cycles and load time (never on the engine hours,
// a one-byte counter that wraps):
// - group exceeded: the design life used is 100 % or more;
// - loading mode heavier than the passport's: the mode of the spectrum factor (Kp, Km) is
//   above every mode the passport allows (the pair's own mode, or the heaviest mode of any
//   cell of the passport group);
// - utilisation class above the passport's: the class of the cycles (N) or the load time (T)
//   is above every class the passport allows, read the same way;
// - within the passport group: none of these.
// Pure functions: no clock, no locale beyond the separator given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/LifeUsed.h"

namespace keydec {

enum class Finding { Within, Exceeded, ModeHeavier, ClassAbove };

struct VerdictInput {
    PassportGroup group;
    std::optional<LifeFigure> life;  // the life used against `group`, when computable
    double factor = 0;               // Kp or Km
    std::uint64_t amount = 0;        // N in cycles, or T in minutes
};

struct VerdictLine {
    Finding finding = Finding::Within;
    std::string text;  // Russian, with the figures
};

// The heaviest mode and class digit a passport group allows; nothing for a group no cell
// gives. Mechanism modes count from 1 (L1).
struct PassportLimits {
    int mode = 0;
    int klass = 0;
};
std::optional<PassportLimits> PassportAllows(const PassportGroup& group);

// The findings, in the order of the list above: Within alone, or every rule that holds.
std::vector<VerdictLine> Judge(const VerdictInput& input, std::string_view decimalSeparator);

// The findings as one line: "превышена группа: ...; превышен режим нагружения: ...".
std::string VerdictSentence(const std::vector<VerdictLine>& lines);

// The note every verdict carries.
inline constexpr std::string_view kExpertNote =
    "Оценка расчетная и не заменяет заключения эксперта о техническом состоянии крана.";

}  // namespace keydec
