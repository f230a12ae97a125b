// How a device control block becomes tty settings.
#pragma once

#include <termios.h>

#include "platform/comm/CommDevice.h"

namespace keydec::comm {

// Makes T raw and sets data bits, parity, stop bits, flow control and speed from Dcb.
// Returns the B constant of the speed, or B0 when it has none (SetOtherSpeed sets it then).
speed_t TermiosFromDcb(const TDcb& Dcb, termios& T);

}  // namespace keydec::comm
