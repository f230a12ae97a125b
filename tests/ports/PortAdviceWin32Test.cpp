// What keydec says on Windows about a port that will not open, from the Win32 error; Wine
// cannot make a port busy (it lets two programs open one), so the causes are checked here.
#include <gtest/gtest.h>

#include "ports/PortAdvice.h"
#include "reader/PortSearch.h"
// Last: its macros would replace names declared above.
#include <windows.h>

namespace keydec::ports {
namespace {

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(PortAdviceWin32Test, EachErrorHasItsCauseUnderTheNameDeviceManagerShows) {
    struct Case {
        const char* path;
        DWORD error;
        const char* cause;  // its first line
        const char* shortly;
    };
    const Case cases[] = {
        {"\\\\.\\COM12", ERROR_FILE_NOT_FOUND, "Порт COM12 не найден !", "нет такого порта"},
        {"COM4", ERROR_PATH_NOT_FOUND, "Порт COM4 не найден !", "нет такого порта"},
        {"COM3", ERROR_ACCESS_DENIED, "Порт COM3 занят другой программой !",
         "занят другой программой"},
        {"\\\\.\\COM3", ERROR_SHARING_VIOLATION, "Порт COM3 занят другой программой !",
         "занят другой программой"},
        {"C:/x.txt", ERROR_INVALID_FUNCTION, "Устройство C:/x.txt не последовательный порт !", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        EXPECT_EQ(FirstLine(OpenFailureCause(c.path, static_cast<int>(c.error))), c.cause);
        PortInfo port;
        port.path = c.path;
        port.accessError = static_cast<int>(c.error);
        if (*c.shortly) {
            EXPECT_EQ(ShortProblem(port), c.shortly);
        }
    }
    EXPECT_EQ(OpenFailureCause("COM3", 0), "");
    // Any other error in the system's words, without their full stop.
    const std::string other = OpenFailureCause("COM5", ERROR_GEN_FAILURE);
    EXPECT_TRUE(other.starts_with("Порт COM5 не открывается: ")) << other;
    EXPECT_TRUE(other.ends_with(" !") && !other.ends_with(". !")) << other;
}

TEST(PortAdviceWin32Test, APortAboveCom3GetsTheLowestFreeNumberAndBluetoothIsNotSearched) {
    auto port = [](const char* path, PortKind kind, std::vector<int> com = {}) {
        PortInfo p;
        p.path = path;
        p.kind = kind;
        p.comNumbers = std::move(com);
        return p;
    };
    const std::vector<PortInfo> ports = {
        port("COM1", PortKind::Uart, {1}), port("COM7", PortKind::Usb),
        port("COM9", PortKind::Usb),       port("COM5", PortKind::Bluetooth),
        port("COM12", PortKind::Usb),      port("COM2", PortKind::Usb, {2}),
    };
    const auto names = SuggestStableNames(ports);
    ASSERT_EQ(names.size(), ports.size());
    EXPECT_FALSE(names[0] || names[3] || names[5]);
    ASSERT_TRUE(names[1]);
    EXPECT_EQ(names[1]->comNumber, 3);
    EXPECT_EQ(names[1]->variable, "KEYDEC_COM3=COM7");
    EXPECT_FALSE(names[2] || names[4]);  // every number taken
    const auto lines = StableNameAdvice(*names[1]);
    EXPECT_EQ(lines.back(), "или задайте: set KEYDEC_COM3=COM7");

    std::vector<std::string> skipped;
    std::vector<std::string> order;
    for (const PortInfo& p : SearchOrder(ports, skipped)) order.push_back(p.path);
    EXPECT_EQ(order, (std::vector<std::string>{"COM7", "COM9", "COM12", "COM2", "COM1"}));
    EXPECT_EQ(skipped, std::vector<std::string>{"COM5 (порт Bluetooth)"});
}

}  // namespace
}  // namespace keydec::ports
