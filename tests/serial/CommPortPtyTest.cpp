// The port component over a real pseudo-terminal.
#include <gtest/gtest.h>
#include <termios.h>

#include <thread>

#include "PortTestSupport.h"
#include "platform/comm/CommOpen.h"
#include "serial/CommPort.h"
#include "tests/support/PtyPair.h"

namespace keydec {
namespace {

using namespace std::chrono_literals;
using keydec::testing::PumpUntil;
using keydec::testing::TPtyPair;
using loop::MainLoop;

// Since 13 and 256 share no factor, any 256 bytes in a row hold every value once, including the
// control characters a terminal might act on. Different seeds keep the two directions apart: seed
// 1 starts 1, 14, 27.
std::string Pattern(std::size_t Count, int Seed) {
    std::string s(Count, '\0');
    for (std::size_t i = 0; i < Count; ++i) s[i] = static_cast<char>((i * 13 + Seed) % 256);
    return s;
}

class CommPortPtyTest : public ::testing::Test {
protected:
    CommPortPtyTest() {
        MainLoop().AttachToCurrentThread();
        // The mapping must be there before a test opens port 5. The destructor's body clears it
        // before the members go.
        comm::MapCommPort(5, Pty.Path);
        Port.SetComNumber(5);
    }
    ~CommPortPtyTest() override { comm::MapCommPort(5, ""); }

    TPtyPair Pty;
    TCommPort Port;
};

TEST_F(CommPortPtyTest, TheSettingsArriveAndBytesGoBothWaysInOrder) {
    std::string received;
    Port.OnDataReceived = [&](TCommPort* sender, std::uint32_t) {
        // Reads until nothing is left, as one event may announce more than the 512 bytes that fit
        // here.
        char buf[512];
        while (std::uint32_t n = sender->GetBlock(buf, sizeof buf)) received.append(buf, n);
    };
    Port.SetOpen(true);
    ASSERT_TRUE(Port.GetOpen());
    termios t;
    ASSERT_EQ(tcgetattr(Pty.Slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B9600);
    // The mask compares several settings at once: 8 data bits, no parity, one stop bit and no
    // hardware flow control.
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t(CS8));
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(t.c_oflag & OPOST);

    const std::string in = Pattern(5000, 1), out = Pattern(3000, 2);
    ASSERT_TRUE(Pty.Write(in));
    ASSERT_TRUE(PumpUntil([&] { return received.size() >= in.size(); }));
    EXPECT_EQ(received, in);
    ASSERT_EQ(Port.PutBlock(out.data(), 3000), 3000u);
    EXPECT_EQ(Pty.Read(3000), out);
}

TEST_F(CommPortPtyTest, ClosingSendsTheQueuedBytesFirst) {
    Port.SetOpen(true);
    const std::string out = Pattern(4096, 3);
    std::string farEnd;
    // The far end is read at the same time, because closing waits for the queued bytes to leave.
    // The join comes before `farEnd` is looked at.
    std::thread reader([&] { farEnd = Pty.Read(4096); });
    ASSERT_EQ(Port.PutBlock(out.data(), 4096), 4096u);
    Port.SetOpen(false);
    reader.join();
    EXPECT_EQ(farEnd, out);
}

TEST_F(CommPortPtyTest, LinesAPseudoTerminalLacksKeepTheirOldValues) {
    Port.SetOpen(true);
    Port.SetDTR(true);
    EXPECT_FALSE(Port.GetDTR()) << "the line change failed";
    EXPECT_FALSE(Port.GetModemState(1));
}

}  // namespace
}  // namespace keydec
