#pragma once
// The verdict an inspector reads beside the design life used: whether the crane (or the
// mechanism) still works within its passport group, in words and with the figures each
// finding rests on.
//
// The rules, each on the counters of load cycles and load time (never on the engine hours,
// a one-byte counter that wraps):
// - group exceeded: the design life used is 100 % or more;
// - loading mode heavier than the passport's: the mode of the spectrum factor (Kp, Km) is
//   heavier than the pair's own mode, or for a group, than the heaviest mode the group allows
//   at the key's class;
// - utilisation class above the passport's: the class of the cycles (N) or the load time (T)
//   is above the pair's own class, or for a group, above the highest class the group allows
//   at the key's mode; a group with no cell at either is exceeded in class when the key's
//   class is above all of its classes, in mode when its mode is heavier than all of its modes;
// - within the passport group: none of these.
// Pure functions: no clock, no locale beyond the separator given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "summary/LifeUsed.h"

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

// The heaviest mode and highest class digit a passport group allows; nothing for a group no
// cell gives. Mechanism modes count from 1 (L1). With `atClass`, the modes of the cells of
// that class alone; with `atMode`, the classes of the cells of that mode alone (a pair allows
// its own mode and class at any).
struct PassportLimits {
    int mode = 0;
    int klass = 0;
};
std::optional<PassportLimits> PassportAllows(const PassportGroup& group,
                                             std::optional<int> atClass = std::nullopt,
                                             std::optional<int> atMode = std::nullopt);

// The findings, in the order of the list above: Within alone, or every rule that holds.
std::vector<VerdictLine> Judge(const VerdictInput& input, std::string_view decimalSeparator);

// The findings as one line: "превышена группа: ...; превышен режим нагружения: ...".
std::string VerdictSentence(const std::vector<VerdictLine>& lines);

// The note every verdict carries.
inline constexpr std::string_view kExpertNote =
    "Оценка расчетная и не заменяет заключения эксперта о техническом состоянии крана.";

}  // namespace keydec
