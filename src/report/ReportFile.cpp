/*
 * Turns a format into its extension and its table writer, and passes the resulting output to the
 * whole-file writer as a callback. Both WriteReportFile overloads end in the same call, so they
 * share its failure handling, and the table one differs only in wrapping SaveReport.
 */
#include "report/ReportFile.h"

#include <utility>

#include "report/DocReport.h"
#include "report/HtmlReport.h"
#include "report/TextReport.h"
#include "report/XlsReport.h"

namespace keydec {

std::string_view ReportExtension(ReportFormat format) {
    switch (format) {
        case ReportFormat::Txt:
            return ".txt";
        case ReportFormat::Doc:
            return ".doc";
        case ReportFormat::Xls:
            return ".xls";
        case ReportFormat::Htm:
            return ".htm";
    }
    // Reached only by a value outside the four enumerators.
    return {};
}

std::optional<ReportFormat> ParseReportFormat(std::string_view name) {
    for (ReportFormat f :
         {ReportFormat::Txt, ReportFormat::Doc, ReportFormat::Xls, ReportFormat::Htm}) {
        // The point is dropped before comparing, so ".xls" matches "xls" but not "XLS" or ".xls".
        // substr(1) needs a non-empty extension, which each listed format has.
        if (ReportExtension(f).substr(1) == name) return f;
    }
    return std::nullopt;
}

void SaveReport(const ReportTable& table, ReportFormat format, std::ostream& out) {
    switch (format) {
        case ReportFormat::Txt:
            SaveToASCII(table, out);
            break;
        case ReportFormat::Doc:
            SaveToDOC(table, out);
            break;
        case ReportFormat::Xls:
            SaveToXLS(table, out);
            break;
        case ReportFormat::Htm:
            SaveToHTML(table, out);
            break;
    }
}

std::optional<fs::FileError> WriteReportFile(const std::filesystem::path& path,
                                             const ReportTable& table, ReportFormat format,
                                             fs::WriteOptions options) {
    // The lambda holds table and format by reference, so it is valid only during this call.
    return fs::WriteWholeFile(
        path, [&](std::ostream& out) { SaveReport(table, format, out); }, std::move(options));
}

std::optional<fs::FileError> WriteReportFile(const std::filesystem::path& path,
                                             const ReportWriter& write, fs::WriteOptions options) {
    return fs::WriteWholeFile(path, write, std::move(options));
}

}  // namespace keydec
