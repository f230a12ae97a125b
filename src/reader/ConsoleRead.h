#pragma once
// The device read for a program without windows: the same dialogue, run on the plain message
// loop, with the progress bar drawn as a line of text and the error boxes written as lines.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "image/KeyImage.h"
#include "reader/ReaderDialogue.h"

namespace keydec {

// Where the reading device is: a port number 1 to 3 (COM1 to COM3, mapped as the windows map
// them) or the path of a serial device.
struct PortChoice {
    int comNumber = 0;       // 1 to 3 (any n for a Windows port name), or 0 for a path
    std::string devicePath;  // used when comNumber is 0
    bool search = false;     // "auto": every port is tried for the device
};

// "1" to "3", "auto", a name of a port of the system (on Windows "COM7", "\\.\COM12"), or a
// path (it has a "/"); nothing for anything else.
std::optional<PortChoice> ParsePortChoice(std::string_view text);

// Reads the key into `image` (which keeps what no block replaced). Each message goes to
// `messages` on a line of its own; with `progress` set, the bar is redrawn there in place
// while the blocks come in.
ReadOutcome ReadKeyOnConsole(const PortChoice& port, KeyImage& image, std::ostream& messages,
                             std::ostream* progress);

}  // namespace keydec
