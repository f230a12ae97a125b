#pragma once
// Report files: the four formats by name and extension, and writing one to disk whole or not
// at all.

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/fs/WholeFile.h"
#include "report/ReportTable.h"

namespace keydec {

enum class ReportFormat { Txt, Doc, Xls, Htm };

// ".txt", ".doc", ".xls" or ".htm".
std::string_view ReportExtension(ReportFormat format);

// "txt", "doc", "xls" or "htm" (the extension without its point); anything else gives nothing.
std::optional<ReportFormat> ParseReportFormat(std::string_view name);

// Writes the table in the given format (SaveToASCII, SaveToDOC, SaveToXLS or SaveToHTML).
void SaveReport(const ReportTable& table, ReportFormat format, std::ostream& out);

// Writes the table to a file whole or not at all, through the platform's whole-file writer
// (platform/fs/WholeFile.h: a failure leaves an existing file as it was; a link is followed;
// a device or a pipe is written in place; `options.notOver` names files, such as the input
// image, that must not be replaced). Returns nothing on success, else the failure, whose
// reason is the system's text for a failed call ("No such file or directory", "Permission
// denied", "No space left on device", ...) or the writer's own for a table the format cannot
// hold.
std::optional<fs::FileError> WriteReportFile(const std::filesystem::path& path,
                                             const ReportTable& table, ReportFormat format,
                                             fs::WriteOptions options = {});

// Writes whatever `write` puts out the same way: for a document that is not one table.
using ReportWriter = std::function<void(std::ostream&)>;
std::optional<fs::FileError> WriteReportFile(const std::filesystem::path& path,
                                             const ReportWriter& write,
                                             fs::WriteOptions options = {});

}  // namespace keydec
