#pragma once
// What keydec read and keydec ports say of the ports, in the words of each system: COM7 and
// \\.\COM12 on Windows, /dev/ttyS0 elsewhere. One file per system; the texts are the catalogue's
// keys.

#include <string_view>

namespace keydec::cli {

extern const std::string_view kReadHelp;
// "{}" is the port text given.
extern const std::string_view kBadPortMessage;
extern const std::string_view kPortsHelp;

}  // namespace keydec::cli
