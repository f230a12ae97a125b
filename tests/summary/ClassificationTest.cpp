/*
 * Checks how counted cycles and minutes become load factors, classes, modes and groups, and how
 * the numbers are written as text. The first tests take the steps one at a time, with values on
 * and right beside each bound, where a wrong comparison would show. The scenarios then send whole
 * inputs through Classify and compare the resulting texts. Their expected values follow from the
 * same bounds and tables, so a changed bound usually means changes in both places.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "summary/Classification.h"

namespace keydec {
namespace {

// The nearest float below x, for a positive x. It tests a bound more tightly than any decimal
// written by hand.
float Below(float x) { return std::nextafter(x, 0.0f); }
// The nearest float above x, as long as x is less than 10.
float Above(float x) { return std::nextafter(x, 10.0f); }

TEST(Classification, LoadingModesAtTheirBounds) {
    struct Case {
        float value;
        const char* crane;
        const char* mechanism;
    };
    // A bound belongs to the mode above it, except 0.5, which still counts as Q3 and L3. The crane
    // has one bound more: at 0.063 it goes from Q0 to Q1, while the mechanism stays in L1 up to
    // 0.125.
    const Case cases[] = {
        {0.0f, "Q0", "L1"},          {Below(0.063f), "Q0", "L1"}, {0.063f, "Q1", "L1"},
        {Below(0.125f), "Q1", "L1"}, {0.125f, "Q2", "L2"},        {Below(0.25f), "Q2", "L2"},
        {0.25f, "Q3", "L3"},         {Below(0.5f), "Q3", "L3"},   {0.5f, "Q3", "L3"},
        {Above(0.5f), "Q4", "L4"},   {1.953125f, "Q4", "L4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CraneMode(c.value), c.crane) << c.value;
        EXPECT_EQ(MechanismMode(c.value), c.mechanism) << c.value;
    }
}

TEST(Classification, CraneClassesAtTheirBounds) {
    struct Case {
        std::uint32_t cycles;
        const char* label;
    };
    // Here too a bound opens the next class, so 16000 is already C1, but 4000000 is still C8 and
    // C9 starts one cycle later. 327675 is 5 * 65535, the total of the scenario with every counter
    // full.
    const Case cases[] = {
        {0, "C0"},       {15999, "C0"},   {16000, "C1"},   {31999, "C1"},  {32000, "C2"},
        {62999, "C2"},   {63000, "C3"},   {124999, "C3"},  {125000, "C4"}, {249999, "C4"},
        {250000, "C5"},  {327675, "C5"},  {499999, "C5"},  {500000, "C6"}, {1000000, "C7"},
        {2000000, "C8"}, {4000000, "C8"}, {4000001, "C9"},
    };
    for (const Case& c : cases) EXPECT_EQ(CraneClass(c.cycles), c.label) << c.cycles;
}

TEST(Classification, MechanismClassesAtTheirBounds) {
    struct Case {
        std::uint32_t minutes;
        const char* label;
    };
    // The bounds are in minutes: 12000 is 200 hours and opens T1. The last bound again belongs to
    // the class below it, so 3000000 is T8 and 3000001 is T9. 19661775 is 5 * 3932355, the total
    // of the fullest scenario.
    const Case cases[] = {
        {0, "T0"},       {11999, "T0"},   {12000, "T1"},    {24000, "T2"},   {47999, "T2"},
        {48000, "T3"},   {96000, "T4"},   {192000, "T5"},   {377999, "T5"},  {378000, "T6"},
        {750000, "T7"},  {1500000, "T8"}, {2999999, "T8"},  {3000000, "T8"}, {3000001, "T9"},
        {6000000, "T9"}, {6000001, "T9"}, {19661775, "T9"},
    };
    for (const Case& c : cases) EXPECT_EQ(MechanismClass(c.minutes), c.label) << c.minutes;
}

TEST(Classification, GroupTables) {
    struct Crane {
        const char* mode;
        const char* cls;
        const char* group;
    };
    // A group has two parts, one before and one inside the parentheses, and either can be dashes
    // while the other is set. The rows sit mostly where one part begins or ends: in Q4, C7 still
    // gives 8K without the second part, and C8 gives neither.
    const Crane crane[] = {
        {"Q0", "C0", "--(--)"}, {"Q0", "C2", "1K(--)"}, {"Q0", "C9", "7K(--)"},
        {"Q1", "C1", "1K(--)"}, {"Q1", "C2", "1K(A1)"}, {"Q1", "C9", "8K(A8)"},
        {"Q2", "C0", "1K(--)"}, {"Q2", "C8", "8K(A8)"}, {"Q2", "C9", "8K(--)"},
        {"Q3", "C0", "1K(A1)"}, {"Q3", "C5", "6K(A6)"}, {"Q3", "C9", "--(--)"},
        {"Q4", "C0", "2K(A2)"}, {"Q4", "C1", "3K(A3)"}, {"Q4", "C7", "8K(--)"},
        {"Q4", "C8", "--(--)"},
    };
    for (const Crane& c : crane) EXPECT_EQ(CraneGroup(c.mode, c.cls), c.group) << c.mode << c.cls;

    struct Mechanism {
        const char* mode;
        const char* cls;
        const char* group;
    };
    // For each mode the rows include both ends of its range. L4 starts at M2 with T0, reaches M8
    // at T6 and has no group from T7.
    const Mechanism mechanism[] = {
        {"L1", "T0", "--"}, {"L1", "T2", "M1"}, {"L1", "T9", "M8"}, {"L2", "T1", "M1"},
        {"L2", "T9", "--"}, {"L3", "T0", "M1"}, {"L3", "T7", "M8"}, {"L3", "T8", "--"},
        {"L4", "T0", "M2"}, {"L4", "T1", "M3"}, {"L4", "T6", "M8"}, {"L4", "T7", "--"},
    };
    for (const Mechanism& m : mechanism) {
        EXPECT_EQ(MechanismGroup(m.mode, m.cls), m.group) << m.mode << m.cls;
    }
}

TEST(Classification, NumberTextKeepsSixCharactersOfFifteenDigits) {
    struct Case {
        float value;
        const char* sep;
        const char* text;
    };
    // The text is cut, not rounded: 42.1875 becomes 42.187. The separator counts as one of the six
    // characters, even the Arabic one, which takes two bytes in UTF-8. If the cut falls right at
    // the separator, it goes too, so 230396.484375 gives 230396. Short numbers get no zeros added,
    // while 0.3f shows them because its fifteen digits are 0.300000011920929.
    const Case cases[] = {
        {42.1875f, ".", "42.187"},  {0.421875f, ".", "0.4218"},      {0.5f, ".", "0.5"},
        {0.0f, ".", "0"},           {0.3f, ".", "0.3000"},           {1.953125f, ",", "1,9531"},
        {0.015625f, ",", "0,0156"}, {230396.484375f, ",", "230396"}, {20000.0f, ",", "20000"},
        {0.421875f, "٫", "0٫4218"},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberText(c.value, c.sep), c.text) << c.value;
}

// The input holds five cycle counts for the crane and then five minute counts for the mechanism,
// one per load step.
struct Scenario {
    const char* name;
    ClassificationInput input;
    Classification want;  // values are not compared
};

TEST(Classification, WholeScenarios) {
    // The five steps weigh 0.015625, 0.125, 0.421875, 1 and 1.953125. For 11 and 8 cycles in steps
    // 2 and 3 the sum is 1.375 + 3.375 = 4.75, and divided by 19 cycles it gives a factor of 0.25.
    // With nothing counted the factor has to be 0, with no division by zero.
    const Scenario scenarios[] = {
        {"nothing counted", {}, {{}, "0", "0", "C0", "Q0", "--(--)", "0", "T0", "L1", "--"}},
        {"100 cycles in Q3",
         {{0, 0, 100, 0, 0}, {}},
         {{}, "42,187", "0,4218", "C0", "Q3", "1K(A1)", "0", "T0", "L1", "--"}},
        {"1000 cycles in Q1",
         {{1000, 0, 0, 0, 0}, {}},
         {{}, "15,625", "0,0156", "C0", "Q0", "--(--)", "0", "T0", "L1", "--"}},
        {"1000 cycles in Q2: Kp is 0.125 exactly",
         {{0, 1000, 0, 0, 0}, {}},
         {{}, "125", "0,125", "C0", "Q2", "1K(--)", "0", "T0", "L1", "--"}},
        {"Kp 0.25 exactly",
         {{0, 11, 8, 0, 0}, {0, 11, 8, 0, 0}},
         {{}, "4,75", "0,25", "C0", "Q3", "1K(A1)", "0,25", "T0", "L3", "M1"}},
        {"Kp 0.5 exactly",
         {{0, 4, 0, 3, 0}, {0, 4, 0, 3, 0}},
         {{}, "3,5", "0,5", "C0", "Q3", "1K(A1)", "0,5", "T0", "L3", "M1"}},
        {"20000 cycles in Q4",
         {{0, 0, 0, 20000, 0}, {}},
         {{}, "20000", "1", "C1", "Q4", "3K(A3)", "0", "T0", "L1", "--"}},
        {"200 hours in Q5",
         {{}, {0, 0, 0, 0, 12000}},
         {{}, "0", "0", "C0", "Q0", "--(--)", "1,9531", "T1", "L4", "M3"}},
        {"3200 hours in Q4",
         {{}, {0, 0, 0, 192000, 0}},
         {{}, "0", "0", "C0", "Q0", "--(--)", "1", "T5", "L4", "M7"}},
        {"50000 hours in Q4",
         {{}, {0, 0, 0, 3000000, 0}},
         {{}, "0", "0", "C0", "Q0", "--(--)", "1", "T8", "L4", "--"}},
        {"every counter full",
         {{65535, 65535, 65535, 65535, 65535}, {3932355, 3932355, 3932355, 3932355, 3932355}},
         {{}, "230396", "0,7031", "C5", "Q4", "7K(A7)", "0,7031", "T9", "L4", "--"}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        const Classification got = Classify(s.input, ",");
        // The fields are compared one by one because the first member of want is left empty in the
        // table and would not match.
        EXPECT_EQ(got.characteristic, s.want.characteristic);
        EXPECT_EQ(got.kp, s.want.kp);
        EXPECT_EQ(got.craneClass, s.want.craneClass);
        EXPECT_EQ(got.craneMode, s.want.craneMode);
        EXPECT_EQ(got.craneGroup, s.want.craneGroup);
        EXPECT_EQ(got.km, s.want.km);
        EXPECT_EQ(got.mechanismClass, s.want.mechanismClass);
        EXPECT_EQ(got.mechanismMode, s.want.mechanismMode);
        EXPECT_EQ(got.mechanismGroup, s.want.mechanismGroup);
    }
}

TEST(Classification, FactorsAreStoredInSinglePrecision) {
    // 28.5 / 95 is 0.3: in double precision it would show as "0.3".
    const Classification c = Classify({{0, 39, 56, 0, 0}, {0, 39, 56, 0, 0}}, ".");
    // A float holds 28.5 exactly, so no further digits appear here, unlike in the two factors
    // below.
    EXPECT_EQ(c.characteristic, "28.5");
    EXPECT_EQ(c.kp, "0.3000");
    EXPECT_EQ(c.km, "0.3000");
    EXPECT_EQ(c.craneMode, "Q3");
    EXPECT_EQ(c.mechanismMode, "L3");
}

}  // namespace
}  // namespace keydec
