/*
 * Drives the export menu items of the two report windows and checks the files they leave on disk.
 * A test queues the reply in seam_.fileAnswers, triggers the item, then reads what the program
 * asked for in seam_.fileCalls and what it told the user in seam_.messages, so the reply has to be
 * queued first. One table of entries feeds the first and last test, and the middle one reads back
 * the text exports. The dialogs belong to global forms, so a FileName changed in one round of a
 * loop is still there in the next.
 */
#include "GuiTest.h"

namespace keydec {
namespace {

// The item and the dialog are found through functions because the table is initialised at program
// start, before a test's SetUp has run: the global forms may be read only once a test calls them.
struct Entry {
    int window;  // 1 or 2
    TMenuItem* (*item)();
    TbsSkinSaveDialog* (*dialog)();
    const char* title;
    const char* filter;
    const char* extension;
};

const Entry kEntries[] = {
    {1, [] { return Form_Dat1->N5; }, [] { return &Form_Dat1->bsSkinSaveDialog_Dat1_txt; },
     " Сохранение отчета 1 (TXT)", "Текстовый документ (*.txt)|*.txt", ".txt"},
    {1, [] { return Form_Dat1->Word1; }, [] { return &Form_Dat1->bsSkinSaveDialog_Dat1_doc; },
     " Сохранение отчета 1 (DOC)", "Документ Word (*.doc)|*.doc", ".doc"},
    {1, [] { return Form_Dat1->Exel1; }, [] { return &Form_Dat1->bsSkinSaveDialog_Dat1_xls; },
     " Сохранение отчета 1 (XLS)", "Книга Exel (*.xls)|*.xls", ".xls"},
    {1, [] { return Form_Dat1->HTML1; }, [] { return &Form_Dat1->bsSkinSaveDialog_Dat1_htm; },
     " Сохранение отчета 1 (HTML)", "Документ HTML (*.htm)|*.htm", ".htm"},
    {2, [] { return Form_Dat2->N4; }, [] { return &Form_Dat2->bsSkinSaveDialog_Dat2_txt; },
     " Сохранение отчета 2 (TXT)", "Текстовый документ (*.txt)|*.txt", ".txt"},
    {2, [] { return Form_Dat2->Word1; }, [] { return &Form_Dat2->bsSkinSaveDialog_Dat2_doc; },
     " Сохранение отчета 2 (DOC)", "Документ Word (*.doc)|*.doc", ".doc"},
    {2, [] { return Form_Dat2->Exel1; }, [] { return &Form_Dat2->bsSkinSaveDialog_Dat2_xls; },
     " Сохранение отчета 2 (XLS)", "Книга Exel (*.xls)|*.xls", ".xls"},
    {2, [] { return Form_Dat2->HTML1; }, [] { return &Form_Dat2->bsSkinSaveDialog_Dat2_htm; },
     " Сохранение отчета 2 (HTML)", "Документ HTML (*.htm)|*.htm", ".htm"},
};

class ReportExportTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        Load(GoodImage(3));
    }

    // Goes through the main window's button, as a user would. The load in SetUp has opened that
    // window to its full height; at a lower one the click has no effect.
    static void Open(const Entry& e) {
        (e.window == 1 ? Form_Main->bsSkinButton2 : Form_Main->bsSkinButton3).Click();
    }
    static std::vector<TbsSkinSaveDialog*> AllDialogs() {
        std::vector<TbsSkinSaveDialog*> all;
        for (const Entry& e : kEntries) all.push_back(e.dialog());
        return all;
    }
};

TEST_F(ReportExportTest, EachEntryWritesItsFormatUnderTheNameWithItsExtension) {
    for (const Entry& e : kEntries) {
        SCOPED_TRACE(e.title);
        Open(e);
        const QString defaultName = e.window == 1 ? "Отчет_N1" : "Отчет_N2";
        const QString chosen = Path(defaultName);
        // Makes indexes 0 and 1 below the first and second opening of this entry's dialog.
        seam_.fileCalls.clear();

        seam_.fileAnswers.push_back(chosen.toStdString());
        QtOf(*e.item()).trigger();
        ASSERT_EQ(seam_.fileCalls.size(), 1u);
        const FileDialogCall& call = seam_.fileCalls[0];
        EXPECT_TRUE(call.save);
        EXPECT_EQ(call.title, e.title);
        EXPECT_EQ(call.filter, e.filter);
        EXPECT_EQ(call.fileName, defaultName.toStdString());
        EXPECT_GT(ReadBytes(chosen + e.extension).size(), 0u);
        // Only the name with the extension may exist: "Отчет_N1" confirmed for TXT gives
        // "Отчет_N1.txt".
        EXPECT_FALSE(QFile::exists(chosen));

        // The next opening offers the confirmed name, without the extension; only this dialog
        // changed. A name that already has the extension gets it once more.
        seam_.fileAnswers.push_back(Path(QString("a") + e.extension).toStdString());
        QtOf(*e.item()).trigger();
        EXPECT_EQ(seam_.fileCalls[1].fileName, chosen.toStdString());
        EXPECT_TRUE(QFile::exists(Path(QString("a") + e.extension + e.extension)));
        EXPECT_FALSE(QFile::exists(Path(QString("a") + e.extension)));
        // A confirmed name is a full path, so one that leaked into another dialog would no longer
        // start with the bare default name.
        for (TbsSkinSaveDialog* other : AllDialogs()) {
            if (other != e.dialog()) {
                EXPECT_TRUE(other->FileName.starts_with("Отчет_N")) << other->Title;
            }
        }
        e.dialog()->FileName = defaultName.toStdString();  // the other entries' checks start clean

        EXPECT_TRUE(seam_.messages.empty());
        QtOf(*(e.window == 1 ? Form_Dat1->N7 : Form_Dat2->N2)).trigger();
    }
}

TEST_F(ReportExportTest, TheFilesHoldTheWindowsTables) {
    Form_Main->bsSkinButton2.Click();
    seam_.inputAnswers.push_back("Кран 77");
    QtOf(*Form_Dat1->N3).trigger();
    seam_.fileAnswers.push_back(Path("summary").toStdString());
    QtOf(*Form_Dat1->N5).trigger();
    QtOf(*Form_Dat1->N7).trigger();
    const std::string summary = ReadText(Path("summary.txt"));
    EXPECT_NE(summary.find("Кран 77"), std::string::npos);
    EXPECT_NE(summary.find(" Дата:"), std::string::npos);

    Form_Main->bsSkinButton3.Click();
    seam_.fileAnswers.push_back(Path("events").toStdString());
    QtOf(*Form_Dat2->N4).trigger();
    const std::string events = ReadText(Path("events.txt"));
    // Without a line break find gives npos, and the whole text counts as the first line.
    const std::string firstLine = events.substr(0, events.find('\n'));
    EXPECT_NE(firstLine.find("Блок"), std::string::npos);
    EXPECT_NE(firstLine.find("Реле"), std::string::npos);
    // Records are numbered from 0, so the last of the three is 0002.
    EXPECT_NE(events.find("0002"), std::string::npos);
}

TEST_F(ReportExportTest, CancelWritesNothingAndAFailedWriteShowsTheReason) {
    for (const Entry& e : kEntries) {
        SCOPED_TRACE(e.title);
        Open(e);
        // The cast gives both branches the type TForm&; the two form classes differ and could not
        // be mixed here.
        TForm& window = e.window == 1 ? static_cast<TForm&>(*Form_Dat1) : *Form_Dat2;
        const TAdvStringGrid& grid =
            e.window == 1 ? Form_Dat1->AdvStringGrid_Dat1 : Form_Dat2->AdvStringGrid_Dat2;
        const ReportTable before = grid.Table();
        seam_.messages.clear();

        seam_.fileAnswers.push_back(std::nullopt);
        QtOf(*e.item()).trigger();
        EXPECT_TRUE(seam_.messages.empty());

        // The folder does not exist, so the file cannot be created in any of the formats.
        seam_.fileAnswers.push_back(Path("no such folder/report").toStdString());
        QtOf(*e.item()).trigger();
        ASSERT_EQ(seam_.messages.size(), 1u);
        EXPECT_EQ(seam_.messages[0].caption, "Error");
        EXPECT_EQ(seam_.messages[0].icon, TBoxIcon::Critical);
        EXPECT_EQ(seam_.messages[0].buttons, mbOK);
        EXPECT_TRUE(seam_.messages[0].text.starts_with(
            (Path("no such folder/report") + e.extension + ": ").toStdString()));
        // Each extension has 4 characters and ": " adds 2, so a text longer than the path by more
        // than 6 also holds a reason.
        EXPECT_GT(seam_.messages[0].text.size(), Path("no such folder/report").size() + 6);
        EXPECT_TRUE(window.Visible());
        EXPECT_EQ(grid.Table(), before);
        window.Close();
    }
    // Checked after all entries: no cancelled or failed export left a file beside the key image.
    EXPECT_TRUE(QDir(Path("")).entryList(QDir::Files).contains("key.512"));
    EXPECT_EQ(QDir(Path("")).entryList(QDir::Files).size(), 1);
}

}  // namespace
}  // namespace keydec
