#include "platform/comm/TermiosSettings.h"

namespace keydec::comm {
namespace {

speed_t StandardSpeed(std::uint32_t Baud) {
    switch (Baud) {
        case 110: return B110;
        case 300: return B300;
        case 600: return B600;
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        case 460800: return B460800;
        case 921600: return B921600;
        default: return B0;
    }
}

}  // namespace

speed_t TermiosFromDcb(const TDcb& Dcb, termios& T) {
    cfmakeraw(&T);
    T.c_cflag |= CLOCAL | CREAD;
    T.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    T.c_cflag |= Dcb.ByteSize >= 5 && Dcb.ByteSize <= 8 ? sizes[Dcb.ByteSize - 5] : CS8;
    switch (Dcb.Parity) {
        case ODDPARITY: T.c_cflag |= PARENB | PARODD; break;
        case EVENPARITY: T.c_cflag |= PARENB; break;
        case MARKPARITY: T.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case SPACEPARITY: T.c_cflag |= PARENB | CMSPAR; break;
        default: break;
    }
    // One and a half stop bits exist only with 5 data bits, where CSTOPB gives them.
    if (Dcb.StopBits != ONESTOPBIT) T.c_cflag |= CSTOPB;
    // Parity is generated but not checked, as the block's fParity is never set.
    T.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    if (Dcb.Flags & DCB_OUTX) T.c_iflag |= IXON;
    if (Dcb.Flags & DCB_INX) T.c_iflag |= IXOFF;
    T.c_cc[VSTART] = static_cast<cc_t>(Dcb.XonChar);
    T.c_cc[VSTOP] = static_cast<cc_t>(Dcb.XoffChar);
    if ((Dcb.Flags & DCB_OUTX_CTS_FLOW) || Dcb.RtsControl() == CONTROL_HANDSHAKE)
        T.c_cflag |= CRTSCTS;
    T.c_cc[VMIN] = 1;
    T.c_cc[VTIME] = 0;
    const speed_t speed = StandardSpeed(Dcb.BaudRate);
    if (speed != B0) {
        cfsetispeed(&T, speed);
        cfsetospeed(&T, speed);
    }
    return speed;
}

}  // namespace keydec::comm
