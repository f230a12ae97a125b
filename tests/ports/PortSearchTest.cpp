// keydec's search for the reading device over the ports of a made-up machine, through the real
// port component and dialogue, with keydec-sim on one pseudo-terminal and nothing on the rest.

#include <gtest/gtest.h>

#include <sstream>

#include "image/ImageBuilder.h"
#include "reader/ConsoleRead.h"
#include "tests/support/PtyPair.h"
#include "tests/ports/FakePorts.h"
#include "tests/sim/SimProcess.h"

namespace keydec::test {
namespace {

using testing::TPtyPair;

KeyImage DeviceKey() {
    KeyImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
    return ImageBuilder(image).SetSignature().SetLengthWord(20).Image();
}

struct Search {
    ReadOutcome outcome;
    std::string messages;
    KeyImage image{};
};

Search SearchAndRead() {
    Search s;
    std::ostringstream messages;
    s.outcome = ReadKeyOnConsole(PortChoice{0, {}, true}, s.image, messages, nullptr);
    s.messages = messages.str();
    return s;
}

TEST(PortSearch, TheDeviceOnTheSecondOfThreePorts) {
    FakeMachine m;
    const KeyImage device = DeviceKey();
    SimProcess sim(device, {"--no-pace"});
    TPtyPair first, third;
    m.AddUsb("ttyUSB0", first.Path, {.serial = "A"}, 1);
    m.AddUsb("ttyUSB1", sim.DevicePath(), {.serial = "B"}, 2);
    m.AddUsb("ttyUSB2", third.Path, {.serial = "C"}, 3);

    const Search s = SearchAndRead();
    EXPECT_EQ(s.outcome, ReadOutcome::Done);
    EXPECT_EQ(s.messages, "УСИ найден на порту " + m.Dev("ttyUSB1") + "\n");
    const unsigned blocks = 3;  // block 0 and the two that w = 20 asks for
    EXPECT_TRUE(std::equal(s.image.begin(), s.image.begin() + blocks * kBlockSize, device.begin()));
    // The first port heard the probe and nothing else; the third was never opened.
    EXPECT_EQ(first.Read(2, std::chrono::milliseconds(200)), std::string(1, '\0'));
    EXPECT_EQ(third.Read(1, std::chrono::milliseconds(100)), "");
    // Probed once in the search, then read from the start.
    EXPECT_EQ(sim.CountLog("probe"), 2) << sim.Log();
}

TEST(PortSearch, NoDeviceAnywhere) {
    FakeMachine m;
    TPtyPair silent, held, console;
    m.AddUsb("ttyUSB0", held.Path, {.serial = "A"}, 1);
    m.AddUsb("ttyUSB1", silent.Path, {.serial = "B"}, 2);
    m.AddUart("ttyS0", console.Path, "4", true);
    const Holder holder(m.Dev("ttyUSB0"));
    const std::string busy =
        m.Dev("ttyUSB0") + " (занят holder (pid " + std::to_string(holder.Pid()) + "))";
    const std::string consolePort = m.Dev("ttyS0") + " (системная консоль)";

    const Search s = SearchAndRead();
    EXPECT_EQ(s.outcome, ReadOutcome::NoLink);
    EXPECT_EQ(s.messages, "Пропущен порт " + busy + "\nПропущен порт " + consolePort +
                              "\nНет связи с УСИ !\nОпрошены порты: " + m.Dev("ttyUSB1") +
                              ".\nПропущены: " + busy + ", " + consolePort + ".\n");
    EXPECT_EQ(console.Read(1, std::chrono::milliseconds(100)), "");
}

TEST(PortSearch, NoPortsAtAll) {
    FakeMachine m;
    const Search s = SearchAndRead();
    EXPECT_EQ(s.outcome, ReadOutcome::NoLink);
    EXPECT_EQ(s.messages, "Нет связи с УСИ !\nПоследовательных портов в системе нет.\n");
}

}  // namespace
}  // namespace keydec::test
