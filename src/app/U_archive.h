#pragma once
// The archive window: the cranes of the read-out archive with their limiters (a limiter that
// no crane record names is a crane of its own), then the read-outs of the chosen limiter,
// newest first; each crane with its design life used over its whole life. Opening a read-out loads
// it into the main window as a file load does, and the crane name kept for its limiter goes into
// row 0 of the summary (its passport groups to the summary window's).

#include <filesystem>
#include <vector>

#include "app/shims/SkinControls.h"
#include "app/shims/SkinDialogs.h"
#include "app/shims/TForm.h"
#include "app/shims/TbsSkinListBox.h"
#include "archive/Archive.h"
#include "archive/Fleet.h"
#include "image/KeyImage.h"

namespace keydec {

class TForm_Archive : public TForm {
public:
    TForm_Archive();

    TbsSkinTextLabel LabelLimiters;
    TbsSkinTextLabel LabelReadouts;
    TbsSkinTextLabel LabelSkipped;  // damaged or foreign files in the archive, if any
    TbsSkinButton ButtonSkipped;    // names each of them with its reason
    TbsSkinListBox ListLimiters;
    TbsSkinListBox ListReadouts;
    TbsSkinButton ButtonOpen;
    TbsSkinButton ButtonCrane;
    TbsSkinButton ButtonClose;
    TbsSkinInputDialog InputDialog;

    void ListLimitersClick();
    void ButtonOpenClick();
    void ButtonCraneClick();
    void ButtonSkippedClick();

    // The read-outs shown for the chosen limiter, newest first.
    const std::vector<archive::HistoryEntry>& Readouts() const { return readouts_; }

protected:
    void FormShow() override;

private:
    void FillReadouts();

    // The limiter a list line shows: an index into listing_.limiters.
    const archive::Limiter* Chosen();

    archive::Listing listing_;
    std::vector<std::size_t> order_;    // list line -> listing_.limiters
    std::vector<std::string> craneOf_;  // by listing_.limiters: "кран 12: ", or ""
    std::vector<std::string> totalOf_;  // by listing_.limiters: "  — 64,1 %", or ""
    // By listing_.limiters: what the crane record gives (name, groups), over limiter.json's.
    std::vector<archive::LimiterInfo> craneInfo_;
    std::vector<archive::HistoryEntry> readouts_;
};

extern TForm_Archive* Form_Archive;

// The main window's source item that opens the archive window.
inline constexpr const char* kArchiveSource = "Архив";

// Stores a successful device read in the archive; a failure is a warning box.
void ArchiveDeviceRead(const KeyImage& image);

}  // namespace keydec
