#pragma once
// What the two report windows share: their layout and their export menu entries.

#include <string>

#include "app/shims/SkinControls.h"
#include "app/shims/SkinDialogs.h"
#include "app/shims/TAdvStringGrid.h"
#include "app/shims/TForm.h"
#include "app/shims/TbsSkinMainMenu.h"
#include "report/ReportFile.h"

namespace keydec {

// The menu bar along the top, the grid at the left under it, the vertical bar at the right
// edge and the horizontal bar along the bottom, for the window's present client size and the
// grid's present columns (the horizontal bar shows only when they do not fit).
void AlignReportWindow(TForm& window, TbsSkinMainMenu& menu, TAdvStringGrid& grid,
                       TbsSkinScrollBar& vertical, TbsSkinScrollBar& horizontal);

// A save dialog of a report window: title, the format's single filter entry, the default name.
void SetUpReportDialog(TbsSkinSaveDialog& dialog, const std::string& title, ReportFormat format,
                       const std::string& defaultName);

// One export menu entry: its save dialog, then the report file under the confirmed name with
// the format's extension appended (always, whatever the name ends in). A failed write shows
// the system's reason in an error box; the window stays as it was.
void ExportReport(TbsSkinSaveDialog& dialog, const TAdvStringGrid& grid, ReportFormat format);

}  // namespace keydec
