/*
 * Checks the main window: its start state, the loading and saving of key images, and how its
 * height decides which controls can be used. Heights 84, 117 and 159 bring 3, 4 and 7 controls
 * into view; a successful load opens the window to 159, while a cancelled or failed one, or a
 * change of source, takes it back to 84. Replies to file dialogs are queued in seam_ before the
 * action, and calls and messages are read from it afterwards. Some tests call a button's handler
 * directly, because the button itself does nothing while it is out of view.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QStyleOptionComboBox>
#include <QTest>
#include <set>

#include "GuiTest.h"

namespace keydec {
namespace {

class MainWindowTest : public GuiTest {
protected:
    // Controls whose whole height lies inside the client area.
    static std::vector<const QWidget*> InView() {
        // Keeps the order of Controls(), which lets a test compare the result with the first few
        // of them. QRect::bottom() is the last pixel row inside the control, so it must be below
        // ClientHeight() and not equal to it.
        std::vector<const QWidget*> in;
        for (const QWidget* c : Controls()) {
            if (c->geometry().bottom() < Form_Main->ClientHeight()) in.push_back(c);
        }
        return in;
    }

    // The order matters: controls that come into view at a lower height stand first, so those in
    // view at any tested height are a prefix of this list.
    static std::vector<const QWidget*> Controls() {
        TForm_Main& m = *Form_Main;
        return {QtWidget(m.bsSkinTextLabel1), QtWidget(m.bsSkinComboBox1),
                QtWidget(m.bsSkinButton1),    QtWidget(m.bsSkinGauge1),
                QtWidget(m.bsSkinButton2),    QtWidget(m.bsSkinButton3),
                QtWidget(m.bsSkinButton4)};
    }

    // Expects one message since the list was last cleared, so a test that provokes a second error
    // clears seam_.messages in between. The ASSERT leaves only this helper, not the calling test;
    // it keeps front() from being read on an empty list.
    void ExpectOneError(const std::string& text) {
        ASSERT_EQ(seam_.messages.size(), 1u);
        const MessageBoxCall& box = seam_.messages.front();
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.icon, TBoxIcon::Critical);
        EXPECT_EQ(box.buttons, mbOK);
    }
};

TEST_F(MainWindowTest, StartsWithTheSourceRowAndNothingLoaded) {
    TForm_Main& m = *Form_Main;
    EXPECT_EQ(m.Caption(), " Дешифратор  v.8");
    EXPECT_EQ(m.Height(), 84);
    EXPECT_EQ(m.ClientWidth(), 290);
    // Only the row with the source list and the read button is in view; the gauge and the three
    // lower buttons exist but lie below the edge.
    EXPECT_EQ(InView(), (std::vector<const QWidget*>{QtWidget(m.bsSkinTextLabel1),
                                                     QtWidget(m.bsSkinComboBox1),
                                                     QtWidget(m.bsSkinButton1)}));
    ASSERT_EQ(m.bsSkinComboBox1.Count(), 6);
    EXPECT_EQ(m.bsSkinComboBox1.ItemText(0), "Файл");
    EXPECT_EQ(m.bsSkinComboBox1.ItemText(1), "COM 1");
    EXPECT_EQ(m.bsSkinComboBox1.ItemText(3), "COM 3");
    EXPECT_EQ(m.bsSkinComboBox1.ItemText(4), "Поиск УСИ");
    EXPECT_EQ(m.bsSkinComboBox1.ItemText(5), "Архив");
    EXPECT_EQ(m.bsSkinComboBox1.ItemIndex(), 0);
    EXPECT_FALSE(QtOf(m.bsSkinComboBox1).isEditable());
    EXPECT_EQ(QtOf(m.bsSkinComboBox1).toolTip(), "Выбор номера порта");
    EXPECT_EQ(m.bsSkinGauge1.MinValue(), 0);
    EXPECT_EQ(m.bsSkinGauge1.MaxValue(), 100);
    EXPECT_EQ(m.bsSkinGauge1.Text(), "Считано ...0%");
    EXPECT_EQ(m.Timer_TO.Interval(), 100);
    EXPECT_FALSE(m.Timer_TO.Enabled());
    EXPECT_EQ(m.Key_Image, KeyImage{});
    EXPECT_TRUE(m.Visible());
    EXPECT_FALSE(Form_Dat1->Visible());
    EXPECT_FALSE(Form_Dat2->Visible());
}

// Each height brings one more row into view and no control is ever hidden or disabled.
TEST_F(MainWindowTest, HeightsRevealRowsWithoutHidingControls) {
    TForm_Main& m = *Form_Main;
    const struct {
        int height;
        std::size_t controlsInView;
    } cases[] = {{159, 7}, {117, 4}, {84, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        m.SetHeight(c.height);
        EXPECT_EQ(m.Height(), c.height);
        // Taken once, so that both iterators below belong to the same vector; each call of
        // Controls() returns a new one.
        const auto all = Controls();
        EXPECT_EQ(InView(),
                  std::vector<const QWidget*>(all.begin(), all.begin() + c.controlsInView));
        for (const QWidget* control : all) {
            // In Qt a child below its parent's edge still counts as visible, so this holds for all
            // seven at each height.
            EXPECT_TRUE(control->isVisible());
            EXPECT_TRUE(control->isEnabled());
        }
    }
}

TEST_F(MainWindowTest, EveryTextFitsItsControl) {
    TForm_Main& m = *Form_Main;
    // Fonts from a style sheet reach a widget when it is polished; measured earlier, the texts
    // could be in the default font.
    QtOf(m).ensurePolished();
    // QFontInfo reports the font really in use, not the one requested. With a substitute the
    // widths measured below would say nothing about the intended font.
    EXPECT_EQ(QFontInfo(QtOf(m.bsSkinButton1).font()).family(), "Liberation Sans Narrow");
    const auto fits = [](const QWidget& control, const QString& text, int room) {
        const int width = control.fontMetrics().horizontalAdvance(text);
        EXPECT_LE(width, room) << text.toStdString();
    };
    fits(QtOf(m.bsSkinTextLabel1), QtOf(m.bsSkinTextLabel1).text(),
         QtOf(m.bsSkinTextLabel1).width());
    for (const TbsSkinButton* b :
         {&m.bsSkinButton1, &m.bsSkinButton2, &m.bsSkinButton3, &m.bsSkinButton4}) {
        fits(QtOf(*b), QtOf(*b).text(), QtOf(*b).width() - 8);  // border and padding
    }
    const QComboBox& combo = QtOf(m.bsSkinComboBox1);
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    // The style knows how much of the box the frame and the arrow take, so the room for the text
    // is asked of it instead of being taken from the box's width.
    const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, &combo);
    for (int i = 0; i < combo.count(); ++i) {
        fits(combo, combo.itemText(i), field.width());
    }
    // At 100 the percentage has three digits, which makes the gauge's text its longest.
    m.bsSkinGauge1.SetValue(100);
    fits(QtOf(m.bsSkinGauge1), QtOf(m.bsSkinGauge1).text(), QtOf(m.bsSkinGauge1).width());
}

TEST_F(MainWindowTest, LoadingAShortFileFillsTheRestAndOpensTheWindowFully) {
    std::vector<std::uint8_t> bytes(100);
    // The values run from 1 to 100, so none equals the 0xFF fill and the border at byte 100 is
    // unmistakable.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    PressRead(WriteFile("short.512", bytes));

    ASSERT_EQ(seam_.fileCalls.size(), 1u);
    EXPECT_FALSE(seam_.fileCalls[0].save);
    EXPECT_EQ(seam_.fileCalls[0].title, " Открытие файла ключа");
    EXPECT_EQ(seam_.fileCalls[0].filter, "Образ Key|*.512");
    EXPECT_TRUE(seam_.messages.empty());
    const KeyImage& image = Form_Main->Key_Image;
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin()));
    EXPECT_TRUE(std::all_of(image.begin() + 100, image.end(), [](auto b) { return b == 0xFF; }));
    EXPECT_EQ(Form_Main->bsSkinGauge1.Value(), 100);
    EXPECT_EQ(Form_Main->Height(), 159);
}

TEST_F(MainWindowTest, CancelledOrFailedLoadShrinksTheWindowAndKeepsTheImage) {
    const KeyImage loaded = GoodImage();
    Load(loaded);
    ASSERT_EQ(Form_Main->Height(), 159);

    PressRead(std::nullopt);
    EXPECT_EQ(Form_Main->Height(), 84);
    EXPECT_EQ(Form_Main->bsSkinGauge1.Value(), 0);
    EXPECT_TRUE(seam_.messages.empty());

    // The cancel above has shrunk the window, so it is opened again to let the failed load be seen
    // shrinking it too.
    Load(loaded);
    PressRead(Path("missing.512"));
    ExpectOneError("Файл не удается открыть !");
    EXPECT_EQ(Form_Main->Height(), 84);
    EXPECT_EQ(Form_Main->bsSkinGauge1.Value(), 0);
    EXPECT_EQ(Form_Main->Key_Image, loaded);

    // The window loads files and devices only: a pipe, even one with a writer, is refused at
    // once instead of freezing the window.
    seam_.messages.clear();
    const QString fifo = Path("pipe.512");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opened for reading and writing, which on Linux succeeds at once without another process at
    // the other end. The pipe then has a writer but no data, the case in which a plain read would
    // wait forever.
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
    PressRead(fifo);
    ::close(writer);
    ExpectOneError("Файл не удается открыть !");
    EXPECT_EQ(Form_Main->Key_Image, loaded);
}

TEST_F(MainWindowTest, SaveWritesTheImageUnderTheNameAsTyped) {
    // Before anything was loaded: 65,536 zero bytes, the name without an extension added.
    // The button is out of reach then (see below); its handler still does this.
    seam_.fileAnswers.push_back(Path("key").toStdString());
    Form_Main->bsSkinButton4Click();
    ASSERT_EQ(seam_.fileCalls.size(), 1u);
    EXPECT_TRUE(seam_.fileCalls[0].save);
    EXPECT_EQ(seam_.fileCalls[0].title, " Сохранение файла ключа");
    EXPECT_EQ(seam_.fileCalls[0].filter, "Образ Key|*.512");
    EXPECT_EQ(seam_.fileCalls[0].fileName, "*.512");
    EXPECT_EQ(ReadBytes(Path("key")), std::vector<std::uint8_t>(kImageSize, 0));
    EXPECT_FALSE(QFile::exists(Path("key.512")));

    // Round trip: what is saved loads back byte for byte.
    const KeyImage loaded = GoodImage(40);
    Load(loaded);
    seam_.fileAnswers.push_back(Path("copy.512").toStdString());
    Form_Main->bsSkinButton4.Click();
    EXPECT_EQ(seam_.fileCalls.back().fileName,
              Path("key").toStdString());  // the last confirmed name
    // Blanked so that the comparison can only succeed if the image really comes back from the
    // file.
    Form_Main->Key_Image = KeyImage{};
    PressRead(Path("copy.512"));
    EXPECT_EQ(Form_Main->Key_Image, loaded);

    seam_.fileAnswers.push_back(std::nullopt);
    Form_Main->bsSkinButton4.Click();
    // A cancelled save is no error, so no box appears.
    EXPECT_TRUE(seam_.messages.empty());
}

TEST_F(MainWindowTest, SaveToAFileThatCannotBeCreatedShowsTheError) {
    seam_.fileAnswers.push_back(Path("no such folder/key.512").toStdString());
    // Nothing has been loaded, so the handler is called directly here too. The second line of the
    // box is the system's text for a folder that is missing.
    Form_Main->bsSkinButton4Click();
    ExpectOneError("Не удается создать файл !\nNo such file or directory");
}

// A file-size limit that stops the save part way, as a full disk would: the image saved
// earlier under that name stays whole, and the box gives the reason on its second line.
TEST_F(MainWindowTest, ASaveThatRunsOutOfRoomKeepsTheOldFile) {
    const KeyImage old = GoodImage(5);
    const QString target = WriteImage("kept.512", old);
    Load(GoodImage(40));
    seam_.fileAnswers.push_back(target.toStdString());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // 40,960 bytes are fewer than the 65,536 of an image, so the write starts and then fails. The
    // hard limit is kept as it was: once lowered, it could not be raised again without privileges.
    const rlimit limit{40960, saved.rlim_max};
    // The limit holds for the whole process, so it surrounds just the click and is lifted before
    // anything is checked.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    Form_Main->bsSkinButton4.Click();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ExpectOneError("Ошибка записи файла !\nFile too large");
    EXPECT_EQ(ReadBytes(target), std::vector<std::uint8_t>(old.begin(), old.end()));
    // No partly written file may stay beside the target. QDir::Hidden is needed because names
    // starting with a dot are otherwise left out of the listing.
    EXPECT_TRUE(QDir(QFileInfo(target).path())
                    .entryList({".keydec-*"}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

TEST_F(MainWindowTest, OnlyAChangeOfSourceShrinksTheWindow) {
    TbsSkinComboBox& list = Form_Main->bsSkinComboBox1;
    Load(GoodImage());
    // The user picks the item that is selected already: nothing changes.
    emit QtOf(list).activated(0);
    EXPECT_EQ(Form_Main->Height(), 159);
    // Another one, and back, from the keyboard on the closed list: each is a change.
    for (auto [key, source] : {std::pair{Qt::Key_Down, 1}, std::pair{Qt::Key_Up, 0}}) {
        // Opened again before each key, since the change before it has shrunk the window.
        Form_Main->SetHeight(159);
        QTest::keyClick(&QtOf(list), key);
        EXPECT_EQ(list.ItemIndex(), source);
        EXPECT_EQ(Form_Main->Height(), 84);
    }
    // Set by the program, then picked again by the user: no change either.
    Form_Main->SetHeight(159);
    // The program's own choice must count as the current source; if only the user's picks were
    // remembered, the pick of item 2 below would look like a change from 0.
    list.SetItemIndex(2);
    emit QtOf(list).activated(2);
    EXPECT_EQ(Form_Main->Height(), 159);
}

// The open list shows each item whole, the highlighted one in the skin's selection colours.
TEST_F(MainWindowTest, TheOpenListHighlightsReadably) {
    TbsSkinComboBox& list = Form_Main->bsSkinComboBox1;
    QtOf(list).showPopup();
    QAbstractItemView* view = QtOf(list).view();
    // Lets the popup be laid out and painted before it is measured and grabbed.
    QCoreApplication::processEvents();
    // Every item whole, "Поиск УСИ" too, although the box is narrower.
    EXPECT_GE(view->viewport()->width(), view->sizeHintForColumn(0));
    QWidget* popup = view->window();
    const QImage shot = popup->grab().toImage();
    // visualRect is in the viewport's coordinates and the picture in the popup's, hence the
    // translation. One pixel is cut off on each side of the picture to keep its border out of the
    // samples.
    const QRect item = view->visualRect(view->currentIndex())
                           .translated(view->viewport()->mapTo(popup, QPoint()))
                           .intersected(shot.rect().adjusted(1, 1, -1, -1));
    QtOf(list).hidePopup();
    ASSERT_GT(item.width(), 40);
    // Background: the colour at the item's right end; text: the colour farthest from it.
    const QColor background = shot.pixelColor(item.right() - 2, item.center().y());
    EXPECT_EQ(background, QColor("#3f6da3"));
    int contrast = 0;
    for (int x = item.left(); x < item.right(); ++x) {
        for (int y = item.top(); y <= item.bottom(); ++y) {
            const QColor c = shot.pixelColor(x, y);
            // Lightness runs from 0 to 255. The largest difference belongs to the text, as the
            // remaining pixels are background or blends of the two at the letters' edges.
            contrast = std::max(contrast, std::abs(c.lightness() - background.lightness()));
        }
    }
    EXPECT_GT(contrast, 120);
}

// Tab and Space reach only what is in view; the buttons below stay shown and enabled.
TEST_F(MainWindowTest, ButtonsOutOfViewTakeNoFocusNorPresses) {
    TForm_Main& m = *Form_Main;
    // Repeated after each round because key presses and focus need an active window, and the round
    // may have shown another one.
    const auto activate = [&m] {
        QtOf(m).activateWindow();
        QApplication::setActiveWindow(&QtOf(m));  // the offscreen platform has no window manager
        ASSERT_TRUE(QTest::qWaitForWindowActive(&QtOf(m)));
    };
    activate();
    const std::vector<TbsSkinButton*> lower{&m.bsSkinButton2, &m.bsSkinButton3, &m.bsSkinButton4};
    // 159 comes first and last: the buttons must be reachable again after having been out of view.
    for (int height : {159, 84, 117, 159}) {
        SCOPED_TRACE(height);
        // Full height first, as the focus can only be put on the last button while it is in view;
        // the change to the tested height then has to take it away.
        m.SetHeight(159);
        QtOf(m.bsSkinButton4).setFocus(Qt::TabFocusReason);  // where a user may have left it
        ASSERT_TRUE(QtOf(m.bsSkinButton4).hasFocus()) << QApplication::activeWindow();
        m.SetHeight(height);
        const bool reachable = height == 159;
        EXPECT_EQ(QtOf(m.bsSkinButton4).hasFocus(), reachable);
        std::set<QWidget*> reached;
        // Ten steps are more than the seven controls, so the focus goes round at least once and
        // each control it can reach is recorded.
        for (int i = 0; i < 10; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &QtOf(m),
                            Qt::Key_Tab);
            reached.insert(QApplication::focusWidget());
        }
        seam_.fileCalls.clear();
        for (TbsSkinButton* b : lower) {
            EXPECT_EQ(reached.count(QtWidget(*b)), reachable ? 1u : 0u) << b->Caption();
            EXPECT_TRUE(QtOf(*b).isVisible() && QtOf(*b).isEnabled());
        }
        // Sent straight to the button, whether or not it has the focus, so the press itself must
        // be ignored when out of view.
        QTest::keyClick(&QtOf(m.bsSkinButton4), Qt::Key_Space);
        m.bsSkinButton4.Click();
        m.bsSkinButton2.Click();
        // Space and Click() on the save button open one file dialog each, which makes 2 at full
        // height.
        EXPECT_EQ(seam_.fileCalls.size(), reachable ? 2u : 0u);
        EXPECT_EQ(Form_Dat1->Visible(), reachable);
        if (Form_Dat1->Visible()) Form_Dat1->N7Click();
        activate();
    }
}

TEST_F(MainWindowTest, AnImageNamedAtStartIsLoadedLikeAFileLoad) {
    const KeyImage image = GoodImage(7);
    // As on a command line, the first argument is the program's name and the second the image.
    StartProgram({"keydec-gui", WriteImage("start.512", image).toStdString()});
    EXPECT_TRUE(Form_Main->Visible());
    EXPECT_EQ(Form_Main->Key_Image, image);
    EXPECT_EQ(Form_Main->Height(), 159);
    EXPECT_EQ(Form_Main->bsSkinGauge1.Value(), 100);

    // Lowered by hand, so that a failed load that still opened the window would be noticed.
    Form_Main->SetHeight(84);
    StartProgram({"keydec-gui", Path("missing.512").toStdString()});
    ExpectOneError("Файл не удается открыть !");
    EXPECT_EQ(Form_Main->Height(), 84);
    EXPECT_EQ(Form_Main->Key_Image, image);
}

}  // namespace
}  // namespace keydec
