#pragma once
// The exit statuses of keydec: one list for every command, the usage text and the manual page.

#include <string_view>

#include "text/Text.h"

namespace keydec::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitInvalidImage = 1;  // the image fails the summary's validity check
inline constexpr int kExitUsage = 2;         // bad arguments, or the image cannot be opened
inline constexpr int kExitOutput = 3;        // the output, printed or a file, cannot be written
inline constexpr int kExitReadFailed = 4;    // the read from the device failed
inline constexpr int kExitRemarks = 5;       // the plausibility check made remarks

struct ExitStatusText {
    int status;
    std::string_view meaning;  // in English: shown through text::Tr
};

// As the usage text lists them.
inline constexpr ExitStatusText kExitStatuses[] = {
    {kExitOk, text::N_("done")},
    {kExitInvalidImage, text::N_("not a valid key image (summary, events, export, check)")},
    {kExitUsage, text::N_("bad arguments, or an image file that cannot be opened")},
    {kExitOutput,
     text::N_("the output (standard output, a report or an image file) could not be written")},
    {kExitReadFailed, text::N_("the read from the device failed (read)")},
    {kExitRemarks, text::N_("the key is not believable: the check made remarks (check)")},
};

}  // namespace keydec::cli
