// Closing the port in every situation that has gone wrong before, each many times over, with
// busy threads beside it and a watchdog that names a case that hangs.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "PortTestSupport.h"
#include "serial/CommPort.h"
#include "tests/support/FakeComm.h"

namespace keydec {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using comm::TFakeLine;
using keydec::testing::PumpFor;
using keydec::testing::PumpUntil;
using loop::MainLoop;

// Ends the program with the case's name when a case does not finish in time, instead of
// leaving the test to hang until CTest kills it without a word.
class TWatchdog {
public:
    TWatchdog(std::string Name, std::chrono::seconds Limit)
        : FName(std::move(Name)), FThread([this, Limit] {
              std::unique_lock<std::mutex> lock(FMutex);
              // The predicate is tested before waiting and after each wake-up, so neither an early
              // finish nor a spurious wake-up is taken for a hang.
              if (!FCond.wait_for(lock, Limit, [this] { return FDone; })) {
                  std::fprintf(stderr, "hung: %s\n", FName.c_str());
                  // _Exit runs no destructors or exit handlers, which could themselves wait for
                  // the thread that hangs.
                  std::_Exit(3);
              }
          }) {}
    ~TWatchdog() {
        {
            // The flag is set under the lock; otherwise the thread could see it unset, miss the
            // notification just before falling asleep, and end the program at the limit although
            // the case had finished.
            std::lock_guard<std::mutex> lock(FMutex);
            FDone = true;
        }
        FCond.notify_all();
        FThread.join();
    }

private:
    std::string FName;
    std::mutex FMutex;
    std::condition_variable FCond;
    bool FDone = false;
    // Declared last, so the mutex, condition and flag it uses exist before the thread starts.
    std::thread FThread;
};

// Threads that only burn CPU, so that the workers are not always scheduled at once.
class TBusyLoops {
public:
    explicit TBusyLoops(unsigned Count) {
        for (unsigned i = 0; i < Count; ++i)
            FThreads.emplace_back([this] {
                // Relaxed order is enough, since the flag announces no other data.
                while (!FStop.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~TBusyLoops() {
        FStop = true;
        for (auto& t : FThreads) t.join();
    }

private:
    std::atomic<bool> FStop{false};
    std::vector<std::thread> FThreads;
};

// What a case works with. The counters are raised by the handlers the test installs, so a case
// that sets its own OnClose has to count closings itself.
struct TRun {
    TFakeLine& Line;
    TCommPort& Port;
    int Opens = 0;
    int Closes = 0;
};

Clock::duration TimeToClose(TCommPort& Port) {
    const auto start = Clock::now();
    Port.SetOpen(false);
    return Clock::now() - start;
}

struct TCloseCase {
    const char* Name;
    int Repeats;
    std::function<void(TRun&)> Run;
};

// The cases run in this order, each on a new line and port every time. An ASSERT leaves only the
// case's own function, so the test looks for failures after each run.
const TCloseCase kCases[] = {
    {"right after opening, the queued bytes still go out", 40,
     [](TRun& r) {
         r.Port.SetOpen(true);
         ASSERT_EQ(r.Port.PutString("queued"), 6u);
         r.Port.SetOpen(false);
         EXPECT_EQ(r.Line.TakeSent(), "queued");
     }},
    {"a short pause of the transmitter is waited out", 2,
     [](TRun& r) {
         r.Port.SetOpen(true);
         r.Line.HoldTransmitter(true);
         ASSERT_EQ(r.Port.PutString("paused"), 6u);
         // Closing holds up this thread while it waits for the transmitter, so the release has to
         // come from another one.
         std::thread resume([&] {
             std::this_thread::sleep_for(300ms);
             r.Line.HoldTransmitter(false);
         });
         r.Port.SetOpen(false);
         resume.join();
         EXPECT_EQ(r.Line.TakeSent(), "paused");
     }},
    {"a stalled transmitter is given up", 1,
     [](TRun& r) {
         r.Port.SetOpen(true);
         r.Line.HoldTransmitter(true);
         r.Port.PutString("never sent");
         EXPECT_LT(TimeToClose(r.Port), 4s);
         EXPECT_EQ(r.Line.TakeSent(), "");
     }},
    {"a line that has gone is given up at once", 3,
     [](TRun& r) {
         r.Port.SetOpen(true);
         r.Line.HoldTransmitter(true);
         r.Port.PutString("lost");
         r.Line.HangUp();
         // The limit is well below the 4 s allowed for a stalled transmitter, so a lost line has
         // to be told apart from a slow one.
         EXPECT_LT(TimeToClose(r.Port), 1500ms);
     }},
    {"from OnDataReceived", 8,
     [](TRun& r) {
         r.Port.OnDataReceived = [](TCommPort* port, std::uint32_t) { port->SetOpen(false); };
         r.Port.SetOpen(true);
         r.Port.PutString("out");
         r.Line.Send("in");
         ASSERT_TRUE(PumpUntil([&] { return !r.Port.GetOpen(); }));
         EXPECT_EQ(r.Closes, 1);
         EXPECT_FALSE(r.Line.IsOpen());
         EXPECT_EQ(r.Line.TakeSent(), "out");
         // Without this the next bytes would close the port again; with no handler to take them,
         // the 5 bytes of "again" stay in the buffer to be counted.
         r.Port.OnDataReceived = nullptr;
         r.Port.SetOpen(true);
         r.Line.Send("again");
         EXPECT_TRUE(PumpUntil([&] { return r.Port.GetInBuffUsed() == 5; }));
     }},
    {"from a line-event handler", 5,
     [](TRun& r) {
         r.Port.OnCTSSignal = [](TCommPort* port) { port->SetOpen(false); };
         r.Port.SetOpen(true);
         r.Line.SetCts(true);
         ASSERT_TRUE(PumpUntil([&] { return !r.Port.GetOpen(); }));
         EXPECT_EQ(r.Closes, 1);
         r.Line.SetCts(false);
         r.Port.OnCTSSignal = nullptr;
         r.Port.SetOpen(true);
         EXPECT_TRUE(r.Port.GetOpen());
     }},
    {"closed and reopened by a handler", 8,
     [](TRun& r) {
         r.Port.OnDataReceived = [](TCommPort* port, std::uint32_t) {
             // The size is changed only once; without the test each arrival would close and reopen
             // the port again. Hence one closing and two openings, the first of them by the case
             // itself.
             if (port->GetInSize() != 64) port->SetIBuffSize(64);
         };
         r.Port.SetOpen(true);
         r.Line.Send("first");
         ASSERT_TRUE(PumpUntil([&] { return r.Closes == 1 && r.Opens == 2; }));
         EXPECT_TRUE(r.Port.GetOpen());
         EXPECT_EQ(r.Port.GetInBuffFree(), 64u);
         r.Line.Send("second");
         ASSERT_TRUE(PumpUntil([&] { return r.Port.GetInBuffUsed() == 6; }));
         char buf[8];
         ASSERT_EQ(r.Port.GetBlock(buf, sizeof buf), 6u);
         EXPECT_EQ(std::string(buf, 6), "second");
     }},
    {"reopened by OnClose while the buffer size changes", 20,
     [](TRun& r) {
         r.Port.SetIBuffSize(16);
         r.Port.SetOpen(true);
         // Replaces the counting handler, so it counts for itself. Reopening only on the first
         // closing happens in the middle of SetIBuffSize below.
         r.Port.OnClose = [&r](TCommPort* port) {
             ++r.Closes;
             if (r.Closes == 1) port->SetOpen(true);
         };
         r.Port.SetIBuffSize(4096);
         ASSERT_TRUE(r.Port.GetOpen());
         EXPECT_EQ(r.Port.GetInBuffFree(), 4096u) << "the new size, as the property says";
         std::string sent;
         // 3000 bytes fit the new size of 4096 but not the old 16, so they arrive whole only if
         // the reopened port has the new buffer.
         for (int i = 0; i < 3000; ++i) sent += static_cast<char>('A' + i % 26);
         r.Line.Send(sent);
         ASSERT_TRUE(PumpUntil([&] { return r.Port.GetInBuffUsed() == sent.size(); }));
         std::string got(sent.size(), '\0');
         ASSERT_EQ(r.Port.GetBlock(got.data(), 4096), sent.size());
         EXPECT_EQ(got, sent);
         // A handler that always reopens: destroying the component must not reopen.
         r.Port.OnClose = [](TCommPort* port) { port->SetOpen(true); };
     }},
};

TEST(CommPortCloseTest, EveryCaseClosesCleanlyTimeAfterTime) {
    MainLoop().AttachToCurrentThread();
    // Half the processors, but from 1 to 4 threads: 6 give 3. hardware_concurrency may return 0,
    // which the lower bound covers.
    TBusyLoops load(std::min(4u, std::max(1u, std::thread::hardware_concurrency() / 2)));
    for (const TCloseCase& c : kCases) {
        for (int i = 0; i < c.Repeats; ++i) {
            SCOPED_TRACE(std::string(c.Name) + ", run " + std::to_string(i));
            // Made before the line and the port, so it is destroyed after them and its limit also
            // covers their destructors.
            TWatchdog watchdog(c.Name, 20s);
            // Stands outside the inner block so that it outlives the port and can be asked
            // afterwards whether the device was closed. The name matches port number 8 below.
            TFakeLine line("\\\\.\\COM8");
            {
                TCommPort port;
                port.SetComNumber(8);
                TRun run{line, port};
                port.OnOpen = [&](TCommPort*, std::int32_t) { ++run.Opens; };
                port.OnClose = [&](TCommPort*) { ++run.Closes; };
                c.Run(run);
                // In the last case the handler asks for a reopening here, which leaves the final
                // closing to the destructor.
                port.SetOpen(false);
                line.HoldTransmitter(false);
            }
            EXPECT_FALSE(line.IsOpen()) << "the destroyed component left the device open";
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace keydec
