// The windows as a user goes through them, written against the shims' common interface only,
// so that the same flows run over Qt on Linux and over Win32 under Wine: start state, loading
// and saving a key, both reports, the input dialogs, every export entry, the failures, and a
// read through the reading device (keydec-sim on COM 2, when with_sim.py runs the test).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DemoKey.h"
#include "DesktopServices.h"
#include "Modal.h"
#include "TApplication.h"
#include "app/Forms.h"
#include "app/U_dat1.h"
#include "app/U_dat2.h"
#include "app/U_main.h"
#include "image/ImageBuilder.h"
#include "image/KeyImage.h"
#include "image/Sha256.h"
#include "platform/fs/Utf8Path.h"
#include "summary/ReadoutDate.h"
#include "summary/SummaryTable.h"
#include "tests/app/TestKeys.h"
#include "tests/support/TempDir.h"

namespace keydec {
namespace {

using test::GoodImage;

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Drives the windows by clicks and menu triggers while seam_ stands in for the user. A test queues
// an answer in seam_ before the action that opens a dialog, then checks the recorded calls and
// messages. Those records pile up over a test, so an index such as fileCalls[1] counts from its
// start unless the test clears them.
class FlowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "keydec-gui-test";
        static char* argv[] = {name, nullptr};
        // A static pointer that is not deleted, so the application outlives all windows of the
        // tests. argc and argv are static too, because they must last as long as the application
        // they are given to.
        static TApplication* application = new TApplication(argc, argv);  // for the process
        (void)application;
    }

    void SetUp() override {
        // Each test gets new windows. The tests reach them through Form_Main, Form_Dat1 and
        // Form_Dat2; forms_ only holds them.
        forms_ = std::make_unique<Forms>();
        Form_Main->Show();
    }
    // Destroys the windows while seam_, desktop_ and dir_ still exist, as the fixture's members go
    // only after TearDown.
    void TearDown() override { forms_.reset(); }

    std::string Path(const std::string& name) const {
        // The names are Cyrillic UTF-8. A filesystem path built straight from a narrow string
        // would read it in the system's encoding, which on Windows need not be UTF-8.
        return fs::Utf8FromPath(dir_.Path() / fs::PathFromUtf8(name));
    }

    std::string WriteImage(const std::string& name, const KeyImage& image) const {
        // The stream closes when the function returns, so the bytes are on file before the caller
        // loads it.
        std::ofstream out(fs::PathFromUtf8(Path(name)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
        return Path(name);
    }

    // "Считать" with "Файл" and the given answer to the open dialog.
    void Load(const std::string& file) {
        // The answer must be queued first, because the dialog asks for it during Click. The source
        // list must still stand on index 0, "Файл", as it does in a new window.
        seam_.fileAnswers.push_back(file);
        Form_Main->bsSkinButton1.Click();
    }

    void ExpectOneError(const std::string& firstLine) {
        // Exactly one box must have been shown since the last clearing. A failed ASSERT_EQ leaves
        // only this helper; the calling test goes on.
        ASSERT_EQ(seam_.messages.size(), 1u);
        EXPECT_EQ(seam_.messages[0].caption, "Error");
        const std::string text = seam_.messages[0].text;
        // Only the first line is compared, so details below it may vary. Without a line break find
        // gives npos, and substr then takes the whole text.
        EXPECT_EQ(text.substr(0, text.find('\n')), firstLine);
        // Cleared so that a later check in the same test counts from zero again.
        seam_.messages.clear();
    }

    ModalSeam seam_;
    DesktopSeam desktop_;
    test::TempDir dir_;

private:
    std::unique_ptr<Forms> forms_;
};

TEST_F(FlowTest, TheMainWindowStartsOnTheSourceRow) {
    TForm_Main& m = *Form_Main;
    EXPECT_TRUE(m.Visible());
    EXPECT_EQ(m.Caption(), " Дешифратор  v.8");
    // The height before a key is loaded; a successful load makes it 159, which brings the lower
    // buttons into view.
    EXPECT_EQ(m.Height(), 84);
    EXPECT_EQ(m.ClientWidth(), 290);
    const std::vector<std::string> sources{"Файл", "COM 1", "COM 2", "COM 3", "Поиск УСИ", "Архив"};
    ASSERT_EQ(m.bsSkinComboBox1.Count(), static_cast<int>(sources.size()));
    for (int i = 0; i < m.bsSkinComboBox1.Count(); ++i)
        EXPECT_EQ(m.bsSkinComboBox1.ItemText(i), sources[static_cast<std::size_t>(i)]);
    EXPECT_EQ(m.bsSkinComboBox1.ItemIndex(), 0);
    EXPECT_EQ(m.bsSkinButton1.Caption(), "Считать");
    EXPECT_EQ(m.bsSkinGauge1.Text(), "Считано ...0%");
    // Below the source row: out of reach until the window grows.
    EXPECT_FALSE(m.bsSkinButton2.InView());
    EXPECT_FALSE(Form_Dat1->Visible());
    EXPECT_FALSE(Form_Dat2->Visible());
}

// Loads a file and saves it again: the window must grow to 159 on loading, and the copy must equal
// the image byte for byte. Both file names are Cyrillic, so the path conversion is exercised in
// each direction.
TEST_F(FlowTest, AKeyIsLoadedAndSavedByteForByte) {
    const KeyImage image = GoodImage(7);
    Load(WriteImage("ключ.512", image));
    ASSERT_EQ(seam_.fileCalls.size(), 1u);
    EXPECT_FALSE(seam_.fileCalls[0].save);
    EXPECT_EQ(seam_.fileCalls[0].title, " Открытие файла ключа");
    EXPECT_EQ(seam_.fileCalls[0].filter, "Образ Key|*.512");
    EXPECT_TRUE(seam_.messages.empty());
    EXPECT_EQ(Form_Main->Key_Image, image);
    EXPECT_EQ(Form_Main->Height(), 159);
    EXPECT_EQ(Form_Main->bsSkinGauge1.Text(), "Считано ...100%");
    EXPECT_TRUE(Form_Main->bsSkinButton4.InView());

    seam_.fileAnswers.push_back(Path("копия.512"));
    Form_Main->bsSkinButton4.Click();
    ASSERT_EQ(seam_.fileCalls.size(), 2u);
    EXPECT_TRUE(seam_.fileCalls[1].save);
    EXPECT_EQ(seam_.fileCalls[1].title, " Сохранение файла ключа");
    // The save dialog starts on the pattern, not on the name of the file that was loaded.
    EXPECT_EQ(seam_.fileCalls[1].fileName, "*.512");
    EXPECT_TRUE(seam_.messages.empty());
    EXPECT_EQ(ReadBytes(fs::PathFromUtf8(Path("копия.512"))),
              std::vector<std::uint8_t>(image.begin(), image.end()));
}

TEST_F(FlowTest, FailuresShowTheErrorBoxAndChangeNothing) {
    const KeyImage image = GoodImage(2);
    Load(WriteImage("ключ.512", image));
    // The good load has made the window 159 high. Putting it back to 84 lets the checks below
    // notice a failed load that grows it.
    Form_Main->SetHeight(84);

    Load(Path("нет.512"));  // a file that is not there
    ExpectOneError("Файл не удается открыть !");
    EXPECT_EQ(Form_Main->Height(), 84);
    EXPECT_EQ(Form_Main->Key_Image, image);

    seam_.fileAnswers.push_back(std::nullopt);  // the open dialog cancelled
    Form_Main->bsSkinButton1.Click();
    // Cancelling is no error: no box appears and the window keeps its height.
    EXPECT_TRUE(seam_.messages.empty());
    EXPECT_EQ(Form_Main->Height(), 84);

    // "Сохранить" is out of reach at this height; its handler runs as a press would.
    seam_.fileAnswers.push_back(Path("нет/копия.512"));  // a folder that is not there
    Form_Main->bsSkinButton4Click();
    ExpectOneError("Не удается создать файл !");

    // The folder is missing, so the export cannot create its file. The answer has no extension,
    // yet the message below must name "Отчет.txt".
    seam_.fileAnswers.push_back(Path("нет/Отчет"));
    Form_Main->bsSkinButton2Click();
    Form_Dat1->N5->Trigger();
    ASSERT_EQ(seam_.messages.size(), 1u);
    EXPECT_EQ(seam_.messages[0].caption, "Error");
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
    // What follows the colon is left open.
    EXPECT_EQ(seam_.messages[0].text.rfind(Path("нет/Отчет.txt") + ": ", 0), 0u)
        << seam_.messages[0].text;
    // A failed export leaves the report window open, so the user can try again.
    EXPECT_TRUE(Form_Dat1->Visible());
}

TEST_F(FlowTest, BothReportsOpenFromTheMainWindowAndCloseBackToIt) {
    Load(WriteImage("ключ.512", GoodImage(40)));

    Form_Main->bsSkinButton2.Click();
    EXPECT_TRUE(Form_Dat1->Visible());
    EXPECT_FALSE(Form_Main->Visible());
    const TAdvStringGrid& summary = Form_Dat1->AdvStringGrid_Dat1;
    // The number is shown with five digits, filled up with a leading zero.
    EXPECT_EQ(summary.Cells(1, 5), "04242");
    EXPECT_EQ(Form_Dat1->ClientWidth(), 421);
    // This window is closed by its menu entry and the second one below by Close(); either way the
    // main window must come back.
    Form_Dat1->N7->Trigger();
    EXPECT_FALSE(Form_Dat1->Visible());
    EXPECT_TRUE(Form_Main->Visible());

    Form_Main->bsSkinButton3.Click();
    EXPECT_TRUE(Form_Dat2->Visible());
    const TAdvStringGrid& events = Form_Dat2->AdvStringGrid_Dat2;
    // The 40 records and the heading row.
    EXPECT_EQ(events.RowCount(), 41);
    EXPECT_EQ(events.Cells(0, 0), "Блок");
    EXPECT_GE(events.ColWidths(0), 1);
    Form_Dat2->bsSkinScrollBar_V.SetPosition(3);  // the bar moves the grid
    // Row 0 holds the headings, so the expected top row is one more than the bar's position: 3
    // gives 4.
    EXPECT_EQ(events.TopRow(), 4);
    Form_Dat2->Close();
    EXPECT_TRUE(Form_Main->Visible());
    EXPECT_TRUE(seam_.messages.empty());
}

TEST_F(FlowTest, TheCraneNameAndSignatureAreTypedIn) {
    Load(WriteImage("ключ.512", GoodImage(1)));
    Form_Main->bsSkinButton2.Click();
    TForm_Dat1& w = *Form_Dat1;

    seam_.inputAnswers.push_back("КС-45717 №12");
    w.N3->Trigger();
    ASSERT_EQ(seam_.inputCalls.size(), 1u);
    // The dialog takes its caption from the table, so the prompt and the row it fills carry the
    // same words.
    EXPECT_EQ(seam_.inputCalls[0].caption, std::string(SummaryCaption(kCraneRow)));
    EXPECT_EQ(w.AdvStringGrid_Dat1.Cells(1, kCraneRow), "КС-45717 №12");

    seam_.inputAnswers.push_back(std::nullopt);  // cancelled: the name stays
    w.N3->Trigger();
    // A cancelled dialog is recorded too. Its starting value must be the name typed before, which
    // shows that it opens on the cell's present text.
    EXPECT_EQ(seam_.inputCalls[1].value, "КС-45717 №12");
    EXPECT_EQ(w.AdvStringGrid_Dat1.Cells(1, kCraneRow), "КС-45717 №12");

    seam_.inputAnswers.push_back("Иванов И. И.");
    w.N4->Trigger();
    EXPECT_EQ(w.AdvStringGrid_Dat1.Cells(1, kSignatureRow), "Иванов И. И.");
    EXPECT_TRUE(seam_.messages.empty());
}

TEST_F(FlowTest, EveryExportEntryWritesItsFormat) {
    Load(WriteImage("ключ.512", GoodImage(4)));
    Form_Main->bsSkinButton2.Click();
    // Typed in before the exports, so that the last check can find the name in the text file and
    // not just in the grid.
    seam_.inputAnswers.push_back("КС-45717 №12");
    Form_Dat1->N3->Trigger();

    struct Entry {
        TMenuItem* item;
        std::string title;
        std::string file;
        std::string begins;  // how the format's files start
    };
    const TForm_Dat1& d1 = *Form_Dat1;
    const TForm_Dat2& d2 = *Form_Dat2;
    // Form_Dat2 is not opened in this test, so its entries must export the loaded key without the
    // window having been shown.
    const std::vector<Entry> entries{
        {d1.N5, " Сохранение отчета 1 (TXT)", "r1.txt", ""},
        {d1.Word1, " Сохранение отчета 1 (DOC)", "r1.doc", "{\\rtf"},
        {d1.Exel1, " Сохранение отчета 1 (XLS)", "r1.xls", "\xD0\xCF\x11\xE0"},
        {d1.HTML1, " Сохранение отчета 1 (HTML)", "r1.htm", "\xEF\xBB\xBF<"},
        {d2.N4, " Сохранение отчета 2 (TXT)", "r2.txt", ""},
        {d2.Word1, " Сохранение отчета 2 (DOC)", "r2.doc", "{\\rtf"},
        {d2.Exel1, " Сохранение отчета 2 (XLS)", "r2.xls", "\xD0\xCF\x11\xE0"},
        {d2.HTML1, " Сохранение отчета 2 (HTML)", "r2.htm", "\xEF\xBB\xBF<"},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.file);
        // Emptied in each round, so that fileCalls[0] belongs to this entry.
        seam_.fileCalls.clear();
        // For "r1.txt" the dialog is answered with "r1". The file is then looked for as "r1.txt",
        // so the export has to add the extension itself.
        const std::string stem = e.file.substr(0, e.file.find('.'));
        seam_.fileAnswers.push_back(Path(stem));
        e.item->Trigger();
        ASSERT_EQ(seam_.fileCalls.size(), 1u);
        EXPECT_EQ(seam_.fileCalls[0].title, e.title);
        EXPECT_TRUE(seam_.messages.empty());
        const auto bytes = ReadBytes(fs::PathFromUtf8(Path(e.file)));
        // Has to be an ASSERT: the next line reads begins.size() bytes from the start, at most 5,
        // and would run past the end of an empty file.
        ASSERT_GT(bytes.size(), 100u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + e.begins.size()), e.begins);
    }
    const auto txt = ReadBytes(fs::PathFromUtf8(Path("r1.txt")));
    EXPECT_NE(std::string(txt.begin(), txt.end()).find("КС-45717 №12"), std::string::npos);
}

// Run by with_sim.py: keydec-sim holds the key on COM 2.
TEST_F(FlowTest, AKeyIsReadThroughTheDeviceOnCom2) {
    const char* deviceImage = std::getenv("KEYDEC_SIM_IMAGE");
    if (deviceImage == nullptr) GTEST_SKIP() << "no reading device (run through with_sim.py)";
    const auto device = ReadBytes(fs::PathFromUtf8(deviceImage));
    // A key file of the wrong size would make the comparison below meaningless, so the test stops
    // here.
    ASSERT_EQ(device.size(), KeyImage().size());

    // Index 2 of the source list, after "Файл" and "COM 1"; the text is checked at once in case
    // the order changes.
    Form_Main->bsSkinComboBox1.SetItemIndex(2);
    ASSERT_EQ(Form_Main->bsSkinComboBox1.Text(), "COM 2");
    Form_Main->bsSkinButton1.Click();  // returns when the read has ended
    // Each box becomes a failure carrying its own text, so a failed read says why.
    for (const auto& box : seam_.messages) ADD_FAILURE() << box.text;
    EXPECT_EQ(std::vector<std::uint8_t>(Form_Main->Key_Image.begin(), Form_Main->Key_Image.end()),
              device);
    EXPECT_EQ(Form_Main->Height(), 159);
    EXPECT_EQ(Form_Main->bsSkinGauge1.Text(), "Считано ...100%");
    EXPECT_TRUE(Form_Main->bsSkinButton1.Enabled());

    Form_Main->bsSkinButton3.Click();
    // The number of records depends on the key given to the simulator, so only the heading and at
    // least one record are required.
    EXPECT_GT(Form_Dat2->AdvStringGrid_Dat2.RowCount(), 1);
}

// "Выбор" → "Выбрать записи..." shows only the chosen rows in the grid as it is; the reports
// of that window are the citable extract; "Все записи" brings the whole log back.
TEST_F(FlowTest, TheEventWindowShowsAChoiceOfRecords) {
    const KeyImage demo = MakeDemoKey();
    Load(WriteImage("demo.512", demo));
    // The year is worked out from the demo key and today's date, so the test does not depend on
    // the year it runs in. The result is dereferenced unchecked: the demo key must yield a reading
    // date.
    const std::string year = std::to_string(ReadingDateOnOrBefore(demo, Today())->year);
    Form_Main->bsSkinButton3.Click();
    TForm_Dat2& w = *Form_Dat2;
    const TAdvStringGrid& grid = w.AdvStringGrid_Dat2;
    // The heading row and the whole log of 312 records.
    ASSERT_EQ(grid.RowCount(), 313);

    seam_.inputAnswers.push_back(year + "-04-16 11:00 - " + year + "-04-16 13:30");
    w.NChoose->Trigger();
    ASSERT_EQ(seam_.inputCalls.size(), 1u);
    EXPECT_EQ(seam_.inputCalls[0].caption, " Выбор записей");
    ASSERT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.ColCount(), 10);
    EXPECT_EQ(grid.Cells(0, 0), "Блок");
    // Rows 1 to 3 must read 0176, 0177 and 0178: chosen records keep their block numbers from the
    // log and are not counted afresh.
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(grid.Cells(0, r), "017" + std::to_string(5 + r));
    EXPECT_EQ(grid.Cells(5, 1), "Ошибка");

    // The report of the window: the extract, with the image's hash and the limiter number.
    seam_.fileAnswers.push_back(Path("выписка"));
    w.N4->Trigger();
    std::ifstream in(fs::PathFromUtf8(Path("выписка.txt")), std::ios::binary);
    const std::string report{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(report.find(Sha256Hex(demo)), std::string::npos);
    EXPECT_NE(report.find("01473"), std::string::npos);
    EXPECT_NE(report.find(year + "-04-16"), std::string::npos);
    // 0175 is the block just before the chosen ones; finding it would mean that the report holds
    // more than the choice.
    EXPECT_EQ(report.find("0175"), std::string::npos);

    // The dialog opens on the choice made; kinds by name.
    seam_.inputAnswers.push_back("перегрузки");
    w.NChoose->Trigger();
    EXPECT_EQ(seam_.inputCalls[1].value, year + "-04-16 11:00 - " + year + "-04-16 13:30");
    // The grid showed three records before this, so 17 can only come from searching the whole log
    // again: a new choice replaces the last one and does not narrow it.
    EXPECT_EQ(grid.RowCount(), 18);  // the 17 overloads with a working sensor

    // A text that is no choice: an error box, the rows stay.
    seam_.inputAnswers.push_back("вчера");
    w.NChoose->Trigger();
    ExpectOneError("Выбор записей не понят: «вчера».");
    EXPECT_EQ(grid.RowCount(), 18);

    // Needed after a choice, as the grid otherwise stays on the chosen rows.
    w.NChooseAll->Trigger();
    EXPECT_EQ(grid.RowCount(), 313);
    w.Close();
}

// "Дополнительно" → "Проверка достоверности данных": the remarks of the check in a box.
TEST_F(FlowTest, TheSummaryWindowShowsTheCheck) {
    Load(WriteImage("demo.512", MakeDemoKey()));
    Form_Main->bsSkinButton2.Click();
    Form_Dat1->NCheck->Trigger();
    ASSERT_EQ(seam_.messages.size(), 1u);
    EXPECT_EQ(seam_.messages[0].text, "Замечаний нет.");
    // The second half of the test again expects exactly one message.
    seam_.messages.clear();
    // Brings back the main window, whose button the next Load presses.
    Form_Dat1->Close();

    // Only the engine hours differ from the demo key that has just passed, so the remark must come
    // from them. 10 and 0 appear in the box as "10 ч 00 мин".
    Load(WriteImage("odd.512", ImageBuilder(MakeDemoKey()).SetEngineHours(10, 0).Image()));
    Form_Main->bsSkinButton2.Click();
    Form_Dat1->NCheck->Trigger();
    ASSERT_EQ(seam_.messages.size(), 1u);
    EXPECT_EQ(seam_.messages[0].caption, "Предупреждение");
    EXPECT_NE(seam_.messages[0].text.find("1. «Количество моточасов» 10 ч 00 мин"),
              std::string::npos);
    Form_Dat1->Close();
}

}  // namespace
}  // namespace keydec
