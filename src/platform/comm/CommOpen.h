// Opening a serial device by name.
//
// "\\.\COMn" (n from 1) names the port n. Its device is, in this order: the path given to
// MapCommPort(n, ...), the value of the environment variable KEYDEC_COMn when it is set and
// not empty, else the system's port n (SystemPortPath: /dev/ttyS(n-1) on Linux, the name itself
// on Windows). A fake line registered under the name (FakeComm) takes
// precedence over all of them. Any other name is used as a device path as it is, so
// CreateCommFile("/dev/ttyUSB0") opens that device directly.
//
// Threading: any thread.
#pragma once

#include <string>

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

}  // namespace keydec::comm
