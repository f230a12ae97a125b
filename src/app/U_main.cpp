#include "app/U_main.h"

#include <QFile>

#include "app/U_dat1.h"
#include "app/U_dat2.h"
#include "image/ImageFile.h"

namespace keydec {

TForm_Main* Form_Main = nullptr;

std::filesystem::path FilePath(const QString& fileName) {
    return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

TForm_Main::TForm_Main()
    : TForm(" Дешифратор  v.8", 290, 124),
      bsSkinComboBox1(this, {"Файл", "COM 1", "COM 2", "COM 3"}),
      bsSkinTextLabel1(this, "Источник считывания:"),
      bsSkinButton1(this, "Считать"),
      bsSkinGauge1(this, "Считано ..."),
      bsSkinButton2(this, "Данные 1"),
      bsSkinButton3(this, "Данные 2"),
      bsSkinButton4(this, "Сохранить") {
    SetMainForm(true);
    bsSkinData1.SetCompressedStoredSkin(bsCompressedStoredSkin1);

    SetBounds(bsSkinTextLabel1, 8, 20, 114, 26);
    SetBounds(bsSkinComboBox1, 128, 16, 73, 25);
    bsSkinComboBox1.SetItemIndex(0);
    bsSkinComboBox1.setToolTip("Выбор номера порта");
    SetBounds(bsSkinButton1, 216, 16, 65, 25);
    SetBounds(bsSkinGauge1, 8, 56, 273, 17);
    SetBounds(bsSkinButton2, 8, 88, 81, 25);
    SetBounds(bsSkinButton3, 104, 88, 81, 25);
    SetBounds(bsSkinButton4, 200, 88, 81, 25);

    bsSkinOpenDialog1.Title = " Открытие файла ключа";
    bsSkinOpenDialog1.Filter = "Образ Key|*.512";
    bsSkinSaveDialog1.Title = " Сохранение файла ключа";
    bsSkinSaveDialog1.Filter = "Образ Key|*.512";
    bsSkinSaveDialog1.FileName = "*.512";

    bsSkinButton1.OnClick = [this] { bsSkinButton1Click(); };
    bsSkinComboBox1.OnChange = [this] { bsSkinComboBox1Change(); };
    bsSkinButton2.OnClick = [this] { bsSkinButton2Click(); };
    bsSkinButton3.OnClick = [this] { bsSkinButton3Click(); };
    bsSkinButton4.OnClick = [this] { bsSkinButton4Click(); };
    Timer_TO.SetEnabled(false);
    Timer_TO.SetInterval(100);
    Timer_TO.OnTimer = [this](TTimer*) { Timer_TOTimer(); };

    SetHeight(kHeightSource);
}

void TForm_Main::bsSkinButton1Click() {
    SetHeight(kHeightSource);
    bsSkinGauge1.SetValue(0);
    const int source = bsSkinComboBox1.ItemIndex();
    if (source == 0) {
        if (bsSkinOpenDialog1.Execute()) OpenImageFile(bsSkinOpenDialog1.FileName);
    } else {
        DeviceRead(source);
    }
}

void TForm_Main::bsSkinComboBox1Change() { SetHeight(kHeightSource); }

void TForm_Main::bsSkinButton2Click() {
    Form_Dat1->Show();
    Hide();
}

void TForm_Main::bsSkinButton3Click() {
    Form_Dat2->Show();
    Hide();
}

void TForm_Main::bsSkinButton4Click() {
    if (!bsSkinSaveDialog1.Execute()) return;
    if (auto error = SaveImageFile(FilePath(bsSkinSaveDialog1.FileName), Key_Image)) {
        ShowError(QString::fromStdString(error->message));
    }
}

void TForm_Main::Timer_TOTimer() {
    if (!In_Time) return;
    if (TO_Ticks > 0) {
        --TO_Ticks;
    } else {
        In_Time = false;
    }
}

void TForm_Main::DeviceRead(int) {}

void TForm_Main::OpenImageFile(const QString& fileName) {
    if (auto error = LoadImageFile(FilePath(fileName), Key_Image)) {
        ShowError(QString::fromStdString(error->message));
        return;
    }
    bsSkinGauge1.SetValue(bsSkinGauge1.MaxValue());
    SetHeight(kHeightFull);
}

void TForm_Main::ShowError(const QString& text) {
    bsSkinMessage1.MessageDlg(text, mtError, mbOK, 0);
}

}  // namespace keydec
