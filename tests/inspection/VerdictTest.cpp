/*
 * Runs Judge over a table of passport groups and usage figures, then checks the exact list of
 * findings and fragments of the sentence that VerdictSentence makes from the same lines. A second
 * table checks PassportAllows, which turns a group into its heaviest mode and highest class. Small
 * helpers build the inputs, and no state passes from one case to the next.
 */
#include <gtest/gtest.h>

#include "inspection/Verdict.h"

namespace keydec {
namespace {

// The subject selects the scales: a crane is judged by Q modes from Kp and C classes from cycles,
// a mechanism by L modes from Km and T classes from hours.
PassportGroup Crane(const char* text) { return {LifeSubject::Crane, text}; }
PassportGroup Mechanism(const char* text) { return {LifeSubject::Mechanism, text}; }

LifeFigure Used(double percent) {
    LifeFigure f;
    f.computable = true;
    f.percent = percent;
    return f;
}

// Each outcome of the verdict, for the crane and for the mechanism, with the figures it rests on.
TEST(Verdict, EachOutcomeWithItsFigures) {
    using F = Finding;
    const struct {
        const char* name;
        // After the group and the life figure come the load factor and the usage. Usage is in
        // cycles for a crane and in minutes for a mechanism: 300000 / 60 gives the 5000.0 h in the
        // text.
        VerdictInput in;
        // Findings come in the order Exceeded, ModeHeavier, ClassAbove, and Within stands alone.
        // A5 at Q4 reaches up to C3, so 100000 cycles are within; 240000 cycles are C4, which
        // breaks both the mode and the class limit.
        std::vector<Finding> findings;
        std::vector<const char*> words;
    } cases[] = {
        {"within",
         {Crane("C5/Q1"), Used(63.7), 0.1, 400000},
         {F::Within},
         {"в пределах группы по паспорту C5/Q1", "63.7 %", "Q1 (Kp = 0.100)", "C5"}},
        {"exceeded at 100 %",
         {Crane("C5/Q1"), Used(100), 0.1, 400000},
         {F::Exceeded},
         {"превышена группа по паспорту C5/Q1", "100.0 %"}},
        {"mode heavier: Q4 against Q1",
         {Crane("C5/Q1"), Used(63.71), 1.128, 400000},
         {F::ModeHeavier},
         {"превышен режим нагружения: Q4 (Kp = 1.128) тяжелее паспортного", "не тяжелее Q1"}},
        {"class above",
         {Crane("C5/Q1"), Used(20), 0.1, 600000},
         {F::ClassAbove},
         {"превышен класс использования: C6 (N = 600\u00a0000 циклов)", "не выше C5"}},
        {"all three",
         {Crane("C5/Q1"), Used(150), 0.6, 600000},
         {F::Exceeded, F::ModeHeavier, F::ClassAbove},
         {"превышена", "Q4", "C6"}},
        // A group allows its cells: A5 is C6/Q1, C5/Q2, C4/Q3 and C3/Q4.
        {"a group's cell", {Crane("A5"), Used(10), 0.6, 100000}, {F::Within}, {"A5"}},
        {"beside a group's cells",
         {Crane("A5"), Used(10), 0.6, 240000},
         {F::ModeHeavier, F::ClassAbove},
         {"Q4 (Kp = 0.600) тяжелее паспортного, по паспорту A5 при классе C4 не тяжелее Q3",
          "C4 (N = 240\u00a0000 циклов) выше паспортного, по паспорту A5 при режиме Q4 не выше "
          "C3"}},
        {"above every class of a group",
         {Crane("A5"), Used(10), 0.01, 1500000},
         {F::ClassAbove},
         {"C7", "не выше C6"}},
        {"mechanism within",
         {Mechanism("T5/L2"), Used(40), 0.2, 300000},
         {F::Within},
         {"L2 (Km = 0.200)", "T5 (T = 5\u00a0000.0 ч загрузки)"}},
        {"mechanism mode heavier",
         {Mechanism("T5/L2"), Used(40), 0.3, 300000},
         {F::ModeHeavier},
         {"L3", "не тяжелее L2"}},
        {"mechanism class above",
         {Mechanism("M5"), Used(40), 0.1, 800000},
         {F::ClassAbove},
         {"T7", "при режиме L1 не выше T6"}},
        {"without a figure of life",
         {Crane("C9/Q1"), std::nullopt, 0.1, 10},
         {F::Within},
         {"в пределах"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = Judge(c.in, ".");
        std::vector<Finding> findings;
        // The whole list is compared, so an extra finding or a changed order fails too.
        for (const auto& l : lines) findings.push_back(l.finding);
        EXPECT_EQ(findings, c.findings);
        const std::string sentence = VerdictSentence(lines);
        for (const char* w : c.words) EXPECT_NE(sentence.find(w), std::string::npos) << sentence;
    }
}

// Each limit is the loosest over the cells of the group. For A5 the mode 4 comes from C3/Q4 and
// the class 6 from C6/Q1, although C6/Q4 is not a cell of A5.
TEST(Verdict, WhatAPassportAllows) {
    const struct {
        PassportGroup group;
        int mode, klass;
    } cases[] = {
        {Crane("C5/Q1"), 1, 5},     {Crane("A5"), 4, 6},     {Crane("1K"), 3, 3},
        {Mechanism("T5/L2"), 2, 5}, {Mechanism("M5"), 4, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group.text);
        const auto a = PassportAllows(c.group);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->mode, c.mode);
        EXPECT_EQ(a->klass, c.klass);
    }
}

}  // namespace
}  // namespace keydec
