/*
 * Compares a measured load factor and amount of use with the group stated in the passport and
 * words the result as findings. The measured values are first turned into mode and class labels,
 * whose digits are then held against the limits the passport group allows. Those limits come
 * either directly from a class/mode pair or from a search of the classification tables. Used-up
 * life, a heavier mode and a higher class are tested separately, so several findings can stand
 * together; the "within" line appears only when there are none.
 */
#include "inspection/Verdict.h"

#include "report/NumberText.h"
#include "summary/Classification.h"

namespace keydec {

namespace {

namespace cls = classes;

// Reads the single digit after the letter, so "Q3" gives 3; a label shorter than two characters
// gives 0.
int Digit(std::string_view label) { return label.size() >= 2 ? label[1] - '0' : 0; }

}  // namespace

// Returns the highest mode and class the group reaches, optionally only among cells at a given
// class or mode. An empty result means that no cell matched. For a pair the filters are ignored,
// because its two limits hold independently of each other.
std::optional<PassportLimits> PassportAllows(const PassportGroup& g, std::optional<int> atClass,
                                             std::optional<int> atMode) {
    const std::size_t slash = g.text.find('/');
    if (slash != std::string::npos) {
        // A pair names its class first.
        return PassportLimits{Digit(g.text.substr(slash + 1)), Digit(g.text.substr(0, slash))};
    }
    std::optional<PassportLimits> limits;
    // Each maximum is taken on its own, so cells (mode 1, class 5) and (mode 3, class 3) yield
    // mode 3, class 5, which need not be a cell of the group. With one axis fixed, the other
    // maximum is exact for that row or column.
    const auto take = [&](int mode, int klass) {
        if ((atClass && klass != *atClass) || (atMode && mode != *atMode)) return;
        if (!limits) limits = PassportLimits{mode, klass};
        limits->mode = std::max(limits->mode, mode);
        limits->klass = std::max(limits->klass, klass);
    };
    if (g.subject == LifeSubject::Crane) {
        for (std::size_t j = 0; j < cls::kCraneModes; ++j)
            for (std::size_t k = 0; k < cls::kCraneClasses; ++k) {
                const auto& e = cls::kCraneGroups[j][k];
                if (g.text == e.group || g.text == e.aGroup) take(int(j), int(k));
            }
    } else {
        // Table rows count from zero while mechanism modes start at kFirstMechanismMode; the
        // offset makes the result comparable with the digit of the mode label.
        for (std::size_t r = 0; r < cls::kMechanismModes; ++r)
            for (std::size_t k = 0; k < cls::kMechanismClasses; ++k)
                if (g.text == cls::kMechanismGroups[r][k])
                    take(int(r + cls::kFirstMechanismMode), int(k));
    }
    return limits;
}

std::vector<VerdictLine> Judge(const VerdictInput& in, std::string_view sep) {
    const bool crane = in.group.subject == LifeSubject::Crane;
    const std::string modeLabel = crane ? CraneMode(static_cast<float>(in.factor))
                                        : MechanismMode(static_cast<float>(in.factor));
    const std::string classLabel = crane ? CraneClass(static_cast<std::uint32_t>(in.amount))
                                         : MechanismClass(static_cast<std::uint32_t>(in.amount));
    const char modeLetter = crane ? 'Q' : 'L';
    const char classLetter = crane ? 'C' : 'T';
    const std::string factorName = crane ? "Kp" : "Km";
    // A mechanism's amount is divided by 60 for display only, so 90 is shown as 1.5 hours; the
    // class above is chosen from the undivided amount.
    const std::string amountText =
        crane
            ? "N = " + FormatNumber(static_cast<double>(in.amount), 0, sep) + " циклов"
            : "T = " + FormatNumber(static_cast<double>(in.amount) / 60.0, 1, sep) + " ч загрузки";
    const std::string factorText = factorName + " = " + FormatNumber(in.factor, 3, sep);

    std::vector<VerdictLine> lines;
    // Exactly 100 % already counts as exceeded. The percentage is used only when it is marked
    // computable, and this finding does not stop the mode and class checks.
    if (in.life && in.life->computable && in.life->percent >= 100.0) {
        lines.push_back({Finding::Exceeded, "превышена группа по паспорту " + in.group.text +
                                                ": выработано " +
                                                FormatNumber(in.life->percent, 1, sep) +
                                                " % расчетного ресурса (100 % и более)"});
    }
    const int mode = Digit(modeLabel);
    const int klass = Digit(classLabel);
    const bool pair = in.group.text.find('/') != std::string::npos;
    // Each axis is judged at the measured value of the other: the heaviest mode the group has at
    // this class, and the highest class it has at this mode.
    const auto atClass = PassportAllows(in.group, klass, std::nullopt);
    const auto atMode = PassportAllows(in.group, std::nullopt, mode);
    const auto all = PassportAllows(in.group);
    std::optional<int> modeLimit, classLimit;
    std::string modeWhere, classWhere;
    // If only one lookup finds a cell, only that axis gets a limit. The fallback to the group's
    // overall maxima runs when neither does.
    if (pair || atClass || atMode) {
        if (atClass) {
            modeLimit = atClass->mode;
            if (!pair) modeWhere = " при классе " + classLabel;
        }
        if (atMode) {
            classLimit = atMode->klass;
            if (!pair) classWhere = " при режиме " + modeLabel;
        }
    } else if (all) {
        // The key's cell lies beside every cell of the group.
        if (mode > all->mode) modeLimit = all->mode;
        if (klass > all->klass) classLimit = all->klass;
    }
    if (modeLimit && mode > *modeLimit) {
        lines.push_back({Finding::ModeHeavier,
                         "превышен режим нагружения: " + modeLabel + " (" + factorText +
                             ") тяжелее паспортного, по паспорту " + in.group.text + modeWhere +
                             " не тяжелее " + modeLetter + std::to_string(*modeLimit)});
    }
    if (classLimit && klass > *classLimit) {
        lines.push_back({Finding::ClassAbove, "превышен класс использования: " + classLabel + " (" +
                                                  amountText + ") выше паспортного, по паспорту " +
                                                  in.group.text + classWhere + " не выше " +
                                                  classLetter + std::to_string(*classLimit)});
    }
    if (lines.empty()) {
        std::string text = "в пределах группы по паспорту " + in.group.text + ": ";
        if (in.life && in.life->computable)
            text += "выработано " + FormatNumber(in.life->percent, 1, sep) + " %, ";
        text += "режим " + modeLabel + " (" + factorText + "), класс " + classLabel + " (" +
                amountText + ")";
        lines.push_back({Finding::Within, std::move(text)});
    }
    return lines;
}

// Keeps the order of the findings, with a separator only between them; an empty list gives an
// empty string.
std::string VerdictSentence(const std::vector<VerdictLine>& lines) {
    std::string out;
    for (const auto& l : lines) out += (out.empty() ? "" : "; ") + l.text;
    return out;
}

}  // namespace keydec
