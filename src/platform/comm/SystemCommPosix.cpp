/*
 * Ties the system port functions to Linux ttys: port 1 is /dev/ttyS0, and opening goes straight to
 * the termios device.
 */
#include <cerrno>

#include "platform/comm/SystemComm.h"
#include "platform/comm/TermiosComm.h"

namespace keydec::comm {

std::string SystemPortPath(int N) { return "/dev/ttyS" + std::to_string(N - 1); }

int SystemPortNumber(std::string_view) { return 0; }

TCommHandle OpenSystemDevice(const std::string& Path, std::string* Reason) {
    return OpenTermiosDevice(Path, Reason);
}

int SystemOpenError() { return errno; }  // OpenTermiosDevice leaves it for us

}  // namespace keydec::comm
