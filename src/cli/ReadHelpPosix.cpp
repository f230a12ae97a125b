/*
 * Holds the port-related help and error texts for systems with /dev device paths, kept as
 * catalogue keys.
 */
#include "cli/ReadHelp.h"
#include "text/Text.h"

namespace keydec::cli {

// The extern declaration in ReadHelp.h gives these constants external linkage; without that
// include they would be private to this file. The statuses 4 and 3 are literal text and must
// follow kExitReadFailed and kExitOutput.
const std::string_view kReadHelp = text::N_(
    "Reads the key through the reading device and saves its image (.512).\n"
    "  --port PORT       1, 2 or 3 for COM1 to COM3 (the device KEYDEC_COMn names, else\n"
    "                    /dev/ttyS0 to /dev/ttyS2), the path of a serial device, or auto:\n"
    "                    every port that may be opened is probed (USB adapters first) and\n"
    "                    the key is read from the first where the device answers\n"
    "  -o, --output FILE the image file; written whole, and only when the whole read\n"
    "                    succeeded; \"-\" is standard output (not a terminal)\n"
    "  --no-archive      do not store the image in the read-out archive as well\n"
    "A target that cannot be written is refused before the port is opened. A progress bar is\n"
    "drawn on standard error when it is a terminal. Every failure shows its message on\n"
    "standard error. Exit status 4 when the read failed, 3 when the file could not be written.");

// RunRead passes this to Tr with the rejected text, so "7" ends the message as "not '7'".
const std::string_view kBadPortMessage =
    text::N_("the port is a number 1 to 3, auto or a device path, not '{}'");

// Describes the fields in the order PrintText writes them, so a change to that layout belongs here
// too.
const std::string_view kPortsHelp = text::N_(
    "Lists the serial ports, one a line: the device and its /dev/serial/by-id name (on Windows\n"
    "the COM ports of the registry), what it is (a built-in port, or a USB adapter with its\n"
    "ids, maker, model and serial number), which \"COM n\" opens it, whether you may open it\n"
    "and which program holds it. Below a port that cannot be opened, why and what to do; below\n"
    "each adapter, how to make a \"COM n\" stand for it from now on.\n"
    "  --json  the list as a JSON array of objects");

}  // namespace keydec::cli
