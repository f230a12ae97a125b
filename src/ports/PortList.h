#pragma once
// The serial ports of the machine: what each one is, whether this user may open it, and which
// programs hold it. On Linux (PortListLinux.cpp) the facts come from sysfs (/sys/class/tty),
// the device nodes of /dev with udev's /dev/serial/by-id links, and the open files and locks
// of /proc. On Windows (PortListWin32.cpp) the ports are the registry's serial-port map
// (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM), described by the device's entry in the Ports class
// where it has one; whether a port may be opened is found by opening it for a moment, and
// Windows does not tell which program holds a port.
//
// Threading: any thread; UsePortRoots only before the others run (tests).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace keydec::ports {

// Where the system's facts are looked up on Linux. Tests point them at a tree of their own.
struct PortRoots {
    std::filesystem::path sys = "/sys";
    std::filesystem::path dev = "/dev";
    std::filesystem::path proc = "/proc";
};

// Sets the roots every function here looks under; returns the ones set before.
PortRoots UsePortRoots(PortRoots roots);
const PortRoots& CurrentPortRoots();

enum class PortKind {
    Usb,        // a USB serial adapter
    Uart,       // a built-in port with a UART behind it
    Other,      // anything else that names a tty: a pseudo-terminal that KEYDEC_COMn names, ...
    Bluetooth,  // Windows' serial link over Bluetooth: never searched (an open may hang)
};

struct ProcessRef {
    int pid = 0;
    std::string name;  // as /proc/PID/comm gives it
};

struct PortInfo {
    std::string path;  // the device node, /dev/ttyUSB0; on Windows the port's name, COM7
    std::string byId;  // its stable name under /dev/serial/by-id, when udev made one
    PortKind kind = PortKind::Other;
    std::string driver;    // ftdi_sio, cdc_acm, ...; on Windows the service, FTDIBUS, usbser
    std::string uartType;  // 16550A, ... (built-in ports, Linux)
    // USB adapters: ids as four hex digits, the texts the adapter gives (on Windows: the
    // maker and the description its driver gives).
    std::string vendorId, productId, manufacturer, product, serial;
    bool console = false;             // the system console runs on it
    std::vector<int> comNumbers;      // the "COM n" (1 to 3) that open it now
    int accessError = 0;              // 0 when this user may open it, else why not (ENOENT,
                                      // EACCES; ERROR_ACCESS_DENIED on Windows)
    std::string group;                // the group that owns the device node
    std::vector<ProcessRef> holders;  // other programs that have it open
};

// Every serial port: USB adapters, then built-in ports, then the devices that "COM 1" to
// "COM 3" name when they are neither (on Windows then the Bluetooth links); each group in
// name order (ttyUSB2 before ttyUSB10, COM2 before COM10). Built-in /dev/ttyS* without a
// UART behind them are left out.
std::vector<PortInfo> ListPorts();

// The other programs that have the device at `path` open (through /proc/*/fd, which shows only
// our own user's programs unless we are root, and the locks of /proc/locks). For a
// pseudo-terminal the program at its far end (holding its master) does not count. None on
// Windows.
std::vector<ProcessRef> PortHolders(const std::string& path);

// The running programs called `name` (Linux; none on Windows).
std::vector<ProcessRef> FindProcesses(std::string_view name);

// "/dev/ttyUSB0", "/dev/ttyS1", "\\.\COM2": the path "\\.\COMn" opens now (KEYDEC_COMn, or
// the default).
std::string ComPath(int n);

}  // namespace keydec::ports
