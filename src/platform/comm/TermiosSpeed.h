// What needs the kernel's termios2 interface (kept in a file of its own: its header clashes
// with <termios.h>): line speeds that have no B constant, and the tty's settings kept whole,
// such a speed included.
#pragma once

#include <cstdint>

namespace keydec::comm {

// Sets both speeds of the tty fd to Baud; false with errno set on failure.
bool SetOtherSpeed(int Fd, std::uint32_t Baud);

// The settings of a tty as the kernel holds them.
struct TTtySettings {
    alignas(8) unsigned char Bytes[64];
};

// Both false with errno set on failure. RestoreTtySettings is async-signal-safe (a copy and
// one ioctl): the end-signal handler gives the ports back with it.
bool SaveTtySettings(int Fd, TTtySettings& Settings);
bool RestoreTtySettings(int Fd, const TTtySettings& Settings);

}  // namespace keydec::comm
