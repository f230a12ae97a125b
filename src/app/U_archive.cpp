/*
 * Shows the archive's limiters beside the read-outs of the chosen one and loads a picked read-out
 * into the main window. FormShow scans the archive and rebuilds the listing together with the
 * vectors that run parallel to it. A limiter line reaches them only through order_, while a
 * read-out line indexes readouts_ directly, so the lists and these members have to change
 * together. ArchiveDeviceRead stands apart: it stores a new read and leaves the window's lists
 * alone.
 */
#include "app/U_archive.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/U_dat1.h"
#include "app/U_main.h"
#include "app/shims/TApplication.h"
#include "archive/CraneLedger.h"
#include "image/ImageFile.h"
#include "platform/fs/Utf8Path.h"
#include "report/NumberText.h"
#include "summary/SummaryTable.h"

namespace keydec {

TForm_Archive* Form_Archive = nullptr;

namespace {

// With crane "кран 12: ", id A1, a kept name X, three read-outs and a total, the line reads "кран
// 12: A1  X  (3)  — 64,1 %". The name shown is the limiter's own, not the crane record's.
std::string LimiterLine(const archive::Limiter& limiter, const std::string& crane = {},
                        const std::string& total = {}) {
    std::string line = crane + limiter.id;
    if (!limiter.info.crane.empty()) line += "  " + limiter.info.crane;
    return line + "  (" + std::to_string(limiter.readouts.size()) + ")" + total;
}

// An entry without a change gets "-", so that an unknown number of overloads is not taken for
// zero.
std::string ReadoutLine(const archive::HistoryEntry& entry) {
    const std::string overloads = entry.change ? std::to_string(entry.change->overloads) : "-";
    return archive::StampText(entry.readout.stamp) + "   N " +
           std::to_string(entry.counters.totalCycles) + "   перегрузок " + overloads;
}

}  // namespace

TForm_Archive::TForm_Archive()
    : TForm(" Архив", 700, 300),
      LabelLimiters(this, "Краны и ограничители:"),
      LabelReadouts(this, "Считывания:"),
      LabelSkipped(this, ""),
      ButtonSkipped(this, "Подробно..."),
      ListLimiters(this),
      ListReadouts(this),
      ButtonOpen(this, "Открыть"),
      ButtonCrane(this, "Кран..."),
      ButtonClose(this, "Закрыть") {
    LabelLimiters.SetBounds(8, 8, 340, 18);
    LabelReadouts.SetBounds(356, 8, 336, 18);
    ListLimiters.SetBounds(8, 28, 340, 224);
    ListReadouts.SetBounds(356, 28, 336, 224);
    ButtonCrane.SetBounds(8, 264, 97, 25);
    LabelSkipped.SetBounds(113, 269, 290, 18);
    ButtonSkipped.SetBounds(408, 264, 92, 25);
    ButtonOpen.SetBounds(508, 264, 89, 25);
    ButtonClose.SetBounds(603, 264, 89, 25);

    ListLimiters.OnClick = [this] { ListLimitersClick(); };
    ListReadouts.OnDblClick = [this] { ButtonOpenClick(); };
    ButtonOpen.OnClick = [this] { ButtonOpenClick(); };
    ButtonCrane.OnClick = [this] { ButtonCraneClick(); };
    ButtonSkipped.OnClick = [this] { ButtonSkippedClick(); };
    ButtonClose.OnClick = [this] { Close(); };
}

void TForm_Archive::FormShow() {
    // Taken before the list is refilled, to put the selection back on the same line afterwards.
    const int chosen = ListLimiters.ItemIndex();
    const archive::Archive a(archive::ArchiveRoot());
    listing_ = a.Scan();
    // Crane records, and the sync conflict copies among them, which are skipped and named.
    const auto cranes = archive::CraneBook(a.Root()).LoadAll(listing_.problems);
    const std::string sep = DecimalSeparator();
    const std::size_t count = listing_.limiters.size();
    order_.clear();
    // One default entry per limiter, so a limiter that no ledger places still has a valid, empty
    // prefix, total and crane info.
    craneOf_.assign(count, "");
    totalOf_.assign(count, "");
    craneInfo_.assign(count, {});
    std::vector<bool> placed(count, false);
    // The ledgers decide the line order: the limiters of one crane stand together, in the ledger's
    // own order.
    for (const auto& ledger : archive::BuildLedgers(listing_, cranes)) {
        std::string total;
        // The total stays empty when no life can be computed. A factor other than 1 is added in
        // brackets, as in "  — 64,1 % (×1,5)".
        if (auto life = archive::ComputeCraneLife(ledger, LifeSubject::Crane, sep))
            total = "  — " + archive::LifeText(life->figure, sep) + " %" +
                    (life->factor != 1 ? " (×" + FormatNumber(life->factor, 1, sep) + ")" : "");
        for (const auto& id : ledger.limiters) {
            for (std::size_t i = 0; i < count; ++i) {
                // A limiter gets one line only, from the first ledger that names it; an id that
                // the scan did not find matches nothing.
                if (placed[i] || listing_.limiters[i].id != id) continue;
                placed[i] = true;
                order_.push_back(i);
                // A limiter that is its own crane keeps the empty prefix and info, so opening its
                // read-out falls back on the limiter's own values.
                if (!ledger.ownCrane) {
                    craneOf_[i] = "кран " + ledger.number + ": ";
                    craneInfo_[i] = {ledger.record.name, ledger.record.craneGroup,
                                     ledger.record.mechanismGroup};
                }
                // The figure belongs to the whole crane, so it repeats on the line of each of its
                // limiters.
                totalOf_[i] = total;
            }
        }
    }
    // The rest follow in scan order, which makes order_ a full permutation: if the ledgers place
    // limiters 2 and 0 out of four, it becomes 2, 0, 1, 3.
    for (std::size_t i = 0; i < count; ++i)
        if (!placed[i]) order_.push_back(i);
    std::vector<std::string> lines;
    for (std::size_t i : order_)
        lines.push_back(LimiterLine(listing_.limiters[i], craneOf_[i], totalOf_[i]));
    ListLimiters.SetItems(lines);
    // Counts the problems of both the scan and the crane records, as LoadAll was given the same
    // list.
    const std::size_t skipped = listing_.problems.size();
    LabelSkipped.SetCaption(skipped ? "Пропущено файлов: " + std::to_string(skipped) : "");
    std::string paths;
    for (const auto& p : listing_.problems) {
        if (!paths.empty()) paths += '\n';
        paths += fs::Utf8FromPath(p.path) + ": " + p.reason;
    }
    LabelSkipped.SetHint(paths);
    ButtonSkipped.SetVisible(skipped > 0);
    if (ListLimiters.Count() > 0)
        ListLimiters.SetItemIndex(std::clamp(chosen, 0, ListLimiters.Count() - 1));
    // Also runs for an empty list, to clear the read-outs of the previous scan.
    FillReadouts();
}

void TForm_Archive::ListLimitersClick() { FillReadouts(); }

// Null when no line is chosen. The pointer goes into listing_ and is good only until FormShow
// replaces that.
const archive::Limiter* TForm_Archive::Chosen() {
    const int chosen = ListLimiters.ItemIndex();
    if (chosen < 0 || chosen >= static_cast<int>(order_.size())) return nullptr;
    return &listing_.limiters[order_[chosen]];
}

void TForm_Archive::FillReadouts() {
    readouts_.clear();
    if (const archive::Limiter* limiter = Chosen()) {
        readouts_ = archive::History(*limiter);
        // The vector itself is reversed, not just the lines, so that a list line and its entry in
        // readouts_ share one index.
        std::reverse(readouts_.begin(), readouts_.end());
    }
    std::vector<std::string> lines;
    for (const auto& entry : readouts_) lines.push_back(ReadoutLine(entry));
    ListReadouts.SetItems(lines);
    if (!readouts_.empty()) ListReadouts.SetItemIndex(0);
}

void TForm_Archive::ButtonOpenClick() {
    const int chosen = ListReadouts.ItemIndex();
    if (chosen < 0 || chosen >= static_cast<int>(readouts_.size()) || !Chosen()) return;
    const archive::Limiter& limiter = *Chosen();
    // The crane record's name and groups where it gives them, else the limiter's own.
    archive::LimiterInfo info = craneInfo_[order_[ListLimiters.ItemIndex()]];
    // Each field falls back separately, so a record may give the name and leave the groups to the
    // limiter. info is a copy; craneInfo_ keeps what the record said.
    if (info.crane.empty()) info.crane = limiter.info.crane;
    if (info.craneGroup.empty()) info.craneGroup = limiter.info.craneGroup;
    if (info.mechanismGroup.empty()) info.mechanismGroup = limiter.info.mechanismGroup;
    Form_Main->OpenImageFile(fs::Utf8FromPath(readouts_[chosen].readout.path));
    // The main window's full height is the sign of a loaded image. Without it nothing is carried
    // over and this window stays open.
    if (Form_Main->Height() != TForm_Main::kHeightFull) return;  // the load showed its error
    if (!info.crane.empty()) Form_Dat1->AdvStringGrid_Dat1.SetCells(1, kCraneRow, info.crane);
    // The passport groups kept for the limiter serve its protocol too.
    if (auto g = ParsePassportGroup(LifeSubject::Crane, info.craneGroup)) Form_Dat1->CraneGroup = g;
    // Text that does not parse as a group leaves the summary window's present one in place.
    if (auto g = ParsePassportGroup(LifeSubject::Mechanism, info.mechanismGroup))
        Form_Dat1->MechanismGroup = g;
    Close();
}

void TForm_Archive::ButtonCraneClick() {
    const int chosen = ListLimiters.ItemIndex();
    if (!Chosen()) return;
    // Not const, since the listing's entry is refreshed after the write.
    auto& limiter = listing_.limiters[order_[chosen]];
    const archive::Archive a(archive::ArchiveRoot());
    // What the file holds now, not what the list was made from; a damaged file is the
    // user's to look at, and is left as it is.
    std::optional<archive::Problem> problem;
    const archive::LimiterInfo kept = a.LoadInfo(limiter.id, &problem);
    if (problem) {
        Form_Main->ShowError("Наименование крана не записано: файл ограничителя поврежден\n" +
                             fs::Utf8FromPath(problem->path) + ": " + problem->reason);
        return;
    }
    const std::string caption(SummaryCaption(kCraneRow));
    const std::string crane = InputDialog.InputBox(caption, "", kept.crane);
    // An unchanged name ends here without writing the file.
    if (crane == kept.crane) return;
    if (auto bad = archive::CraneNameProblem(crane)) {
        Form_Main->ShowError("Наименование крана не записано: " + *bad);
        return;
    }
    // Only the crane changes, under the lock, on what the file holds then.
    if (auto error =
            a.UpdateInfo(limiter.id, [&](archive::LimiterInfo& info) { info.crane = crane; })) {
        Form_Main->ShowError(std::string(kCannotCreateFile) + " (" + error->what + ": " +
                             error->reason + ")");
        return;
    }
    // Read back from the file, so the entry also picks up fields that changed there since the
    // scan.
    limiter.info = a.LoadInfo(limiter.id);
    const std::size_t i = order_[chosen];
    // The prefix and the total are reused from the last scan; only this line is rebuilt.
    ListLimiters.SetItem(chosen, LimiterLine(limiter, craneOf_[i], totalOf_[i]));
}

void TForm_Archive::ButtonSkippedClick() {
    // A box, not a list: the lines a screen holds, then how many more.
    constexpr std::size_t kShown = 20;
    std::string text = "Пропущены файлы архива:";
    for (std::size_t i = 0; i < listing_.problems.size() && i < kShown; ++i) {
        const auto& p = listing_.problems[i];
        text += "\n" + fs::Utf8FromPath(p.path) + ": " + p.reason;
    }
    // With 23 problems the box lists 20 and ends with "... и еще 3"; with exactly 20 there is no
    // such line.
    if (listing_.problems.size() > kShown)
        text += "\n... и еще " + std::to_string(listing_.problems.size() - kShown);
    Form_Main->bsSkinMessage1.MessageDlg(text, mtInformation, mbOK, 0);
}

void ArchiveDeviceRead(const KeyImage& image) {
    // The failure is shown here and not returned, so the caller goes on as after a success.
    if (auto error = archive::StoreDeviceRead(image)) {
        Form_Main->bsSkinMessage1.MessageDlg(
            "Образ не сохранен в архиве: " + error->what + ": " + error->reason, mtWarning, mbOK,
            0);
    }
}

}  // namespace keydec
