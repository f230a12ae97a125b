#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/comm/CommOpen.h"
#include "ports/PortList.h"

namespace keydec::ports {
namespace {

// The first line of a small file (a sysfs attribute), without the line break; empty when it
// cannot be read.
std::string ReadLine(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

// Built-in UART types as the serial core numbers them (only the common ones get a name).
std::string UartTypeName(const std::string& type) {
    static const char* const names[] = {nullptr,  "8250",  "16450",   "16550", "16550A",
                                        "Cirrus", "16650", "16650V2", "16750", "Startech",
                                        "16C950", "16654", "16850",   "RSA"};
    char* end = nullptr;
    const long n = std::strtol(type.c_str(), &end, 10);
    if (end && *end == '\0' && n > 0 && n < long(std::size(names))) return names[n];
    return "UART " + type;
}

// "ttyUSB10" sorts after "ttyUSB2".
bool NaturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
            const std::string na = a.substr(i, ie - i), nb = b.substr(j, je - j);
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

// The tty index of a pseudo-terminal master open as /proc/PID/fd/FD, or -1.
int PtyMasterIndex(const std::filesystem::path& fdinfo) {
    std::ifstream in(fdinfo);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("tty-index:", 0) == 0) return std::atoi(line.c_str() + 10);
    }
    return -1;
}

bool IsPtySlave(const struct stat& st) {
    return S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

int PtyIndex(const struct stat& st) {
    return int((major(st.st_rdev) - 136) * 256 + minor(st.st_rdev));
}

// A pseudo-terminal's number is only unique within its devpts (a container or a chroot has
// its own /dev/pts/0), so there the file system must match too.
bool SameDevice(const struct stat& a, const struct stat& b) {
    return S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev &&
           (!IsPtySlave(a) || a.st_dev == b.st_dev);
}

std::string ProcessName(const std::filesystem::path& procDir) { return ReadLine(procDir / "comm"); }

// The USB device a tty hangs from: the nearest folder above its sysfs device with an idVendor.
std::filesystem::path UsbDeviceOf(const std::filesystem::path& device) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::canonical(device, ec);
    if (ec) return {};
    const std::filesystem::path top = std::filesystem::canonical(CurrentPortRoots().sys, ec);
    for (; !p.empty() && p != p.root_path() && p != top; p = p.parent_path()) {
        if (std::filesystem::exists(p / "idVendor", ec)) return p;
    }
    return {};
}

// The driver of a tty's device. Newer kernels put the serial core's own "port" and "ctrl"
// devices between a UART and its driver; those are passed over.
std::string DriverOf(const std::filesystem::path& device) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::canonical(device, ec);
    for (int up = 0; !ec && up < 3 && !p.empty(); ++up, p = p.parent_path()) {
        const std::string name =
            std::filesystem::read_symlink(p / "driver", ec).filename().string();
        if (ec) {
            ec.clear();
            continue;
        }
        if (name != "port" && name != "ctrl") return name;
    }
    return {};
}

// The names of the ttys the system console is written to.
std::set<std::string> ConsoleTtys() {
    std::istringstream words(ReadLine(CurrentPortRoots().sys / "class/tty/console/active"));
    std::set<std::string> names;
    for (std::string w; words >> w;) names.insert(w);
    return names;
}

void FillAccess(PortInfo& port) {
    struct stat st {};
    if (::stat(port.path.c_str(), &st) != 0) {
        port.accessError = errno;
        return;
    }
    if (const group* g = ::getgrgid(st.st_gid)) port.group = g->gr_name;
    port.accessError = ::access(port.path.c_str(), R_OK | W_OK) == 0 ? 0 : errno;
    port.holders = PortHolders(port.path);
}

// The /dev/serial/by-id link of each device node it names.
std::vector<std::pair<std::filesystem::path, std::string>> ByIdLinks() {
    std::vector<std::pair<std::filesystem::path, std::string>> links;
    std::error_code ec;
    const std::filesystem::path dir = CurrentPortRoots().dev / "serial/by-id";
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        std::filesystem::path target = std::filesystem::read_symlink(e.path(), ec);
        if (ec) continue;
        if (target.is_relative()) target = dir / target;
        links.emplace_back(target.lexically_normal(), e.path().string());
    }
    std::sort(links.begin(), links.end());
    return links;
}

}  // namespace

std::vector<ProcessRef> FindProcesses(std::string_view name) {
    std::vector<ProcessRef> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(CurrentPortRoots().proc, ec)) {
        const std::string pid = e.path().filename().string();
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit)) continue;
        if (ProcessName(e.path()) == name) found.push_back({std::stoi(pid), std::string(name)});
    }
    std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.pid < b.pid; });
    return found;
}

std::vector<ProcessRef> PortHolders(const std::string& path) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0 || !S_ISCHR(target.st_mode)) return {};
    const bool pty = IsPtySlave(target);
    const int self = ::getpid();
    std::set<int> holders;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(CurrentPortRoots().proc, ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        const int pid = std::stoi(name);
        if (pid == self) continue;
        bool holds = false;
        bool farEnd = false;
        std::error_code fdEc;
        for (const auto& fd : std::filesystem::directory_iterator(e.path() / "fd", fdEc)) {
            struct stat st {};
            if (::stat(fd.path().c_str(), &st) != 0) continue;
            if (SameDevice(st, target)) holds = true;
            if (pty && S_ISCHR(st.st_mode) && major(st.st_rdev) == 5 && minor(st.st_rdev) == 2 &&
                PtyMasterIndex(e.path() / "fdinfo" / fd.path().filename()) == PtyIndex(target))
                farEnd = true;
        }
        if (holds && !farEnd) holders.insert(pid);
    }
    // Locks show programs whose open files we may not look at: "1: FLOCK ADVISORY WRITE
    // 812 00:05:123 0 EOF", the file as major:minor (hex) of its file system and its inode.
    std::ifstream locks(CurrentPortRoots().proc / "locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream in(line);
        std::string number, kind, mode, access, file;
        int pid = 0;
        if (!(in >> number >> kind)) continue;
        if (kind == "->") continue;  // waiting for the lock, not holding it
        if (!(in >> mode >> access >> pid >> file)) continue;
        unsigned maj = 0, min = 0;
        unsigned long ino = 0;
        if (std::sscanf(file.c_str(), "%x:%x:%lu", &maj, &min, &ino) != 3) continue;
        if (makedev(maj, min) == target.st_dev && ino == target.st_ino && pid != self && pid > 0)
            holders.insert(pid);
    }
    std::vector<ProcessRef> refs;
    for (int pid : holders) {
        std::string name = ProcessName(CurrentPortRoots().proc / std::to_string(pid));
        refs.push_back({pid, name.empty() ? "?" : name});
    }
    return refs;
}

std::vector<PortInfo> ListPorts() {
    std::vector<PortInfo> ports;
    const auto consoles = ConsoleTtys();
    const auto byId = ByIdLinks();
    std::error_code ec;
    for (const auto& e :
         std::filesystem::directory_iterator(CurrentPortRoots().sys / "class/tty", ec)) {
        const std::filesystem::path dir = e.path();
        const std::string name = dir.filename().string();
        // Virtual terminals, the console and ptmx have no device behind them.
        if (!std::filesystem::exists(dir / "device", ec)) continue;
        const std::string type = ReadLine(dir / "type");
        if (type == "0") continue;  // a ttyS the driver made without a UART
        PortInfo port;
        port.path = (CurrentPortRoots().dev / name).string();
        if (!std::filesystem::exists(std::filesystem::symlink_status(port.path, ec))) continue;
        port.console = consoles.count(name) != 0;
        const std::filesystem::path device = dir / "device";
        port.driver = DriverOf(device);
        if (const std::filesystem::path usb = UsbDeviceOf(device); !usb.empty()) {
            port.kind = PortKind::Usb;
            port.vendorId = ReadLine(usb / "idVendor");
            port.productId = ReadLine(usb / "idProduct");
            port.manufacturer = ReadLine(usb / "manufacturer");
            port.product = ReadLine(usb / "product");
            port.serial = ReadLine(usb / "serial");
        } else if (!type.empty()) {
            port.kind = PortKind::Uart;
            port.uartType = UartTypeName(type);
        }
        const std::filesystem::path node = std::filesystem::path(port.path).lexically_normal();
        for (const auto& [target, link] : byId) {
            if (target == node) {
                port.byId = link;
                break;
            }
        }
        ports.push_back(std::move(port));
    }
    std::sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) {
        if (a.kind != b.kind) return a.kind < b.kind;
        return NaturalLess(a.path, b.path);
    });

    // Which "COM n" opens each, and the devices they name that are none of the above.
    for (int n = 1; n <= 3; ++n) {
        const std::string path = ComPath(n);
        if (path.empty()) continue;
        struct stat want {};
        const bool exists = ::stat(path.c_str(), &want) == 0;
        auto same = [&](const PortInfo& p) {
            struct stat st {};
            return p.path == path ||
                   (exists && ::stat(p.path.c_str(), &st) == 0 && SameDevice(st, want));
        };
        auto it = std::find_if(ports.begin(), ports.end(), same);
        if (it != ports.end()) {
            it->comNumbers.push_back(n);
        } else if (path != "/dev/ttyS" + std::to_string(n - 1)) {
            // Named on purpose (KEYDEC_COMn): shown even when it is not there.
            PortInfo port;
            port.path = path;
            port.comNumbers.push_back(n);
            ports.push_back(std::move(port));
        }
    }
    for (PortInfo& port : ports) FillAccess(port);
    return ports;
}

}  // namespace keydec::ports
