// The serial device over a Linux tty (termios).
//
// Opened with O_NOCTTY | O_NONBLOCK | O_CLOEXEC and taken exclusively (TIOCEXCL and flock,
// both released on close). Raw mode; speed, data bits, parity, stop bits, XON/XOFF and
// RTS/CTS flow control from the control block; DTR, RTS and break by ioctl.
//
// A thread of the device polls the descriptor together with an eventfd: it fills the
// receive queue while it has room and passes on a pending write while the tty takes bytes.
// A full queue or a hung-up line takes the descriptor out of the poll set, so nothing spins.
// After each pick-up the thread leaves the next bytes to gather in the tty for 64 characters'
// time (at most 50 ms) instead of waking once per byte. ClearCommError, and
// GetOverlappedResult before it waits, first take what the tty holds, and no pause lasts while
// a caller waits in GetOverlappedResult, so only an owner that waits on a completion event by
// itself can see a byte late, by at most that time.
// Where the tty reports them (TIOCMGET, TIOCGICOUNT: real UARTs and most USB adapters, not
// pseudo-terminals), line changes, breaks and line errors are looked at every 50 ms while
// the event mask asks for them. EV_TXEMPTY is raised when the device has passed on a whole
// write to the tty.
//
// Closing gives the tty back the settings it had when it was opened (a terminal given as the
// port is not left raw at 9600 bit/s), after letting it send what it still holds at the
// speed those bytes were written for. An end signal gives the settings back too (TtyListing.h).
#pragma once

#include <string>

#include "platform/comm/CommDevice.h"

namespace keydec::comm {

// Opens the tty at Path; see CreateCommFile for the failure results.
TCommHandle OpenTermiosDevice(const std::string& Path, std::string* Reason);

}  // namespace keydec::comm
