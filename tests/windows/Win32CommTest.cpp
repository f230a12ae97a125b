// The serial device over the Windows serial driver, run under Wine with two ports joined by a
// null-modem cable (null_modem.py): what we ask of the driver, and how the device copes with a
// driver that will not wait for the modem-status events.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/comm/CommOpen.h"
#include "serial/CommPort.h"

namespace keydec::comm {
namespace {

using namespace std::chrono_literals;

std::string Port(const char* variable) {
    const char* number = std::getenv(variable);
    return std::string("\\\\.\\COM") + (number ? number : "0");
}

TCommHandle Open(const char* variable) {
    std::string reason;
    TCommHandle device = CreateCommFile(Port(variable), &reason);
    EXPECT_TRUE(device) << reason;
    if (!device) return device;
    TDcb dcb;
    EXPECT_TRUE(device->GetCommState(dcb));
    dcb.BaudRate = 9600;
    dcb.Flags = DCB_BINARY;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    EXPECT_TRUE(device->SetCommState(dcb));
    EXPECT_TRUE(device->SetCommTimeouts({}));
    return device;
}

// Waits for the operation of Overlapped, as the workers do.
std::uint32_t Finish(TCommDevice& device, TOverlapped& overlapped, bool completed,
                     std::uint32_t count) {
    if (completed) return count;
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    std::uint32_t moved = 0;
    EXPECT_TRUE(device.GetOverlappedResult(overlapped, moved, true)) << GetLastError();
    return moved;
}

TEST(Win32Comm, OpeningAPortThatIsNotThereFailsWithItsNameAndTheSystemsReason) {
    std::string reason;
    SetLastError(0);
    EXPECT_FALSE(CreateCommFile("\\\\.\\COM199", &reason));
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(reason.rfind("\\\\.\\COM199: ", 0), 0u) << reason;
}

// Wine lets a second handle open the same port, which Windows refuses; and a pseudo-terminal
// has no DTR to drive. Neither is looked at here.
TEST(Win32Comm, APortKeepsItsSettings) {
    TCommHandle a = Open("KEYDEC_PORT_A");
    ASSERT_TRUE(a);
    TDcb dcb;
    ASSERT_TRUE(a->GetCommState(dcb));
    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.Flags & (DCB_OUTX | DCB_INX | DCB_OUTX_CTS_FLOW), 0u);
    EXPECT_TRUE(a->SetupComm(2048, 4096));
    std::uint32_t modem = 0;
    a->GetCommModemStatus(modem);  // must not hang on a line that has no modem lines
}

// Waits for events as the status worker does: a wait that fails is tried again (Wine ends a
// pending wait as aborted at times). Returns the bits of the first wait that holds Wanted.
std::uint32_t WaitLikeTheWorker(TCommDevice& device, std::uint32_t Wanted) {
    loop::TEvent done(true);
    TOverlapped wait{&done};
    for (int pass = 0; pass < 100; ++pass) {
        std::uint32_t events = 0;
        bool completed = device.WaitCommEvent(events, wait);
        if (!completed && GetLastError() == ERROR_IO_PENDING) {
            std::uint32_t unused = 0;
            completed = device.GetOverlappedResult(wait, unused, true);
            EXPECT_TRUE(done.WaitFor(0ms)) << "the end of a wait sets the caller's event";
        }
        if (completed && (events & Wanted)) return events;
        std::this_thread::sleep_for(50ms);
    }
    return 0;
}

// The mask the reader uses holds the modem-status events; a driver that refuses them still
// reports received bytes, and closing still ends the wait.
TEST(Win32Comm, ReceivedBytesAreReportedWhateverTheDriverRefusesOfTheMask) {
    TCommHandle a = Open("KEYDEC_PORT_A");
    TCommHandle b = Open("KEYDEC_PORT_B");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->SetCommMask(EV_RXCHAR | EV_TXEMPTY | EV_CTS | EV_DSR | EV_RLSD | EV_BREAK |
                               EV_ERR | EV_RING));
    loop::TEvent writeDone(true), readDone(true);
    TOverlapped write{&writeDone}, read{&readDone};
    std::uint32_t sent = 0;
    const bool wrote = b->WriteFile("hello", 5, sent, write);
    EXPECT_EQ(Finish(*b, write, wrote, sent), 5u);
    EXPECT_TRUE(WaitLikeTheWorker(*a, EV_RXCHAR) & EV_RXCHAR);

    std::uint32_t errors = 0;
    TComStat stat;
    for (int i = 0; i < 100 && stat.cbInQue < 5; ++i) {
        ASSERT_TRUE(a->ClearCommError(errors, &stat));
        if (stat.cbInQue < 5) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(stat.cbInQue, 5u);
    char buffer[8] = {};
    std::uint32_t got = 0;
    const bool readAtOnce = a->ReadFile(buffer, 5, got, read);
    EXPECT_EQ(Finish(*a, read, readAtOnce, got), 5u);
    EXPECT_EQ(std::string(buffer, 5), "hello");

    // An empty mask ends a pending wait with no bits, from another thread.
    loop::TEvent waitDone(true);
    TOverlapped wait{&waitDone};
    std::uint32_t events = 0xFFFF;
    if (!a->WaitCommEvent(events, wait)) {
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
        std::thread closer([&] {
            std::this_thread::sleep_for(50ms);
            a->SetCommMask(0);
        });
        std::uint32_t unused = 0;
        const bool ok = a->GetOverlappedResult(wait, unused, true);
        EXPECT_TRUE(ok || GetLastError() == ERROR_OPERATION_ABORTED) << GetLastError();
        closer.join();
        EXPECT_EQ(events, 0u);
    }
}

// EV_RXCHAR stands for bytes that came since the previous wait, not for bytes still waiting
// to be read (Wine's driver reports those again and again): the status worker would go round
// without its pause while the read worker takes them. An empty mask ends a wait left pending so.
TEST(Win32Comm, ReceivedBytesAreReportedOnceAndNewOnesAgain) {
    TCommHandle a = Open("KEYDEC_PORT_A");
    TCommHandle b = Open("KEYDEC_PORT_B");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->SetCommMask(EV_RXCHAR | EV_ERR));
    loop::TEvent writeDone(true);
    TOverlapped write{&writeDone};
    const auto send = [&](const char* text) {
        std::uint32_t sent = 0;
        const bool wrote = b->WriteFile(text, 3, sent, write);
        ASSERT_EQ(Finish(*b, write, wrote, sent), 3u);
    };
    send("one");
    ASSERT_TRUE(WaitLikeTheWorker(*a, EV_RXCHAR) & EV_RXCHAR);
    std::this_thread::sleep_for(50ms);  // all three in, none read

    loop::TEvent waitDone(true);
    TOverlapped wait{&waitDone};
    std::uint32_t events = 0;
    // At most twice more for bytes of "one" that came after its report.
    bool completed = true;
    for (int i = 0; i < 3 && completed; ++i) completed = a->WaitCommEvent(events, wait);
    ASSERT_FALSE(completed) << "nothing new: " << events;
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    send("two");
    std::uint32_t unused = 0;
    ASSERT_TRUE(a->GetOverlappedResult(wait, unused, true)) << GetLastError();
    EXPECT_EQ(events & EV_RXCHAR, EV_RXCHAR);
    EXPECT_TRUE(waitDone.WaitFor(0ms));

    std::this_thread::sleep_for(50ms);
    completed = true;
    for (int i = 0; i < 3 && completed; ++i) {
        events = 0xFFFF;
        completed = a->WaitCommEvent(events, wait);
    }
    ASSERT_FALSE(completed);
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    ASSERT_TRUE(a->SetCommMask(0));
    EXPECT_TRUE(a->GetOverlappedResult(wait, unused, true) ||
                GetLastError() == ERROR_OPERATION_ABORTED);
    EXPECT_EQ(events, 0u);

    std::uint32_t errors = 0;
    TComStat stat;
    ASSERT_TRUE(a->ClearCommError(errors, &stat));
    EXPECT_EQ(stat.cbInQue, 6u) << "the bytes are all there to be read";
    a->PurgeComm(PURGE_RXCLEAR);  // none left for the next test
}

TEST(Win32Comm, PurgingAbortsAPendingRead) {
    TCommHandle a = Open("KEYDEC_PORT_A");
    ASSERT_TRUE(a);
    loop::TEvent done(true);
    TOverlapped read{&done};
    char buffer[4];
    std::uint32_t got = 0;
    ASSERT_FALSE(a->ReadFile(buffer, 4, got, read));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    std::thread purger([&] {
        std::this_thread::sleep_for(50ms);
        a->PurgeComm(PURGE_RXABORT | PURGE_RXCLEAR);
    });
    std::uint32_t moved = 0;
    EXPECT_FALSE(a->GetOverlappedResult(read, moved, true));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    purger.join();
}

// The component itself, with its five workers, over the real driver.
TEST(Win32Comm, TheComponentSendsAndReceivesThroughTheDriver) {
    TCommHandle b = Open("KEYDEC_PORT_B");
    ASSERT_TRUE(b);
    TCommPort port;
    port.SetComNumber(std::atoi(std::getenv("KEYDEC_PORT_A")));
    port.SetOpen(true);
    ASSERT_TRUE(port.GetOpen());
    EXPECT_EQ(port.PutString("probe"), 5u);

    loop::TEvent done(true);
    TOverlapped read{&done};
    char buffer[8] = {};
    std::uint32_t got = 0;
    const bool atOnce = b->ReadFile(buffer, 5, got, read);
    EXPECT_EQ(Finish(*b, read, atOnce, got), 5u);
    EXPECT_EQ(std::string(buffer, 5), "probe");

    std::uint32_t sent = 0;
    loop::TEvent writeDone(true);
    TOverlapped write{&writeDone};
    const bool wrote = b->WriteFile("answer", 6, sent, write);
    Finish(*b, write, wrote, sent);
    for (int i = 0; i < 200 && port.GetInBuffUsed() < 6; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(port.GetInBuffUsed(), 6u);
    char answer[6];
    EXPECT_EQ(port.GetBlock(answer, 6), 6u);
    EXPECT_EQ(std::string(answer, 6), "answer");
    port.SetOpen(false);
    EXPECT_FALSE(port.GetOpen());
}

}  // namespace
}  // namespace keydec::comm
