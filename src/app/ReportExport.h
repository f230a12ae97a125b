#pragma once
// One export menu entry of a report window: its save dialog, then the report file under the
// confirmed name with the format's extension appended (always, whatever the name ends in).
// A failed write shows the system's reason in an error box; the window stays as it was.

#include "app/shims/SkinDialogs.h"
#include "app/shims/TAdvStringGrid.h"
#include "report/ReportFile.h"

namespace keydec {

// A save dialog of a report window: title, the format's single filter entry, the default name.
void SetUpReportDialog(TbsSkinSaveDialog& dialog, const QString& title, ReportFormat format,
                       const QString& defaultName);

void ExportReport(TbsSkinSaveDialog& dialog, const TAdvStringGrid& grid, ReportFormat format);

}  // namespace keydec
