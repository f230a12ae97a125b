// Opening a serial device by name.
//
// "\\.\COMn" (n from 1) names the port n. Its device is, in this order: the path given to
// MapCommPort(n, ...), the value of the environment variable KEYDEC_COMn when it is set and
// not empty, else the system's port n (/dev/ttyS(n-1) on Linux, "\\.\COMn" itself on
// Windows). Any other name is used as a device path as it is, so
// CreateCommFile("/dev/ttyUSB0") opens that device directly. An opener installed with
// SetCommOpener (a test's stand-in line) is asked before any of them.
//
// Threading: any thread.
#pragma once

#include <functional>
#include <string>

#include "platform/Failure.h"
#include "platform/comm/CommDevice.h"

namespace keydec::comm {

// Opens the device for overlapped use, exclusively. On failure: an empty handle, the last
// error set (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ...) and, when Reason is given, a
// line for the user with the device path and the system's reason.
TCommHandle CreateCommFile(const std::string& Name, std::string* Reason = nullptr);

// The device path that Name stands for; empty for "\\.\COM0" and other impossible names.
std::string ResolveCommPath(const std::string& Name);

// Lets "\\.\COMn" stand for Path in this process (an empty Path removes the mapping).
void MapCommPort(int N, const std::string& Path);

// Asked first by CreateCommFile. It returns true when it answers for Name: Handle is then the
// device, or empty with the last error and Reason set as for a failed open. False passes the
// name on to the real devices.
using TCommOpener =
    std::function<bool(const std::string& Name, TCommHandle& Handle, std::string* Reason)>;

// Installs Opener and returns the one it replaces; an empty Opener removes it.
TCommOpener SetCommOpener(TCommOpener Opener);
// Why the last CreateCommFile of this thread failed: the device path (what), the line the
// user was given (reason) and the system's own error number (errno on Linux, the Win32 error
// code on Windows); all empty and SystemError 0 after a success, or when the failure was not
// the system's.
struct TOpenFailure : Failure {
    int SystemError = 0;
};
TOpenFailure LastOpenFailure();

}  // namespace keydec::comm
