// The source "Архив" and the archive window, in the real windows (offscreen).

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "app/U_archive.h"
#include "archive/Archive.h"
#include "archive/CraneLedger.h"
#include "platform/comm/CommOpen.h"
#include "tests/app/GuiTest.h"
#include "tests/archive/ArchiveFixture.h"
#include "tests/sim/SimProcess.h"

namespace keydec {
namespace {

// Combines the real windows of GuiTest with an archive folder of its own. Members are built before
// gtest calls SetUp, so KEYDEC_ARCHIVE already names the fresh folder by then. dir_ has to stay
// declared before archive_, which is constructed from its path.
class ArchiveWindowTest : public GuiTest {
protected:
    // Finds the source by its text, so the tests do not depend on its position in the list, and
    // then calls the change handler itself. A failed ASSERT here leaves only this helper, not the
    // test that called it.
    void ChooseSource(const QString& text) {
        TbsSkinComboBox& list = Form_Main->bsSkinComboBox1;
        const int index = QtOf(list).findText(text);
        ASSERT_GE(index, 0);
        list.SetItemIndex(index);
        Form_Main->bsSkinComboBox1Change();
    }

    test::ArchiveDir dir_;
    archive::Archive archive_{dir_.Root()};
};

TEST_F(ArchiveWindowTest, TheSourceComesAfterTheOthersWhichStayAsTheyWere) {
    const TbsSkinComboBox& list = Form_Main->bsSkinComboBox1;
    const QStringList before = {"Файл", "COM 1", "COM 2", "COM 3"};
    for (int i = 0; i < before.size(); ++i) EXPECT_EQ(QtOf(list).itemText(i), before[i]);
    // Indexes 0 to 3 belong to the file and the three ports, and the archive may stand anywhere
    // after them.
    EXPECT_GT(QtOf(list).findText("Архив"), 3);
    EXPECT_EQ(list.ItemIndex(), 0);
}

TEST_F(ArchiveWindowTest, OpensEitherReadOutAsAFileLoadWould) {
    const KeyImage older = GoodImage(3, 4242);
    // Same limiter, with 7 cycles in band 5, so the two read-outs differ and the newer one shows
    // as N 7 in the list.
    const KeyImage newer = ImageBuilder(GoodImage(5, 4242)).SetCycles(5, 7).Image();
    ASSERT_TRUE(archive_.Store(older, 1798020000).stored);
    ASSERT_TRUE(archive_.Store(newer, 1798020000 + 86400).stored);
    ASSERT_TRUE(archive_.Store(GoodImage(1, 77), 1798020000).stored);
    // The mechanism group is left empty on purpose: at the end Form_Dat1 must have a crane group
    // and no mechanism group.
    ASSERT_FALSE(archive_.SaveInfo("04242", {"КС-45717 №12", "A5", ""}));
    std::ofstream(dir_.Root() / "04242" / "2026-01-01T000000-00000000.512") << "damaged";

    ChooseSource("Архив");
    Form_Main->bsSkinButton1.Click();
    TForm_Archive& a = *Form_Archive;
    ASSERT_TRUE(a.Visible());
    EXPECT_EQ(Form_Main->Height(), TForm_Main::kHeightSource);
    ASSERT_EQ(a.ListLimiters.Count(), 2);
    EXPECT_EQ(QtOf(a.LabelSkipped).text(), "Пропущено файлов: 1");
    EXPECT_TRUE(QtOf(a.LabelSkipped).toolTip().endsWith(": не образ ключа: 7 байт"));
    // Each skipped file named with its reason, on asking.
    ASSERT_TRUE(QtOf(a.ButtonSkipped).isVisible());
    a.ButtonSkipped.Click();
    ASSERT_EQ(seam_.messages.size(), 1u);
    EXPECT_EQ(seam_.messages[0].text,
              "Пропущены файлы архива:\n" +
                  (dir_.Root() / "04242" / "2026-01-01T000000-00000000.512").string() +
                  ": не образ ключа: 7 байт");
    // Cleared so that the check at the end of the test sees only messages from opening the
    // read-outs.
    seam_.messages.clear();
    EXPECT_EQ(a.ListLimiters.Item(0), "00077  (1)");
    // The limiter is a crane of its own, with its design life used as the list shows it.
    EXPECT_EQ(a.ListLimiters.Item(1), "04242  КС-45717 №12  (2)  — 0.0 %");

    a.ListLimiters.SetItemIndex(1);
    ASSERT_EQ(a.ListReadouts.Count(), 2);
    // Newest first, with N and the overloads since the read-out before.
    EXPECT_TRUE(a.ListReadouts.Item(0).ends_with("N 7   перегрузок 0")) << a.ListReadouts.Item(0);
    // The oldest read-out has none before it to compare with, so its overloads show as a dash and
    // not as 0.
    EXPECT_TRUE(a.ListReadouts.Item(1).ends_with("N 0   перегрузок -"));
    EXPECT_LT(a.ListReadouts.Item(1), a.ListReadouts.Item(0));

    // Row 1 is the older image and row 0 the newer. Opening closes the archive window, so the
    // second pass has to open it again and choose the limiter and the read-out anew.
    for (int row : {1, 0}) {
        SCOPED_TRACE(row);
        if (!a.Visible()) Form_Main->bsSkinButton1.Click();
        a.ListLimiters.SetItemIndex(1);
        a.ListReadouts.SetItemIndex(row);
        a.ButtonOpen.Click();
        EXPECT_FALSE(a.Visible());
        EXPECT_EQ(Form_Main->Key_Image, row == 1 ? older : newer);
        EXPECT_EQ(Form_Main->Height(), TForm_Main::kHeightFull);
        EXPECT_EQ(QtOf(Form_Main->bsSkinGauge1).text(), "Считано ...100%");
    }
    Form_Main->bsSkinButton2.Click();
    EXPECT_EQ(Form_Dat1->AdvStringGrid_Dat1.Cells(1, 0), "КС-45717 №12");
    EXPECT_EQ(Form_Dat1->AdvStringGrid_Dat1.Cells(1, 5), "04242");
    ASSERT_TRUE(Form_Dat1->CraneGroup);
    EXPECT_EQ(Form_Dat1->CraneGroup->text, "A5");
    EXPECT_FALSE(Form_Dat1->MechanismGroup);
    EXPECT_TRUE(seam_.messages.empty());
}

// Cranes first, each with its limiters and its life used over all of them; a sync tool's
// conflict copy is counted among the skipped files and not taken.
TEST_F(ArchiveWindowTest, ShowsCranesWithTheirLimiters) {
    // Limiters 01473 and 01999 will belong to crane 12, while 00077 stays without a crane.
    ASSERT_TRUE(archive_.Store(GoodImage(3, 1473), 1798020000).stored);
    ASSERT_TRUE(archive_.Store(GoodImage(3, 1999), 1798020000 + 86400).stored);
    ASSERT_TRUE(archive_.Store(GoodImage(1, 77), 1798020000).stored);
    // Update hands the record to the callback to fill in and returns an error, so a false result
    // means it was saved.
    ASSERT_FALSE(archive::CraneBook(dir_.Root()).Update("12", [](archive::CraneRecord& r) {
        r.name = "КС-45717 №12";
        r.craneGroup = "A5";
        r.mechanismGroup = "M5";
        r.limiters = {{"01473", {2000, 1, 1}}, {"01999", {2000, 1, 1}}};
        r.prior = archive::PriorDuty::Unknown;
    }));
    // The copy carries the same crane number with another name. If it were taken, "копия" could
    // replace the real name checked at the end.
    std::ofstream(dir_.Root() / std::string(archive::kCraneFolder) / "12 (conflicted copy).json")
        << R"({"number": "12", "name": "копия"})";
    ChooseSource("Архив");
    Form_Main->bsSkinButton1.Click();
    TForm_Archive& a = *Form_Archive;
    // The crane gets one row for each of its limiters, and these come before 00077 although its id
    // is the smallest.
    ASSERT_EQ(a.ListLimiters.Count(), 3);
    EXPECT_TRUE(a.ListLimiters.Item(0).starts_with("кран 12: 01473  (1)  — "))
        << a.ListLimiters.Item(0);
    EXPECT_TRUE(a.ListLimiters.Item(0).ends_with(" % (×1.5)")) << a.ListLimiters.Item(0);
    EXPECT_TRUE(a.ListLimiters.Item(1).starts_with("кран 12: 01999  (1)  — "));
    EXPECT_EQ(a.ListLimiters.Item(2), "00077  (1)");
    EXPECT_EQ(QtOf(a.LabelSkipped).text(), "Пропущено файлов: 1");
    EXPECT_NE(QtOf(a.LabelSkipped).toolTip().indexOf("копия программы синхронизации"), -1);
    // Opening a read-out of the crane's limiter takes the crane record's name and groups.
    a.ListLimiters.SetItemIndex(1);
    a.ListLimitersClick();
    a.ListReadouts.SetItemIndex(0);
    a.ButtonOpen.Click();
    EXPECT_EQ(Form_Main->Key_Image, GoodImage(3, 1999));
    Form_Main->bsSkinButton2.Click();
    // No limiter.json was saved in this test, so the name and the group can come only from the
    // crane's record.
    EXPECT_EQ(Form_Dat1->AdvStringGrid_Dat1.Cells(1, 0), "КС-45717 №12");
    ASSERT_TRUE(Form_Dat1->MechanismGroup);
    EXPECT_EQ(Form_Dat1->MechanismGroup->text, "M5");
}

TEST_F(ArchiveWindowTest, TheCraneNameIsTypedForALimiter) {
    ASSERT_TRUE(archive_.Store(GoodImage(3, 5), 1798020000).stored);
    ChooseSource("Архив");
    Form_Main->bsSkinButton1.Click();
    TForm_Archive& a = *Form_Archive;
    // Each dialog takes one prepared answer. With none left, as at the next click, it counts as
    // cancelled. The quotes in the name check that it survives being written to JSON and read
    // back.
    seam_.inputAnswers.push_back("Кран \"7\"");
    a.ButtonCrane.Click();
    ASSERT_EQ(seam_.inputCalls.size(), 1u);
    EXPECT_EQ(seam_.inputCalls[0].caption, " Наименование крана, его номер:");
    EXPECT_EQ(seam_.inputCalls[0].value, "");
    EXPECT_EQ(archive_.LoadInfo("00005").crane, "Кран \"7\"");
    EXPECT_EQ(a.ListLimiters.Item(0), "00005  Кран \"7\"  (1)");
    a.ButtonCrane.Click();  // cancelled: nothing changes
    EXPECT_EQ(archive_.LoadInfo("00005").crane, "Кран \"7\"");

    // A name longer than a list's line is refused, and so is a damaged limiter.json: said,
    // and the file left as it is for the user to look at.
    seam_.inputAnswers.push_back(QString(201, QChar(u'я')).toStdString());
    // 201 letters are one over the limit. The dialog is still shown, since the length is known
    // only after the answer.
    a.ButtonCrane.Click();
    ASSERT_EQ(seam_.messages.size(), 1u);
    EXPECT_EQ(seam_.messages[0].text,
              "Наименование крана не записано: наименование крана "
              "длиннее 200 знаков (201)");
    EXPECT_EQ(archive_.LoadInfo("00005").crane, "Кран \"7\"");
    const std::filesystem::path info = dir_.Root() / "00005" / "limiter.json";
    { std::ofstream(info) << "{\"crane\": "; }
    seam_.inputAnswers.push_back("Другой");
    a.ButtonCrane.Click();
    ASSERT_EQ(seam_.messages.size(), 2u);
    EXPECT_TRUE(seam_.messages[1].text.starts_with(
        "Наименование крана не записано: файл ограничителя поврежден\n" + info.string() +
        ": не файл ограничителя: "))
        << seam_.messages[1].text;
    // Four clicks, but three dialogs: the first name, the cancelled one and the one that was too
    // long. The damaged file is found before asking, so the answer "Другой" is never used.
    EXPECT_EQ(seam_.inputCalls.size(), 3u);  // not asked for a name it would not keep
    // The bytes must be exactly those written above, because saving over them would destroy what
    // the user may still want to recover.
    std::ifstream in(info);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"crane\": ");
    EXPECT_FALSE(QtOf(a.ButtonSkipped).isVisible());

    // An empty archive: nothing to choose, nothing happens.
    std::filesystem::remove_all(dir_.Root());
    // The window is closed and opened again so that it reads the archive after the folder is gone.
    a.Close();
    Form_Main->bsSkinButton1.Click();
    EXPECT_EQ(a.ListLimiters.Count(), 0);
    EXPECT_EQ(QtOf(a.LabelSkipped).text(), "");
    // With no row to choose, neither button may act: the main window keeps its height for a chosen
    // source, so no key was loaded.
    a.ButtonOpen.Click();
    a.ButtonCrane.Click();
    EXPECT_EQ(Form_Main->Height(), TForm_Main::kHeightSource);
}

// The passes build on each other, so their order matters. The first makes the folder 00321 with
// its lock file, the second holds that lock, and the third releases it and puts a plain file in
// place of the archive.
TEST_F(ArchiveWindowTest, ADeviceReadIsStoredAndAFailureToStoreIsAWarning) {
    const KeyImage device = GoodImage(20, 321);
    const KeyImage later = ImageBuilder(device).SetCycles(1, 9).Image();
    int held = -1;
    for (const std::string archive : {"whole", "locked by another", "a file"}) {
        SCOPED_TRACE(archive);
        seam_.messages.clear();
        if (archive == "locked by another") {  // waited for a few seconds, no more
            // Opened without O_CREAT, so this fails unless the first pass left the lock file. A
            // flock belongs to the open file description, so holding it here also blocks another
            // open of the same file within this process.
            held = ::open((dir_.Root() / "00321" / ".lock").c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(held, 0);
            ASSERT_EQ(::flock(held, LOCK_EX), 0);
        }
        if (archive == "a file") {  // where the archive folder should be
            ::close(held);
            std::filesystem::remove_all(dir_.Root());
            std::ofstream(dir_.Root()) << "x";
        }
        // The failing passes read a different image. The first one is already archived, and
        // storing it again would add nothing even if it worked, so the count below could not show
        // a difference.
        const KeyImage key = archive == "whole" ? device : later;
        test::SimProcess sim(key, {"--no-pace"});
        // Port 2 leads to the simulated device, and list index 2 is "COM 2", since index 0 is the
        // file. The mapping is removed after the read so that no later one reaches a simulator
        // that has ended.
        comm::MapCommPort(2, sim.DevicePath());
        Form_Main->bsSkinComboBox1.SetItemIndex(2);
        Form_Main->bsSkinButton1.Click();
        comm::MapCommPort(2, "");
        EXPECT_EQ(Form_Main->Height(), TForm_Main::kHeightFull);
        EXPECT_EQ(Form_Main->Key_Image, key);  // the key stays loaded whatever the archive did
        if (archive == "whole") {
            EXPECT_TRUE(seam_.messages.empty());
        } else {
            ASSERT_EQ(seam_.messages.size(), 1u);
            EXPECT_EQ(seam_.messages[0].icon, TBoxIcon::Warning);
            EXPECT_TRUE(seam_.messages[0].text.starts_with("Образ не сохранен в архиве: "))
                << seam_.messages[0].text;
        }
        if (archive == "locked by another") {
            EXPECT_TRUE(seam_.messages[0].text.ends_with(
                "00321/.lock: архив занят: другая программа держит папку этого ограничителя "
                "дольше 5 с"))
                << seam_.messages[0].text;
        }
        // Still one read-out after the locked pass, so the refused image left nothing behind. In
        // the last pass there is no archive folder left to scan.
        if (archive != "a file") {
            ASSERT_EQ(archive_.Scan().limiters.size(), 1u);
            EXPECT_EQ(archive_.Scan().limiters[0].readouts.size(), 1u);
        }
    }
}

}  // namespace
}  // namespace keydec
