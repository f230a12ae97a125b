// What the program says about a port the same way on every system; the rest is in
// PortAdviceLinux.cpp and PortAdviceWin32.cpp.
#include "ports/PortAdvice.h"

namespace keydec::ports {

std::string JoinList(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

std::string Describe(const PortInfo& port) {
    switch (port.kind) {
        case PortKind::Usb: {
            std::string text = "USB " + port.vendorId + ":" + port.productId;
            for (const std::string* s : {&port.manufacturer, &port.product})
                if (!s->empty()) text += ", " + *s;
            if (!port.serial.empty()) text += ", № " + port.serial;
            return text;
        }
        case PortKind::Uart:
            return port.uartType.empty() ? "встроенный порт" : "встроенный порт " + port.uartType;
        case PortKind::Bluetooth:
            return port.product.empty() ? "Bluetooth" : "Bluetooth, " + port.product;
        case PortKind::Other:
            break;
    }
    return "последовательное устройство";
}

}  // namespace keydec::ports
