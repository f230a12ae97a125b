/*
 * Checks how stored read-outs and crane records turn into a running duty per crane. Images built
 * in memory go into a temporary archive at chosen days, crane records are written beside them, and
 * both are read back from disk into ledgers whose steps carry the total from one read-out to the
 * next. The life figures are then computed from such a ledger. The remaining tests cover what the
 * ledgers rest on: the text form of a crane record, telling conflict copies by file name, and
 * updates of one record by several threads.
 */
#include <gtest/gtest.h>

#include <thread>

#include "archive/CraneLedger.h"
#include "archive/SyncConflict.h"
#include "summary/ReadoutDate.h"
#include "tests/archive/ArchiveFixture.h"

namespace keydec::archive {
namespace {

using test::LimiterKey;

// Seconds in a day. Added to a noon, whole days stay near the middle of the day, so a clock change
// of an hour does not move the local date.
constexpr std::time_t kDay = 86400;

// Expected totals use the same counter reader as the ledger, so these tests check how read-outs
// are added up, not the formula for S itself.
double S(const KeyImage& image) { return ReadCounters(image).characteristic; }

class CraneLedgerTest : public test::ArchiveTest {
protected:
    // A failed ASSERT here leaves only this helper; the calling test runs on, already marked as
    // failed.
    void Store(const KeyImage& image, int day) {
        ASSERT_TRUE(archive_.Store(image, test::kNoon + day * kDay).stored);
    }
    // Scans the disk on each call, so it sees what was stored or removed since the last one.
    // Problems met while loading crane records are dropped; a test that cares about them calls
    // LoadAll itself.
    std::vector<Ledger> Ledgers() const {
        std::vector<Problem> problems;
        return BuildLedgers(archive_.Scan(), CraneBook(archive_.Root()).LoadAll(problems));
    }
    // Update creates the record if the crane has none yet and otherwise hands the existing one to
    // the change, so fields the change does not set keep their earlier values. Its result is false
    // on success.
    void Crane(const std::string& number, const std::function<void(CraneRecord&)>& change) {
        ASSERT_FALSE(CraneBook(archive_.Root()).Update(number, change));
    }
};

// A used key (passport C5/Q1, 64 % used), then later read-outs of the same limiter: the crane's
// total grows by the counters' growth and, after a reset, by the new values: never falls back.
TEST_F(CraneLedgerTest, TheTotalCarriesOnAcrossResets) {
    // Band 5 at full load: 400 cycles of it and 39,600 in band 4.
    const auto heavy = [](std::uint16_t q4, std::uint16_t q5) {
        // The key starts with no cycles in any band; only bands 4 and 5 are filled, so those two
        // counters decide S.
        ImageBuilder b = LimiterKey(1473, 0, 0);
        b.SetCycles(4, q4).SetCycles(5, q5).SetLoadTime(4, 900, 0).SetLoadTime(5, 20, 0);
        return b;
    };
    const KeyImage used = heavy(39600, 400).Image();
    // Both cycle counters rise (39,600 to 40,000 and 400 to 420) and only the engine hours go
    // down, which must not count as a restart.
    const KeyImage grown = heavy(40000, 420).SetEngineHours(4, 10).Image();  // hours wrapped
    // Both bands fall, 39,600 to 300 and 400 to 3: this is what marks a reset. The next image
    // grows from these values, not from the old ones.
    const KeyImage reset = heavy(300, 3).SetEngineHours(0, 30).Image();
    const KeyImage resetGrown = heavy(500, 5).Image();
    ASSERT_FALSE(archive_.SaveInfo("01473", {"КС-45717 №12", "C5/Q1", "M5"}));
    const double first = S(used) / 62500 * 100;
    // Against a limit of 62,500 cycles, 63.7 % is an S of about 39,800. This pins the starting
    // point, as the checks below are relative to it.
    ASSERT_NEAR(first, 63.7, 1.0);

    const struct {
        const char* name;
        std::vector<KeyImage> keys;
        // Sum of the last S before each reset and the last S after it. In the four-step case
        // S(used) is not added, because S(grown) already contains it; likewise S(reset) is within
        // S(resetGrown).
        double total;  // S counted over the crane's life
        std::vector<Restart> restarts;
    } cases[] = {
        {"one key", {used}, S(used), {Restart::First}},
        {"grown, engine hours wrapped", {used, grown}, S(grown), {Restart::First, Restart::No}},
        {"reset", {used, reset}, S(used) + S(reset), {Restart::First, Restart::CounterDown}},
        {"reset, then grown",
         {used, grown, reset, resetGrown},
         S(grown) + S(resetGrown),
         {Restart::First, Restart::No, Restart::CounterDown, Restart::No}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the root also removes the limiter's saved info, and with it the group that sets
        // the limit, so the info is saved again before the keys.
        std::filesystem::remove_all(archive_.Root());
        ASSERT_FALSE(archive_.SaveInfo("01473", {"КС-45717 №12", "C5/Q1", "M5"}));
        // One day apart, so that the order of storing is the order of the read-outs.
        for (std::size_t i = 0; i < c.keys.size(); ++i) Store(c.keys[i], int(i));
        const auto ledgers = Ledgers();
        ASSERT_EQ(ledgers.size(), 1u);
        const Ledger& l = ledgers[0];
        // No crane record exists in this test, so the limiter stands as a crane of its own.
        EXPECT_TRUE(l.ownCrane);
        ASSERT_EQ(l.steps.size(), c.restarts.size());
        for (std::size_t i = 0; i < c.restarts.size(); ++i)
            EXPECT_EQ(l.steps[i].restart, c.restarts[i]) << i;
        EXPECT_NEAR(l.steps.back().totalCycles, c.total, 0.05);
        const auto life = ComputeCraneLife(l, LifeSubject::Crane, ".");
        ASSERT_TRUE(life);
        // After the reset the counters alone would give well under 1 %; the small allowance is for
        // rounding only.
        EXPECT_GE(life->figure.percent, first - 1e-9);
        EXPECT_NEAR(life->figure.percent, c.total / 62500 * 100, 1e-6);
    }
}

// A limiter replaced on a crane: one crane, its limiters' duty summed; read-outs of a limiter
// before the day it was attached stay with that limiter as a crane of its own.
TEST_F(CraneLedgerTest, AReplacedLimiterAddsToTheSameCrane) {
    // The counts are per band. Each limiter only grows between its own two read-outs, so the one
    // break in the series is the change of limiter.
    const KeyImage old1 = LimiterKey(1473, 1000, 0).Image();
    const KeyImage old2 = LimiterKey(1473, 1200, 0).Image();
    const KeyImage new1 = LimiterKey(1999, 10, 0).Image();
    const KeyImage new2 = LimiterKey(1999, 50, 0).Image();
    Store(old1, 0);
    Store(old2, 10);
    Store(new1, 20);
    Store(new2, 30);
    // The day the second read-out of the old limiter was stored. An attachment counts from its day
    // on, that day included.
    const Date day10 = LocalDate(test::kNoon + 10 * kDay);
    const struct {
        const char* name;
        std::vector<CraneLimiter> limiters;
        std::size_t ledgers;
        // Not looked at when no limiter is attached, since the loop goes on to the next case
        // before the crane checks.
        double craneTotal;
        std::vector<Restart> restarts;
    } cases[] = {
        {"none attached: two cranes of their own", {}, 2, 0, {}},
        {"both attached",
         {{"01473", {2000, 1, 1}}, {"01999", {2000, 1, 1}}},
         1,
         S(old2) + S(new2),
         {Restart::First, Restart::No, Restart::OtherLimiter, Restart::No}},
        {"the old one from its second read-out",
         {{"01473", day10}, {"01999", day10}},
         2,
         S(old2) + S(new2),
         {Restart::First, Restart::OtherLimiter, Restart::No}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the crane records go; the four read-outs stored above serve all the cases.
        std::filesystem::remove_all(archive_.Root() / kCraneFolder);
        // With nothing to attach no record is written at all, which leaves each limiter to form
        // its own ledger.
        if (!c.limiters.empty())
            Crane("12", [&](CraneRecord& r) {
                r.name = "КС-45717 №12";
                r.craneGroup = "A5";
                r.limiters = c.limiters;
            });
        const auto ledgers = Ledgers();
        ASSERT_EQ(ledgers.size(), c.ledgers);
        if (c.limiters.empty()) continue;
        const Ledger& crane = ledgers[0];  // crane records come first
        EXPECT_FALSE(crane.ownCrane);
        EXPECT_EQ(crane.number, "12");
        EXPECT_EQ(crane.limiters, (std::vector<std::string>{"01473", "01999"}));
        ASSERT_EQ(crane.steps.size(), c.restarts.size());
        for (std::size_t i = 0; i < c.restarts.size(); ++i)
            EXPECT_EQ(crane.steps[i].restart, c.restarts[i]) << i;
        EXPECT_NEAR(crane.steps.back().totalCycles, c.craneTotal, 0.05);
    }
}

// The duty before the first read-out, as given or as unknown; the page names the basis.
TEST_F(CraneLedgerTest, TheTimeBeforeTheFirstReadout) {
    const KeyImage key = LimiterKey(1473, 1000, 0).Image();
    Store(key, 0);
    const double s = S(key);
    // The sum is in minutes; the life of the mechanism is reckoned in hours.
    const double hours = Classify(ReadClassificationInput(key), ".").values.mechanismSum / 60.0;
    const struct {
        const char* name;
        PriorDuty prior;
        std::optional<double> cycles, hours, percent;
        // For the share, 10 % of 125,000 cycles is 12,500 and 10 % of 1,562.5 h is 156.25 h. For
        // the unknown past, what was read is multiplied by 1.5, which adds half of it again.
        double craneUsed, mechanismUsed;
        // A fragment of the text. For 5,000 cycles it begins after the first digit, so it matches
        // whether or not the thousands are set apart.
        const char* basis;
    } cases[] = {
        {"not stated", PriorDuty::NotStated, {}, {}, {}, s, hours, "учтены только считывания"},
        {"unknown",
         PriorDuty::Unknown,
         {},
         {},
         {},
         1.5 * s,
         1.5 * hours,
         "умножена на 1.5 (по ISO 12482)"},
        {"cycles and hours",
         PriorDuty::Given,
         5000,
         40,
         {},
         s + 5000,
         hours + 40,
         "000.0 экв. циклов"},
        {"a share", PriorDuty::Given, {}, {}, 10, s + 12500, hours + 156.25, "(10.0 % ресурса)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record of the previous case is still on disk. The prior fields are therefore all
        // assigned, empty ones too, or 5,000 cycles from one case would leak into the next.
        Crane("12", [&](CraneRecord& r) {
            r.craneGroup = "A5";      // 125,000 cycles
            r.mechanismGroup = "M5";  // 1,562.5 h
            r.limiters = {{"01473", {2000, 1, 1}}};
            r.prior = c.prior;
            r.priorCycles = c.cycles;
            r.priorHours = c.hours;
            r.priorPercent = c.percent;
        });
        const auto ledgers = Ledgers();
        ASSERT_EQ(ledgers.size(), 1u);
        const auto crane = ComputeCraneLife(ledgers[0], LifeSubject::Crane, ".");
        const auto mechanism = ComputeCraneLife(ledgers[0], LifeSubject::Mechanism, ".");
        ASSERT_TRUE(crane && mechanism);
        EXPECT_NEAR(crane->figure.used, c.craneUsed, 0.01);
        EXPECT_NEAR(mechanism->figure.used, c.mechanismUsed, 0.01);
        EXPECT_NE(crane->basis.find(c.basis), std::string::npos) << crane->basis;
    }
}

// The pace ends at the last read-out: the key's reading date in the latest year that does not
// pass the day it was stored; the forecast stays within the design service life, and how much
// of it passed is said.
TEST_F(CraneLedgerTest, PacedFromCommissioningToTheReadout) {
    // The key holds month, day, hour and minute but no year; the year must come from the day of
    // storing.
    const KeyImage key = LimiterKey(1473, 1000, 0).SetReadingDate(5, 21, 14, 7).Image();
    Store(key, 0);
    Crane("12", [&](CraneRecord& r) {
        r.craneGroup = "A5";
        r.limiters = {{"01473", {2000, 1, 1}}};
        r.commissioned = Date{2016, 12, 1};
        r.serviceYears = 20;
    });
    const Ledger l = Ledgers()[0];
    const Date read = LedgerReadDate(l);
    EXPECT_EQ(IsoDateText(read), "2026-05-21");
    // The literal date above holds only while the fixture's noon lies in 2026, on or after May 21.
    ASSERT_EQ(LocalDate(test::kNoon).year, 2026);
    const auto life = ComputeCraneLife(l, LifeSubject::Crane, ".");
    ASSERT_TRUE(life);
    EXPECT_EQ(life->figure.paceFrom, (YearMonth{2016, 12}));
    // A thousand cycles a band in nearly ten years is little against the 125,000 of A5, so at this
    // pace the limit is not reached by 2036-12, which is the commissioning month plus 20 years.
    EXPECT_EQ(life->figure.outlook, LifeOutlook::BeyondHorizon);
    EXPECT_EQ(life->figure.horizonEnd, (YearMonth{2036, 12}));
    const auto passed = ServiceLifePassed(l, ".");
    ASSERT_TRUE(passed);
    // The number of years passed and the share in brackets are left out of the match.
    EXPECT_NE(passed->find(" года из 20 лет срока службы ("), std::string::npos) << *passed;
}

// The quotes in the name and the Cyrillic number check that the text form escapes and keeps them.
TEST(CraneRecordTest, WrittenAndReadBack) {
    CraneRecord r;
    r.number = "Р-1234 №5";
    r.name = "КС-45717 \"Ивановец\"";
    r.craneGroup = "C5/Q1";
    r.mechanismGroup = "M5";
    r.serviceYears = 20;
    r.commissioned = Date{2016, 12, 1};
    r.limiters = {{"01473", {2016, 12, 1}}, {"01999", {2026, 6, 1}}};
    r.prior = PriorDuty::Given;
    // 1234.5 and 0.25 are exact in binary, so the value read back can be compared for equality.
    r.priorCycles = 1234.5;
    r.priorHours = 0.25;
    std::string error;
    const auto back = ParseCraneRecord(WriteCraneRecord(r), error);
    ASSERT_TRUE(back) << error;
    // Comparing the two texts covers every field the writer puts out at once. A field it left out
    // would be missing from both, hence the direct checks of the limiters and the cycles below.
    EXPECT_EQ(WriteCraneRecord(*back), WriteCraneRecord(r));
    EXPECT_EQ(back->limiters.size(), 2u);
    EXPECT_EQ(*back->priorCycles, 1234.5);
    // Each text is well-formed JSON with one field out of order: an empty number, zero years, a
    // day that does not exist, a string for a list, an unknown word, a negative count, and a
    // number not given as a string.
    const char* bad[] = {
        R"({"number": ""})",
        R"({"number": "1", "serviceYears": "0"})",
        R"({"number": "1", "commissioned": "2026-02-30"})",
        R"({"number": "1", "limiters": "01473"})",
        R"({"number": "1", "history": "maybe"})",
        R"({"number": "1", "priorCycles": "-1"})",
        R"({"number": 1})",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseCraneRecord(text, error));
        EXPECT_FALSE(error.empty());
    }
}

// The second argument is the name of the genuine file. That name itself, its temporary file and an
// unrelated image must not be taken for copies.
TEST(SyncConflictTest, ConflictCopiesAreKnownByName) {
    const struct {
        const char* name;
        bool conflict;
    } cases[] = {
        {"limiter (conflicted copy).json", true},
        {"limiter (Иван's conflicted copy 2026-12-25).json", true},
        {"limiter.sync-conflict-20261225-101500-ABCDEFG.json", true},
        {"limiter-conflict-laptop.json", true},
        {"limiter.json", false},
        {"limiter.json.tmp", false},
        {"2026-12-22T101500-1a2b3c4d.512", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSyncConflictCopy(c.name, "limiter.json"), c.conflict) << c.name;
}

// A conflict copy of limiter.json or of a crane record is named and never read in its place.
TEST_F(CraneLedgerTest, AConflictCopyIsNamedAndNotTaken) {
    Store(LimiterKey(1473, 1000, 0).Image(), 0);
    ASSERT_FALSE(archive_.SaveInfo("01473", {"КС-45717 №12", "A5", "M5"}));
    Crane("12", [](CraneRecord& r) { r.name = "настоящий"; });
    // Both copies hold well-formed JSON with the expected keys, so it is their file names that
    // must keep them out.
    test::WriteBytes(archive_.LimiterFolder("01473") / "limiter (conflicted copy).json",
                     R"({"crane": "копия", "craneGroup": "A1"})");
    test::WriteBytes(archive_.Root() / kCraneFolder / "12.sync-conflict-20261225-101500-XYZ.json",
                     R"({"number": "12", "name": "копия"})");
    const Listing listing = archive_.Scan();
    // Copied so that LoadAll can append to what the scan found: one problem comes from the
    // limiter's folder and one from the crane folder.
    std::vector<Problem> problems = listing.problems;
    const auto cranes = CraneBook(archive_.Root()).LoadAll(problems);
    ASSERT_EQ(problems.size(), 2u);
    for (const auto& p : problems)
        EXPECT_NE(p.reason.find("копия программы синхронизации"), std::string::npos) << p.reason;
    // The copy carries the same number 12, yet makes neither a second crane nor a change to the
    // first.
    ASSERT_EQ(cranes.size(), 1u);
    EXPECT_EQ(cranes[0].name, "настоящий");
    EXPECT_EQ(listing.limiters[0].info.crane, "КС-45717 №12");
}

// Changes to one crane from many writers at once all land, and the file is whole throughout.
TEST_F(CraneLedgerTest, ConcurrentChangesToACraneAllLand) {
    constexpr int kWriters = 6;
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriters; ++t) {
        // The index is captured by value, as the loop changes it while the threads run; the rest
        // outlives them because they are joined below.
        threads.emplace_back([&, t] {
            LockWait wait;
            // A writer may have to wait for the five others in turn, so a slow machine is given
            // plenty of time.
            wait.limit = std::chrono::seconds(30);
            const auto id = *ParseLimiterId(std::to_string(100 + t));
            // Each thread uses a CraneBook of its own, so the updates must exclude one another
            // through the archive and not through a shared object.
            EXPECT_FALSE(CraneBook(archive_.Root())
                             .Update(
                                 "12",
                                 [&](CraneRecord& r) {
                                     // Adds to the list as read. If two updates started from the
                                     // same state, the later write would drop the other's entry
                                     // and the count below would fall short of six.
                                     r.limiters.push_back({id, {2020, 1, 1 + t}});
                                 },
                                 wait));
        });
    }
    for (auto& t : threads) t.join();
    std::optional<Problem> problem;
    const auto record = CraneBook(archive_.Root()).Load("12", &problem);
    ASSERT_TRUE(record) << (problem ? problem->reason : "");
    EXPECT_EQ(record->limiters.size(), std::size_t(kWriters));
}

}  // namespace
}  // namespace keydec::archive
