// The summary window's passport-group entry and its protocol entry, offscreen.
#include <QLocale>

#include "DesktopServices.h"
#include "tests/app/GuiTest.h"

namespace keydec {
namespace {

// Each test starts with a good image loaded and the summary window opened by the button on the
// main form. The messages, dialogs and opened files are then looked up in the recorded lists.
class ProtocolWindowTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ImageBuilder b(GoodImage(2));
        b.SetInstallDate(2108).SetCycles(4, 6250).SetLoadTime(4, 50, 0);
        Load(b.Image());
        Form_Main->bsSkinButton2.Click();
        // Dialog calls made during the setup are dropped, so a test counts its own from index 0.
        seam_.fileCalls.clear();
    }
    // An unset group stays nullopt here, so a cleared group is told apart from one whose text is
    // empty.
    static std::optional<std::string> Group(const std::optional<PassportGroup>& g) {
        return g ? std::optional(g->text) : std::nullopt;
    }
    DesktopSeam desktop_;
};

TEST_F(ProtocolWindowTest, PassportGroupsAreCheckedAndABadOneKeepsTheOld) {
    TForm_Dat1& w = *Form_Dat1;
    // The first answer goes to the crane prompt and the second to the mechanism prompt. Lower case
    // and a Cyrillic letter are accepted: a4 is stored as A4 and т5/l2 as T5/L2.
    seam_.inputAnswers = {"a4", "т5/l2"};
    QtOf(*w.NPassport).trigger();
    ASSERT_EQ(seam_.inputCalls.size(), 2u);
    EXPECT_EQ(seam_.inputCalls[0].caption, " Группа режима крана по паспорту:");
    EXPECT_EQ(seam_.inputCalls[0].prompt, "A1-A8, 1K-8K, C0/Q0-C9/Q4");
    EXPECT_EQ(seam_.inputCalls[0].value, "");
    EXPECT_EQ(seam_.inputCalls[1].caption, " Группа режима механизма по паспорту:");
    EXPECT_EQ(Group(w.CraneGroup), "A4");
    EXPECT_EQ(Group(w.MechanismGroup), "T5/L2");
    EXPECT_TRUE(seam_.messages.empty());

    // A bad crane group: the message, both groups as they were, the mechanism not asked.
    seam_.inputAnswers = {"A9"};
    QtOf(*w.NPassport).trigger();
    ASSERT_EQ(seam_.messages.size(), 1u);
    EXPECT_EQ(seam_.messages[0].text,
              "Группа режима крана «A9» не распознана, допустимо: A1-A8, 1K-8K, C0/Q0-C9/Q4 !");
    // Two prompts came from the first run and one from this run, since the refused crane group
    // ends the entry.
    EXPECT_EQ(seam_.inputCalls.size(), 3u);
    EXPECT_EQ(seam_.inputCalls[2].value, "A4");
    EXPECT_EQ(Group(w.CraneGroup), "A4");
    EXPECT_EQ(Group(w.MechanismGroup), "T5/L2");

    // Cancel keeps a group; an empty text clears it.
    seam_.inputAnswers = {std::nullopt, ""};
    // Unlike a bad group, Cancel at the crane prompt does not end the entry: the mechanism is
    // still asked and takes the empty text.
    QtOf(*w.NPassport).trigger();
    EXPECT_EQ(Group(w.CraneGroup), "A4");
    EXPECT_EQ(Group(w.MechanismGroup), std::nullopt);
}

TEST_F(ProtocolWindowTest, TheProtocolIsSavedAndOpenedInTheBrowser) {
    TForm_Dat1& w = *Form_Dat1;
    // The answers are used up in order: the first by N3, the other two by NPassport, crane before
    // mechanism.
    seam_.inputAnswers = {"КС-45717 №12", "A4", "M1"};
    QtOf(*w.N3).trigger();
    QtOf(*w.NPassport).trigger();

    seam_.fileAnswers.push_back(std::nullopt);  // cancelled: nothing written, nothing opened
    QtOf(*w.NProtocol).trigger();
    ASSERT_EQ(seam_.fileCalls.size(), 1u);
    EXPECT_TRUE(seam_.fileCalls[0].save);
    EXPECT_EQ(seam_.fileCalls[0].title, " Сохранение протокола (HTML)");
    EXPECT_EQ(seam_.fileCalls[0].filter, "Документ HTML (*.htm)|*.htm");
    EXPECT_EQ(seam_.fileCalls[0].fileName, "Протокол");
    EXPECT_TRUE(desktop_.opened.empty());

    // The name is given without an extension, yet the file is expected as .htm, so saving has to
    // add it.
    seam_.fileAnswers.push_back(Path("Протокол").toStdString());
    QLocale::setDefault(QLocale(QLocale::Russian));  // the figures take the user's separator
    QtOf(*w.NProtocol).trigger();
    // Put back before the next ASSERT, which could leave the function with the Russian locale
    // still set for later tests.
    QLocale::setDefault(QLocale::system());
    const QString file = Path("Протокол.htm");
    ASSERT_EQ(desktop_.opened, std::vector<std::string>{file.toStdString()});
    const std::string doc = ReadText(file);
    for (const char* text :
         {"КС-45717 №12", "04242", "<td>A4</td><td>M1</td>", "10,00 %", "50,00 %"}) {
        EXPECT_NE(doc.find(text), std::string::npos) << text;
    }
    EXPECT_TRUE(seam_.messages.empty());

    // A folder that is not there: the system's reason, nothing opened.
    seam_.fileAnswers.push_back(Path("нет/Протокол").toStdString());
    QtOf(*w.NProtocol).trigger();
    // The one entry is the earlier successful save.
    EXPECT_EQ(desktop_.opened.size(), 1u);
    ASSERT_EQ(seam_.messages.size(), 1u);
    EXPECT_TRUE(seam_.messages[0].text.ends_with("No such file or directory"))
        << seam_.messages[0].text;
}

TEST_F(ProtocolWindowTest, AnImageThatFailsTheCheckGivesNoProtocol) {
    QtOf(*Form_Dat1->N7).trigger();
    Load(KeyImage{});
    Form_Main->bsSkinButton2.Click();
    // Loading the bad image and opening the summary may leave messages of their own, so the lists
    // are emptied to count just what the protocol entry does.
    seam_.messages.clear();
    seam_.fileCalls.clear();
    // A file name stands ready, so an empty call list proves that the check comes before the
    // dialog and not that an answer was lacking.
    seam_.fileAnswers.push_back(Path("Протокол").toStdString());
    QtOf(*Form_Dat1->NProtocol).trigger();
    ASSERT_EQ(seam_.messages.size(), 1u);
    EXPECT_EQ(seam_.messages[0].text, "Файл не верный !");
    EXPECT_TRUE(seam_.fileCalls.empty());
    EXPECT_TRUE(desktop_.opened.empty());
}

}  // namespace
}  // namespace keydec
