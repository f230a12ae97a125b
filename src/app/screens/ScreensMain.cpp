// keydec-screens IMAGE OUTDIR: starts the windows as keydec-gui does with IMAGE and saves
// pictures of the main window at its three heights and with its source list open, of both
// report windows, and of the save dialog, the input dialog and the error box, as the screen
// shows them (run it under an X server; docs/screens.sh uses Xvfb).

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "QtShims.h"
#include "app/Forms.h"
#include "app/U_archive.h"
#include "app/U_dat1.h"
#include "app/U_dat2.h"
#include "app/U_main.h"
#include "app/shims/TApplication.h"
#include "eventlog/EventSelection.h"
#include "summary/ReadoutDate.h"

namespace {

void Settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

bool Shoot(const QWidget& window, const QString& file, QRect extra = {}) {
    Settle(300);
    QRect area = window.frameGeometry();
    if (!extra.isNull()) area = area.united(extra);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(),
                                                                      area.width(), area.height());
    const bool ok = shot.save(file);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(file), area.width(),
                area.height());
    return ok;
}

// Runs `open`, which shows a modal dialog, takes its picture and closes it again.
bool ShootDialog(const std::function<void()>& open, const QString& file) {
    bool ok = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        poll.stop();
        ok = Shoot(*dialog, file);
        dialog->reject();
    });
    poll.start(20);
    open();
    return ok;
}

// 16 April of the demo key, 11:00 to 13:30: the sensor fault's three records.
keydec::EventSelection ScreensChoice(const keydec::KeyImage& image) {
    const keydec::Date today = keydec::Today();
    const int year = keydec::ReadingDateOnOrBefore(image, today).value_or(today).year;
    const std::string y = std::to_string(year);
    return keydec::ParseSelectionText(y + "-04-16 11:00 - " + y + "-04-16 13:30")
        .value_or(keydec::EventSelection{});
}

}  // namespace

using keydec::QtOf;

int main(int argc, char** argv) {
    keydec::TApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: keydec-screens IMAGE OUTDIR\n");
        return 2;
    }
    const QDir out(args.at(2));
    bool ok = true;
    {
        keydec::Forms forms;
        using keydec::Form_Main;
        keydec::StartProgram({args.at(0).toStdString()});
        ok &= Shoot(QtOf(*Form_Main), out.filePath("main-84.png"));

        // The source list open, "COM 2" under the pointer.
        QComboBox& sources = QtOf(Form_Main->bsSkinComboBox1);
        sources.showPopup();
        Settle(200);
        QAbstractItemView* items = sources.view();
        items->setCurrentIndex(items->model()->index(2, 0));
        ok &= Shoot(QtOf(*Form_Main), out.filePath("main-list.png"),
                    items->window()->frameGeometry());
        sources.hidePopup();

        // What a device read shows once block 0 has passed its checks and blocks are coming.
        Form_Main->bsSkinGauge1.SetMinValue(1);
        Form_Main->bsSkinGauge1.SetMaxValue(511);
        Form_Main->bsSkinGauge1.SetValue(215);
        Form_Main->bsSkinComboBox1.SetItemIndex(2);
        Form_Main->SetHeight(keydec::TForm_Main::kHeightProgress);
        ok &= Shoot(QtOf(*Form_Main), out.filePath("main-117.png"));

        Form_Main->bsSkinGauge1.SetMinValue(0);
        Form_Main->bsSkinGauge1.SetMaxValue(100);
        Form_Main->bsSkinComboBox1.SetItemIndex(0);
        Form_Main->OpenImageFile(args.at(1).toStdString());
        ok &= Shoot(QtOf(*Form_Main), out.filePath("main-159.png"));
        ok &= ShootDialog([] { Form_Main->bsSkinButton4Click(); }, out.filePath("save-dialog.png"));
        ok &= ShootDialog([] { Form_Main->ShowError("Файл не верный !"); },
                          out.filePath("error-box.png"));

        Form_Main->bsSkinButton2Click();
        ok &= Shoot(QtOf(*keydec::Form_Dat1), out.filePath("dat1.png"));
        ok &= ShootDialog([] { keydec::Form_Dat1->N3Click(); }, out.filePath("input-dialog.png"));
        ok &= ShootDialog([] { keydec::Form_Dat1->NCheckClick(); }, out.filePath("dat1-check.png"));
        keydec::Form_Dat1->N7Click();

        Form_Main->bsSkinButton3Click();
        ok &= Shoot(QtOf(*keydec::Form_Dat2), out.filePath("dat2.png"));

        // The report menu open, to show the skin's menus.
        QMenu* menu = &QtOf(*keydec::Form_Dat2->N1);
        QTimer::singleShot(
            0, [&] { menu->popup(QtOf(*keydec::Form_Dat2).mapToGlobal(QPoint(4, 26))); });
        Settle(200);
        ok &= Shoot(QtOf(*keydec::Form_Dat2), out.filePath("dat2-menu.png"), menu->geometry());
        menu->hide();

        // The choice of records: its menu, its dialog, and the window showing an hour of it.
        QMenu* choice = &QtOf(*keydec::Form_Dat2->NChoice);
        QTimer::singleShot(
            0, [&] { choice->popup(QtOf(*keydec::Form_Dat2).mapToGlobal(QPoint(80, 26))); });
        Settle(200);
        ok &= Shoot(QtOf(*keydec::Form_Dat2), out.filePath("dat2-choice-menu.png"),
                    choice->geometry());
        choice->hide();
        ok &= ShootDialog([] { keydec::Form_Dat2->NChooseClick(); },
                          out.filePath("dat2-choice-dialog.png"));
        keydec::Form_Dat2->Choice = ScreensChoice(Form_Main->Key_Image);
        keydec::Form_Dat2->N2Click();
        Form_Main->bsSkinButton3Click();
        ok &= Shoot(QtOf(*keydec::Form_Dat2), out.filePath("dat2-choice.png"));
        keydec::Form_Dat2->Choice = {};
        keydec::Form_Dat2->N2Click();

        // The archive window over the archive KEYDEC_ARCHIVE names (docs/screens.sh makes one).
        if (std::getenv("KEYDEC_ARCHIVE")) {
            keydec::Form_Archive->Show();
            Settle(200);
            ok &= Shoot(QtOf(*keydec::Form_Archive), out.filePath("archive-window.png"));
            keydec::Form_Archive->Close();
        }
    }
    return ok ? 0 : 1;
}
