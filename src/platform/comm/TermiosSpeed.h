// Line speeds that have no B constant, set through the kernel's termios2 interface (kept in
// a file of its own: its header clashes with <termios.h>).
#pragma once

#include <cstdint>

namespace keydec::comm {

// Sets both speeds of the tty fd to Baud; false with errno set on failure.
bool SetOtherSpeed(int Fd, std::uint32_t Baud);

}  // namespace keydec::comm
