/*
 * Answers --help and --version itself and leaves every other command line to RunProgram, whose
 * result becomes the exit status. The two answers end with 0, or with 3 if the text could not be
 * written.
 */
#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/Forms.h"
#include "text/Text.h"

namespace {

// Kept untranslated here; main passes it through Tr when it prints it.
constexpr std::string_view kUsage = keydec::text::N_(
    "usage: keydec-gui [IMAGE]\n"
    "       keydec-gui --help | --version\n\n"
    "The windows of keydec: reads the data key of a crane load limiter from a key image\n"
    "(.512) or through the reading device on COM 1 to COM 3 (KEYDEC_COM1 to KEYDEC_COM3 name\n"
    "their devices), and shows its summary and event log. IMAGE is loaded at start.\n");

}  // namespace

// The options count only when they stand alone: "keydec-gui --help key.512" has argc 3 and goes to
// RunProgram.
int main(int argc, char** argv) {
    // Answered before the windows exist, so that they work without a display.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        const std::string_view usage = keydec::text::Tr(kUsage);
        // The flush is checked as well as the write, because stdout is buffered and a full disk
        // may show up only then.
        return std::fwrite(usage.data(), 1, usage.size(), stdout) != usage.size() ||
                       std::fflush(stdout) != 0
                   ? 3
                   : 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        return std::printf("keydec-gui %s\n", KEYDEC_VERSION) < 0 || std::fflush(stdout) != 0 ? 3
                                                                                              : 0;
    }
    return keydec::RunProgram(argc, argv);
}
