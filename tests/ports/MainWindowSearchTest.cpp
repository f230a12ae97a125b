// "Поиск УСИ" in the real main window (offscreen): the search over a made-up machine's ports,
// then the read, with the window's own progress and messages.

#include <algorithm>

#include "tests/app/GuiTest.h"
#include "tests/ports/FakePorts.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/PtyPair.h"

namespace keydec {
namespace {

using testing::TPtyPair;

class MainWindowSearchTest : public GuiTest {
protected:
    // Chooses "Поиск УСИ" and presses "Считать".
    void PressSearch() {
        TForm_Main& m = *Form_Main;
        const int index = QtOf(m.bsSkinComboBox1).findText("Поиск УСИ");
        ASSERT_GT(index, 3);  // after the sources the window always had
        m.bsSkinComboBox1.SetItemIndex(index);
        m.bsSkinButton1.Click();
    }

    // The port closed, the timer stopped, "Считать" and the list usable again.
    static void ExpectIdle() {
        const TForm_Main& m = *Form_Main;
        EXPECT_FALSE(m.CommPort1.GetOpen() || m.Timer_TO.Enabled());
        EXPECT_TRUE(QtOf(m.bsSkinButton1).isEnabled() && QtOf(m.bsSkinComboBox1).isEnabled());
    }
};

TEST_F(MainWindowSearchTest, FindsTheDeviceAndReadsTheKey) {
    test::FakeMachine machine;
    KeyImage device{};
    for (std::size_t i = 0; i < device.size(); ++i) device[i] = static_cast<std::uint8_t>(i * 3);
    device = ImageBuilder(device).SetSignature().SetLengthWord(30).Image();
    test::SimProcess sim(device, {"--no-pace"});
    TPtyPair first, third;
    machine.AddUsb("ttyUSB0", first.Path, {.serial = "A"}, 1);
    machine.AddUsb("ttyUSB1", sim.DevicePath(), {.serial = "B"}, 2);
    machine.AddUsb("ttyUSB2", third.Path, {.serial = "C"}, 3);

    PressSearch();
    const TForm_Main& m = *Form_Main;
    EXPECT_TRUE(seam_.messages.empty());
    EXPECT_EQ(m.Height(), 159);
    EXPECT_EQ(QtOf(m.bsSkinGauge1).text(), "Считано ...100%");
    EXPECT_TRUE(
        std::equal(m.Key_Image.begin(), m.Key_Image.begin() + 4 * kBlockSize, device.begin()));
    EXPECT_EQ(third.Read(1, std::chrono::milliseconds(100)), "");
    ExpectIdle();
}

TEST_F(MainWindowSearchTest, NoDeviceAnywhere) {
    test::FakeMachine machine;
    TPtyPair silent;
    machine.AddUsb("ttyUSB0", silent.Path, {}, 1);
    comm::MapCommPort(3, "/nonexistent/ttyUSB7");

    PressSearch();
    ASSERT_EQ(seam_.messages.size(), 1u);
    EXPECT_EQ(seam_.messages[0].caption, "Error");
    EXPECT_EQ(seam_.messages[0].text,
              "Нет связи с УСИ !\nОпрошены порты: " + machine.Dev("ttyUSB0") +
                  ".\nПропущены: /nonexistent/ttyUSB7 (нет такого порта).");
    EXPECT_EQ(Form_Main->Height(), 84);
    ExpectIdle();
}

// With only an echo to offer, the window's box says so below the message the read would give,
// and names the port that keeps sending.
TEST_F(MainWindowSearchTest, OnlyAnEchoIsOfferedWithTheDoubt) {
    test::FakeMachine machine;
    test::FarEnd stream(test::FarEnd::Kind::Stream, "\x01"), echo(test::FarEnd::Kind::Echo);
    machine.AddUsb("ttyUSB0", stream.Path(), {.serial = "A"}, 1);
    machine.AddUsb("ttyUSB1", echo.Path(), {.serial = "B"}, 2);

    PressSearch();
    ASSERT_EQ(seam_.messages.size(), 1u);
    EXPECT_EQ(seam_.messages[0].text,
              "Ключ не вставлен в УСИ !\nВозможно, УСИ без ключа на порту " +
                  machine.Dev("ttyUSB1") +
                  ": он ответил одним байтом, но не 0x01. Так же отвечает и порт, который "
                  "возвращает посланное (эхо).\nОпрошены порты: " +
                  machine.Dev("ttyUSB1") + ".\nПропущены: " + machine.Dev("ttyUSB0") +
                  " (шлёт данные без остановки).");
    EXPECT_EQ(Form_Main->Height(), 84);
    ExpectIdle();
}

}  // namespace
}  // namespace keydec
