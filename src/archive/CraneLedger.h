#pragma once
// The crane's whole life: crane records (what the user typed for a crane, and which limiters
// served it from which day) and the ledger that sums the duty of every read-out of those
// limiters across counter resets and replaced limiters.
//
// Crane records live in the archive's hidden folder ".cranes", one flat JSON file per crane
// named after its number ("12.json"). Limiter folders and their limiter.json keep their meaning:
// a limiter that no crane names is a crane of its own, numbered by the limiter, as before.
// Programs that know nothing of cranes skip the hidden folder. Changes to a crane record are
// read, made and written under the lock of ".cranes", so two at once both land.
//
// The ledger's rule, per crane, read-outs in the order of their stored time:
// - while one limiter's cycle and load-time counters all grow, a read-out adds its growth in
//   equivalent full-load cycles (S) and full-load hours of the mechanism (Sm / 60);
// - the first read-out, a read-out of another limiter than the one before, and a read-out
//   whose cycle or load-time counters went down (a reset or a replaced key) add their own
//   values: counting starts again there and the total carries on;
// - the engine hours take no part (their one byte wraps at 256 h);
// - the duty before the first read-out is added as the user gave it (cycles and hours, or a
//   share of the design life), or, when the history is marked unknown, the recorded duty is
//   multiplied by 1.5, the factor ISO 12482 gives for a crane of unknown history.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/Archive.h"
#include "archive/Fleet.h"
#include "inspection/CraneTotals.h"
#include "inspection/Verdict.h"
#include "summary/LifeUsed.h"
#include "summary/SummaryTable.h"

namespace keydec::archive {

inline constexpr std::string_view kCraneFolder = ".cranes";
inline constexpr std::size_t kMaxCraneNumberChars = 40;
inline constexpr double kUnknownHistoryFactor = 1.5;
inline constexpr int kMaxServiceYears = 100;

enum class PriorDuty {
    NotStated,  // nothing said: the read-outs alone
    Given,      // in cycles and hours, or as a share used
    Unknown,    // the recorded duty times kUnknownHistoryFactor
};

struct CraneLimiter {
    std::string id;  // "01473"
    Date from{};     // the day from which it served the crane
};

struct CraneRecord {
    std::string number;  // registration or factory number, as typed
    std::string name;    // crane name, as summary row 0
    std::string craneGroup;
    std::string mechanismGroup;
    std::optional<int> serviceYears;  // the design service life
    std::optional<Date> commissioned;
    std::vector<CraneLimiter> limiters;  // by date
    PriorDuty prior = PriorDuty::NotStated;
    std::optional<double> priorCycles;   // equivalent full-load cycles
    std::optional<double> priorHours;    // full-load hours of the mechanism
    std::optional<double> priorPercent;  // share of the design life used, both
};

// Why `number` cannot be a crane number (empty, too long, not UTF-8, a control character).
std::optional<std::string> CraneNumberProblem(std::string_view number);

// The crane records of one archive.
class CraneBook {
public:
    explicit CraneBook(std::filesystem::path root) : root_(std::move(root)) {}

    std::filesystem::path Folder() const { return root_ / kCraneFolder; }
    std::filesystem::path File(std::string_view number) const;

    // Every crane record, by number; damaged files and sync conflict copies are problems.
    std::vector<CraneRecord> LoadAll(std::vector<Problem>& problems) const;
    // One record; nothing when there is none (or it is damaged: `problem` says so).
    std::optional<CraneRecord> Load(std::string_view number,
                                    std::optional<Problem>* problem = nullptr) const;
    // Reads the record (a new one when there is none), lets `change` change it and writes it
    // back, all under the lock of the crane folder. A damaged record is refused, not replaced.
    std::optional<ArchiveError> Update(std::string_view number,
                                       const std::function<void(CraneRecord&)>& change,
                                       const LockWait& wait = {}) const;

private:
    std::filesystem::path root_;
};

std::string WriteCraneRecord(const CraneRecord& record);
std::optional<CraneRecord> ParseCraneRecord(std::string_view text, std::string& error);

// One read-out as the ledger counts it.
enum class Restart { No, First, OtherLimiter, CounterDown };

struct LedgerStep {
    Readout readout;
    std::string limiter;
    Counters counters;
    Restart restart = Restart::No;
    double cycles = 0;                       // S counted for this read-out
    double hours = 0;                        // Sm / 60 counted
    std::uint64_t n = 0, minutes = 0;        // N and T counted
    double totalCycles = 0, totalHours = 0;  // recorded so far, without the prior duty
    std::uint64_t totalN = 0, totalMinutes = 0;
};

struct Ledger {
    std::string number;     // the crane's number, or the limiter's for a crane of its own
    bool ownCrane = false;  // a limiter that no crane record names
    CraneRecord record;     // for a crane of its own: number, name and groups of limiter.json
    std::vector<std::string> limiters;   // those with read-outs here, in order of first use
    std::vector<LedgerStep> steps;       // oldest first
    std::uint16_t firstInstallDate = 0;  // YY * 100 + MM of the first read-out
    bool lowerBound = false;             // a cycle counter at 65535 on some read-out
};

// The ledgers of an archive: one per crane record with read-outs, one per limiter whose
// read-outs no crane record takes. A read-out belongs to the crane whose record attaches its
// limiter from the latest day not after the read-out's.
std::vector<Ledger> BuildLedgers(const Listing& listing, const std::vector<CraneRecord>& cranes);

// The crane's life used for one subject.
using CraneLife = CraneTotal;

// The date of the last read-out, the pace's end: the key's reading date (month and day) in
// the latest year that does not pass the day the archive stored it.
Date LedgerReadDate(const Ledger& ledger);
// Where the pace starts: commissioning, else the installation the first read-out's key holds.
YearMonth LedgerStart(const Ledger& ledger);

// Nothing when the subject's group is not known or not a group.
std::optional<CraneLife> ComputeCraneLife(const Ledger& ledger, LifeSubject subject,
                                          std::string_view decimalSeparator);

// "прошло 5,8 года из 20 (29 %)" of the design service life, nothing without one.
std::optional<std::string> ServiceLifePassed(const Ledger& ledger,
                                             std::string_view decimalSeparator);

// What the protocol shows of the crane's whole life.
CraneTotals TotalsOf(const Ledger& ledger, std::string_view decimalSeparator);

// The crane each ledger's last read-out's limiter shows in the list, with its overview.
struct CraneView {
    Ledger ledger;
    LimiterOverview last;  // the limiter of the last read-out, as the list showed it alone
    std::optional<CraneLife> crane;
    std::optional<CraneLife> mechanism;
};

// Reads the last two images of the limiter of each crane's last read-out.
std::vector<CraneView> CraneOverview(const Listing& listing, const std::vector<CraneRecord>& cranes,
                                     std::string_view decimalSeparator);

// The table of `keydec archive list`: a header row, one row per crane.
ReportTable CraneListTable(const std::vector<CraneView>& cranes, std::string_view decimalSeparator);

// The history's table with the ledger's columns: `entries` of the read-outs in `steps` order
// (matched by path), each with the limiter and what the ledger counted.
ReportTable LedgerHistoryTable(const Ledger& ledger,
                               const std::map<std::filesystem::path, HistoryEntry>& entries,
                               std::string_view decimalSeparator);

// The ledger of the crane whose life includes `image`: cut at the image's read-out when the
// archive holds it, else the whole ledger of the crane that took the limiter's last read-out.
// Nothing when the archive holds no read-out of its limiter. `stored` says which.
std::optional<Ledger> LedgerForImage(const Archive& archive, const KeyImage& image,
                                     std::vector<Problem>& problems, bool* stored = nullptr);
// The ledger of the crane numbered `number` (a crane record, or a limiter of its own).
std::optional<Ledger> LedgerForCrane(const Archive& archive, std::string_view number,
                                     std::vector<Problem>& problems);

// The words of a restart, "" for none.
std::string RestartText(Restart restart);

}  // namespace keydec::archive
