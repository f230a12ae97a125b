#pragma once
// Tables and helpers shared by the report tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "report/ReportTable.h"
#include "tests/support/TempDir.h"

namespace keydec::test {

// Like the event log: the header row, then `records` rows of ten columns whose texts vary
// the way the decoded ones do (zero-padded numbers, dates, times, bit strings, Russian words
// with a trailing blank).
ReportTable EventLogLikeTable(std::size_t records);

// Like the summary: two columns, no header row, captions with a leading blank and inner runs
// of blanks, empty spacer rows.
ReportTable SummaryLikeTable();

// Cells a crane name or signature could hold that would become markup if left unescaped,
// control characters and invalid UTF-8.
ReportTable HostileTable();

using Writer = void (*)(const ReportTable&, std::ostream&);
std::string Render(Writer writer, const ReportTable& table);

// Equal bytes, or a failure naming the first offset at which they differ, with the bytes there.
::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace keydec::test
