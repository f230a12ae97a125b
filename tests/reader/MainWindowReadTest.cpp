// "Считать" with "COM 2" in the real main window (offscreen), through the real port component,
// against keydec-sim on a real pseudo-terminal.

#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/comm/CommOpen.h"
#include "tests/app/GuiTest.h"
#include "tests/sim/SimProcess.h"

namespace keydec {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Counts the times a control is enabled or disabled.
class EnabledChanges : public QObject {
public:
    // Qt drops the filter by itself when this object is destroyed, so a counter may live for a
    // single press and leave the widget as it was.
    explicit EnabledChanges(QWidget& w) { w.installEventFilter(this); }
    int count = 0;

protected:
    // Qt sends EnabledChange only when the state really changes, so enabling a control that is
    // already enabled adds nothing. Returning false lets the event go on to the widget; true would
    // swallow it.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::EnabledChange) ++count;
        return false;
    }
};

// i * 29 alone repeats every 256 bytes, so blocks two apart would be equal and a misplaced block
// could pass. The XOR with i >> 8 tells them apart: offset 0 gives 0, offset 256 gives 0 ^ 1 = 1.
// The signature and length word are set last, over the pattern.
KeyImage DeviceKey(std::uint16_t w) {
    KeyImage image{};
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>((i * 29) ^ (i >> 8));
    return ImageBuilder(image).SetSignature().SetLengthWord(w).Image();
}

// Compares blocks from .. to-1. With from equal to to the range is empty and the answer is true,
// which the fault cases with no new blocks rely on.
bool SameBlocks(const KeyImage& a, const KeyImage& b, unsigned from, unsigned to) {
    return std::equal(a.begin() + from * kBlockSize, a.begin() + to * kBlockSize,
                      b.begin() + from * kBlockSize);
}

constexpr std::uint8_t kBefore = 0x3C;  // what the image held before the read

struct ReadResult {
    std::vector<MessageBoxCall> boxes;
    // Empty if the port never closed during the press, which is how a failed open shows itself.
    std::optional<std::size_t> boxesAtClose;  // boxes shown when the port closed
    int requests = 0;
    int enabledChanges = 0;
    double seconds = 0;
};

class MainWindowReadTest : public GuiTest {
protected:
    // Chooses "COM <port>" (which stands for `device`) and presses "Считать".
    ReadResult PressRead(const std::string& device, int port = 2) {
        // Click() comes back only when the whole exchange has ended, so the time, the boxes and
        // the count taken after it cover all of it. The boxes are a copy of everything the seam
        // has collected so far; a test that presses more than once and counts boxes must clear the
        // list first.
        TForm_Main& m = *Form_Main;
        comm::MapCommPort(port, device);
        m.Key_Image.fill(kBefore);
        m.bsSkinComboBox1.SetItemIndex(port);
        ReadResult r;
        auto onClose = m.CommPort1.OnClose;
        // The form's own handler still runs, after the box count is taken. Only the first close is
        // recorded. The wrapper refers to locals of this function, so the old handler has to be
        // put back before returning.
        m.CommPort1.OnClose = [&](TCommPort* s) {
            if (!r.boxesAtClose) r.boxesAtClose = seam_.messages.size();
            onClose(s);
        };
        // Created after the port is chosen, so only changes caused by the press are counted.
        EnabledChanges changes(QtOf(m.bsSkinButton1));
        const auto start = Clock::now();
        m.bsSkinButton1.Click();
        r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        m.CommPort1.OnClose = onClose;
        comm::MapCommPort(port, "");
        r.boxes = seam_.messages;
        r.enabledChanges = changes.count;
        return r;
    }

    // The simulator lives until this returns, so its log must be counted here, after the press has
    // ended and before it is destroyed.
    ReadResult Read(const KeyImage& device, std::vector<std::string> simArgs, bool paced = false) {
        if (!paced) simArgs.push_back("--no-pace");
        test::SimProcess sim(device, simArgs);
        ReadResult r = PressRead(sim.DevicePath());
        r.requests = sim.CountLog("request ");
        return r;
    }

    // After every exchange: the port closed, "Считать" and the list usable again.
    void ExpectIdle() {
        const TForm_Main& m = *Form_Main;
        EXPECT_FALSE(m.CommPort1.GetOpen());
        EXPECT_TRUE(QtOf(m.bsSkinButton1).isEnabled());
        EXPECT_TRUE(QtOf(m.bsSkinComboBox1).isEnabled());
        EXPECT_FALSE(m.Timer_TO.Enabled());
    }
};

TEST_F(MainWindowReadTest, ASuccessfulReadOpensTheWindowFully) {
    struct Case {
        const char* name;
        std::uint16_t w;
        std::vector<std::string> simArgs;
        // Next-block requests expected. Block 0 comes without one, so a good read leaves n + 1
        // blocks in the image.
        unsigned n;
    };
    const Case cases[] = {
        {"demo-sized key", 312, {}, 29},
        {"w = 5: exactly one request", 5, {}, 1},
        {"several bytes answer the probe", 20, {"--probe-extra=3"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyImage device = DeviceKey(c.w);
        const ReadResult r = Read(device, c.simArgs);
        const TForm_Main& m = *Form_Main;
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_EQ(r.requests, int(c.n));
        // The three heights tell how far a read got: 84 when it ended before the gauge was shown,
        // 117 with the gauge, 159 after a complete read.
        EXPECT_EQ(m.Height(), 159);
        EXPECT_EQ(m.bsSkinGauge1.MinValue(), 1);
        EXPECT_EQ(m.bsSkinGauge1.MaxValue(), int(c.n));
        EXPECT_EQ(m.bsSkinGauge1.Value(), int(c.n));
        EXPECT_EQ(QtOf(m.bsSkinGauge1).text(), "Считано ...100%");
        // Drawn full, also for the one-point range of w = 5 (Qt draws an empty range empty).
        EXPECT_LT(QtOf(m.bsSkinGauge1).minimum(), QtOf(m.bsSkinGauge1).maximum());
        EXPECT_EQ(QtOf(m.bsSkinGauge1).value(), QtOf(m.bsSkinGauge1).maximum());
        // For w = 20 that is blocks 0, 1 and 2 from the device; from block 3 on, the old fill must
        // be untouched.
        EXPECT_TRUE(SameBlocks(m.Key_Image, device, 0, c.n + 1));
        EXPECT_TRUE(std::all_of(m.Key_Image.begin() + (c.n + 1) * kBlockSize, m.Key_Image.end(),
                                [](auto b) { return b == kBefore; }));
        // Disabled by the open, enabled by the close.
        EXPECT_EQ(r.enabledChanges, 2);
        ExpectIdle();
    }
}

TEST_F(MainWindowReadTest, EachFaultEndsInItsOwnMessage) {
    struct Case {
        const char* name;
        std::uint16_t w;
        std::vector<std::string> simArgs;
        std::string message;
        // Faults up to and including the check of block 0 show their box while the port is still
        // open; faults in later blocks close the port first. The expected height changes at the
        // same point, from 84 to 117.
        bool boxBeforeClose;
        int height;
        unsigned newBlocks;  // blocks 0 .. newBlocks-1 from the device
        // One more than the number of the block that failed: with no answer to request 3, blocks 0
        // to 2 are in the image and the gauge stands at 4.
        int gaugeValue;      // -1: not checked
        bool paced = false;  // at the line rate, not at once
    };
    const Case cases[] = {
        {"never answers", 312, {"--silent"}, "Нет связи с УСИ !", true, 84, 0, -1},
        {"probe answer 00",
         312,
         {"--probe-answer=00"},
         "Ключ не вставлен в УСИ !",
         true,
         84,
         0,
         -1},
        {"no block 0", 312, {"--stop-at=0"}, "Ошибка связи с УСИ !", true, 84, 0, -1},
        {"AA 54", 312, {"--bad-signature"}, "Ключ не идентифицирован !", true, 84, 1, -1},
        {"w = 4", 4, {}, "Неправильная длина данных !", true, 84, 1, -1},
        {"no answer to request 3 of 10",
         105,
         {"--stop-at=3"},
         "Ошибка связи с УСИ !",
         false,
         117,
         3,
         4},
        {"129 bytes", 105, {"--long-block=5"}, "Ошибка связи с УСИ !", false, 117, 5, 6},
        {"hang-up mid-read", 105, {"--hangup-at=6"}, "Ошибка связи с УСИ !", false, 117, 6, 7},
        {"a stray byte before block 5",
         105,
         {"--stray-byte=5"},
         "Ошибка связи с УСИ !",
         false,
         117,
         5,
         6,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by all cases of the loop, and PressRead returns the whole list, so
        // boxes of the case before would break the count of one.
        seam_.messages.clear();
        const KeyImage device = DeviceKey(c.w);
        const ReadResult r = Read(device, c.simArgs, c.paced);
        const TForm_Main& m = *Form_Main;
        ASSERT_EQ(r.boxes.size(), 1u);
        EXPECT_EQ(r.boxes[0].caption, "Error");
        EXPECT_EQ(r.boxes[0].text, c.message);
        EXPECT_EQ(r.boxes[0].icon, TBoxIcon::Critical);
        ASSERT_TRUE(r.boxesAtClose);
        EXPECT_EQ(*r.boxesAtClose, c.boxBeforeClose ? 1u : 0u);
        EXPECT_EQ(m.Height(), c.height);
        if (c.gaugeValue >= 0) {
            EXPECT_EQ(m.bsSkinGauge1.MaxValue(), 10);
            EXPECT_EQ(m.bsSkinGauge1.Value(), c.gaugeValue);
        }
        // With --bad-signature the device sends 54 as its second byte. Block 0 is stored before
        // the signature is judged, so the image must hold the byte as sent, not the one in the
        // key.
        KeyImage sent = device;
        if (c.simArgs == std::vector<std::string>{"--bad-signature"}) sent[1] = 0x54;
        EXPECT_TRUE(SameBlocks(m.Key_Image, sent, 0, c.newBlocks));
        // The block that failed must leave no trace, not even the bytes of it that did arrive:
        // after 129 bytes for block 5, the fill starts at block 5.
        EXPECT_TRUE(std::all_of(m.Key_Image.begin() + c.newBlocks * kBlockSize, m.Key_Image.end(),
                                [](auto b) { return b == kBefore; }));
        ExpectIdle();
    }
}

TEST_F(MainWindowReadTest, APortThatDoesNotExist) {
    const ReadResult r = PressRead("/nonexistent/tty", 3);
    // The port component complains first, then the window gives its own message once the wait has
    // run out.
    ASSERT_EQ(r.boxes.size(), 2u);
    EXPECT_EQ(r.boxes[0].caption, "COM port error");
    EXPECT_TRUE(r.boxes[0].text.starts_with("Can't open COM port")) << r.boxes[0].text;
    EXPECT_EQ(r.boxes[1].caption, "Error");
    // The first line as it always was, the cause below it.
    EXPECT_TRUE(
        r.boxes[1].text.starts_with("Не могу открыть выбранный порт !\n"
                                    "Порт /nonexistent/tty не найден !\n"))
        << r.boxes[1].text;
    // The wait runs out on the eleventh tick of the 100 ms timer.
    EXPECT_GE(r.seconds, 1.0);
    EXPECT_EQ(r.enabledChanges, 0);  // "Считать" was never disabled
    EXPECT_FALSE(r.boxesAtClose);    // nothing was opened, so nothing closed
    EXPECT_EQ(Form_Main->Height(), 84);
    EXPECT_TRUE(std::all_of(Form_Main->Key_Image.begin(), Form_Main->Key_Image.end(),
                            [](auto b) { return b == kBefore; }));
    ExpectIdle();
}

TEST_F(MainWindowReadTest, APressDuringTheWaitForAPortIsIgnored) {
    // "Считать" stays enabled while an open that failed runs out its wait.
    QTimer::singleShot(300, [] { Form_Main->bsSkinButton1.Click(); });
    // The second press falls 300 ms into a wait of at least a second. A nested exchange would add
    // boxes of its own, and one run afterwards would take the total past two seconds.
    const ReadResult r = PressRead("/nonexistent/tty", 3);
    ASSERT_EQ(r.boxes.size(), 2u) << "one exchange, not one inside the other";
    EXPECT_TRUE(r.boxes[1].text.starts_with("Не могу открыть выбранный порт !"));
    EXPECT_LT(r.seconds, 2.0);
    ExpectIdle();
}

TEST_F(MainWindowReadTest, ChangingTheSourceClosesThePort) {
    TForm_Main& m = *Form_Main;
    const KeyImage device = DeviceKey(20);
    test::SimProcess sim(device, {"--no-pace"});
    comm::MapCommPort(1, sim.DevicePath());
    // The port is opened directly, with no read going on, so that closing it can only come from
    // the change of source.
    m.CommPort1.SetComNumber(1);
    m.CommPort1.SetOpen(true);
    ASSERT_TRUE(m.CommPort1.GetOpen());
    EXPECT_FALSE(QtOf(m.bsSkinButton1).isEnabled());
    // Set to the height of a finished read, so that the fall back to 84 can be seen.
    m.SetHeight(159);
    m.bsSkinComboBox1.SetItemIndex(0);
    m.bsSkinComboBox1Change();
    EXPECT_EQ(m.Height(), 84);
    ExpectIdle();
    comm::MapCommPort(1, "");
}

// The user closes the main window while a read waits for the device (the program's loop
// running, as it does under the window): the read ends at once, the port is closed and free
// for another program, and no box is shown; the loop has been quit.
struct CloseMidRead {
    const char* name;
    std::vector<std::string> simArgs;
    bool blocksComing;  // else: waiting for the answer to the probe
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const CloseMidRead& c, std::ostream* os) { *os << c.name; }

class MainWindowCloseTest : public MainWindowReadTest,
                            public ::testing::WithParamInterface<CloseMidRead> {};

TEST_P(MainWindowCloseTest, ClosingTheWindowMidReadEndsTheRead) {
    TForm_Main& m = *Form_Main;
    // A full key at the line rate cannot finish before the window is closed, so the read is ended
    // by the close and not by its own success.
    test::SimProcess sim(DeviceKey(5455), GetParam().simArgs);  // at the line rate: 77 s in all
    comm::MapCommPort(2, sim.DevicePath());
    m.bsSkinComboBox1.SetItemIndex(2);
    std::optional<Clock::time_point> closed, portClosed;
    auto onClose = m.CommPort1.OnClose;
    m.CommPort1.OnClose = [&](TCommPort* s) {
        portClosed = Clock::now();
        onClose(s);
    };
    const auto start = Clock::now();
    // Queued, so that the press happens inside TApplication::Run(). The click does not return
    // until the read ends, yet the timer below keeps firing, because the read handles events while
    // it waits.
    QTimer::singleShot(0, [&m] { m.bsSkinButton1.Click(); });
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        const bool now =
            GetParam().blocksComing ? m.bsSkinGauge1.Value() >= 3 : Clock::now() - start > 400ms;
        // Later ticks must not close the window again or move the moment the delays are measured
        // from.
        if (!now || closed) return;
        closed = Clock::now();
        m.Close();
    });
    hand.start(10);
    TApplication::Run();
    const auto ended = Clock::now();
    // Put back before the first ASSERT, which may leave the test early while the wrapper still
    // refers to its locals.
    m.CommPort1.OnClose = onClose;

    ASSERT_TRUE(closed && portClosed);
    EXPECT_LT(std::chrono::duration<double>(*portClosed - *closed).count(), 0.5);
    EXPECT_LT(std::chrono::duration<double>(ended - *closed).count(), 0.5);
    EXPECT_TRUE(seam_.messages.empty());
    EXPECT_FALSE(m.CommPort1.GetOpen());
    // Must come before the mapping of COM 2 is changed below, since the open goes through that
    // name.
    EXPECT_NE(comm::CreateCommFile("\\\\.\\COM2"), nullptr) << "the port is free";
    EXPECT_LT(sim.CountLog("request "), 10);
    comm::MapCommPort(2, "");
}

// GoogleTest allows only letters, digits and underscores in these names, hence no spaces, unlike
// the case names in the tables above.
INSTANTIATE_TEST_SUITE_P(Read, MainWindowCloseTest,
                         ::testing::Values(CloseMidRead{"WhileBlocksCome", {}, true},
                                           CloseMidRead{"WhileTheProbeWaits", {"--silent"}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowReadTest, WholeKey) {
    const KeyImage device = DeviceKey(5455);
    const ReadResult r = Read(device, {});
    EXPECT_TRUE(r.boxes.empty());
    // Block 0 and 511 requested blocks make 512, the whole image, so the comparison below leaves
    // no room for the old fill.
    EXPECT_EQ(r.requests, 511);
    EXPECT_EQ(Form_Main->Key_Image, device);
    EXPECT_EQ(Form_Main->Height(), 159);
    ExpectIdle();
}

}  // namespace
}  // namespace keydec
