// The real Qt dialogs, offscreen, driven from a timer while they run modally.

#include <QAbstractFileIconProvider>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "GuiTest.h"

namespace keydec {
namespace {

// Runs Qt's own dialogs in place of the queued answers. Each test hands WithDialog an action that
// opens a dialog and the steps to take in it; the helpers below find the dialog's parts.
class RealDialogTest : public GuiTest {
protected:
    // Runs `open`, which opens a real dialog, and `steps` on that dialog once it is open. A
    // dialog the steps leave open is cancelled (and the test fails).
    static void WithDialog(const std::function<void()>& open,
                           const std::function<void(QDialog&)>& steps) {
        // Lives only for this call, so Load, used outside it, is still answered by seam_.
        RealModals real;
        bool ran = false;
        QTimer poll;
        poll.setInterval(20);
        // open() does not return while its dialog is up, so the steps have to run from inside the
        // dialog's event loop. The timer looks every 20 ms until a modal dialog is active.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || ran) return;
            // Set before the steps run, because they may process events themselves and must not be
            // started twice.
            ran = true;
            poll.stop();
            steps(*dialog);
            EXPECT_FALSE(dialog->isVisible()) << "the steps left the dialog open";
            // Without this open() would not return and the test would hang.
            if (dialog->isVisible()) dialog->reject();
        });
        poll.start();
        open();
        // Catches an action that returns without a dialog, where the steps and their checks would
        // be skipped unnoticed.
        EXPECT_TRUE(ran) << "no dialog opened";
    }

    // Goes by the object name that Qt's own file dialog gives the field; a native system dialog
    // has no such child.
    static QLineEdit& NameField(QDialog& d) { return *d.findChild<QLineEdit*>("fileNameEdit"); }

    // Searches by role, not by caption, because the captions are translated. Gives null when no
    // button has the role, and callers use the result unchecked.
    static QPushButton* Button(QDialog& d, QDialogButtonBox::ButtonRole role) {
        for (QAbstractButton* b : d.findChild<QDialogButtonBox*>()->buttons()) {
            if (d.findChild<QDialogButtonBox*>()->buttonRole(b) == role) {
                return qobject_cast<QPushButton*>(b);
            }
        }
        return nullptr;
    }

    // Types `name` and confirms it by the accept button or, where `enter`, by Enter.
    static void Confirm(QDialog& d, const QString& name, bool enter) {
        NameField(d).setText(name);
        if (enter) {
            QTest::keyClick(&NameField(d), Qt::Key_Return);
        } else {
            Button(d, QDialogButtonBox::AcceptRole)->click();
        }
    }

    static QStringList Listed(QDialog& d) {
        // These are the patterns the dialog filters by, not the files it shows.
        return d.findChild<QFileSystemModel*>()->nameFilters();
    }
};

TEST_F(RealDialogTest, ANameWithWildcardsFiltersAndTheDialogStaysOpen) {
    // Also puts key.512 into the scratch folder, which the last case opens and the final count
    // includes.
    Load(GoodImage(3));
    const struct {
        const char* name;
        std::function<void()> open;
        QString initial;  // the name the dialog offers (the open dialog: the last one loaded)
        bool enter;       // confirm by Enter (an open dialog's button waits for a real file)
        QString chosen;
        QString written;  // the file that must then exist
    } cases[] = {
        {"save the key image", [] { Form_Main->bsSkinButton4.Click(); }, "*.512", false,
         Path("new.512"), Path("new.512")},
        {"export a report", [] { QtOf(*Form_Dat2->N4).trigger(); }, "Отчет_N2", false,
         Path("report"), Path("report.txt")},
        {"open an image file", [] { Form_Main->bsSkinButton1.Click(); }, "key.512", true,
         Path("key.512"), Path("key.512")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The export entry belongs to the event window, so that window is opened first and closed
        // again at the end of the round.
        if (c.chosen == Path("report")) Form_Main->bsSkinButton3.Click();
        WithDialog(c.open, [&](QDialog& d) {
            EXPECT_EQ(NameField(d).text(), c.initial);
            // A bare pattern, one with a folder in front, and a list of two.
            for (const QString& pattern : {QString("*.512"), Path("?ey.*"), Path("*.a;*.b")}) {
                Confirm(d, pattern, c.enter);
                EXPECT_TRUE(d.isVisible()) << pattern.toStdString();
            }
            // The last text typed is in force, split at the semicolon; the earlier patterns are
            // gone.
            EXPECT_EQ(Listed(d), (QStringList{"*.a", "*.b"}));
            // Typing a pattern with a path must not lead the dialog out of the scratch folder.
            // QFileInfo compares locations, so a different spelling of the folder does not matter.
            EXPECT_EQ(QFileInfo(static_cast<QFileDialog&>(d).directory().path()),
                      QFileInfo(Path("")));
            // A name without wildcards must close the dialog; otherwise WithDialog reports it as
            // left open.
            Confirm(d, c.chosen, c.enter);
        });
        EXPECT_TRUE(QFile::exists(c.written));
        EXPECT_TRUE(seam_.messages.empty());
        if (Form_Dat2->Visible()) Form_Dat2->N2Click();
    }
    EXPECT_EQ(ReadBytes(Path("new.512")).size(), kImageSize);
    EXPECT_EQ(QDir(Path("")).entryList(QDir::Files).size(), 3) << "only key, new and report";
    // A pattern taken as a file name would have been created in the working directory, which the
    // count above does not cover.
    EXPECT_FALSE(QFile::exists("*.512"));
}

TEST_F(RealDialogTest, QtsOwnTextsAreRussian) {
    EXPECT_TRUE(QtTextsInRussian());
    Load(GoodImage(3));
    WithDialog([] { Form_Main->bsSkinButton4.Click(); },
               [](QDialog& d) {
                   // The "&" marks the shortcut letter and is part of the button's text.
                   EXPECT_EQ(Button(d, QDialogButtonBox::AcceptRole)->text(), "&Сохранить");
                   EXPECT_EQ(Button(d, QDialogButtonBox::RejectRole)->text(), "Отмена");
                   EXPECT_EQ(d.findChild<QLabel*>("lookInLabel")->text(), "Перейти к:");
                   EXPECT_EQ(d.findChild<QLabel*>("fileNameLabel")->text(), "&Имя файла:");
                   // The kind the listing gives a folder.
                   EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(QDir::tempPath())),
                             "Папка");
                   d.reject();
               });
    // The entry that asks for the crane name is in the summary window, so that window is opened
    // first.
    Form_Main->bsSkinButton2.Click();
    WithDialog([] { QtOf(*Form_Dat1->N3).trigger(); },
               [](QDialog& d) {
                   EXPECT_EQ(Button(d, QDialogButtonBox::RejectRole)->text(), "Отмена");
                   d.reject();
               });
    // The error box keeps its one "OK", as the program's boxes have it.
    WithDialog([] { Form_Main->ShowError("Файл не верный !"); },
               [](QDialog& d) {
                   EXPECT_EQ(Button(d, QDialogButtonBox::AcceptRole)->text(), "OK");
                   d.accept();
               });
}

TEST_F(RealDialogTest, NoSettingsAreWritten) {
    // One dialog is cancelled and a later one accepted, as settings could be stored on either way
    // out.
    WithDialog([] { Form_Main->bsSkinButton1.Click(); }, [](QDialog& d) { d.reject(); });
    Load(GoodImage(3));
    WithDialog([] { Form_Main->bsSkinButton4.Click(); },
               [this](QDialog& d) { Confirm(d, Path("x.512"), false); });
    QStringList written;
    // Hidden entries count because the configuration folder set for the tests is ".config". The
    // home folder is shared by the whole process, so traces of earlier tests would show up here
    // too.
    for (QDirIterator it(Home().path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        written << it.next();
    }
    EXPECT_TRUE(written.isEmpty()) << written.join(", ").toStdString();
}

}  // namespace
}  // namespace keydec
