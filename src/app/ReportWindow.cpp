#include "app/ReportWindow.h"

#include "app/U_main.h"
#include "app/shims/TApplication.h"

namespace keydec {

namespace {

QString FilterOf(ReportFormat format) {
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
    SetBounds(menu, 0, 0, width, top);
    // The horizontal bar only while some column lies beyond the grid's width; without it the
    // grid reaches down to the window's bottom edge. It keeps its range either way.
    horizontal.setVisible(!grid.ColumnsFit());
    const int bottom = horizontal.isVisibleTo(&window) ? height - kBarWidth : height;
    SetBounds(grid, 0, top, grid.width(), bottom - top);
    SetBounds(vertical, width - kBarWidth, top, kBarWidth, bottom - top);
    SetBounds(horizontal, 0, height - kBarWidth, width, kBarWidth);
}

void SetUpReportDialog(TbsSkinSaveDialog& dialog, const QString& title, ReportFormat format,
                       const QString& defaultName) {
    dialog.Title = title;
    dialog.Filter = FilterOf(format);
    dialog.FileName = defaultName;
}

void ExportReport(TbsSkinSaveDialog& dialog, const TAdvStringGrid& grid, ReportFormat format) {
    if (!dialog.Execute()) return;
    const QString fileName = dialog.FileName + QString::fromUtf8(ReportExtension(format));
    if (auto reason = grid.SaveTo(FilePath(fileName), format)) {
        TApplication::ShowException(fileName + ": " + QString::fromStdString(*reason));
    }
}

}  // namespace keydec
