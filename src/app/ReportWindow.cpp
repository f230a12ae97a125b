/*
 * Lays out a report window's menu, grid and scroll bars from its client size, and serves its
 * exports: SetUpReportDialog prepares a save dialog for one format, and ExportReport runs such a
 * dialog and writes the grid under the confirmed name.
 */
#include "app/ReportWindow.h"

#include "app/U_main.h"
#include "app/shims/TApplication.h"
#include "text/Text.h"

namespace keydec {

namespace {

// One filter entry is the visible text and the file mask, parted by a bar. A value that no case
// names gives an empty filter.
std::string FilterOf(ReportFormat format) {
    switch (format) {
        case ReportFormat::Txt:
            return "Текстовый документ (*.txt)|*.txt";
        case ReportFormat::Doc:
            return "Документ Word (*.doc)|*.doc";
        case ReportFormat::Xls:
            return "Книга Exel (*.xls)|*.xls";
        case ReportFormat::Htm:
            return "Документ HTML (*.htm)|*.htm";
    }
    return {};
}

constexpr int kBarWidth = 19;

}  // namespace

void AlignReportWindow(TForm& window, TbsSkinMainMenu& menu, TAdvStringGrid& grid,
                       TbsSkinScrollBar& vertical, TbsSkinScrollBar& horizontal) {
    const int top = TbsSkinMainMenu::kBarHeight;
    const int width = window.ClientWidth();
    const int height = window.ClientHeight();
    menu.SetBounds(0, 0, width, top);
    // The horizontal bar only while some column lies beyond the grid's width; without it the
    // grid reaches down to the window's bottom edge. It keeps its range either way.
    horizontal.SetVisible(!grid.ColumnsFit());
    // The grid and the vertical bar both end here, so neither runs under the horizontal bar: with
    // a client height of 300 and that bar shown, bottom is 281.
    const int bottom = horizontal.Visible() ? height - kBarWidth : height;
    // Only the height follows the window; the grid keeps its own width.
    grid.SetBounds(0, top, grid.Width(), bottom - top);
    vertical.SetBounds(width - kBarWidth, top, kBarWidth, bottom - top);
    horizontal.SetBounds(0, height - kBarWidth, width, kBarWidth);
}

void SetUpReportDialog(TbsSkinSaveDialog& dialog, const std::string& title, ReportFormat format,
                       const std::string& defaultName) {
    dialog.Title = title;
    dialog.Filter = FilterOf(format);
    dialog.FileName = defaultName;
}

void ExportReport(TbsSkinSaveDialog& dialog, const TAdvStringGrid& grid, ReportFormat format) {
    if (!dialog.Execute()) return;
    const std::string fileName = dialog.FileName + std::string(ReportExtension(format));
    if (auto failure = grid.SaveTo(FilePath(fileName), format)) {
        // The box names the file with its extension, which is the path the write was tried on.
        TApplication::ShowException(fileName + ": " + std::string(text::Tr(failure->reason)));
    }
}

}  // namespace keydec
