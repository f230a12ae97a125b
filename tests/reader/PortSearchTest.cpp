// keydec's search for the reading device over the ports of a made-up machine, through the real
// port component and dialogue, with keydec-sim on pseudo-terminals and nothing, or something
// that is not the device, on the rest.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "image/ImageBuilder.h"
#include "platform/loop/MessageBox.h"
#include "reader/ConsoleRead.h"
#include "reader/PortSearch.h"
#include "tests/ports/FakePorts.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/PtyPair.h"

namespace keydec::test {
namespace {

using testing::TPtyPair;

// Byte i is i * 7 mod 256, so neighbouring 128-byte blocks differ: block 0 starts from 0, block 1
// from 128 * 7 = 896, which is 128. Signature and length word go in afterwards, over the pattern.
// The length word 20 makes the read fetch two blocks after block 0.
KeyImage DeviceKey() {
    KeyImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
    return ImageBuilder(image).SetSignature().SetLengthWord(20).Image();
}

struct Search {
    ReadOutcome outcome;
    std::string messages;
    // Zeroed here, so a test can tell that a failed search wrote nothing into it.
    KeyImage image{};
};

// Runs the console read with the search in front of it and keeps all it printed. The machine is
// not passed in: the test must have built its FakeMachine and added the ports before this call,
// and keep it alive until the call returns.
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
    // ttyUSB0 was asked and stayed silent, yet it gets no line of its own: silence is not reported
    // once the device is found.
    EXPECT_EQ(s.messages, "УСИ найден на порту " + m.Dev("ttyUSB1") + "\n");
    const unsigned blocks = 3;  // block 0 and the two that w = 20 asks for
    // 3 * 128 = 384 bytes are compared; what follows them in the image is not checked here.
    EXPECT_TRUE(std::equal(s.image.begin(), s.image.begin() + blocks * kBlockSize, device.begin()));
    // The first port heard the probe and nothing else; the third was never opened.
    EXPECT_EQ(first.Read(2, std::chrono::milliseconds(200)), std::string(1, '\0'));
    EXPECT_EQ(third.Read(1, std::chrono::milliseconds(100)), "");
    // Probed once in the search, then read from the start.
    EXPECT_EQ(sim.CountLog("probe"), 2) << sim.Log();
}

// Three ways for a port to fail: held by another process, silent, and the system console. Only the
// silent one is probed, so it alone is listed as polled.
TEST(PortSearch, NoDeviceAnywhere) {
    FakeMachine m;
    TPtyPair silent, held, console;
    m.AddUsb("ttyUSB0", held.Path, {.serial = "A"}, 1);
    m.AddUsb("ttyUSB1", silent.Path, {.serial = "B"}, 2);
    m.AddUart("ttyS0", console.Path, "4", true);
    const Holder holder(m.Dev("ttyUSB0"));
    // Built once because the same text must appear twice, in the line printed for the skipped port
    // and in the closing list.
    const std::string busy =
        m.Dev("ttyUSB0") + " (занят holder (pid " + std::to_string(holder.Pid()) + "))";
    const std::string consolePort = m.Dev("ttyS0") + " (системная консоль)";

    const Search s = SearchAndRead();
    EXPECT_EQ(s.outcome, ReadOutcome::NoLink);
    // The order matters: a line for each skipped port, then the verdict, then the polled ports,
    // then the skipped ones again with their reasons.
    EXPECT_EQ(s.messages, "Пропущен порт " + busy + "\nПропущен порт " + consolePort +
                              "\nНет связи с УСИ !\nОпрошены порты: " + m.Dev("ttyUSB1") +
                              ".\nПропущены: " + busy + ", " + consolePort + ".\n");
    // Not even the probe byte may reach the console.
    EXPECT_EQ(console.Read(1, std::chrono::milliseconds(100)), "");
}

// With nothing polled and nothing skipped, both lists are left out and a single line says there
// are no ports.
TEST(PortSearch, NoPortsAtAll) {
    FakeMachine m;
    const Search s = SearchAndRead();
    EXPECT_EQ(s.outcome, ReadOutcome::NoLink);
    EXPECT_EQ(s.messages, "Нет связи с УСИ !\nПоследовательных портов в системе нет.\n");
}

// What answers the probe on each port decides where the key is read from: 0x01 alone, failing
// that another byte alone (offered, with the doubt); a port that answers more than one byte or
// keeps sending is never taken. Each port passed over is named, with why.
TEST(PortSearch, APortThatAnswersLikeTheDeviceIsTaken) {
    using Kind = FarEnd::Kind;
    // One port of the machine: keydec-sim with these options, or a far end that is not it.
    struct Port {
        // When not empty, this selects the simulator, and kind and bytes are ignored; when empty,
        // a FarEnd is built from those two.
        std::vector<std::string> sim{};  // the device, with these options
        Kind kind = Kind::Echo;
        std::string bytes{};
    };
    // The stream repeats the very byte the device answers with, so only its never stopping gives
    // it away. The echo returns the probe's own 0x00: one byte, but not 0x01. An Answer with no
    // bytes serves as the silent port.
    const Port device{.sim = {"--no-pace"}}, moreBytes{.sim = {"--no-pace", "--probe-extra=3"}},
        echo{.kind = Kind::Echo}, stream{.kind = Kind::Stream, .bytes = "\x01"},
        modem{.kind = Kind::Answer, .bytes = "OK\r\n"}, silent{.kind = Kind::Answer};
    // The messages, given the ports' paths.
    using Expect = std::function<std::string(const std::vector<std::string>&)>;
    struct Case {
        const char* name;
        std::vector<Port> ports;
        ReadOutcome outcome;
        // Called with the paths in the order of `ports`, so p[1] is the path of ttyUSB1.
        Expect messages;
    };
    const Case cases[] = {
        {"a stream of 0x01 and an echo before the device",
         {stream, echo, device},
         ReadOutcome::Done,
         [](auto& p) {
             // The echo is named as passed over only because a later port answered 0x01 alone.
             // Without such a port it would be the one offered, as in the cases below.
             return "Пропущен порт " + p[0] + " (шлёт данные без остановки)\nПропущен порт " +
                    p[1] + " (ответил одним байтом, но не 0x01)\nУСИ найден на порту " + p[2] +
                    "\n";
         }},
        {"0x01 alone before 0x01 and more",
         {moreBytes, device},
         ReadOutcome::Done,
         [](auto& p) {
             return "Пропущен порт " + p[0] +
                    " (ответил 0x01, но не одним байтом)\nУСИ найден на порту " + p[1] + "\n";
         }},
        {"0x01 and more is not the device either",
         {echo, moreBytes},
         ReadOutcome::NoKey,
         [](auto& p) {
             // The echo gets no skipped line, being the port offered, and counts as polled; the
             // port that sent 0x01 and more is only in the skipped list.
             return "Пропущен порт " + p[1] + " (ответил 0x01, но не одним байтом)\n" +
                    "Ключ не вставлен в УСИ !\nВозможно, УСИ без ключа на порту " + p[0] +
                    ": он ответил одним байтом, но не 0x01. Так же отвечает и порт, который "
                    "возвращает посланное (эхо).\nОпрошены порты: " +
                    p[0] + ".\nПропущены: " + p[1] + " (ответил 0x01, но не одним байтом).\n";
         }},
        {"another byte alone is offered with the doubt",
         {silent, echo, modem},
         ReadOutcome::NoKey,
         [](auto& p) {
             // A silent port counts as polled, while the modem's four bytes put it among the
             // skipped. They do not begin with 0x01, hence the shorter reason.
             return "Пропущен порт " + p[2] + " (ответил не одним байтом)\n" +
                    "Ключ не вставлен в УСИ !\nВозможно, УСИ без ключа на порту " + p[1] +
                    ": он ответил одним байтом, но не 0x01. Так же отвечает и порт, который "
                    "возвращает посланное (эхо).\nОпрошены порты: " +
                    p[0] + ", " + p[1] + ".\nПропущены: " + p[2] + " (ответил не одним байтом).\n";
         }},
        {"a port that keeps sending is not the device",
         {stream},
         ReadOutcome::NoLink,
         [](auto& p) {
             // Bytes did arrive, but the outcome is still NoLink, and with no port left to list as
             // polled that line is missing.
             return "Пропущен порт " + p[0] +
                    " (шлёт данные без остановки)\nНет связи с УСИ !\nПропущены: " + p[0] +
                    " (шлёт данные без остановки).\n";
         }},
    };
    const KeyImage key = DeviceKey();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine m;
        // The far ends must outlive the search, since the machine's ports lead to them. Both lists
        // are made anew for each case, so nothing carries over to the next.
        std::vector<std::unique_ptr<SimProcess>> sims;
        std::vector<std::unique_ptr<FarEnd>> ends;
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < c.ports.size(); ++i) {
            const Port& p = c.ports[i];
            std::string node;
            if (!p.sim.empty()) {
                sims.push_back(std::make_unique<SimProcess>(key, p.sim));
                node = sims.back()->DevicePath();
            } else {
                ends.push_back(std::make_unique<FarEnd>(p.kind, p.bytes));
                node = ends.back()->Path();
            }
            const std::string name = "ttyUSB" + std::to_string(i);
            // Numbered as in the first test: i = 2 gives ttyUSB2, serial "C" and 3.
            m.AddUsb(name, node, {.serial = std::string(1, static_cast<char>('A' + i))},
                     static_cast<int>(i) + 1);
            // The messages name the machine's own path, not the pseudo-terminal behind it.
            paths.push_back(m.Dev(name));
        }
        const Search s = SearchAndRead();
        EXPECT_EQ(s.outcome, c.outcome);
        EXPECT_EQ(s.messages, c.messages(paths));
        // A read that succeeds must deliver block 0 and two more; any other outcome must leave the
        // image all zeros, even where a port was offered.
        if (c.outcome == ReadOutcome::Done)
            EXPECT_TRUE(std::equal(s.image.begin(), s.image.begin() + 3 * kBlockSize, key.begin()));
        else
            EXPECT_TRUE(std::all_of(s.image.begin(), s.image.end(), [](auto b) { return b == 0; }));
    }
}

// A port whose open complains through the port component's box, then throws.
class ThrowingPort : public DialoguePort {
public:
    void SetComNumber(int) override {}
    void SetOpen(bool open) override {
        // Closing stays quiet, so a close after the failed open would neither show a box nor throw
        // again.
        if (!open) return;
        loop::ApplicationMessageBox("Порт занят", "keydec", loop::TMessageIcon::Error);
        throw std::runtime_error("the port gave way");
    }
    void FlushInBuffer() override {}
    void PutChar(char) override {}
    char GetChar() override { return 0; }
    unsigned long GetInBuffUsed() override { return 0; }
    unsigned long GetInQueCount() override { return 0; }
    std::int32_t GetBaud() override { return 9600; }
};

// Does nothing and never calls back into the dialogue. No timer tick is delivered, so it suits
// only a port whose open throws before any answer is waited for.
class IdleHost : public ReaderHost {
public:
    void ShowProgress() override {}
    void ShowLoaded() override {}
    void SetGaugeRange(int, int) override {}
    void SetGaugeValue(int) override {}
    void SetReadControlsEnabled(bool) override {}
    void ShowError(std::string_view) override {}
    void SetTimerEnabled(bool) override {}
    void ProcessMessages() override {}
    void WaitMessage() override {}
};

// The boxes held back during the search come back however it ends: here a probe throws.
TEST(PortSearch, AProbeThatThrowsGivesTheMessageBoxesBack) {
    FakeMachine m;
    TPtyPair line;
    // At least one port is needed, or there would be nothing to open and nothing to throw.
    m.AddUsb("ttyUSB0", line.Path, {}, 1);
    std::vector<std::string> shown;
    // The handler refers to `shown`, so the previous one has to be put back before the test
    // returns.
    const loop::TMessageBoxHandler before =
        loop::SetMessageBoxHandler([&](const std::string& text, const std::string&,
                                       loop::TMessageIcon) { shown.push_back(text); });
    ThrowingPort port;
    IdleHost host;
    ReaderDialogue dialogue(port, host);
    // EXPECT rather than ASSERT: the test must run on to restore the handler even if this fails.
    EXPECT_THROW(FindReader(dialogue, 2), std::runtime_error);
    loop::ApplicationMessageBox("После поиска", "keydec", loop::TMessageIcon::Error);
    loop::SetMessageBoxHandler(before);
    // "Порт занят", shown during the search, must not get through, and the later box must. Two
    // entries would mean the boxes were not held back, none that they were not given back.
    EXPECT_EQ(shown, std::vector<std::string>{"После поиска"});
}

}  // namespace
}  // namespace keydec::test
