// The port component on the in-memory line.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "PortTestSupport.h"
#include "serial/CommPort.h"
#include "tests/support/FakeComm.h"
#include "tests/support/ProcessCpuTime.h"

namespace keydec {
namespace {

using namespace std::chrono_literals;
using comm::TFakeLine;
using keydec::testing::ProcessCpuTime;
using keydec::testing::PumpFor;
using keydec::testing::PumpUntil;
using keydec::testing::TBoxRecorder;
using loop::MainLoop;

// Byte i is (i * 7 + Seed) % 251, so Pattern(3, 1) is 1, 8, 15. The sequence repeats after 251
// bytes, which does not divide the ring sizes used here: bytes shifted by a whole ring of 4096
// would not match.
std::string Pattern(std::size_t Count, int Seed = 0) {
    std::string s(Count, '\0');
    for (std::size_t i = 0; i < Count; ++i) s[i] = static_cast<char>((i * 7 + Seed) % 251);
    return s;
}

// Picks the write calls out of the line's log in the order they were made. The rfind from position
// 0 matches only at the start of an entry, and the number after the name is the byte count asked
// for.
std::vector<std::string> Writes(const TFakeLine& Line) {
    std::vector<std::string> writes;
    for (const auto& call : Line.Calls())
        if (call.rfind("WriteFile", 0) == 0) writes.push_back(call);
    return writes;
}

class CommPortTest : public ::testing::Test {
protected:
    CommPortTest() {
        MainLoop().AttachToCurrentThread();
        Port.SetComNumber(7);
    }
    // The name has to match the number 7 given to Port. Line is declared first, so it outlives
    // Port and is still there when Port's destructor closes it.
    TFakeLine Line{"\\\\.\\COM7"};
    TCommPort Port;
};

// A plain TEST without the fixture: there is no fake line behind the port, so what is checked here
// has to work with no device at all.
TEST(CommPortDefaultsTest, ANewComponentHasTheDefaultsAndTouchesNoDevice) {
    TCommPort port;
    EXPECT_EQ(port.GetComNumber(), 2);
    EXPECT_FALSE(port.GetOpen());
    EXPECT_FALSE(port.IsEnabled());
    EXPECT_EQ(port.GetBaudRate(), cbr9600);
    EXPECT_EQ(port.GetBaud(), 9600);
    EXPECT_EQ(port.GetControl(), ccNone);
    EXPECT_EQ(port.GetParity(), paNone);
    EXPECT_EQ(port.GetStopBits(), sb1_0);
    EXPECT_EQ(port.GetDataBits(), 8);
    EXPECT_EQ(port.GetInSize(), 2048u);
    EXPECT_EQ(port.GetOutSize(), 4096u);
    EXPECT_EQ(port.GetInBuffFree(), 2048u);
    EXPECT_EQ(port.GetOutBuffFree(), 4096u);
    EXPECT_EQ(port.GetInBuffUsed(), 0u);
    EXPECT_EQ(port.GetOutQueCount(), 0);
    EXPECT_EQ(port.GetXonLim(), 0);
    EXPECT_EQ(port.GetXoffLim(), 1024);
    EXPECT_EQ(port.GetXonChar(), 0x11);
    EXPECT_EQ(port.GetXoffChar(), 0x13);
    EXPECT_EQ(port.GetEventChar(), 0);
    // As a decimal number this is 509, the mask that the open test expects in SetCommMask. Of the
    // low nine bits only bit 1 is off.
    EXPECT_EQ(port.MonitorEvents.Word(), 0x01FD);
    EXPECT_FALSE(port.GetDTR() || port.GetRTS() || port.GetCTS() || port.GetDSR() ||
                 port.GetDCD() || port.GetRing());
    EXPECT_EQ(port.GetChar(), 0);
    EXPECT_EQ(port.PutChar('x'), 0u) << "closed";
    EXPECT_FALSE(port.GetModemState(1));
    EXPECT_FALSE(port.SetBreak(true));
}

TEST(CommPortDefaultsTest, SettersStoreOnlyWhatTheyAccept) {
    TCommPort port;
    port.SetDataBits(4);
    EXPECT_EQ(port.GetDataBits(), 8);
    port.SetDataBits(9);
    EXPECT_EQ(port.GetDataBits(), 8);
    port.SetDataBits(6);
    EXPECT_EQ(port.GetDataBits(), 6);
    port.SetBaud(9601);
    EXPECT_EQ(port.GetBaudRate(), cbr9600);
    port.SetBaudRate(cbr115200);
    EXPECT_EQ(port.GetBaud(), 115200);
    port.SetBaud(14400);
    EXPECT_EQ(port.GetBaudRate(), cbr14400);
    // SetBaud ignored the unknown 9601 and kept the old rate, but an enumerator out of range makes
    // GetBaud answer 0 instead of the earlier 14400.
    port.SetBaudRate(static_cast<TBaudRate>(15));
    EXPECT_EQ(port.GetBaud(), 0) << "outside the enumeration";

    // The stored limit is the smaller of the value asked for and the receive buffer size: 5000
    // with a buffer of 2048 becomes 2048, while 65535 fits into 100000 and stays.
    struct {
        std::uint32_t InSize;
        std::uint16_t Asked, Stored;
    } const limits[] = {
        {2048, 5000, 2048}, {100000, 5000, 5000}, {100000, 65535, 65535}, {100, 1024, 100}};
    for (const auto& c : limits) {
        // The size goes first, because the limit is cut to the size in force when it is set.
        port.SetIBuffSize(c.InSize);
        port.SetXoffLim(c.Asked);
        EXPECT_EQ(port.GetXoffLim(), c.Stored) << c.InSize << " " << c.Asked;
    }
}

TEST_F(CommPortTest, OpeningConfiguresTheDeviceInOrderAndThenDrivesTheLines) {
    Port.SetDTR(true);
    EXPECT_TRUE(Port.GetDTR()) << "closed: only stored";
    int opens = 0;
    std::int32_t error = -1;
    Port.OnOpen = [&](TCommPort* sender, std::int32_t e) {
        EXPECT_EQ(sender, &Port);
        ++opens;
        error = e;
    };
    Port.SetOpen(true);
    // The second call finds the port open already and must not raise OnOpen again, so opens stays
    // at 1.
    Port.SetOpen(true);
    ASSERT_TRUE(Port.GetOpen());
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(error, 0);

    auto calls = Line.Calls();
    const std::vector<std::string> expected = {"SetupComm 2048 4096", "SetCommTimeouts",
                                               "SetCommState", "SetCommMask 509"};
    // Stops the test before the next line could build a range past the end of calls.
    ASSERT_GE(calls.size(), expected.size());
    // Only the start of the log is compared, since the line settings and the port's workers add
    // calls after the configuration.
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + expected.size()), expected);
    auto setDtr = std::find(calls.begin(), calls.end(), "EscapeCommFunction 5");
    auto clrRts = std::find(calls.begin(), calls.end(), "EscapeCommFunction 4");
    // Both entries have to be found before their positions mean anything; a missing one would be
    // calls.end() and compare as the later one.
    EXPECT_TRUE(setDtr != calls.end() && clrRts != calls.end() && setDtr < clrRts)
        << "SetDTR then SetRTS after the configuration";
    EXPECT_TRUE(Line.Dtr());
    EXPECT_FALSE(Line.Rts());

    const comm::TDcb dcb = Line.State();
    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, comm::NOPARITY);
    EXPECT_EQ(dcb.StopBits, comm::ONESTOPBIT);
    EXPECT_EQ(dcb.Flags, 0x0001u);
    EXPECT_EQ(dcb.XonLim, 0);
    EXPECT_EQ(dcb.XoffLim, 1024);
    EXPECT_EQ(dcb.XonChar, 0x11);
    EXPECT_EQ(dcb.XoffChar, 0x13);
    EXPECT_EQ(dcb.EvtChar, 0);
}

TEST_F(CommPortTest, SettersReachTheDeviceWhileOpen) {
    Port.SetOpen(true);
    // ccNone comes last so that the return to 0x0001 also proves that the bits of the two
    // handshake modes are cleared and not merely added to.
    struct {
        TComControl Control;
        std::uint32_t Flags;
    } const controls[] = {{ccSoft, 0x1311}, {ccHard, 0x202D}, {ccNone, 0x0001}};
    for (const auto& c : controls) {
        Port.SetComControl(c.Control);
        EXPECT_EQ(Line.State().Flags, c.Flags);
    }
    Port.SetBaudRate(cbr256000);
    Port.SetParity(paMark);
    Port.SetEventChar('\n');
    EXPECT_EQ(Line.State().BaudRate, 256000u);
    EXPECT_EQ(Line.State().Parity, comm::MARKPARITY);
    EXPECT_EQ(Line.State().EvtChar, '\n');
}

TEST_F(CommPortTest, BadDataAndStopBitsAreWarnedAboutButKept) {
    Port.SetOpen(true);
    struct {
        std::uint16_t Bits;
        TStopBits Stop;
        const char* Warning;
    } const cases[] = {
        {8, sb1_5, "Invalid combination (6,7 or 8 data bits with 1.5 stop bits)"},
        {5, sb1_5, nullptr},
        {5, sb2_0, "Invalid combination (5 data bits with 2 stop bits)"},
        {6, sb2_0, nullptr},
    };
    for (const auto& c : cases) {
        // One stop bit goes with the data bit counts used here, so the change of data bits passes
        // through no bad pair. The recorder starts after it and sees only the boxes of the
        // SetStopBits call under test.
        Port.SetStopBits(sb1_0);
        Port.SetDataBits(c.Bits);
        TBoxRecorder boxes;
        Port.SetStopBits(c.Stop);
        // The stop bits are kept whether or not a warning was shown.
        EXPECT_EQ(Port.GetStopBits(), c.Stop);
        if (!c.Warning) {
            EXPECT_TRUE(boxes.Boxes.empty()) << c.Bits;
            continue;
        }
        ASSERT_EQ(boxes.Boxes.size(), 1u) << c.Bits;
        EXPECT_EQ(boxes.Boxes[0].Text, c.Warning);
        EXPECT_EQ(boxes.Boxes[0].Caption, "COM port warning");
        EXPECT_EQ(boxes.Boxes[0].Icon, loop::TMessageIcon::Warning);
    }
    // The loop left 2 stop bits behind, so this makes the bad pair of 5 and 2. It happens before
    // the recorder exists, so only the boxes of the reopening are counted.
    Port.SetDataBits(5);
    TBoxRecorder boxes;
    Port.ClosePort();
    Port.OpenPort();
    EXPECT_EQ(boxes.Boxes.size(), 2u) << "5 data bits with 2 stop bits warn twice on open";
}

// 5 data bits with 1.5 stop bits is valid, but 8 with 1.5 on the way to it is not.
TEST_F(CommPortTest, AValidPairIsAppliedWhateverOrderItsPartsAreSetIn) {
    std::int32_t error = -1;
    Port.OnOpen = [&](TCommPort*, std::int32_t e) { error = e; };
    // The port is still closed and has its 8 default data bits, so the pair is bad until the next
    // line. Opening looks only at the final pair.
    Port.SetStopBits(sb1_5);
    Port.SetDataBits(5);
    TBoxRecorder boxes;
    Port.SetOpen(true);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_EQ(Line.State().ByteSize, 5);
    EXPECT_EQ(Line.State().StopBits, comm::ONE5STOPBITS);

    // The same detour on an open port. When the device refuses 8 with 1.5 it keeps its earlier
    // state, so SetDataBits(5) has to send the stop bits along with the data bits, or one stop bit
    // would remain.
    Port.SetDataBits(8);
    Port.SetStopBits(sb1_0);
    Port.SetStopBits(sb1_5);  // refused by the device together with the 8 data bits
    Port.SetDataBits(5);
    EXPECT_EQ(Line.State().ByteSize, 5);
    EXPECT_EQ(Line.State().StopBits, comm::ONE5STOPBITS);
}

TEST_F(CommPortTest, AFailedOpenShowsItsBoxOnceAndChangesNothing) {
    Line.SetPresent(false);
    TBoxRecorder boxes;
    bool opened = false;
    Port.OnOpen = [&](TCommPort*, std::int32_t) { opened = true; };
    Port.SetOpen(true);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    const std::string& text = boxes.Boxes[0].Text;
    // Only the first line of the text is compared whole; the reason that follows is searched for
    // the device name and the error.
    EXPECT_EQ(text.substr(0, text.find('\n')), "Can't open COM port");
    EXPECT_NE(text.find("\\\\.\\COM7: no such device"), std::string::npos) << text;
    EXPECT_EQ(boxes.Boxes[0].Caption, "COM port error");
    EXPECT_EQ(boxes.Boxes[0].Icon, loop::TMessageIcon::Error);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(Port.GetOpen());
    EXPECT_FALSE(Port.IsEnabled());
    EXPECT_EQ(Port.PutChar('x'), 0u);
    // The refused PutChar left nothing in the transmit ring, so no stale byte waits for a later
    // open.
    EXPECT_EQ(Port.GetOutBuffFree(), 4096u);
}

TEST_F(CommPortTest, PortNumberAndBufferSizesCloseOrReopen) {
    std::string events;
    Port.OnOpen = [&](TCommPort*, std::int32_t) { events += "open "; };
    Port.OnClose = [&](TCommPort*) { events += "close "; };
    Port.SetOpen(true);
    // A new buffer size on an open port closes it and opens it again, so the handlers see both
    // events.
    Port.SetIBuffSize(4096);
    EXPECT_EQ(events, "open close open ");
    EXPECT_TRUE(Port.GetOpen());
    EXPECT_EQ(Port.GetInBuffFree(), 4096u);
    Port.SetOBuffSize(100);
    EXPECT_EQ(Port.GetOutBuffFree(), 100u);
    events.clear();
    // The number is the one already set, yet the port closes, and unlike after a size change it
    // stays closed.
    Port.SetComNumber(7);
    EXPECT_EQ(events, "close ");
    EXPECT_FALSE(Port.GetOpen());
    Port.SetOpen(false);
    EXPECT_EQ(events, "close ") << "closing a closed port raises nothing";
}

TEST_F(CommPortTest, DestroyingAnOpenComponentFiresOnClose) {
    // Declared outside the inner scope because the handler still adds to it while the port is
    // being destroyed. The fixture's own Port stays closed, which leaves the line free for this
    // one.
    int closes = 0;
    {
        TCommPort port;
        port.SetComNumber(7);
        port.OnClose = [&](TCommPort*) { ++closes; };
        port.SetOpen(true);
        ASSERT_TRUE(Line.IsOpen());
    }
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(Line.IsOpen());
}

TEST_F(CommPortTest, PutBlockTakesWhatFitsAndSendsItInTwoPiecesAcrossTheEnd) {
    Port.SetOpen(true);
    // With the transmitter held no byte leaves the ring, so the room is exactly 4096 and 904 of
    // the 5000 bytes are left to the caller.
    Line.HoldTransmitter(true);
    const std::string big = Pattern(5000);
    EXPECT_EQ(Port.PutBlock(big.data(), 5000), 4096u);
    EXPECT_EQ(Port.PutBlock("x", 1), 0u) << "full";
    EXPECT_EQ(Port.GetOutBuffFree(), 0u);
    Line.HoldTransmitter(false);
    ASSERT_TRUE(Line.WaitSent(4096, 2s));
    EXPECT_EQ(Line.TakeSent(), big.substr(0, 4096));
    // The line can have the bytes before the port has released their room in the ring, so this
    // waits for the count as well.
    ASSERT_TRUE(PumpUntil([&] { return Port.GetOutBuffUsed() == 0; }));

    // The start is at 4096 - 4096 = 0 now; move it to 4000 first.
    ASSERT_EQ(Port.PutBlock(big.data(), 4000), 4000u);
    ASSERT_TRUE(Line.WaitSent(4000, 2s));
    ASSERT_TRUE(PumpUntil([&] { return Port.GetOutBuffUsed() == 0; }));
    // Empties the record of sent bytes; otherwise the 4000 would satisfy the later wait for 150 at
    // once and spoil the comparison.
    Line.TakeSent();
    Line.HoldTransmitter(true);
    // These bytes lie at 4000 to 4049. The test waits until the worker has begun to write them,
    // for if all 150 were queued first it could send 96 up to the end in one write instead of 50
    // and 46.
    ASSERT_EQ(Port.PutBlock(big.data(), 50), 50u);
    ASSERT_TRUE(
        PumpUntil([&] { return !Writes(Line).empty() && Writes(Line).back() == "WriteFile 50"; }));
    // Drops the write of 50 from the log, so that only the two pieces of the next block are
    // compared.
    Line.ClearCalls();
    EXPECT_EQ(Port.PutBlock(big.data() + 50, 100), 100u) << "46 bytes up to the end, 54 from 0";
    Line.HoldTransmitter(false);
    ASSERT_TRUE(Line.WaitSent(150, 2s));
    EXPECT_EQ(Line.TakeSent(), big.substr(0, 150));
    ASSERT_TRUE(PumpUntil([&] { return Port.GetOutBuffUsed() == 0; }));
    EXPECT_EQ(Writes(Line), (std::vector<std::string>{"WriteFile 46", "WriteFile 54"}));
}

TEST_F(CommPortTest, AnEmptyStringQueuesNothingAndWakesNobody) {
    Port.SetOpen(true);
    Line.ClearCalls();
    EXPECT_EQ(Port.PutString(""), 0u);
    // Gives the write worker time to make a wrong write. The two bytes queued afterwards show that
    // it was quiet for lack of work and not because it had stopped.
    PumpFor(30ms);
    EXPECT_TRUE(Writes(Line).empty());
    EXPECT_EQ(Port.PutString("ab"), 2u);
    EXPECT_TRUE(Line.WaitSent(2, 2s));
}

TEST_F(CommPortTest, OnDataReceivedReportsAllUnreadBytes) {
    std::vector<std::uint32_t> counts;
    Port.OnDataReceived = [&](TCommPort* sender, std::uint32_t count) {
        EXPECT_EQ(sender, &Port);
        counts.push_back(count);
    };
    Port.SetOpen(true);
    Line.Send(Pattern(10));
    // The ten bytes may be reported in more than one event, so only the last count is looked at.
    ASSERT_TRUE(PumpUntil([&] { return !counts.empty() && counts.back() == 10; }));
    Line.Send(Pattern(5));
    // The handler left the first ten bytes unread, so five more make 15: the count is what waits
    // in the ring and not what has just come.
    ASSERT_TRUE(PumpUntil([&] { return counts.back() == 15; }));
    char buf[32];
    EXPECT_EQ(Port.GetBlock(buf, sizeof buf), 15u);
    EXPECT_EQ(Port.GetInBuffUsed(), 0u);
    EXPECT_EQ(Port.GetChar(), 0) << "empty";
}

// InSize 16 with the start at 4 and 6 unread bytes, then 20 more: the read worker fills
// indexes 10 to 15 and 0 to 3, and 10 bytes wait in the driver until GetBlock makes room.
TEST_F(CommPortTest, TheReadWorkerFillsTheRingInTwoPiecesAndLeavesTheRestInTheDriver) {
    Port.SetIBuffSize(16);
    Port.SetOpen(true);
    const std::string first = Pattern(10, 1), second = Pattern(20, 2);
    Line.Send(first);
    ASSERT_TRUE(PumpUntil([&] { return Port.GetInBuffUsed() == 10; }));
    char buf[32];
    // Frees indexes 0 to 3 and moves the start to 4, so the next bytes have to go around the end
    // of the ring.
    ASSERT_EQ(Port.GetBlock(buf, 4), 4u);
    ASSERT_TRUE(PumpUntil([&] { return Line.Calls().size() > 0; }));
    Line.ClearCalls();
    Line.Send(second);
    ASSERT_TRUE(PumpUntil([&] { return Port.GetInBuffUsed() == 16; }));
    // A full ring must stay at 16; the extra time would show a worker that went on reading over
    // unread bytes.
    PumpFor(30ms);
    EXPECT_EQ(Port.GetInBuffUsed(), 16u);
    EXPECT_EQ(Line.Unread(), 10u);
    std::vector<std::string> reads;
    for (const auto& call : Line.Calls())
        if (call.rfind("ReadFile", 0) == 0) reads.push_back(call);
    EXPECT_EQ(reads, (std::vector<std::string>{"ReadFile 6", "ReadFile 4"}));

    ASSERT_EQ(Port.GetBlock(buf, 32), 16u) << "over the end of the ring";
    EXPECT_EQ(std::string(buf, 16), first.substr(4) + second.substr(0, 10));
    // Nothing new is sent at this point, so the worker has to fetch the remaining ten bytes
    // without a fresh arrival to prompt it.
    ASSERT_TRUE(PumpUntil([&] { return Port.GetInBuffUsed() == 10; }));
    ASSERT_EQ(Port.GetBlock(buf, 32), 10u);
    EXPECT_EQ(std::string(buf, 10), second.substr(10));
}

TEST_F(CommPortTest, FlushesDiscardWhatWasReceivedOrQueued) {
    Port.FlushInBuffer();  // closed: only the count
    EXPECT_EQ(Port.GetInBuffUsed(), 0u);
    Port.SetIBuffSize(16);
    Port.SetOpen(true);
    // Of the 40 bytes 16 fill the ring and 24 wait in the driver. A flush of the ring alone would
    // let those 24 follow.
    Line.Send(Pattern(40));
    ASSERT_TRUE(PumpUntil([&] { return Port.GetInBuffUsed() == 16; }));
    Port.FlushInBuffer();
    EXPECT_EQ(Port.GetInBuffUsed(), 0u);
    EXPECT_EQ(Line.Unread(), 0u) << "the driver's bytes went too";
    Line.Send("new");
    ASSERT_TRUE(PumpUntil([&] { return Port.GetInBuffUsed() == 3; }));
    char buf[8];
    ASSERT_EQ(Port.GetBlock(buf, 8), 3u);
    EXPECT_EQ(std::string(buf, 3), "new");

    Line.HoldTransmitter(true);
    Port.PutString("old bytes");
    // Once the write has started the worker has the old bytes in hand, so emptying the ring is not
    // enough: the write under way has to be dropped too.
    ASSERT_TRUE(PumpUntil([&] { return !Writes(Line).empty(); }));
    Port.FlushOutBuffer();
    EXPECT_EQ(Port.GetOutBuffUsed(), 0u);
    Line.HoldTransmitter(false);
    Port.PutString("fresh");
    ASSERT_TRUE(Line.WaitSent(5, 2s));
    // Leaves time for late old bytes to show up, since the comparison wants "fresh" and nothing
    // else.
    PumpFor(20ms);
    EXPECT_EQ(Line.TakeSent(), "fresh");
}

// Bytes that came before a flush, whether the read worker still has them in hand (their read
// reported as pending, as Wine's driver does) or has stored them and their data event waits for
// the UI thread: neither they nor a data event for them may come after the flush. Bytes that
// come after it are kept.
TEST_F(CommPortTest, AFlushLeavesNothingOfWhatCameBeforeIt) {
    std::vector<std::uint32_t> events;
    Port.OnDataReceived = [&](TCommPort*, std::uint32_t count) { events.push_back(count); };
    Port.SetOpen(true);
    auto readStarted = [&] {
        for (const auto& call : Line.Calls())
            if (call.rfind("ReadFile", 0) == 0) return true;
        return false;
    };
    // Waits without processing messages, so that the data event stays queued.
    auto stored = [&] {
        // Up to 2000 sleeps of 1 ms, about two seconds, before the wait gives up.
        for (int i = 0; i < 2000 && Port.GetInBuffUsed() == 0; ++i)
            std::this_thread::sleep_for(1ms);
        return Port.GetInBuffUsed() != 0;
    };
    // The first case comes again after the other one, so that anything a flush leaves behind from
    // a stored round would show in the next.
    for (const bool inHand : {true, false, true}) {
        SCOPED_TRACE(inHand ? "read under way" : "stored, event queued");
        Line.DelayReadCompletions(inHand ? 40ms : 0ms);
        Line.ClearCalls();
        events.clear();
        Line.Send("stale bytes");
        if (inHand)
            ASSERT_TRUE(PumpUntil(readStarted));
        else
            ASSERT_TRUE(stored());
        Port.FlushInBuffer();
        // Twice the 40 ms delay of the read, so a completion that the flush failed to drop would
        // arrive within this time.
        PumpFor(80ms);
        EXPECT_EQ(Port.GetInBuffUsed(), 0u);
        EXPECT_EQ(events, std::vector<std::uint32_t>{});
        Line.Send("new");
        ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
        // Eleven stale bytes left in the ring would make this 14 instead of 3.
        EXPECT_EQ(events.back(), 3u);
        char buf[8];
        ASSERT_EQ(Port.GetBlock(buf, 8), 3u);
        EXPECT_EQ(std::string(buf, 3), "new");
    }
}

// A flush that comes while the write worker starts a write: new bytes must not be written
// over the ones it is sending, or the far end gets them twice ("NEW!oooo...NEW!").
TEST_F(CommPortTest, BytesQueuedAfterAFlushNeverTakeThePlaceOfOnesBeingSent) {
    Port.SetOpen(true);
    Line.DelayWrites(20ms);  // the worker has taken its bytes and not yet written them
    const std::string old(60, 'o');
    constexpr int kRounds = 10;
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(Port.PutString(old.c_str()), old.size());
        // The flush comes about 5 ms into the 20 ms delay, between the worker taking its bytes and
        // writing them.
        std::this_thread::sleep_for(5ms);
        Port.FlushOutBuffer();
        ASSERT_EQ(Port.PutString("NEW!"), 4u);
        ASSERT_TRUE(PumpUntil([&] { return Port.GetOutBuffUsed() == 0; }));
    }
    // Closing first means that no write is still adding to the record when it is taken.
    Port.SetOpen(false);
    const std::string sent = Line.TakeSent();
    int news = 0;
    for (std::size_t at = sent.find("NEW!"); at != std::string::npos;
         at = sent.find("NEW!", at + 1))
        ++news;
    // Fewer than ten would mean that new bytes were lost, more that they were sent in place of old
    // ones. How many of the old bytes got through is left open, because that depends on timing.
    EXPECT_EQ(news, kRounds) << sent;
    EXPECT_EQ(sent.find_first_not_of("oNEW!"), std::string::npos);
}

TEST_F(CommPortTest, LineStatesAreReadAtOpenAndRefreshedOnlyByLineEvents) {
    Line.SetCts(true);
    Line.SetRing(true);
    // CTS, ring and DCD are left out, so a change on those lines raises no event of its own.
    Port.MonitorEvents = {evRxChar, evBreak, evDSR};
    Port.SetOpen(true);
    ASSERT_TRUE(PumpUntil([&] { return Port.GetCTS(); }));
    EXPECT_TRUE(Port.GetRing());
    EXPECT_FALSE(Port.GetDSR());

    Line.SetCts(false);  // not monitored: no event
    Line.Send("x");
    Line.Break();
    PumpFor(150ms);
    EXPECT_TRUE(Port.GetCTS()) << "RxChar and Break do not refresh the lines";
    EXPECT_TRUE(Port.GetModemState(1) == false) << "the device itself knows";

    // DCD is not monitored either, so it is switched before DSR. The DSR event then refreshes the
    // stored states together, and DCD and the old CTS change are picked up with it.
    Line.SetDcd(true);
    Line.SetDsr(true);
    ASSERT_TRUE(PumpUntil([&] { return Port.GetDSR(); }));
    EXPECT_FALSE(Port.GetCTS());
    EXPECT_TRUE(Port.GetDCD());
    EXPECT_TRUE(Port.GetModemState(4));
    EXPECT_FALSE(Port.GetModemState(0));
    EXPECT_FALSE(Port.GetModemState(5));

    Port.SetOpen(false);
    // The fake line still has DSR, DCD and ring on; closing resets what the port has stored.
    EXPECT_FALSE(Port.GetDSR() || Port.GetDCD() || Port.GetRing() || Port.GetCTS());
}

TEST_F(CommPortTest, LineEventsAreDispatchedInTheirOrderToTheAssignedHandlers) {
    std::string order;
    // Makes a handler that adds its name to order. The name is kept as a pointer, which is fine
    // for the string literals passed here.
    auto note = [&](const char* name) { return [&order, name](TCommPort*) { order += name; }; };
    Port.OnCTSSignal = note("CTS ");
    Port.OnDCDSignal = note("DCD ");
    Port.OnDSRSignal = note("DSR ");
    Port.OnRingSignal = note("Ring ");
    Port.OnRxDSignal = note("RxD ");
    Port.OnRxEventSignal = note("RxEvent ");
    Port.OnTxDSignal = note("TxD ");
    Port.OnBreakSignal = note("Break ");
    Port.OnErrorSignal = [&](TCommPort*, std::int32_t) { order += "Error"; };
    // Turns on the low nine bits, one more than the default mask, to match the nine handlers
    // above.
    Port.MonitorEvents = TEventStates::FromWord(0x01FF);
    Port.SetOpen(true);
    // Lets the events caused by opening pass, so that order holds only what Signal raises.
    PumpFor(80ms);
    order.clear();
    Line.Signal(0x01FF);
    // Error is dispatched last, so once it is there the other names are complete.
    ASSERT_TRUE(PumpUntil([&] { return order.find("Error") != std::string::npos; }));
    EXPECT_EQ(order, "CTS DCD DSR Ring RxD RxEvent TxD Break Error");

    Port.OnDCDSignal = nullptr;
    Port.OnErrorSignal = nullptr;
    order.clear();
    // DCD is signalled but has no handler now and must be skipped without holding up the ones
    // after it.
    Line.Signal(comm::EV_RXCHAR | comm::EV_CTS | comm::EV_TXEMPTY | comm::EV_RLSD);
    ASSERT_TRUE(PumpUntil([&] { return order.find("TxD") != std::string::npos; }));
    EXPECT_EQ(order, "CTS RxD TxD ");
}

TEST_F(CommPortTest, HardwareHandshakeHoldsBytesWhileCtsIsOffWithoutSpinning) {
    Port.SetComControl(ccHard);
    Port.SetOpen(true);
    PumpFor(80ms);
    ASSERT_FALSE(Port.GetCTS());
    ASSERT_EQ(Port.PutString("held"), 4u);
    // A worker that kept retrying while CTS is off would use close to the full 200 ms of processor
    // time.
    const auto cpu = ProcessCpuTime();
    std::this_thread::sleep_for(200ms);
    EXPECT_LT(ProcessCpuTime() - cpu, 20ms);
    EXPECT_EQ(Line.TakeSent(), "");
    // Bytes that the line has not accepted still count as used in the ring.
    EXPECT_EQ(Port.GetOutBuffUsed(), 4u);
    Line.SetCts(true);
    EXPECT_TRUE(Line.WaitSent(4, 2s));
    EXPECT_EQ(Line.TakeSent(), "held");
}

TEST_F(CommPortTest, WithoutRxCharInTheMonitoredEventsNoByteReachesAnEmptyRing) {
    // With this event masked nothing tells the port to read, so the seven bytes stay in the
    // driver.
    Port.MonitorEvents.Exclude(evRxChar);
    Port.SetOpen(true);
    Line.Send("unheard");
    PumpFor(150ms);
    EXPECT_EQ(Port.GetInBuffUsed(), 0u);
    EXPECT_EQ(Line.Unread(), 7u);
}

TEST_F(CommPortTest, OutputLinesFollowTheSettersAndPowerCalls) {
    Port.PowerOn();
    EXPECT_TRUE(Port.GetDTR() && Port.GetRTS()) << "closed: only the stored values";
    Port.SetOpen(true);
    EXPECT_TRUE(Line.Dtr() && Line.Rts());
    Port.SetRTS(false);
    EXPECT_FALSE(Line.Rts());
    Port.PowerOff();
    EXPECT_FALSE(Line.Dtr() || Port.GetDTR() || Port.GetRTS());

    EXPECT_TRUE(Port.SetBreak(true));
    EXPECT_TRUE(Line.InBreak());
    EXPECT_TRUE(Port.SetBreak(false));
    Line.ClearCalls();
    const auto start = std::chrono::steady_clock::now();
    Port.SendBreak(2);
    // A lower bound only, since a sleep may run over on a busy machine.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 110ms);
    EXPECT_EQ(Line.Calls(),
              (std::vector<std::string>{"EscapeCommFunction 8", "EscapeCommFunction 9"}));
    EXPECT_FALSE(Line.InBreak());
}

TEST_F(CommPortTest, AHandlerThatTakesBytesLowersTheCountAtOnce) {
    std::string got;
    Port.OnDataReceived = [&](TCommPort* sender, std::uint32_t) {
        while (sender->CharReady()) got += sender->GetChar();
        EXPECT_EQ(sender->GetInBuffUsed(), 0u);
    };
    Port.SetOpen(true);
    const std::string data = Pattern(300);
    Line.Send(data);
    ASSERT_TRUE(PumpUntil([&] { return got.size() == data.size(); }));
    EXPECT_EQ(got, data);
}

}  // namespace
}  // namespace keydec
