#pragma once
// What the program tells the user about a port, in its own Russian: why a port will not open
// and what to do about it, and how to give "COM n" a name that stays. The causes and the
// names are each system's own (PortAdviceLinux.cpp, PortAdviceWin32.cpp); the error numbers
// are the system's (errno, or the Win32 error code).

#include <optional>
#include <string>
#include <vector>

#include "ports/PortList.h"

namespace keydec::ports {

// Why opening `path` failed with the system's error number `error`, and what to do: one or more
// lines without a line break at the end. Empty for error 0. On Linux:
//   ENOENT and the like: the port is not there, and which ports are;
//   EACCES, EPERM: the group that owns it, the command that adds the user to it, and that the
//     right comes with a new login;
//   EBUSY, EWOULDBLOCK: the program that holds it and its process id (brltty and ModemManager
//     with what to do about them).
// On Windows:
//   ERROR_FILE_NOT_FOUND and the like: the port is not there, and which ports are;
//   ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION: another program holds it (Windows opens a
//     port for one program at a time), and what to do.
std::string OpenFailureCause(const std::string& path, int error);

// Why `port` cannot be opened now (no right, held by another program), as OpenFailureCause
// says it; empty when nothing stands in the way.
std::string PortProblem(const PortInfo& port);

// The same in a few words, for a list of ports passed over: "нет прав", "занят brltty (pid 812)";
// also why a port that may be opened is not searched ("системная консоль", "порт Bluetooth").
std::string ShortProblem(const PortInfo& port);

// How to make "COM n" this port from now on.
struct StableName {
    int comNumber = 0;
    std::string udevRule;  // a line for /etc/udev/rules.d/99-keydec.rules; empty when not needed
    std::string variable;  // "KEYDEC_COM2=/dev/serial/by-id/...", "KEYDEC_COM1=COM7"
};

// One suggestion per port (in the order of `ports`), nothing for a port that needs none.
// Linux: for USB adapters and for built-in ports that no "COM n" opens yet, the "COM n" a port
// already is, else the lowest one that names no port; nothing for the rest (the system console
// among them), or when every number is taken. Windows: for a port above COM3, which "COM 1"
// to "COM 3" cannot choose, the lowest of them that is no port of the system.
std::vector<std::optional<StableName>> SuggestStableNames(const std::vector<PortInfo>& ports);

// The lines that tell the user how to do it, without indent or line breaks.
std::vector<std::string> StableNameAdvice(const StableName& name);

// "a, b, c".
std::string JoinList(const std::vector<std::string>& items);

// "USB 0403:6001, FTDI FT232R USB UART, № A50285BI" or "встроенный порт 16550A".
std::string Describe(const PortInfo& port);

}  // namespace keydec::ports
