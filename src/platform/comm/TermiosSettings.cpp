/*
 * Translates the control block into termios settings. TermiosFromDcb changes a structure the
 * caller has read from the tty and returns the speed constant, or B0 when the rate has none and
 * the caller must set it another way. Nothing here touches the device.
 */
#include "platform/comm/TermiosSettings.h"

namespace keydec::comm {
namespace {

speed_t StandardSpeed(std::uint32_t Baud) {
    static const struct {
        std::uint32_t Baud;
        speed_t Speed;
    } speeds[] = {{110, B110},       {300, B300},      {600, B600},       {1200, B1200},
                  {2400, B2400},     {4800, B4800},    {9600, B9600},     {19200, B19200},
                  {38400, B38400},   {57600, B57600},  {115200, B115200}, {230400, B230400},
                  {460800, B460800}, {921600, B921600}};
    for (const auto& s : speeds)
        if (s.Baud == Baud) return s.Speed;
    return B0;
}

}  // namespace

speed_t TermiosFromDcb(const TDcb& Dcb, termios& T) {
    cfmakeraw(&T);
    // CLOCAL ignores the carrier line, so a device that does not drive it still works; CREAD turns
    // the receiver on.
    T.c_cflag |= CLOCAL | CREAD;
    T.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // 7 data bits pick sizes[2], CS7; a size outside 5 to 8 falls back to CS8.
    T.c_cflag |= Dcb.ByteSize >= 5 && Dcb.ByteSize <= 8 ? sizes[Dcb.ByteSize - 5] : CS8;
    switch (Dcb.Parity) {
        case ODDPARITY:
            T.c_cflag |= PARENB | PARODD;
            break;
        case EVENPARITY:
            T.c_cflag |= PARENB;
            break;
        case MARKPARITY:
            // With CMSPAR the parity bit is constant, and PARODD chooses mark over space.
            T.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case SPACEPARITY:
            T.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    // One and a half stop bits exist only with 5 data bits, where CSTOPB gives them.
    if (Dcb.StopBits != ONESTOPBIT) T.c_cflag |= CSTOPB;
    // Parity is generated but not checked, as the block's fParity is never set.
    T.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    // IXON lets the other side stop our output; IXOFF lets the tty stop the other side.
    if (Dcb.Flags & DCB_OUTX) T.c_iflag |= IXON;
    if (Dcb.Flags & DCB_INX) T.c_iflag |= IXOFF;
    T.c_cc[VSTART] = static_cast<cc_t>(Dcb.XonChar);
    T.c_cc[VSTOP] = static_cast<cc_t>(Dcb.XoffChar);
    if ((Dcb.Flags & DCB_OUTX_CTS_FLOW) || Dcb.RtsControl() == CONTROL_HANDSHAKE)
        T.c_cflag |= CRTSCTS;
    // With VMIN 0 an empty tty would read as 0 bytes, which the reader takes for a hang-up.
    T.c_cc[VMIN] = 1;
    T.c_cc[VTIME] = 0;
    const speed_t speed = StandardSpeed(Dcb.BaudRate);
    // For other rates T keeps the speed it came with.
    if (speed != B0) {
        cfsetispeed(&T, speed);
        cfsetospeed(&T, speed);
    }
    return speed;
}

}  // namespace keydec::comm
