#include "app/U_archive.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/U_dat1.h"
#include "app/U_main.h"
#include "image/ImageFile.h"
#include "platform/fs/Utf8Path.h"
#include "summary/SummaryTable.h"

namespace keydec {

TForm_Archive* Form_Archive = nullptr;

namespace {

std::string LimiterLine(const archive::Limiter& limiter) {
    std::string line = limiter.id;
    if (!limiter.info.crane.empty()) line += "  " + limiter.info.crane;
    return line + "  (" + std::to_string(limiter.readouts.size()) + ")";
}

std::string ReadoutLine(const archive::HistoryEntry& entry) {
    const std::string overloads = entry.change ? std::to_string(entry.change->overloads) : "-";
    return archive::StampText(entry.readout.stamp) + "   N " +
           std::to_string(entry.counters.totalCycles) + "   перегрузок " + overloads;
}

}  // namespace

TForm_Archive::TForm_Archive()
    : TForm(" Архив", 560, 300),
      LabelLimiters(this, "Ограничители:"),
      LabelReadouts(this, "Считывания:"),
      LabelSkipped(this, ""),
      ButtonSkipped(this, "Подробно..."),
      ListLimiters(this),
      ListReadouts(this),
      ButtonOpen(this, "Открыть"),
      ButtonCrane(this, "Кран..."),
      ButtonClose(this, "Закрыть") {
    LabelLimiters.SetBounds(8, 8, 200, 18);
    LabelReadouts.SetBounds(216, 8, 336, 18);
    ListLimiters.SetBounds(8, 28, 200, 224);
    ListReadouts.SetBounds(216, 28, 336, 224);
    ButtonCrane.SetBounds(8, 264, 97, 25);
    LabelSkipped.SetBounds(113, 269, 150, 18);
    ButtonSkipped.SetBounds(268, 264, 92, 25);
    ButtonOpen.SetBounds(368, 264, 89, 25);
    ButtonClose.SetBounds(463, 264, 89, 25);

    ListLimiters.OnClick = [this] { ListLimitersClick(); };
    ListReadouts.OnDblClick = [this] { ButtonOpenClick(); };
    ButtonOpen.OnClick = [this] { ButtonOpenClick(); };
    ButtonCrane.OnClick = [this] { ButtonCraneClick(); };
    ButtonSkipped.OnClick = [this] { ButtonSkippedClick(); };
    ButtonClose.OnClick = [this] { Close(); };
}

void TForm_Archive::FormShow() {
    const int chosen = ListLimiters.ItemIndex();
    listing_ = archive::Archive(archive::ArchiveRoot()).Scan();
    std::vector<std::string> lines;
    for (const auto& limiter : listing_.limiters) lines.push_back(LimiterLine(limiter));
    ListLimiters.SetItems(lines);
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
    FillReadouts();
}

void TForm_Archive::ListLimitersClick() { FillReadouts(); }

void TForm_Archive::FillReadouts() {
    readouts_.clear();
    const int chosen = ListLimiters.ItemIndex();
    if (chosen >= 0 && chosen < static_cast<int>(listing_.limiters.size())) {
        readouts_ = archive::History(listing_.limiters[chosen]);
        std::reverse(readouts_.begin(), readouts_.end());
    }
    std::vector<std::string> lines;
    for (const auto& entry : readouts_) lines.push_back(ReadoutLine(entry));
    ListReadouts.SetItems(lines);
    if (!readouts_.empty()) ListReadouts.SetItemIndex(0);
}

void TForm_Archive::ButtonOpenClick() {
    const int chosen = ListReadouts.ItemIndex();
    if (chosen < 0 || chosen >= static_cast<int>(readouts_.size())) return;
    const auto& limiter = listing_.limiters[ListLimiters.ItemIndex()];
    Form_Main->OpenImageFile(fs::Utf8FromPath(readouts_[chosen].readout.path));
    if (Form_Main->Height() != TForm_Main::kHeightFull) return;  // the load showed its error
    if (!limiter.info.crane.empty())
        Form_Dat1->AdvStringGrid_Dat1.SetCells(1, kCraneRow, limiter.info.crane);
    // The passport groups kept for the limiter serve its protocol too.
    if (auto g = ParsePassportGroup(LifeSubject::Crane, limiter.info.craneGroup))
        Form_Dat1->CraneGroup = g;
    if (auto g = ParsePassportGroup(LifeSubject::Mechanism, limiter.info.mechanismGroup))
        Form_Dat1->MechanismGroup = g;
    Close();
}

void TForm_Archive::ButtonCraneClick() {
    const int chosen = ListLimiters.ItemIndex();
    if (chosen < 0 || chosen >= static_cast<int>(listing_.limiters.size())) return;
    auto& limiter = listing_.limiters[chosen];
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
    limiter.info = a.LoadInfo(limiter.id);
    ListLimiters.SetItem(chosen, LimiterLine(limiter));
}

void TForm_Archive::ButtonSkippedClick() {
    // A box, not a list: the lines a screen holds, then how many more.
    constexpr std::size_t kShown = 20;
    std::string text = "Пропущены файлы архива:";
    for (std::size_t i = 0; i < listing_.problems.size() && i < kShown; ++i) {
        const auto& p = listing_.problems[i];
        text += "\n" + fs::Utf8FromPath(p.path) + ": " + p.reason;
    }
    if (listing_.problems.size() > kShown)
        text += "\n... и еще " + std::to_string(listing_.problems.size() - kShown);
    Form_Main->bsSkinMessage1.MessageDlg(text, mtInformation, mbOK, 0);
}

void ArchiveDeviceRead(const KeyImage& image) {
    if (auto error = archive::StoreDeviceRead(image)) {
        Form_Main->bsSkinMessage1.MessageDlg(
            "Образ не сохранен в архиве: " + error->what + ": " + error->reason, mtWarning, mbOK,
            0);
    }
}

}  // namespace keydec
