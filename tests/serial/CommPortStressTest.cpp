// The port component under load over a pseudo-terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "PortTestSupport.h"
#include "platform/comm/CommOpen.h"
#include "serial/CommPort.h"
#include "tests/support/PtyPair.h"

namespace keydec {
namespace {

using namespace std::chrono_literals;
using keydec::testing::ProcessCpuTime;
using keydec::testing::PumpUntil;
using keydec::testing::TPtyPair;
using loop::MainLoop;

// Each step multiplies and adds in 32 unsigned bits, where overflow simply wraps, and keeps the
// top byte: Seed 1 gives 0x41C67EA6 and so 0x41 first. The low byte would repeat after 256 steps
// and hide a loss of exactly 256 bytes. The same Count and Seed give the same bytes, so a test can
// compare with what it sent.
std::string Pattern(std::size_t Count, unsigned Seed) {
    std::string s(Count, '\0');
    std::uint32_t x = Seed;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

class CommPortStressTest : public ::testing::Test {
protected:
    CommPortStressTest() {
        MainLoop().AttachToCurrentThread();
        comm::MapCommPort(6, Pty.Path);
        Port.SetComNumber(6);
    }
    ~CommPortStressTest() override { comm::MapCommPort(6, ""); }

    // Pty is declared before Port and so is destroyed after it: a port still open at the end
    // closes while its pseudo-terminal exists.
    TPtyPair Pty;
    TCommPort Port;
};

TEST_F(CommPortStressTest, AMebibyteEachWayArrivesWholeAndInOrder) {
    constexpr std::size_t kSize = 1 << 20;
    const std::string in = Pattern(kSize, 1), out = Pattern(kSize, 2);
    std::string received, farEnd;
    received.reserve(kSize);
    // The handler runs while PumpUntil processes messages on this thread, so the condition below
    // can read received without a lock.
    Port.OnDataReceived = [&](TCommPort* sender, std::uint32_t) {
        char buf[4096];
        while (std::uint32_t n = sender->GetBlock(buf, sizeof buf)) received.append(buf, n);
    };
    // Between bursts the receive side waits for the status worker's 50 ms pick-up, and this
    // loop tops up the transmit ring only when it wakes; larger rings keep the test short
    // without changing what it checks.
    Port.SetIBuffSize(32768);
    Port.SetOBuffSize(65536);
    Port.SetOpen(true);
    // The far end needs threads of its own, because this thread has to keep processing messages
    // for the port.
    std::thread writer([&] { EXPECT_TRUE(Pty.Write(in, 60s)); });
    std::thread reader([&] { farEnd = Pty.Read(kSize, 60s); });
    std::size_t queued = 0;
    EXPECT_TRUE(PumpUntil(
        [&] {
            // PutBlock may take less than it is offered. The first call can take at most the 65536
            // bytes of the ring, and the next one goes on from there.
            queued +=
                Port.PutBlock(out.data() + queued, static_cast<std::uint32_t>(kSize - queued));
            // A full queued count only means that the last bytes are in the ring; joining the
            // reader waits for them to reach the far end.
            return received.size() == kSize && queued == kSize;
        },
        60s));
    writer.join();
    reader.join();
    EXPECT_TRUE(received == in) << "received " << received.size();
    EXPECT_TRUE(farEnd == out) << "far end got " << farEnd.size();
}

TEST_F(CommPortStressTest, FiveHundredOpenAndCloseCyclesUnderTraffic) {
    std::atomic<bool> stop{false};
    std::thread farEnd([&] {
        const std::string chunk = Pattern(64, 3);
        char buf[4096];
        while (!stop) {
            [[maybe_unused]] ssize_t w = write(Pty.Master, chunk.data(), chunk.size());
            // Reads until nothing is left. This relies on the master not blocking, or stop would
            // go unseen.
            while (read(Pty.Master, buf, sizeof buf) > 0) {
            }
            std::this_thread::sleep_for(200us);
        }
    });
    int opens = 0, closes = 0;
    std::uint64_t bytes = 0;
    Port.OnOpen = [&](TCommPort*, std::int32_t) { ++opens; };
    Port.OnClose = [&](TCommPort*) { ++closes; };
    Port.OnDataReceived = [&](TCommPort* sender, std::uint32_t) {
        char buf[256];
        while (std::uint32_t n = sender->GetBlock(buf, sizeof buf)) bytes += n;
    };
    const std::string ping = Pattern(300, 4);
    for (int i = 0; i < 500; ++i) {
        Port.SetOpen(true);
        ASSERT_TRUE(Port.GetOpen()) << "cycle " << i;
        Port.PutBlock(ping.data(), static_cast<std::uint32_t>(ping.size()));
        if (i % 5 == 0) std::this_thread::sleep_for(1ms);  // let events reach the hand-off
        MainLoop().ProcessMessages();
        Port.SetOpen(false);
    }
    stop = true;
    farEnd.join();
    // The last SetOpen(false) is followed by no message processing, so OnClose has to fire within
    // the call for the count to reach 500.
    EXPECT_EQ(opens, 500);
    EXPECT_EQ(closes, 500);
    EXPECT_GT(bytes, 0u);
}

TEST_F(CommPortStressTest, AHangUpInMidTrafficLeavesNoThreadSpinningAndClosesCleanly) {
    int errors = 0, closes = 0;
    std::uint64_t bytes = 0;
    Port.OnErrorSignal = [&](TCommPort*, std::int32_t) { ++errors; };
    Port.OnClose = [&](TCommPort*) { ++closes; };
    Port.OnDataReceived = [&](TCommPort* sender, std::uint32_t) {
        char buf[1024];
        while (std::uint32_t n = sender->GetBlock(buf, sizeof buf)) bytes += n;
    };
    Port.SetOpen(true);
    std::atomic<bool> stop{false};
    std::thread farEnd([&] {
        const std::string chunk = Pattern(1024, 5);
        char buf[4096];
        while (!stop) {
            [[maybe_unused]] ssize_t w = write(Pty.Master, chunk.data(), chunk.size());
            [[maybe_unused]] ssize_t r = read(Pty.Master, buf, sizeof buf);
            std::this_thread::sleep_for(100us);
        }
    });
    const std::string out = Pattern(4096, 6);
    // The condition also queues output whenever it is checked, which keeps both directions busy
    // until 20000 bytes have come in.
    ASSERT_TRUE(PumpUntil([&] {
        Port.PutBlock(out.data(), static_cast<std::uint32_t>(out.size()));
        return bytes > 20000;
    }));
    // The far end thread uses the master's descriptor, so it has to be finished before
    // CloseMaster.
    stop = true;
    farEnd.join();
    Port.PutBlock(out.data(), static_cast<std::uint32_t>(out.size()));
    Pty.CloseMaster();  // the far end is gone with bytes on their way both ways
    EXPECT_TRUE(PumpUntil([&] { return errors > 0; }, 2s));
    PumpUntil([] { return false; }, 100ms);
    // A dispatch reads the last event mask when it runs, so the one EV_ERR of the hang-up
    // can be handed over by two dispatches; after that the line stays quiet.
    const int reported = errors;

    // One spinning thread would use about 300 ms of processor time here, ten times the limit. The
    // test sleeps instead of pumping to add next to nothing itself.
    const auto cpu = ProcessCpuTime();
    std::this_thread::sleep_for(300ms);
    EXPECT_LT(ProcessCpuTime() - cpu, 30ms) << "some thread spins";
    // Events queued during the sleep are dispatched only now, so the error count is compared after
    // this.
    PumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(errors, reported) << "nothing more is reported";
    EXPECT_TRUE(Port.GetOpen());

    const auto start = std::chrono::steady_clock::now();
    Port.SetOpen(false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(Port.GetOpen());
}

}  // namespace
}  // namespace keydec
