// The termios device over a real pseudo-terminal.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/comm/CommOpen.h"
#include "platform/comm/TermiosComm.h"
#include "platform/comm/TermiosSettings.h"
#include "tests/support/PtyPair.h"
#include "text/Text.h"

namespace keydec::comm {
namespace {

using namespace std::chrono_literals;
using keydec::testing::ProcessCpuTime;
using keydec::testing::TPtyPair;

// An overlapped record with its event. One may serve several operations in turn, but the earlier
// one must have completed first.
struct TOp {
    loop::TEvent Event{true};
    TOverlapped Ov;
    TOp() { Ov.hEvent = &Event; }
};

class TermiosCommTest : public ::testing::Test {
protected:
    // The pair comes first because Dev opens its path. Members are destroyed in reverse, so the
    // device closes before the pseudo-terminal goes.
    TPtyPair Pty;
    TCommHandle Dev = CreateCommFile(Pty.Path);

    std::uint32_t InQue() {
        std::uint32_t errors = 0;
        TComStat stat;
        Dev->ClearCommError(errors, &stat);
        return stat.cbInQue;
    }
    // Bytes reach the queue some time after they were written, so this polls every 5 ms, up to 200
    // times or about a second. The count is read once more for the result, so a late arrival still
    // counts.
    bool WaitInQue(std::uint32_t Count) {
        for (int i = 0; i < 200 && InQue() < Count; ++i) std::this_thread::sleep_for(5ms);
        return InQue() >= Count;
    }
};

TEST(TermiosSettingsTest, TheControlBlockBecomesRawTtySettings) {
    struct {
        std::uint32_t Baud;
        std::uint8_t Size, Parity, Stop;
        std::uint32_t Flags;
        // B0 marks a rate without a termios constant, as 14400 here. The caller learns of it from
        // the return value, so the speed stored in the structure is not checked then.
        speed_t Speed;
        // Mark and space parity both need CMSPAR; PARODD makes it mark. One and a half stop bits
        // use the same CSTOPB as two.
        tcflag_t CFlags, IFlags;
    } const cases[] = {
        {9600, 8, NOPARITY, ONESTOPBIT, 0x0001, B9600, CS8, 0},
        {19200, 7, EVENPARITY, TWOSTOPBITS, 0x0001, B19200, CS7 | PARENB | CSTOPB, 0},
        {1200, 6, ODDPARITY, ONESTOPBIT, 0x1311, B1200, CS6 | PARENB | PARODD, IXON | IXOFF},
        {115200, 8, MARKPARITY, ONESTOPBIT, 0x202D, B115200,
         CS8 | PARENB | PARODD | CMSPAR | CRTSCTS, 0},
        {300, 5, SPACEPARITY, ONE5STOPBITS, 0x0001, B300, CS5 | PARENB | CMSPAR | CSTOPB, 0},
        {14400, 8, NOPARITY, ONESTOPBIT, 0x0001, B0, CS8, 0},
    };
    const tcflag_t cMask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    for (const auto& c : cases) {
        TDcb dcb;
        dcb.BaudRate = c.Baud;
        dcb.ByteSize = c.Size;
        dcb.Parity = c.Parity;
        dcb.StopBits = c.Stop;
        dcb.Flags = c.Flags;
        // The flags of an ordinary terminal are set beforehand, so the checks below prove that
        // they are cleared and not just left at zero.
        termios t{};
        t.c_lflag = ICANON | ECHO | ISIG;
        t.c_iflag = ICRNL | IXANY;
        t.c_oflag = OPOST;
        EXPECT_EQ(TermiosFromDcb(dcb, t), c.Speed) << c.Baud;
        if (c.Speed != B0) {
            EXPECT_EQ(cfgetospeed(&t), c.Speed) << c.Baud;
        }
        EXPECT_EQ(t.c_cflag & cMask, c.CFlags) << c.Baud;
        // IXANY was set above and no row expects it, so it has to go. INPCK must stay off even in
        // the rows with parity.
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | INPCK), c.IFlags) << c.Baud;
        // The receiver is on and the modem lines are ignored whatever the control block says.
        EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
        EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG)) << "raw";
        EXPECT_FALSE(t.c_oflag & OPOST) << "raw";
        EXPECT_FALSE(t.c_iflag & ICRNL) << "raw";
        // The XON and XOFF characters are set in every row, also in those without software flow
        // control.
        EXPECT_EQ(t.c_cc[VSTART], 0x11);
        EXPECT_EQ(t.c_cc[VSTOP], 0x13);
    }
}

// A pseudo-terminal keeps only part of what is set (it always reports 8 data bits and
// no parity, for instance), so only what it keeps is read back here.
TEST_F(TermiosCommTest, TheSettingsArriveAtTheTty) {
    ASSERT_TRUE(Dev) << GetLastError();
    termios t;
    // The slave descriptor of the test looks at the same terminal, so this shows what the device
    // really set and not what it remembers.
    ASSERT_EQ(tcgetattr(Pty.Slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG)) << "raw";
    EXPECT_FALSE(t.c_oflag & OPOST) << "raw";

    TDcb dcb;
    Dev->GetCommState(dcb);
    dcb.BaudRate = 115200;
    dcb.Flags = 0x202D;
    ASSERT_TRUE(Dev->SetCommState(dcb));
    ASSERT_EQ(tcgetattr(Pty.Slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B115200);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
}

// A terminal given as the port: it is raw at 9600 bit/s while open and has its own settings
// back after closing.
TEST(TermiosRestoreTest, ClosingGivesTheTtyBackTheSettingsItHad) {
    TPtyPair pty;
    termios mine;
    ASSERT_EQ(tcgetattr(pty.Slave, &mine), 0);
    // The settings are chosen to differ from those the device uses, in speed, flags and control
    // characters, so that a field left out of the restoring shows up.
    cfsetispeed(&mine, B115200);
    cfsetospeed(&mine, B115200);
    mine.c_lflag |= ICANON | ECHO | ISIG;
    mine.c_iflag |= ICRNL | IXON;
    mine.c_oflag |= OPOST | ONLCR;
    mine.c_cc[VMIN] = 7;
    mine.c_cc[VINTR] = 0x05;
    ASSERT_EQ(tcsetattr(pty.Slave, TCSANOW, &mine), 0);
    termios before;
    ASSERT_EQ(tcgetattr(pty.Slave, &before), 0);  // what the pseudo-terminal kept of it

    TCommHandle dev = CreateCommFile(pty.Path);
    ASSERT_TRUE(dev);
    termios open;
    ASSERT_EQ(tcgetattr(pty.Slave, &open), 0);
    // Proves that opening changed the terminal; without that the comparison at the end would pass
    // with no restoring at all.
    EXPECT_EQ(cfgetospeed(&open), B9600);
    EXPECT_FALSE(open.c_lflag & ICANON);
    const char bytes[] = "sent before closing";
    TOp write;
    std::uint32_t sent = 0;
    // A write may finish at once or stay pending, and both are right. The count leaves out the
    // closing zero of the text.
    if (!dev->WriteFile(bytes, sizeof bytes - 1, sent, write.Ov)) {
        ASSERT_TRUE(dev->GetOverlappedResult(write.Ov, sent, true));
    }
    // The bytes have not been read at the other end yet. Closing and restoring must let them
    // through and not throw them away.
    dev.reset();
    EXPECT_EQ(pty.Read(sizeof bytes - 1), bytes);

    termios after;
    ASSERT_EQ(tcgetattr(pty.Slave, &after), 0);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(0, std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc));
}

TEST_F(TermiosCommTest, BytesGoBothWaysWithTheirEvents) {
    ASSERT_TRUE(Dev);
    // Set before the write, so that the end of sending is latched for the wait further down.
    Dev->SetCommMask(EV_RXCHAR | EV_TXEMPTY);
    // All 256 values, among them carriage return, the interrupt character and XON, which a
    // terminal not in raw mode would translate or swallow.
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);

    TOp write;
    std::uint32_t sent = 0, n = 0;
    if (!Dev->WriteFile(all.data(), 256, sent, write.Ov)) {
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
        ASSERT_TRUE(Dev->GetOverlappedResult(write.Ov, sent, true));
    }
    EXPECT_EQ(sent, 256u);
    EXPECT_EQ(Pty.Read(256), all) << "raw: no byte is translated";

    TOp wait;
    std::uint32_t bits = 0;
    if (!Dev->WaitCommEvent(bits, wait.Ov)) {
        ASSERT_TRUE(Dev->GetOverlappedResult(wait.Ov, n, true));
    }
    // An exact match: an echo of the sent bytes would have added EV_RXCHAR.
    EXPECT_EQ(bits, EV_TXEMPTY);

    ASSERT_TRUE(Pty.Write(all));
    if (!Dev->WaitCommEvent(bits, wait.Ov)) {
        ASSERT_TRUE(Dev->GetOverlappedResult(wait.Ov, n, true));
    }
    EXPECT_TRUE(bits & EV_RXCHAR);
    // The event can come with the first bytes, while the read below is expected to complete at
    // once and so needs all 256 in the queue.
    ASSERT_TRUE(WaitInQue(256));
    std::string got(256, '\0');
    TOp read;
    ASSERT_TRUE(Dev->ReadFile(got.data(), 256, n, read.Ov));
    EXPECT_EQ(got, all);
}

TEST_F(TermiosCommTest, ThePortIsTakenExclusivelyUntilClosed) {
    ASSERT_TRUE(Dev);
    std::string reason;
    EXPECT_FALSE(CreateCommFile(Pty.Path, &reason));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The expected text goes through Tr as well, so the comparison holds in whatever language is
    // active.
    EXPECT_EQ(reason, keydec::text::Tr("{}: in use by another program", Pty.Path));
    Dev.reset();
    // Opening works again after the close, so the exclusive hold ends with the handle.
    EXPECT_TRUE(CreateCommFile(Pty.Path));
}

TEST_F(TermiosCommTest, AFullReceiveQueueLeavesTheRestInTheTtyWithoutSpinning) {
    ASSERT_TRUE(Dev);
    Dev->SetupComm(16, 16);
    std::string data;
    // The alphabet repeats every 26 bytes and the queue holds 16, so a block of 16 lost or read
    // twice changes the text.
    for (int i = 0; i < 1000; ++i) data += static_cast<char>('a' + i % 26);
    ASSERT_TRUE(Pty.Write(data));
    ASSERT_TRUE(WaitInQue(16));
    const auto cpu = ProcessCpuTime();
    std::this_thread::sleep_for(200ms);
    // The terminal stays readable all this time. A reader that kept polling it would burn most of
    // the 200 ms, so under 20 ms means that it sleeps until there is room.
    EXPECT_LT(ProcessCpuTime() - cpu, 20ms);
    EXPECT_EQ(InQue(), 16u);

    std::string got;
    TOp read;
    while (got.size() < data.size()) {
        // Toward the end fewer than 16 bytes are left: after 62 reads of 16 there are 8, and
        // waiting for 16 would fail.
        ASSERT_TRUE(WaitInQue(std::min<std::uint32_t>(16, data.size() - got.size())));
        char buf[16];
        std::uint32_t n = 0;
        // Asking for no more than is queued lets the read complete at once, and the queue size of
        // 16 keeps it within buf.
        const std::uint32_t want = InQue();
        ASSERT_TRUE(Dev->ReadFile(buf, want, n, read.Ov));
        got.append(buf, n);
    }
    EXPECT_EQ(got, data);
}

TEST_F(TermiosCommTest, AHangUpIsReportedOnceAndLeavesEveryThreadIdle) {
    ASSERT_TRUE(Dev);
    Dev->SetCommMask(EV_RXCHAR | EV_ERR);
    TOp wait;
    std::uint32_t bits = 0, n = 0;
    // The wait is already pending when the line goes, so the hang-up has to wake it.
    ASSERT_FALSE(Dev->WaitCommEvent(bits, wait.Ov));
    Pty.CloseMaster();
    ASSERT_TRUE(Dev->GetOverlappedResult(wait.Ov, n, true));
    EXPECT_EQ(bits, EV_ERR);

    // The hang-up has been reported, so this wait and the write below stay pending. They are the
    // work that could make a thread spin on the dead line.
    EXPECT_FALSE(Dev->WaitCommEvent(bits, wait.Ov));
    const char data[] = "lost";
    TOp write;
    std::uint32_t sent = 0;
    EXPECT_FALSE(Dev->WriteFile(data, 4, sent, write.Ov));
    const auto cpu = ProcessCpuTime();
    std::this_thread::sleep_for(200ms);
    EXPECT_LT(ProcessCpuTime() - cpu, 20ms);
    EXPECT_FALSE(wait.Event.WaitFor(0ms));
    std::uint32_t status = 0;
    EXPECT_FALSE(Dev->GetCommModemStatus(status));

    // The two operations end in different ways: the purge fails the write, while the empty mask
    // completes the wait as a success.
    Dev->PurgeComm(PURGE_TXABORT);
    EXPECT_FALSE(Dev->GetOverlappedResult(write.Ov, n, true));
    Dev->SetCommMask(0);
    EXPECT_TRUE(Dev->GetOverlappedResult(wait.Ov, n, true));
    const auto start = std::chrono::steady_clock::now();
    Dev.reset();
    // Closing must not stay waiting for a line that can no longer send anything.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

}  // namespace
}  // namespace keydec::comm
