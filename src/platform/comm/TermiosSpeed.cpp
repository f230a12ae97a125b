/*
 * Reads and writes a tty's settings through the kernel's termios2 ioctls, changing only the speed
 * or copying the whole record.
 */
#include "platform/comm/TermiosSpeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstring>

namespace keydec::comm {

bool SetOtherSpeed(int Fd, std::uint32_t Baud) {
    struct termios2 t;
    if (ioctl(Fd, TCGETS2, &t) != 0) return false;
    // Both speed fields are emptied first: old bits left beside BOTHER could select a fixed speed
    // instead of the number in c_ospeed.
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = Baud;
    t.c_ospeed = Baud;
    return ioctl(Fd, TCSETS2, &t) == 0;
}

static_assert(sizeof(termios2) <= sizeof(TTtySettings::Bytes));

bool SaveTtySettings(int Fd, TTtySettings& Settings) {
    struct termios2 t;
    if (ioctl(Fd, TCGETS2, &t) != 0) return false;
    std::memcpy(Settings.Bytes, &t, sizeof t);
    return true;
}

bool RestoreTtySettings(int Fd, const TTtySettings& Settings) {
    struct termios2 t;
    std::memcpy(&t, Settings.Bytes, sizeof t);
    return ioctl(Fd, TCSETS2, &t) == 0;
}

}  // namespace keydec::comm
