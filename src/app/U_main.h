#pragma once
// The main window: the source of the key image (a file or a reading device), the read and
// save buttons and the two report buttons. It owns the key image for the whole run, and the
// message box through which every error of the program is shown.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/shims/LoopPump.h"
#include "app/shims/Skin.h"
#include "app/shims/SkinControls.h"
#include "app/shims/SkinDialogs.h"
#include "app/shims/TForm.h"
#include "app/shims/TTimer.h"
#include "image/KeyImage.h"
#include "serial/CommPort.h"

namespace keydec {

class MainReader;

class TForm_Main : public TForm {
public:
    // Outer heights: the source row; with the progress bar; with the lower buttons.
    static constexpr int kHeightSource = 84;
    static constexpr int kHeightProgress = 117;
    static constexpr int kHeightFull = 159;

    TForm_Main();
    ~TForm_Main() override;

    // Runs the port's hand-offs from the window system's message loop.
    LoopPump loopPump;
    TbsSkinComboBox bsSkinComboBox1;
    TbsCompressedStoredSkin bsCompressedStoredSkin1;
    TbsSkinData bsSkinData1;
    TbsSkinTextLabel bsSkinTextLabel1;
    TbsSkinButton bsSkinButton1;
    TbsSkinGauge bsSkinGauge1;
    TCommPort CommPort1;
    TTimer Timer_TO;
    TbsSkinMessage bsSkinMessage1;
    TbsSkinOpenDialog bsSkinOpenDialog1;
    TbsSkinButton bsSkinButton2;
    TbsSkinButton bsSkinButton3;
    TbsSkinButton bsSkinButton4;
    TbsSkinSaveDialog bsSkinSaveDialog1;

    KeyImage Key_Image{};

    void bsSkinButton1Click();
    void bsSkinComboBox1Change();
    void bsSkinButton2Click();
    void bsSkinButton3Click();
    void bsSkinButton4Click();
    void Timer_TOTimer();
    void CommPort1Open(TCommPort* Sender, std::int32_t Error);
    void CommPort1Close(TCommPort* Sender);
    void CommPort1DataReceived(TCommPort* Sender, std::uint32_t Count);

    // Reads the key through the reading device on port COM<source>.
    void DeviceRead(int source);

    // Loads an image file chosen by the user or named at start: on success the progress bar
    // shows full and the window opens to its full height; else the error box, nothing changed.
    void OpenImageFile(const std::string& fileName);

    // Shows an error box through bsSkinMessage1.
    void ShowError(const std::string& text);

protected:
    // Closing the main window ends the program, and with it a device read in progress.
    void FormClose() override;

private:
    std::unique_ptr<MainReader> reader_;  // the dialogue with the reading device
    bool reading_ = false;                // a device read is waiting in its nested loops
};

extern TForm_Main* Form_Main;

// A file name from a dialog or the command line (UTF-8) as the file system spells it.
std::filesystem::path FilePath(const std::string& fileName);

}  // namespace keydec
