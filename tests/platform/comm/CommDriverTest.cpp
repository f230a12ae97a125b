// The device semantics every line shares, shown on the in-memory line.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/comm/CommDriver.h"
#include "platform/comm/CommOpen.h"
#include "tests/support/FakeComm.h"

namespace keydec::comm {
namespace {

using namespace std::chrono_literals;

// An overlapped record tied to its own event. The record holds the address of Event, so a copy
// would still point at the event of the first one. It has to outlive the operation started with
// it.
struct TOp {
    loop::TEvent Event{true};
    TOverlapped Ov;
    TOp() { Ov.hEvent = &Event; }
    bool Done() const { return Ov.Internal != ERROR_IO_PENDING; }
};

class CommDriverTest : public ::testing::Test {
protected:
    // Declared before Dev because the device is opened by this name, and destroyed after it, so
    // the line is still there when the handle closes.
    TFakeLine Line{"fake-driver"};
    TCommHandle Dev = CreateCommFile("fake-driver");

    // ClearCommError also clears the latched line errors, so a test that wants to see those must
    // not call this first.
    std::uint32_t InQue() {
        std::uint32_t errors = 0;
        TComStat stat;
        Dev->ClearCommError(errors, &stat);
        return stat.cbInQue;
    }
};

TEST_F(CommDriverTest, EventsAreLatchedUntilTheNextWait) {
    ASSERT_TRUE(Dev);
    Dev->SetCommMask(EV_RXCHAR | EV_CTS);
    // These events come before any wait is started. The driver must keep them and give both to the
    // first wait in one result.
    Line.Send("a");
    Line.SetCts(true);
    Line.SetDsr(true);  // not in the mask: never reported
    TOp op;
    std::uint32_t bits = 0;
    ASSERT_TRUE(Dev->WaitCommEvent(bits, op.Ov)) << "events since the mask was set";
    EXPECT_EQ(bits, EV_RXCHAR | EV_CTS);

    // The first wait used up the latched bits, so this one stays pending. The driver writes into
    // later on completion, so the variable must live until then.
    std::uint32_t later = 0;
    EXPECT_FALSE(Dev->WaitCommEvent(later, op.Ov));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    std::thread farEnd([&] {
        // The pause lets the main thread block in the waiting call first; the result is the same
        // if the byte comes earlier.
        std::this_thread::sleep_for(20ms);
        Line.Send("b");
    });
    std::uint32_t n = 0;
    EXPECT_TRUE(Dev->GetOverlappedResult(op.Ov, n, true));
    farEnd.join();
    EXPECT_EQ(later, EV_RXCHAR);
}

TEST_F(CommDriverTest, SetCommMaskCompletesAPendingWaitAndAnEmptyMaskRefusesWaits) {
    Dev->SetCommMask(EV_RXCHAR);
    TOp op;
    // A value no event gives, so the 0 below proves that completion wrote to it.
    std::uint32_t bits = 123;
    ASSERT_FALSE(Dev->WaitCommEvent(bits, op.Ov));
    // A change of mask ends the pending wait as a success with no event bits, not as an error.
    Dev->SetCommMask(0);
    std::uint32_t n = 0;
    EXPECT_TRUE(Dev->GetOverlappedResult(op.Ov, n, true));
    EXPECT_EQ(bits, 0u);
    EXPECT_FALSE(Dev->WaitCommEvent(bits, op.Ov));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(CommDriverTest, ReadsCompleteAtOnceUpToTheQueueAndWaitForTheRest) {
    Dev->SetupComm(8, 8);
    Line.Send("0123456789AB");
    EXPECT_EQ(InQue(), 8u) << "the queue holds its size";
    // Unread counts the 8 bytes in the queue and the 4 still below it.
    EXPECT_EQ(Line.Unread(), 12u);

    char buf[16] = {};
    TOp op;
    std::uint32_t got = 0;
    // Six of the 8 queued bytes are taken at once. The 2 left and the 4 from below make the 6 in
    // the queue afterwards.
    ASSERT_TRUE(Dev->ReadFile(buf, 6, got, op.Ov));
    EXPECT_EQ(std::string(buf, got), "012345");
    EXPECT_EQ(InQue(), 6u) << "the line moved up what waited below";

    // Eight are asked for and 6 are there, so the read stays pending until CD brings the missing
    // 2.
    ASSERT_FALSE(Dev->ReadFile(buf, 8, got, op.Ov));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    Line.Send("CD");
    std::uint32_t n = 0;
    ASSERT_TRUE(Dev->GetOverlappedResult(op.Ov, n, true));
    EXPECT_EQ(std::string(buf, n), "6789ABCD");

    // The queue is empty by now, so even one byte has to be waited for, and the abort finds a read
    // to end.
    ASSERT_FALSE(Dev->ReadFile(buf, 1, got, op.Ov));
    Dev->PurgeComm(PURGE_RXABORT);
    EXPECT_FALSE(Dev->GetOverlappedResult(op.Ov, n, true));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
}

TEST_F(CommDriverTest, PurgeClearDiscardsTheQueueAndWhatWaitsBelowIt) {
    Dev->SetupComm(4, 4);
    Line.Send("abcdefgh");
    // Four bytes are in the queue and four wait below it. Clearing the queue alone would let the
    // others move up into it.
    Dev->PurgeComm(PURGE_RXCLEAR);
    EXPECT_EQ(InQue(), 0u);
    EXPECT_EQ(Line.Unread(), 0u);
}

TEST_F(CommDriverTest, HeldWritesStayPendingUntilReleasedOrAborted) {
    const char data[] = "hello";
    TOp op;
    std::uint32_t sent = 0, n = 0;
    ASSERT_TRUE(Dev->WriteFile(data, 5, sent, op.Ov));
    // TakeSent also empties the record, so the last check of the test sees just the later writes.
    EXPECT_EQ(Line.TakeSent(), "hello");

    Line.HoldTransmitter(true);
    ASSERT_FALSE(Dev->WriteFile(data, 5, sent, op.Ov));
    std::uint32_t errors = 0;
    TComStat stat;
    Dev->ClearCommError(errors, &stat);
    EXPECT_EQ(stat.cbOutQue, 5u);
    Line.HoldTransmitter(false);
    ASSERT_TRUE(Dev->GetOverlappedResult(op.Ov, n, true));
    EXPECT_EQ(n, 5u);

    TDcb dcb;
    // The current block is read first, so that the flow control flag is the one thing changed.
    Dev->GetCommState(dcb);
    dcb.Flags |= DCB_OUTX_CTS_FLOW;
    Dev->SetCommState(dcb);
    ASSERT_FALSE(Dev->WriteFile(data, 5, sent, op.Ov)) << "CTS is off";
    EXPECT_FALSE(op.Event.WaitFor(30ms));
    Line.SetCts(true);
    ASSERT_TRUE(Dev->GetOverlappedResult(op.Ov, n, true));

    Line.HoldTransmitter(true);
    ASSERT_FALSE(Dev->WriteFile(data, 5, sent, op.Ov));
    Dev->PurgeComm(PURGE_TXABORT);
    EXPECT_FALSE(Dev->GetOverlappedResult(op.Ov, n, true));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    // Two writes got through, one after the release and one after CTS came on. The aborted one
    // left nothing on the line.
    EXPECT_EQ(Line.TakeSent(), "hellohello");
}

TEST_F(CommDriverTest, TheControlBlockIsCheckedAndItsControlModesDriveTheLines) {
    TDcb dcb;
    Dev->GetCommState(dcb);
    // Both control fields are zero here, and changing to that mode drops the two lines.
    dcb.Flags = DCB_BINARY;  // DTR and RTS control disabled
    ASSERT_TRUE(Dev->SetCommState(dcb));
    EXPECT_FALSE(Line.Dtr());
    EXPECT_FALSE(Line.Rts());
    // Raised by hand while control is disabled. The next block differs just in its baud rate, so
    // applying it must not drop DTR again.
    Dev->EscapeCommFunction(SETDTR);
    dcb.BaudRate = 19200;
    ASSERT_TRUE(Dev->SetCommState(dcb));
    EXPECT_TRUE(Line.Dtr()) << "an unchanged control mode leaves the line alone";
    dcb.Flags = 0x1311;  // both enabled
    ASSERT_TRUE(Dev->SetCommState(dcb));
    EXPECT_TRUE(Line.Rts());

    struct {
        // Two stop bits do not go with 5 data bits, one and a half are refused with 8, and a size
        // of 4 is too small.
        std::uint8_t ByteSize, StopBits;
        bool Valid;
    } const cases[] = {{5, TWOSTOPBITS, false},
                       {8, ONE5STOPBITS, false},
                       {5, ONE5STOPBITS, true},
                       {4, ONESTOPBIT, false},
                       {6, TWOSTOPBITS, true}};
    for (const auto& c : cases) {
        TDcb before = Line.State();
        TDcb next = before;
        next.ByteSize = c.ByteSize;
        next.StopBits = c.StopBits;
        EXPECT_EQ(Dev->SetCommState(next), c.Valid) << int(c.ByteSize) << "/" << int(c.StopBits);
        // A refused block must leave the whole former state, not just the bad field. An accepted
        // one is the start for the next case.
        EXPECT_EQ(Line.State(), c.Valid ? next : before);
    }
}

TEST_F(CommDriverTest, AHungUpLineReportsOnceAndGoesQuiet) {
    Dev->SetCommMask(EV_RXCHAR | EV_ERR);
    Line.Send("xy");
    Line.HangUp();
    // Sent after the hang-up and lost, which is why the queue holds 2 bytes further down and not
    // 3.
    Line.Send("z");
    TOp op;
    std::uint32_t bits = 0;
    ASSERT_TRUE(Dev->WaitCommEvent(bits, op.Ov));
    EXPECT_EQ(bits, EV_RXCHAR | EV_ERR);
    EXPECT_FALSE(Dev->WaitCommEvent(bits, op.Ov)) << "nothing more to report";
    EXPECT_FALSE(op.Event.WaitFor(30ms));
    // Ends the wait left pending above, which still refers to op and bits.
    Dev->SetCommMask(0);

    EXPECT_EQ(InQue(), 2u) << "what arrived before can still be read";
    std::uint32_t status = 0;
    EXPECT_FALSE(Dev->GetCommModemStatus(status));
    EXPECT_FALSE(Dev->EscapeCommFunction(SETDTR));
    const char data[] = "w";
    std::uint32_t sent = 0;
    TOp write;
    EXPECT_FALSE(Dev->WriteFile(data, 1, sent, write.Ov));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING) << "a write waits instead of failing at once";
    Dev.reset();
    // The record belongs to the test, so it can be read after the device is gone.
    EXPECT_EQ(write.Ov.Internal, ERROR_OPERATION_ABORTED) << "closing ends it";
}

TEST_F(CommDriverTest, LineErrorsAndBreaksAreClearedByClearCommError) {
    Dev->SetCommMask(EV_ERR | EV_BREAK);
    Line.LineError(CE_FRAME | CE_OVERRUN);
    Line.Break();
    TOp op;
    std::uint32_t bits = 0;
    ASSERT_TRUE(Dev->WaitCommEvent(bits, op.Ov));
    EXPECT_EQ(bits, EV_ERR | EV_BREAK);
    std::uint32_t errors = 0;
    // The first call hands over the gathered errors and resets them, so the second gives 0. The
    // status block may be left out.
    Dev->ClearCommError(errors, nullptr);
    EXPECT_EQ(errors, CE_FRAME | CE_OVERRUN | CE_BREAK);
    Dev->ClearCommError(errors, nullptr);
    EXPECT_EQ(errors, 0u);
}

TEST(FakeLineTest, OpensOnceAndNotWhenAbsent) {
    TFakeLine line("fake-open");
    auto first = CreateCommFile("fake-open");
    ASSERT_TRUE(first);
    std::string reason;
    EXPECT_FALSE(CreateCommFile("fake-open", &reason));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_NE(reason.find("in use"), std::string::npos);
    // The port must be free again first, or the next refusal could come from its being in use and
    // not from its absence.
    first.reset();
    line.SetPresent(false);
    EXPECT_FALSE(CreateCommFile("fake-open"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Refused attempts are not counted, neither the busy one nor the absent one.
    EXPECT_EQ(line.Opens(), 1);
}

}  // namespace
}  // namespace keydec::comm
