#pragma once
// The main window's side of the device read: the reader dialogue, run with the window's
// height, progress bar, buttons, message box and wait timer, on the window's CommPort1.
// Once the program is ending (its main window closed, or an end signal), a read in progress
// ends at once: its waits run out without handling any more messages, it closes the port as
// on a time-out and shows no box.

#include <string_view>

#include "reader/ReaderDialogue.h"
#include "reader/ReaderHost.h"
#include "reader/ReaderPort.h"

namespace keydec {

class TForm_Main;

class MainReader : public ReaderHost {
public:
    explicit MainReader(TForm_Main& form);

    ReaderDialogue& Dialogue() { return dialogue_; }

    void ShowProgress() override;
    void ShowLoaded() override;
    void SetGaugeRange(int minimum, int maximum) override;
    void SetGaugeValue(int value) override;
    void SetReadControlsEnabled(bool enabled) override;
    void ShowError(std::string_view text) override;
    void SetTimerEnabled(bool enabled) override;
    void ProcessMessages() override;
    void WaitMessage() override;

    // The program is ending; from now on every wait times out at once.
    void Abort() { ending_ = true; }

private:
    void RunOutWait();

    TForm_Main& form_;
    CommPortLink port_;
    ReaderDialogue dialogue_;
    bool ending_ = false;
};

}  // namespace keydec
