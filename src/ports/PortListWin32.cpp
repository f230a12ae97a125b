// The serial ports on Windows: the registry's serial-port map gives every port the system
// has, its name (COM7) and the kernel's device (\Device\VCP0); the Ports device class adds,
// where the port has an entry there, what the device is. Whether a port may be opened is
// asked by opening it for a moment, as Windows keeps no other record of who holds it.
#include <algorithm>
#include <cwctype>
#include <map>

#include "platform/comm/CommOpen.h"
#include "platform/comm/SystemComm.h"
#include "ports/PortList.h"
// Last: their macros would replace names declared above.
#include "platform/fs/Utf16Win32.h"
// clang-format off
#include <devguid.h>
#include <setupapi.h>
// clang-format on

namespace keydec::ports {
namespace {

// What the Ports class says of a device.
struct DeviceFacts {
    std::wstring hardwareId;  // USB\VID_0403&PID_6001&REV_0600, ACPI\PNP0501, BTHENUM\...
    std::wstring instanceId;  // USB\VID_2341&PID_0043\85736323838351F0A1B1
    std::string description, manufacturer, service;
};

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

std::wstring Property(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t buffer[512] = {};
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                             reinterpret_cast<BYTE*>(buffer),
                                             sizeof buffer - sizeof(wchar_t), nullptr))
        return {};
    return buffer;  // a multi-string's first string
}

// The devices of the Ports class by the name of their port (COM7).
std::map<std::wstring, DeviceFacts> PortsClass() {
    std::map<std::wstring, DeviceFacts> found;
    const HDEVINFO set =
        ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return found;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        const HKEY key =
            ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        wchar_t name[64] = {};
        DWORD size = sizeof name - sizeof(wchar_t);
        DWORD type = 0;
        const bool named =
            ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name),
                               &size) == ERROR_SUCCESS &&
            type == REG_SZ;
        ::RegCloseKey(key);
        if (!named) continue;
        DeviceFacts facts;
        facts.hardwareId = Upper(Property(set, device, SPDRP_HARDWAREID));
        wchar_t instance[512] = {};
        if (::SetupDiGetDeviceInstanceIdW(set, &device, instance, 511, nullptr))
            facts.instanceId = Upper(instance);
        facts.description = fs::Utf8FromWide(Property(set, device, SPDRP_DEVICEDESC));
        facts.manufacturer = fs::Utf8FromWide(Property(set, device, SPDRP_MFG));
        facts.service = fs::Utf8FromWide(Property(set, device, SPDRP_SERVICE));
        found[Upper(name)] = std::move(facts);
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return found;
}

// The four hex digits after `tag` ("VID_") in a hardware id, in small letters.
std::string IdAfter(const std::wstring& id, const wchar_t* tag) {
    const std::size_t at = id.find(tag);
    if (at == std::wstring::npos || id.size() < at + 8) return {};
    std::string digits = fs::Utf8FromWide(id.substr(at + 4, 4));
    for (char& c : digits) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return digits;
}

// The adapter's serial number where the device's instance id holds it: the last part of a
// USB id (an id without one has Windows' own "&"-numbered part there), or the third part of
// FTDI's "FTDIBUS\VID_0403+PID_6001+A50285BIA\0000" less the port's letter.
std::string SerialOf(const std::wstring& instance) {
    if (instance.starts_with(L"USB\\")) {
        const std::wstring last = instance.substr(instance.rfind(L'\\') + 1);
        return last.find(L'&') == std::wstring::npos ? fs::Utf8FromWide(last) : std::string();
    }
    if (instance.starts_with(L"FTDIBUS\\")) {
        const std::size_t plus = instance.find(L'+', instance.find(L'+') + 1);
        const std::size_t end = instance.find(L'\\', 8);
        if (plus != std::wstring::npos && end != std::wstring::npos && end > plus + 2)
            return fs::Utf8FromWide(instance.substr(plus + 1, end - plus - 2));
    }
    return {};
}

void Describe(PortInfo& port, const std::wstring& kernelName, const DeviceFacts* facts) {
    const std::wstring kernel = Upper(kernelName);
    port.driver = facts && !facts->service.empty()
                      ? facts->service
                      : fs::Utf8FromWide(kernelName.substr(kernelName.rfind(L'\\') + 1));
    if (kernel.find(L"BTHMODEM") != std::wstring::npos ||
        (facts && facts->hardwareId.starts_with(L"BTHENUM\\"))) {
        port.kind = PortKind::Bluetooth;
        if (facts) port.product = facts->description;
        return;
    }
    if (facts &&
        (facts->hardwareId.starts_with(L"USB\\") || facts->hardwareId.starts_with(L"FTDIBUS\\") ||
         facts->hardwareId.find(L"VID_") != std::wstring::npos)) {
        port.kind = PortKind::Usb;
        port.vendorId = IdAfter(facts->hardwareId, L"VID_");
        port.productId = IdAfter(facts->hardwareId, L"PID_");
        port.manufacturer = facts->manufacturer;
        port.product = facts->description;
        port.serial = SerialOf(facts->instanceId);
        return;
    }
    if (kernel.starts_with(L"\\DEVICE\\SERIAL") ||
        (facts && facts->hardwareId.find(L"PNP0501") != std::wstring::npos))
        port.kind = PortKind::Uart;
}

// 0 when the port opens now, else the system's reason.
int TryOpen(const std::string& path) {
    const int number = comm::SystemPortNumber(path);
    const std::wstring device =
        number > 0 ? L"\\\\.\\COM" + std::to_wstring(number) : fs::WideFromUtf8(path);
    const HANDLE handle =
        ::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
    ::CloseHandle(handle);
    return 0;
}

}  // namespace

std::vector<ProcessRef> FindProcesses(std::string_view) { return {}; }

std::vector<ProcessRef> PortHolders(const std::string&) { return {}; }

std::vector<PortInfo> ListPorts() {
    std::vector<PortInfo> ports;
    HKEY map = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &map) == ERROR_SUCCESS) {
        const auto devices = PortsClass();
        for (DWORD i = 0;; ++i) {
            wchar_t kernel[256] = {};
            wchar_t name[64] = {};
            DWORD kernelSize = 255, nameSize = sizeof name - sizeof(wchar_t), type = 0;
            const LONG rc = ::RegEnumValueW(map, i, kernel, &kernelSize, nullptr, &type,
                                            reinterpret_cast<BYTE*>(name), &nameSize);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
            PortInfo port;
            port.path = fs::Utf8FromWide(name);
            if (comm::SystemPortNumber(port.path) == 0) continue;
            const auto it = devices.find(Upper(name));
            Describe(port, kernel, it == devices.end() ? nullptr : &it->second);
            ports.push_back(std::move(port));
        }
        ::RegCloseKey(map);
    }
    const auto rank = [](const PortInfo& p) {
        return p.kind == PortKind::Bluetooth ? 3 : static_cast<int>(p.kind);
    };
    std::sort(ports.begin(), ports.end(), [&](const PortInfo& a, const PortInfo& b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return comm::SystemPortNumber(a.path) < comm::SystemPortNumber(b.path);
    });

    // Which "COM n" opens each, and the devices KEYDEC_COMn names that are no port here.
    for (int n = 1; n <= 3; ++n) {
        const std::string path = ComPath(n);
        const int number = comm::SystemPortNumber(path);
        auto it = std::find_if(ports.begin(), ports.end(), [&](const PortInfo& p) {
            return number > 0 ? comm::SystemPortNumber(p.path) == number : p.path == path;
        });
        if (it != ports.end()) {
            it->comNumbers.push_back(n);
        } else if (!path.empty() && number != n) {
            PortInfo port;
            port.path = path;
            port.comNumbers.push_back(n);
            ports.push_back(std::move(port));
        }
    }
    // Opening a Bluetooth link may wait for the far device; it is not searched anyway.
    for (PortInfo& port : ports)
        if (port.kind != PortKind::Bluetooth) port.accessError = TryOpen(port.path);
    return ports;
}

}  // namespace keydec::ports
