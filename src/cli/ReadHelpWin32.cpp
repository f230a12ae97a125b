/*
 * Supplies the long texts of the Windows command line: the help for reading a key, the help for
 * the port list, and the message for a port argument that is not understood. They are constants
 * wrapped in text::N_, and no code here acts on them.
 */
#include "cli/ReadHelp.h"
#include "text/Text.h"

namespace keydec::cli {

// In the source each backslash is doubled, so the user sees \\.\COM12, the device path form that
// Windows needs for COM10 and above.
const std::string_view kReadHelp = text::N_(
    "Reads the key through the reading device and saves its image (.512).\n"
    "  --port PORT       1, 2 or 3 for COM1 to COM3, a COM port by its name (COM7,\n"
    "                    \\\\.\\COM12), or auto: every COM port that may be opened is probed\n"
    "                    (USB adapters first) and the key is read from the first where the\n"
    "                    device answers; \"keydec ports\" lists the COM ports\n"
    "  -o, --output FILE the image file; written whole, and only when the whole read\n"
    "                    succeeded; \"-\" is standard output (not a console)\n"
    "  --no-archive      do not store the image in the read-out archive as well\n"
    "A target that cannot be written is refused before the port is opened. A progress bar is\n"
    "drawn in the console window. Every failure shows its message on standard error.\n"
    "Exit status 4 when the read failed, 3 when the file could not be written.");

// The braces mark where the refused argument goes, so a reworded text must keep them.
const std::string_view kBadPortMessage =
    text::N_("the port is a number 1 to 3, a COM port such as COM7, or auto, not '{}'");

// Lines are broken by hand, and the adjacent literals join into one string.
const std::string_view kPortsHelp = text::N_(
    "Lists the COM ports of the system, one a line: the port, what it is (a built-in port, or\n"
    "a USB adapter with its ids, maker, model and serial number), whether it may be opened now\n"
    "or another program holds it. Below a port that cannot be opened, why and what to do;\n"
    "below each adapter, how to give it a number from COM1 to COM3, which the window's list\n"
    "offers.\n"
    "  --json  the list as a JSON array of objects");

}  // namespace keydec::cli
