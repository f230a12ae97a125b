/*
 * Joins the read-outs of limiters into one running account per crane and works out used life,
 * verdicts and tables from it. CraneBook keeps a JSON file per crane and changes it under the
 * folder's lock. BuildLedgers deals the read-outs to the cranes by attachment date, sorts them by
 * stamp and adds up what the counters gained; read-outs that no crane claims form ledgers of their
 * own limiter. ComputeCraneLife combines the last totals with the duty before the first read-out.
 * The lookups by image or number and the table functions all start from these ledgers.
 */
#include "archive/CraneLedger.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "archive/SyncConflict.h"
#include "image/ImageLayout.h"
#include "image/Sha256.h"
#include "platform/fs/Utf8Path.h"
#include "report/Json.h"
#include "report/NumberText.h"
#include "report/ReportTable.h"
#include "report/Utf8.h"
#include "summary/Classification.h"
#include "summary/ReadoutDate.h"

namespace keydec::archive {

namespace {

constexpr std::string_view kRecordExtension = ".json";

std::string Utf8Name(const std::filesystem::path& path) {
    return fs::Utf8FromPath(path.filename());
}

// The whole text has to be one number, not negative: "3.5" passes, while "3,5" and "12 h" leave
// characters over and fail. The test for finite values is needed because from_chars also accepts
// "inf" and "nan".
std::optional<double> ParseNumber(std::string_view text) {
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v) || v < 0)
        return std::nullopt;
    return v;
}

// These words are the file format: ParseCraneRecord compares against the same ones, and an empty
// text stands for a history not stated.
std::string_view PriorName(PriorDuty p) {
    switch (p) {
        case PriorDuty::NotStated:
            return "";
        case PriorDuty::Given:
            return "given";
        case PriorDuty::Unknown:
            return "unknown";
    }
    return "";
}

// Turns one read-out's raw counters into the sums that BuildLedgers subtracts from each other. The
// cycle counts are narrowed to 16 bits for Classify's input.
ClassificationValues Values(const Counters& c) {
    ClassificationInput in;
    for (std::size_t b = 0; b < in.cycles.size(); ++b) {
        in.cycles[b] = static_cast<std::uint16_t>(c.cycles[b]);
        in.minutes[b] = c.loadMinutes[b];
    }
    return Classify(in, ".").values;
}

// Compares band by band, since a total can hide a reset: bands of 50 and 5 that become 10 and 100
// have a higher sum, yet the first one went down. Equal values do not count as a fall.
bool WentDown(const Counters& before, const Counters& after) {
    for (std::size_t b = 0; b < before.cycles.size(); ++b)
        if (after.cycles[b] < before.cycles[b] || after.loadMinutes[b] < before.loadMinutes[b])
            return true;
    return false;
}

}  // namespace

// UTF-8 is checked before the length, because the limit counts characters and not bytes: a
// Cyrillic letter takes two bytes but counts as one.
std::optional<std::string> CraneNumberProblem(std::string_view number) {
    if (number.empty()) return "номер крана пуст";
    if (!ValidUtf8(number)) return "номер крана не в кодировке UTF-8";
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // without the cast.
    if (std::any_of(number.begin(), number.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return "в номере крана управляющий знак";
    if (const std::size_t n = Utf8Length(number); n > kMaxCraneNumberChars)
        return "номер крана длиннее " + std::to_string(kMaxCraneNumberChars) + " знаков (" +
               std::to_string(n) + ")";
    return std::nullopt;
}

// Writes every value as text, with an empty one for what is not stated; ParseCraneRecord has to be
// changed together with it. The limiters share one field, as in "01473 2026-01-31; 02210
// 2026-03-01".
std::string WriteCraneRecord(const CraneRecord& r) {
    std::string limiters;
    for (const auto& l : r.limiters)
        limiters += (limiters.empty() ? "" : "; ") + l.id + " " + IsoDateText(l.from);
    const auto number = [](const std::optional<double>& v) { return v ? JsonNumber(*v) : ""; };
    return WriteFlatJson({{"number", r.number},
                          {"name", r.name},
                          {"craneGroup", r.craneGroup},
                          {"mechanismGroup", r.mechanismGroup},
                          {"serviceYears", r.serviceYears ? std::to_string(*r.serviceYears) : ""},
                          {"commissioned", r.commissioned ? IsoDateText(*r.commissioned) : ""},
                          {"limiters", limiters},
                          {"history", std::string(PriorName(r.prior))},
                          {"priorCycles", number(r.priorCycles)},
                          {"priorHours", number(r.priorHours)},
                          {"priorPercent", number(r.priorPercent)}});
}

// All or nothing: the first field that does not fit puts its reason in error and the record is
// dropped, so no caller sees a partly read one. Optional fields left empty count as not stated;
// the crane number must be filled.
std::optional<CraneRecord> ParseCraneRecord(std::string_view text, std::string& error) {
    const auto fields = ParseFlatJson(text, error);
    if (!fields) return std::nullopt;
    CraneRecord r;
    r.number = fields->Get("number");
    r.name = fields->Get("name");
    r.craneGroup = fields->Get("craneGroup");
    r.mechanismGroup = fields->Get("mechanismGroup");
    const auto bad = [&](std::string why) {
        error = std::move(why);
        return std::nullopt;
    };
    if (auto problem = CraneNumberProblem(r.number)) return bad(*problem);
    if (auto problem = CraneNameProblem(r.name)) return bad(*problem);
    if (const std::string years = fields->Get("serviceYears"); !years.empty()) {
        const auto v = ParseNumber(years);
        // Takes whole years from 1 up to the limit: "25" passes, "2.5" and "0" do not. The range
        // is checked before the conversion to int, which could not hold a huge value.
        if (!v || *v != std::floor(*v) || *v < 1 || *v > kMaxServiceYears)
            return bad("срок службы не число лет: " + years);
        r.serviceYears = static_cast<int>(*v);
    }
    if (const std::string date = fields->Get("commissioned"); !date.empty()) {
        r.commissioned = ParseIsoDate(date);
        // The text was not empty, so an empty result can only mean a bad date, not an absent one.
        if (!r.commissioned) return bad("дата ввода в эксплуатацию не дата: " + date);
    }
    const std::string limiters = fields->Get("limiters");
    std::size_t at = 0;
    // In "01473 2026-01-31; 02210 2026-03-01" the first semicolon is at 16, so the next item
    // starts at 17 and loses its leading blank below. A semicolon at the very end puts the start
    // at the text's length, and the loop stops without an empty item.
    while (at < limiters.size()) {
        std::size_t end = limiters.find(';', at);
        if (end == std::string::npos) end = limiters.size();
        std::string item = limiters.substr(at, end - at);
        at = end + 1;
        item.erase(0, item.find_first_not_of(' '));
        // Without a blank the whole item is tried as the id and the date stays empty, so the item
        // is refused.
        const std::size_t blank = item.find(' ');
        const auto id = ParseLimiterId(item.substr(0, blank));
        const auto from =
            blank == std::string::npos ? std::nullopt : ParseIsoDate(item.substr(blank + 1));
        if (!id || !from) return bad("ограничитель не по образцу «01473 2026-01-31»: " + item);
        r.limiters.push_back({*id, *from});
    }
    const std::string history = fields->Get("history");
    if (history == "given") {
        r.prior = PriorDuty::Given;
    } else if (history == "unknown") {
        r.prior = PriorDuty::Unknown;
    } else if (!history.empty()) {
        return bad("история не given и не unknown: " + history);
    }
    // The pairs point at the fields of r, so one loop fills all three. A "0" is kept as a stated
    // amount, whereas an empty text leaves the field unset.
    for (auto [key, value] :
         {std::pair{"priorCycles", &r.priorCycles}, std::pair{"priorHours", &r.priorHours},
          std::pair{"priorPercent", &r.priorPercent}}) {
        const std::string v = fields->Get(key);
        if (v.empty()) continue;
        *value = ParseNumber(v);
        if (!*value) return bad(std::string(key) + " не число: " + v);
    }
    return r;
}

// The one rule that leads from a number to its file. Load and Update go by it, and LoadAll uses it
// to check that a file found on the disk has the right name.
std::filesystem::path CraneBook::File(std::string_view number) const {
    return Folder() / fs::PathFromUtf8(FolderName(number) + std::string(kRecordExtension));
}

namespace {

// Both pointers may be null. A file that does not exist is no problem and shows in missing alone;
// missing is written just when reading fails, so the caller has to set it beforehand.
std::optional<CraneRecord> ReadRecord(const std::filesystem::path& file,
                                      std::optional<Problem>* problem, bool* missing) {
    // As long as the largest file accepted, so a file that passes the size limit fits whole.
    std::string text(kMaxInfoSize, '\0');
    std::size_t size = 0;
    if (auto error =
            ReadArchiveFile(file, kMaxInfoSize,
                            {reinterpret_cast<std::uint8_t*>(text.data()), text.size()}, size)) {
        if (missing) *missing = error->missing;
        if (!error->missing && problem) *problem = Problem{file, error->reason};
        return std::nullopt;
    }
    // Cuts off the zero bytes behind the content, which would otherwise be parsed as part of the
    // JSON.
    text.resize(size);
    std::string why;
    auto record = ParseCraneRecord(text, why);
    if (!record && problem) *problem = Problem{file, "не запись крана: " + why};
    return record;
}

}  // namespace

// One bad file does not spoil the list: it is reported in problems and the rest is still read.
std::vector<CraneRecord> CraneBook::LoadAll(std::vector<Problem>& problems) const {
    std::vector<CraneRecord> records;
    std::error_code ec;
    // An archive without this folder simply has no cranes yet, which is not reported.
    if (!std::filesystem::is_directory(Folder(), ec)) return records;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(Folder(), ec))
        files.push_back(entry.path());
    // A directory is listed in no set order; sorting keeps the order of the reported problems the
    // same from run to run.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& path : files) {
        const std::string name = Utf8Name(path);
        if (name.starts_with('.')) continue;  // the lock, files being written
        // The name up to the first blank or dot is taken as the original's: "K7 copy.json" is
        // tested as a conflict copy of "K7.json". Without this test such a copy would be read as a
        // record and reported, if at all, with a less telling reason.
        const std::size_t cut = name.find_first_of(" .");
        if (name.ends_with(kRecordExtension) &&
            IsSyncConflictCopy(name, name.substr(0, cut) + std::string(kRecordExtension))) {
            problems.push_back({path, SyncConflictReason(name.substr(0, cut) + ".json")});
            continue;
        }
        if (!name.ends_with(kRecordExtension)) {
            problems.push_back({path, "не запись крана: имя не по образцу"});
            continue;
        }
        std::optional<Problem> problem;
        auto record = ReadRecord(path, &problem, nullptr);
        if (problem) problems.push_back(*problem);
        if (!record) continue;
        // The number inside must lead back to this file. A renamed or copied record would
        // otherwise bring the same crane in twice.
        if (File(record->number).filename() != path.filename()) {
            problems.push_back({path, "не запись крана: номер в файле не его имени"});
            continue;
        }
        records.push_back(std::move(*record));
    }
    // Numbers are compared as text, so "10" comes before "9".
    std::sort(records.begin(), records.end(),
              [](const CraneRecord& a, const CraneRecord& b) { return a.number < b.number; });
    return records;
}

// A crane without a file gives an empty result and leaves problem untouched; one that cannot be
// read or parsed fills problem, if given.
std::optional<CraneRecord> CraneBook::Load(std::string_view number,
                                           std::optional<Problem>* problem) const {
    return ReadRecord(File(number), problem, nullptr);
}

// Reads, changes and writes one crane's record as a single step under the lock. The callback runs
// while the lock is held, so a call to Update from inside it would find the folder busy. It must
// also leave the number alone: the file is named after the argument, and LoadAll drops a record
// whose number leads to another name.
std::optional<ArchiveError> CraneBook::Update(std::string_view number,
                                              const std::function<void(CraneRecord&)>& change,
                                              const LockWait& wait) const {
    if (root_.empty()) return ArchiveError{"архив", "нет папки архива"};
    if (auto bad = CraneNumberProblem(number)) return ArchiveError{"номер крана", *bad};
    std::error_code ec;
    std::filesystem::create_directories(Folder(), ec);
    if (ec)
        return ArchiveError{fs::Utf8FromPath(Folder()),
                            "не удается создать папку кранов" + SystemSaid(ErrorText(ec))};
    // Creating folders accepts a link to a folder as already there, so the link has to be looked
    // for separately, before the lock file is made inside.
    if (std::filesystem::is_symlink(Folder(), ec))
        return ArchiveError{fs::Utf8FromPath(Folder()), std::string(kLinkInArchive)};
    // Held until the function returns, and so over the writing at the end too.
    const FolderLock lock(Folder(), wait);
    if (lock.Error()) return lock.Error();
    // Read under the lock: a change another made meanwhile is kept.
    std::optional<Problem> problem;
    bool missing = false;
    auto record = ReadRecord(File(number), &problem, &missing);
    // A record that exists but cannot be understood stops the update here, or it would be
    // overwritten with a new, nearly empty one.
    if (problem) return ArchiveError{fs::Utf8FromPath(problem->path), problem->reason, true};
    if (!record) {
        record = CraneRecord{};
        record->number = std::string(number);
    }
    change(*record);
    // Ordered by date and then by id, so the file does not depend on the order in which the
    // limiters were added.
    std::sort(record->limiters.begin(), record->limiters.end(),
              [](const CraneLimiter& a, const CraneLimiter& b) {
                  return CompareDates(a.from, b.from) < 0 ||
                         (CompareDates(a.from, b.from) == 0 && a.id < b.id);
              });
    // The callback may have set any name. One that ParseCraneRecord refuses would make the record
    // unreadable from then on.
    if (auto bad = CraneNameProblem(record->name)) return ArchiveError{"наименование крана", *bad};
    const std::string text = WriteCraneRecord(*record);
    // The same limit that ReadRecord applies: a longer file could be written but not read again.
    if (text.size() > kMaxInfoSize)
        return ArchiveError{fs::Utf8FromPath(File(number)), TooLarge(text.size(), kMaxInfoSize)};
    return WriteArchiveFile(File(number),
                            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Works in three passes: index the attachments by limiter, deal out the read-outs, then build and
// sort the ledgers. The items only point into the listing, which has to stay unchanged meanwhile;
// the ledgers get copies of the read-outs and records.
std::vector<Ledger> BuildLedgers(const Listing& listing, const std::vector<CraneRecord>& cranes) {
    // Who takes a read-out of a limiter on a day: the crane attaching it latest, not after.
    struct Attach {
        Date from;
        std::size_t crane;
    };
    std::map<std::string, std::vector<Attach>> attached;
    for (std::size_t c = 0; c < cranes.size(); ++c)
        for (const auto& l : cranes[c].limiters) attached[l.id].push_back({l.from, c});

    struct Item {
        const Readout* readout;
        const Limiter* limiter;
    };
    std::vector<std::vector<Item>> byCrane(cranes.size());
    std::map<std::string, std::vector<Item>> own;
    for (const Limiter& limiter : listing.limiters) {
        const auto found = attached.find(limiter.id);
        for (const Readout& readout : limiter.readouts) {
            std::optional<std::size_t> crane;
            if (found != attached.end()) {
                // A read-out without a known day cannot be matched with an attachment date and
                // stays with its own limiter.
                const auto day = StoredDay(readout);
                Date best{};
                for (const Attach& a : found->second) {
                    // With crane A attaching the limiter from 2026-01-10 and crane B from
                    // 2026-03-01, a read-out of 2026-02-15 goes to A, one of 2026-03-01 to B,
                    // since the first day counts, and one of 2026-01-05 to neither. If two cranes
                    // name the same day, the later one in the list wins.
                    if (day && CompareDates(a.from, *day) <= 0 &&
                        (!crane || CompareDates(a.from, best) >= 0)) {
                        crane = a.crane;
                        best = a.from;
                    }
                }
            }
            if (crane) {
                byCrane[*crane].push_back({&readout, &limiter});
            } else {
                own[limiter.id].push_back({&readout, &limiter});
            }
        }
    }

    const auto build = [](Ledger& ledger, std::vector<Item>& items) {
        // A crane's items arrive limiter by limiter and have to be merged in time. The sort is
        // stable, so equal stamps keep the listing's order.
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            return a.readout->stamp < b.readout->stamp;
        });
        // Points into ledger.steps, whose storage may move on push_back. It is therefore set anew
        // after each push and not used across one.
        const LedgerStep* before = nullptr;
        for (const Item& item : items) {
            LedgerStep step;
            step.readout = *item.readout;
            step.limiter = item.limiter->id;
            step.counters = ReadCounters(item.readout->header);
            const ClassificationValues now = Values(step.counters);
            // The limiter is compared before the counters, because the counters of two devices say
            // nothing about each other.
            if (!before) {
                step.restart = Restart::First;
            } else if (before->limiter != step.limiter) {
                step.restart = Restart::OtherLimiter;
            } else if (WentDown(before->counters, step.counters)) {
                step.restart = Restart::CounterDown;
            }
            // Counters keep growing between read-outs, so just the gain is added. Values of 100
            // and 130 followed by another limiter's 20 give steps of 100, 30 and 20 and totals of
            // 100, 130 and 150. The subtraction relies on WentDown having found no fallen band.
            if (step.restart == Restart::No) {
                const ClassificationValues was = Values(before->counters);
                step.cycles = double(now.characteristic) - double(was.characteristic);
                step.hours = (double(now.mechanismSum) - double(was.mechanismSum)) / 60.0;
                step.n = now.cycles - was.cycles;
                step.minutes = now.minutes - was.minutes;
            } else {
                // After a restart there is nothing to subtract from, so the counters count in
                // full. Minutes become hours here as well: 90 make 1.5.
                step.cycles = now.characteristic;
                step.hours = now.mechanismSum / 60.0;
                step.n = now.cycles;
                step.minutes = now.minutes;
            }
            step.totalCycles = (before ? before->totalCycles : 0) + step.cycles;
            step.totalHours = (before ? before->totalHours : 0) + step.hours;
            step.totalN = (before ? before->totalN : 0) + step.n;
            step.totalMinutes = (before ? before->totalMinutes : 0) + step.minutes;
            // Once set, it stays for the whole ledger: a total that includes a saturated counter
            // may be too low, whatever the later read-outs show.
            ledger.lowerBound |= CounterSaturated(step.counters);
            // Keeps each limiter once, in the order of first use.
            if (std::find(ledger.limiters.begin(), ledger.limiters.end(), step.limiter) ==
                ledger.limiters.end())
                ledger.limiters.push_back(step.limiter);
            ledger.steps.push_back(std::move(step));
            before = &ledger.steps.back();
        }
        // Comes from the earliest read-out, as the items are sorted by now. LedgerStart falls back
        // on it.
        if (!items.empty())
            ledger.firstInstallDate = static_cast<std::uint16_t>(
                ReadField(items.front().readout->header, header::kInstallDate));
    };

    std::map<std::string, const Limiter*> byId;
    for (const Limiter& l : listing.limiters) byId[l.id] = &l;
    std::vector<Ledger> ledgers;
    ledgers.reserve(cranes.size() + own.size());
    for (std::size_t c = 0; c < cranes.size(); ++c) {
        // A crane without read-outs gets no ledger. Every ledger built here thus has at least one
        // step, which CraneOverview and CraneListTable need when they call back() on the steps.
        if (byCrane[c].empty()) continue;
        Ledger ledger;
        ledger.number = cranes[c].number;
        // A copy, so that what is filled in below does not reach the caller's records.
        ledger.record = cranes[c];
        build(ledger, byCrane[c]);
        // What the crane's record leaves open, limiter.json of its limiters gives, the latest
        // read-out's limiter first.
        CraneRecord& r = ledger.record;
        for (auto it = ledger.steps.rbegin(); it != ledger.steps.rend(); ++it) {
            // Each field is filled on its own, so the name may come from one limiter and a group
            // from an older one; the search ends as soon as all three are there.
            if (!r.name.empty() && !r.craneGroup.empty() && !r.mechanismGroup.empty()) break;
            const auto found = byId.find(it->limiter);
            if (found == byId.end()) continue;
            const LimiterInfo& info = found->second->info;
            if (r.name.empty()) r.name = info.crane;
            if (r.craneGroup.empty()) r.craneGroup = info.craneGroup;
            if (r.mechanismGroup.empty()) r.mechanismGroup = info.mechanismGroup;
        }
        ledgers.push_back(std::move(ledger));
    }
    for (auto& [id, items] : own) {
        Ledger ledger;
        ledger.number = id;
        ledger.ownCrane = true;
        // All the items here belong to one limiter, so the first one's details hold for the others
        // too.
        const LimiterInfo& info = items.front().limiter->info;
        ledger.record.number = id;
        ledger.record.name = info.crane;
        ledger.record.craneGroup = info.craneGroup;
        ledger.record.mechanismGroup = info.mechanismGroup;
        build(ledger, items);
        ledgers.push_back(std::move(ledger));
    }
    // Cranes with a record come first, then the limiters without one, each part by number.
    std::sort(ledgers.begin(), ledgers.end(), [](const Ledger& a, const Ledger& b) {
        return a.ownCrane != b.ownCrane ? !a.ownCrane : a.number < b.number;
    });
    return ledgers;
}

// A zero date stands for a ledger without steps or a last read-out without a known day.
Date LedgerReadDate(const Ledger& ledger) {
    if (ledger.steps.empty()) return {};
    return ReadoutDay(ledger.steps.back().readout).value_or(Date{});
}

// The date of commissioning goes first. Otherwise the install date is split as year and month:
// 2403 gives 2000 + 24 and month 3, March 2024.
YearMonth LedgerStart(const Ledger& ledger) {
    if (ledger.record.commissioned)
        return {ledger.record.commissioned->year, ledger.record.commissioned->month};
    return {2000 + ledger.firstInstallDate / 100, ledger.firstInstallDate % 100};
}

namespace {

// What the ledger counts for a subject up to a recorded amount, with the prior duty.
struct Counted {
    // The defaults change nothing: the recorded amount times 1 plus 0.
    double prior = 0;
    double factor = 1;
};

// An unknown history scales the recorded amount, a given one adds to it, so the two do not meet.
// Cranes are measured in cycles and mechanisms in hours. A percentage counts only where the amount
// is absent: 20 % of a capacity of 500000 adds 100000.
Counted PriorOf(const Ledger& ledger, LifeSubject subject, const DesignLife& design) {
    Counted c;
    const CraneRecord& r = ledger.record;
    if (r.prior == PriorDuty::Unknown) {
        c.factor = kUnknownHistoryFactor;
    } else if (r.prior == PriorDuty::Given) {
        const auto& amount = subject == LifeSubject::Crane ? r.priorCycles : r.priorHours;
        if (amount) {
            c.prior = *amount;
        } else if (r.priorPercent) {
            c.prior = *r.priorPercent / 100.0 * design.capacity;
        }
    }
    return c;
}

// An empty result means that no life can be computed for this subject, and the callers then leave
// its figure out.
std::optional<PassportGroup> GroupOf(const Ledger& ledger, LifeSubject subject) {
    const std::string& text =
        subject == LifeSubject::Crane ? ledger.record.craneGroup : ledger.record.mechanismGroup;
    if (text.empty()) return std::nullopt;
    return ParsePassportGroup(subject, text);
}

}  // namespace

std::optional<CraneLife> ComputeCraneLife(const Ledger& ledger, LifeSubject subject,
                                          std::string_view sep) {
    const auto group = GroupOf(ledger, subject);
    if (!group || ledger.steps.empty()) return std::nullopt;
    const bool crane = subject == LifeSubject::Crane;
    const LedgerStep& last = ledger.steps.back();
    CraneLife life;
    life.recorded = crane ? last.totalCycles : last.totalHours;
    const auto design = GroupDesignLife(*group);
    const Counted counted = PriorOf(ledger, subject, design.value_or(DesignLife{}));
    life.prior = counted.prior;
    life.factor = counted.factor;
    // The factor applies to what was recorded and not to the prior amount: 1000 recorded and 500
    // given make 1500.
    const double used = life.recorded * life.factor + life.prior;
    // The lower-bound mark is passed on for the crane alone. The period ends at the last read-out,
    // not today, and without a stated service life the default horizon applies.
    life.figure = LifeFromUsed(used, crane && ledger.lowerBound, *group, LedgerStart(ledger),
                               LedgerReadDate(ledger),
                               ledger.record.serviceYears.value_or(kDefaultHorizonYears));
    const std::string unit = crane ? " экв. циклов" : " ч";
    switch (ledger.record.prior) {
        case PriorDuty::NotStated:
            life.basis = "наработка до первого считывания не указана: учтены только считывания";
            break;
        case PriorDuty::Given:
            // The percentage is mentioned only if the amount is absent, the same choice PriorOf
            // makes, so that the text names the figure that was really counted.
            life.basis =
                "наработка до первого считывания указана: " + FormatNumber(life.prior, 1, sep) +
                unit +
                (ledger.record.priorPercent &&
                         !(crane ? ledger.record.priorCycles : ledger.record.priorHours)
                     ? " (" + FormatNumber(*ledger.record.priorPercent, 1, sep) + " % ресурса)"
                     : "");
            break;
        case PriorDuty::Unknown:
            life.basis =
                "история до первого считывания неизвестна: учтенная наработка умножена на " +
                FormatNumber(kUnknownHistoryFactor, 1, sep) + " (по ISO 12482)";
            break;
    }
    VerdictInput in;
    in.group = *group;
    in.life = life.figure;
    if (crane) {
        // The mean weight of a cycle: 600 equivalent cycles out of 1000 counted give 0.6. Without
        // cycles it is 0, which avoids a division by zero.
        in.factor = last.totalN ? last.totalCycles / double(last.totalN) : 0;
        in.amount = static_cast<std::uint64_t>(std::llround(double(last.totalN) * life.factor));
    } else {
        // Hours go back to minutes, so that the ratio to the counted minutes has no unit.
        in.factor = last.totalMinutes ? last.totalHours * 60 / double(last.totalMinutes) : 0;
        in.amount =
            static_cast<std::uint64_t>(std::llround(double(last.totalMinutes) * life.factor));
    }
    life.verdict = Judge(in, sep);
    return life;
}

std::optional<std::string> ServiceLifePassed(const Ledger& ledger, std::string_view sep) {
    if (!ledger.record.serviceYears || ledger.steps.empty()) return std::nullopt;
    const YearMonth from = LedgerStart(ledger);
    const Date to = LedgerReadDate(ledger);
    // Whole months between the start and the read-out, plus the part of the last month gone by.
    // From March 2024 to 2026-03-16 that is 24 + 15/31, about 24.5 months or 2.0 years, which is
    // 8.2 % of 25 years. The two max calls keep a zero date from giving a negative part or a
    // division by zero.
    const double months =
        (to.year * 12 + to.month - 1) - (from.year * 12 + from.month - 1) +
        double(std::max(to.day, 1) - 1) / std::max(DaysInMonth(to.year, to.month), 1);
    // A start later than the read-out counts as no time passed.
    const double years = std::max(months, 0.0) / 12.0;
    const int of = *ledger.record.serviceYears;
    return "прошло " + FormatNumber(years, 1, sep) + " года из " + std::to_string(of) +
           " лет срока службы (" + FormatNumber(years / of * 100.0, 1, sep) + " %)";
}

namespace {

struct Loaded {
    Listing listing;
    std::vector<CraneRecord> cranes;
};

// Adds the problems of the scan and of the crane records to the caller's list and keeps what is
// already in it.
Loaded LoadArchive(const Archive& archive, std::vector<Problem>& problems) {
    Loaded l;
    l.listing = archive.Scan();
    problems.insert(problems.end(), l.listing.problems.begin(), l.listing.problems.end());
    l.cranes = CraneBook(archive.Root()).LoadAll(problems);
    return l;
}

}  // namespace

// An image found in the archive gives its ledger up to that read-out, so that later ones do not
// count. Otherwise the result is the ledger with the latest read-out of the same limiter, or
// nothing if the limiter is not known.
std::optional<Ledger> LedgerForImage(const Archive& archive, const KeyImage& image,
                                     std::vector<Problem>& problems, bool* stored) {
    const Loaded l = LoadArchive(archive, problems);
    const std::vector<Ledger> ledgers = BuildLedgers(l.listing, l.cranes);
    const std::string id = LimiterId(image);
    const std::string hash = Sha256Hex(image).substr(0, 8);
    const Ledger* latest = nullptr;
    std::string latestStamp;
    for (const Ledger& ledger : ledgers) {
        for (std::size_t i = 0; i < ledger.steps.size(); ++i) {
            const LedgerStep& s = ledger.steps[i];
            if (s.limiter != id) continue;
            // Eight hex digits are a quick filter and can coincide for different images, so the
            // stored file is loaded and compared in full.
            if (s.readout.hash == hash) {
                KeyImage kept{};
                if (!LoadReadout(s.readout.path, kept) && kept == image) {
                    Ledger cut = ledger;
                    cut.steps.resize(i + 1);
                    if (stored) *stored = true;
                    return cut;
                }
            }
            // The stamp starts out empty, so the first read-out of the limiter is taken; of equal
            // stamps the later one found wins.
            if (s.readout.stamp >= latestStamp) {
                latestStamp = s.readout.stamp;
                latest = &ledger;
            }
        }
    }
    if (stored) *stored = false;
    if (!latest) return std::nullopt;
    return *latest;
}

// The number may also be a limiter's id, for a ledger without a crane record. Cranes are sorted
// first, so a crane of that number is found before such a ledger.
std::optional<Ledger> LedgerForCrane(const Archive& archive, std::string_view number,
                                     std::vector<Problem>& problems) {
    const Loaded l = LoadArchive(archive, problems);
    for (const Ledger& ledger : BuildLedgers(l.listing, l.cranes))
        if (ledger.number == number) return ledger;
    return std::nullopt;
}

// The two life figures stay empty where the record has no usable group, and the passed service
// life where no years are stated.
CraneTotals TotalsOf(const Ledger& ledger, std::string_view sep) {
    CraneTotals t;
    t.number = ledger.number;
    t.ownCrane = ledger.ownCrane;
    t.readouts = ledger.steps.size();
    for (const auto& id : ledger.limiters) t.limiters += (t.limiters.empty() ? "" : ", ") + id;
    t.crane = ComputeCraneLife(ledger, LifeSubject::Crane, sep);
    t.mechanism = ComputeCraneLife(ledger, LifeSubject::Mechanism, sep);
    t.serviceLifePassed = ServiceLifePassed(ledger, sep);
    return t;
}

// An uninterrupted step gives an empty text, so the column marks just the steps whose counters
// were taken in full.
std::string RestartText(Restart restart) {
    switch (restart) {
        case Restart::No:
            return "";
        case Restart::First:
            return "первое считывание: учтены его счетчики";
        case Restart::OtherLimiter:
            return "другой ограничитель: учтены его счетчики";
        case Restart::CounterDown:
            return "счетчики уменьшились: учтены их новые значения";
    }
    return "";
}

// Builds the ledgers first, then calls Overview for a reduced listing, and joins the two by the id
// of the last read-out's limiter.
std::vector<CraneView> CraneOverview(const Listing& listing, const std::vector<CraneRecord>& cranes,
                                     std::string_view sep) {
    std::vector<Ledger> ledgers = BuildLedgers(listing, cranes);
    // Only the limiters of the cranes' last read-outs are read beyond their headers.
    Listing lasts;
    std::map<std::string, std::size_t> index;
    for (const Ledger& l : ledgers) {
        const std::string& id = l.steps.back().limiter;
        // Two cranes can end with the same limiter if it was moved between them; it is taken over
        // once.
        if (index.count(id)) continue;
        const auto it = std::find_if(listing.limiters.begin(), listing.limiters.end(),
                                     [&](const Limiter& x) { return x.id == id; });
        if (it == listing.limiters.end()) continue;
        index[id] = lasts.limiters.size();
        lasts.limiters.push_back(*it);
    }
    std::vector<LimiterOverview> overviews = Overview(lasts, Date{});
    std::map<std::string, const LimiterOverview*> byId;
    for (const auto& o : overviews) byId[o.id] = &o;

    std::vector<CraneView> views;
    views.reserve(ledgers.size());
    for (Ledger& ledger : ledgers) {
        CraneView v;
        const auto found = byId.find(ledger.steps.back().limiter);
        if (found != byId.end()) v.last = *found->second;
        // The last key alone, against the crane's groups, paced to its read-out.
        const LedgerStep& last = ledger.steps.back();
        LifeInput input;
        for (std::size_t b = 0; b < input.counters.cycles.size(); ++b) {
            input.counters.cycles[b] = static_cast<std::uint16_t>(last.counters.cycles[b]);
            input.counters.minutes[b] = last.counters.loadMinutes[b];
        }
        input.installDate =
            static_cast<std::uint16_t>(ReadField(last.readout.header, header::kInstallDate));
        input.today = LedgerReadDate(ledger);
        // Overview's own life figures are cleared first. If the ledger has no group, the cell then
        // stays empty and does not show a figure that was worked out on another basis.
        v.last.craneLife.reset();
        v.last.mechanismLife.reset();
        if (auto g = GroupOf(ledger, LifeSubject::Crane))
            v.last.craneLife = ComputeLifeUsed(input, *g);
        if (auto g = GroupOf(ledger, LifeSubject::Mechanism))
            v.last.mechanismLife = ComputeLifeUsed(input, *g);
        v.crane = ComputeCraneLife(ledger, LifeSubject::Crane, sep);
        v.mechanism = ComputeCraneLife(ledger, LifeSubject::Mechanism, sep);
        // Moved last, because the reference to the last step and the calls above still read the
        // ledger.
        v.ledger = std::move(ledger);
        views.push_back(std::move(v));
    }
    return views;
}

namespace {

// The multiplier is shown when it is not 1, so that the reader sees that the figure is more than
// the plain sum of the read-outs.
std::string TotalText(const std::optional<CraneLife>& life, std::string_view sep) {
    if (!life) return "";
    std::string text = LifeText(life->figure, sep);
    if (life->factor != 1) text += " (×" + FormatNumber(life->factor, 1, sep) + ")";
    return text;
}

// Either part may be missing; the separator is put in only when the crane's sentence stands before
// it.
std::string VerdictCell(const CraneView& v) {
    std::string out;
    if (v.crane) out += "кран: " + VerdictSentence(v.crane->verdict);
    if (v.mechanism)
        out += std::string(out.empty() ? "" : ". ") +
               "механизм: " + VerdictSentence(v.mechanism->verdict);
    return out;
}

// A key without cycles gives "0.000" and no division by zero. The point is fixed here, and
// CraneListTable replaces it with the wanted separator.
std::string Kp(const Counters& c) {
    return c.totalCycles ? PlainNumber(c.characteristic / double(c.totalCycles), 3, ".") : "0.000";
}

}  // namespace

ReportTable CraneListTable(const std::vector<CraneView>& cranes, std::string_view sep) {
    static constexpr std::string_view kHeaders[] = {"Кран №",
                                                    "Кран",
                                                    "Ограничители",
                                                    "Считываний",
                                                    "Первое",
                                                    "Последнее",
                                                    "N",
                                                    "S",
                                                    "Kp",
                                                    "Ресурс крана по ключу, %",
                                                    "Ресурс крана всего, %",
                                                    "Ресурс механизма по ключу, %",
                                                    "Ресурс механизма всего, %",
                                                    "Перегрузок",
                                                    "Заключение",
                                                    "Отметки"};
    // One row more than there are cranes, for the headings. The cells below are filled from left
    // to right by col++, so their order has to follow kHeaders.
    ReportTable table(std::size(kHeaders), cranes.size() + 1, 1);
    for (std::size_t c = 0; c < std::size(kHeaders); ++c)
        table.SetCell(c, 0, std::string(kHeaders[c]));
    for (std::size_t i = 0; i < cranes.size(); ++i) {
        const CraneView& v = cranes[i];
        const Ledger& l = v.ledger;
        const Counters& c = l.steps.back().counters;
        const std::size_t row = i + 1;
        std::size_t col = 0;
        std::string limiters;
        for (const auto& id : l.limiters) limiters += (limiters.empty() ? "" : ", ") + id;
        // Without a crane record the number is just the limiter's id, which already stands in the
        // limiters' column.
        table.SetCell(col++, row, l.ownCrane ? "" : l.number);
        table.SetCell(col++, row, l.record.name);
        table.SetCell(col++, row, limiters);
        table.SetCell(col++, row, std::to_string(l.steps.size()));
        table.SetCell(col++, row, StampText(l.steps.front().readout.stamp));
        table.SetCell(col++, row, StampText(l.steps.back().readout.stamp));
        // These counters and the columns "по ключу" come from the last read-out alone, while the
        // columns "всего" cover the whole ledger.
        table.SetCell(col++, row, std::to_string(c.totalCycles));
        table.SetCell(col++, row, PlainNumber(c.characteristic, 1, sep));
        std::string kp = Kp(c);
        if (const auto p = kp.find('.'); p != std::string::npos) kp.replace(p, 1, sep);
        table.SetCell(col++, row, kp);
        table.SetCell(col++, row, v.last.craneLife ? LifeText(*v.last.craneLife, sep) : "");
        table.SetCell(col++, row, TotalText(v.crane, sep));
        table.SetCell(col++, row, v.last.mechanismLife ? LifeText(*v.last.mechanismLife, sep) : "");
        table.SetCell(col++, row, TotalText(v.mechanism, sep));
        // A dash means that there is no change to count overloads in, which differs from a count
        // of 0.
        table.SetCell(col++, row,
                      v.last.latest.change ? std::to_string(v.last.latest.change->overloads) : "-");
        table.SetCell(col++, row, VerdictCell(v));
        std::string flags;
        for (const auto& f : FlagTexts(v.last.latest.flags))
            flags += (flags.empty() ? "" : "; ") + f;
        table.SetCell(col++, row, flags);
    }
    return table;
}

ReportTable LedgerHistoryTable(const Ledger& ledger,
                               const std::map<std::filesystem::path, HistoryEntry>& entries,
                               std::string_view sep) {
    // Both lists grow together, so that row r of the table belongs to steps[r - 1]. A step without
    // an entry gets no row, but the totals of later rows still include it.
    std::vector<HistoryEntry> rows;
    std::vector<const LedgerStep*> steps;
    for (const LedgerStep& s : ledger.steps) {
        const auto it = entries.find(s.readout.path);
        if (it == entries.end()) continue;
        rows.push_back(it->second);
        steps.push_back(&s);
    }
    const ReportTable base = HistoryTable(rows, sep);
    static constexpr std::string_view kAdded[] = {
        "Учтено S", "S всего", "Учтено ч", "Ч всего", "Ресурс крана всего, %", "Учет"};
    // The limiter after the time, the ledger's columns before the flags.
    const std::size_t flagsCol = base.ColCount() - 1;
    // With 10 base columns the table has 17: the time, the limiter, base columns 1 to 8, the six
    // added ones and the flags.
    ReportTable table(base.ColCount() + 1 + std::size(kAdded), base.RowCount(), 1);
    const auto group = ParsePassportGroup(LifeSubject::Crane, ledger.record.craneGroup);
    const auto design = group ? GroupDesignLife(*group) : std::nullopt;
    // Without a design life there is no capacity to divide by, and the percentage column stays
    // empty.
    const Counted counted = design ? PriorOf(ledger, LifeSubject::Crane, *design) : Counted{};
    for (std::size_t r = 0; r < base.RowCount(); ++r) {
        std::size_t col = 0;
        table.SetCell(col++, r, base.Cell(0, r));
        table.SetCell(col++, r, r == 0 ? "Ограничитель" : steps[r - 1]->limiter);
        for (std::size_t c = 1; c < flagsCol; ++c) table.SetCell(col++, r, base.Cell(c, r));
        if (r == 0) {
            for (auto h : kAdded) table.SetCell(col++, r, std::string(h));
        } else {
            const LedgerStep& s = *steps[r - 1];
            table.SetCell(col++, r, PlainNumber(s.cycles, 1, sep));
            table.SetCell(col++, r, PlainNumber(s.totalCycles, 1, sep));
            table.SetCell(col++, r, PlainNumber(s.hours, 1, sep));
            table.SetCell(col++, r, PlainNumber(s.totalHours, 1, sep));
            // The same sum as in ComputeCraneLife, taken at each step: 30000 recorded and 20000
            // given before, out of a capacity of 500000, are 10.0 %.
            table.SetCell(col++, r,
                          design ? PlainNumber((s.totalCycles * counted.factor + counted.prior) /
                                                   design->capacity * 100.0,
                                               1, sep)
                                 : "");
            table.SetCell(col++, r, RestartText(s.restart));
        }
        table.SetCell(col++, r, base.Cell(flagsCol, r));
    }
    return table;
}

}  // namespace keydec::archive
