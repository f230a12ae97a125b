/*
 * Runs the main window: it takes a key image from a file or a reading device, or hands over to the
 * archive window, and opens the two report windows on the result. Key_Image is the shared state:
 * reads and loads write it, the report windows and the save button use it. Port and timer events
 * are passed to the dialogue of reader_, which does the actual reading. The window's height shows
 * how far the user has come, since the lower rows are uncovered only as it grows.
 */
#include "app/U_main.h"

#include "app/MainReader.h"
#include "app/U_archive.h"
#include "app/U_dat1.h"
#include "app/U_dat2.h"
#include "app/shims/SkinDialogs.h"
#include "image/ImageFile.h"
#include "platform/fs/Utf8Path.h"
#include "platform/loop/MessageBox.h"
#include "reader/PortSearch.h"
#include "reader/ReaderPort.h"
#include "text/Text.h"

namespace keydec {

// The report windows reach the key image and the error box through this pointer without a test, so
// it must be set before either is shown.
TForm_Main* Form_Main = nullptr;

namespace {
// The source that looks for the reading device on every port before it reads.
constexpr const char* kSearchSource = "Поиск УСИ";
}  // namespace

std::filesystem::path FilePath(const std::string& fileName) { return fs::PathFromUtf8(fileName); }

// The order of the sources matters: index 0 is the file, and 1 to 3 are passed on as port numbers,
// so "COM 2" at index 2 reads port 2. The last two are recognised by their text instead.
TForm_Main::TForm_Main()
    : TForm(" Дешифратор  v.8", 290, 124),
      bsSkinComboBox1(this, {"Файл", "COM 1", "COM 2", "COM 3", kSearchSource, kArchiveSource}),
      bsSkinTextLabel1(this, "Источник считывания:"),
      bsSkinButton1(this, "Считать"),
      bsSkinGauge1(this, "Считано ..."),
      Timer_TO(100, false),
      bsSkinButton2(this, "Данные 1"),
      bsSkinButton3(this, "Данные 2"),
      bsSkinButton4(this, "Сохранить") {
    SetMainForm(true);
    bsSkinData1.SetCompressedStoredSkin(bsCompressedStoredSkin1);

    // The controls lie in three rows, at y 16 to 46, 56 to 73 and 88 to 113. Moving a row means
    // revising the kHeight constants, which decide what is visible.
    bsSkinTextLabel1.SetBounds(8, 20, 114, 26);
    bsSkinComboBox1.SetBounds(128, 16, 73, 25);
    bsSkinComboBox1.SetItemIndex(0);
    bsSkinComboBox1.SetHint("Выбор номера порта");
    bsSkinButton1.SetBounds(216, 16, 65, 25);
    bsSkinGauge1.SetBounds(8, 56, 273, 17);
    bsSkinButton2.SetBounds(8, 88, 81, 25);
    bsSkinButton3.SetBounds(104, 88, 81, 25);
    bsSkinButton4.SetBounds(200, 88, 81, 25);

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
    Timer_TO.OnTimer = [this] { Timer_TOTimer(); };

    ConfigureReaderPort(CommPort1);
    // These handlers go through reader_, which is created only after them, so the port must not be
    // opened before that.
    CommPort1.OnOpen = [this](TCommPort* s, std::int32_t e) { CommPort1Open(s, e); };
    CommPort1.OnClose = [this](TCommPort* s) { CommPort1Close(s); };
    CommPort1.OnDataReceived = [this](TCommPort* s, std::uint32_t n) {
        CommPort1DataReceived(s, n);
    };
    reader_ = std::make_unique<MainReader>(*this);
    // The port's own errors and warnings come as the program's modal boxes.
    loop::SetMessageBoxHandler(ComponentMessageBox);

    SetHeight(kHeightSource);
}

TForm_Main::~TForm_Main() {
    // Closed while the handlers can still run, then cut off from the window.
    CommPort1.SetOpen(false);
    // reader_ is declared after CommPort1 and is therefore destroyed before it; a handler left on
    // the port could call into a reader that is gone.
    CommPort1.OnOpen = nullptr;
    CommPort1.OnClose = nullptr;
    CommPort1.OnDataReceived = nullptr;
    loop::SetMessageBoxHandler({});
}

void TForm_Main::FormClose() { reader_->Abort(); }

void TForm_Main::bsSkinButton1Click() {
    // While a failing open runs out its wait, "Считать" is still enabled; a second press
    // would start a read inside the read, sharing its flags. It is ignored instead.
    if (reading_) return;
    // The lower rows are covered before a new source is tried. OpenImageFile uncovers them on
    // success, so they stay covered if the dialog is cancelled or the load fails.
    SetHeight(kHeightSource);
    bsSkinGauge1.SetValue(0);
    // Index 0 is tested by number and the archive by its text; everything else, the port search
    // included, goes to DeviceRead with its index.
    const int source = bsSkinComboBox1.ItemIndex();
    if (source == 0) {
        if (bsSkinOpenDialog1.Execute()) OpenImageFile(bsSkinOpenDialog1.FileName);
    } else if (bsSkinComboBox1.Text() == kArchiveSource) {
        Form_Archive->Show();
    } else {
        DeviceRead(source);
    }
}

// A port left open belongs to the previous source, so it is closed as soon as another one is
// picked.
void TForm_Main::bsSkinComboBox1Change() {
    SetHeight(kHeightSource);
    CommPort1.SetOpen(false);
}

// The report window is shown before this one hides, so one of them is visible throughout. Its
// FormClose shows this window again.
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
        ShowError(error->what + "\n" + std::string(text::Tr(error->reason)));
    }
}

// The timer and the three port events hold no logic of their own here; they drive the dialogue
// while DeviceRead waits for its outcome.
void TForm_Main::Timer_TOTimer() { reader_->Dialogue().Timer_TOTimer(); }

void TForm_Main::CommPort1Open(TCommPort*, std::int32_t) { reader_->Dialogue().CommPort1Open(); }

void TForm_Main::CommPort1Close(TCommPort*) { reader_->Dialogue().CommPort1Close(); }

void TForm_Main::CommPort1DataReceived(TCommPort*, std::uint32_t) {
    reader_->Dialogue().CommPort1DataReceived();
}

void TForm_Main::DeviceRead(int source) {
    reading_ = true;
    // Clears reading_ on every way out, an exception included. If it stayed set,
    // bsSkinButton1Click would ignore all later presses.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{reading_};
    const ReadOutcome outcome =
        bsSkinComboBox1.ItemText(source) == kSearchSource
            ? SearchAndRead(reader_->Dialogue(), *reader_, source, Key_Image)
            : reader_->Dialogue().DeviceRead(source, Key_Image);
    // Only a completed device read is archived; an image opened from a file does not pass through
    // here.
    if (outcome == ReadOutcome::Done) ArchiveDeviceRead(Key_Image);
}

void TForm_Main::OpenImageFile(const std::string& fileName) {
    if (auto error = LoadImageFile(FilePath(fileName), Key_Image, fs::ReadFrom::FileOrDevice)) {
        ShowError(error->what);
        return;
    }
    // The gauge's own maximum is used because its range can change between uses: 100 or 511, the
    // bar comes out full.
    bsSkinGauge1.SetValue(bsSkinGauge1.MaxValue());
    SetHeight(kHeightFull);
}

void TForm_Main::ShowError(const std::string& text) {
    bsSkinMessage1.MessageDlg(text, mtError, mbOK, 0);
}

}  // namespace keydec
