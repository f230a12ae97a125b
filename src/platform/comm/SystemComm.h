// The serial devices of the system the program runs on: ttys through termios on Linux
// (SystemCommPosix.cpp), the Windows serial driver itself on Windows (Win32Comm.cpp).
//
// Threading: any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/comm/CommDevice.h"

namespace keydec::comm {

// The device of port N when nothing else names one: /dev/ttyS(N-1) on Linux, "\\.\COMN" on
// Windows.
std::string SystemPortPath(int N);

// The port number that a name the user gave stands for on this system, 0 for none: on
// Windows "COMn" and "\\.\COMn" (any case) give n; Linux has no such names.
int SystemPortNumber(std::string_view Name);

// Opens the device at Path for overlapped use, exclusively; the failure results are those of
// CreateCommFile. On Windows a bare "COMn" is opened as "\\.\COMn", which COM10 and above
// need.
TCommHandle OpenSystemDevice(const std::string& Path, std::string* Reason);

// The system's own error number for the OpenSystemDevice that just failed on this thread:
// errno on Linux, the Win32 error code on Windows.
int SystemOpenError();

}  // namespace keydec::comm
