#include "app/MainReader.h"

#include "app/U_main.h"
#include "app/shims/TApplication.h"

namespace keydec {

MainReader::MainReader(TForm_Main& form)
    : form_(form), port_(form.CommPort1), dialogue_(port_, *this) {}

void MainReader::ShowProgress() { form_.SetHeight(TForm_Main::kHeightProgress); }

void MainReader::ShowLoaded() { form_.SetHeight(TForm_Main::kHeightFull); }

void MainReader::SetGaugeRange(int minimum, int maximum) {
    form_.bsSkinGauge1.SetMinValue(minimum);
    form_.bsSkinGauge1.SetMaxValue(maximum);
}

void MainReader::SetGaugeValue(int value) { form_.bsSkinGauge1.SetValue(value); }

void MainReader::SetReadControlsEnabled(bool enabled) {
    form_.bsSkinButton1.SetEnabled(enabled);
    form_.bsSkinComboBox1.SetEnabled(enabled);
}

void MainReader::ShowError(std::string_view text) {
    if (ending_) return;
    form_.ShowError(std::string(text));
}

void MainReader::SetTimerEnabled(bool enabled) { form_.Timer_TO.SetEnabled(enabled); }

// The window system's queue carries everything the wait needs: window events, the loop pump that
// runs the port's hand-offs and Timer_TO.
void MainReader::ProcessMessages() {
    if (ending_) return RunOutWait();
    TApplication::ProcessMessages();
}

void MainReader::WaitMessage() {
    if (ending_) return RunOutWait();
    TApplication::HandleMessage();
}

// Each pass of a wait counts as a tick of its timer: the wait times out after a few passes,
// as it would after a second, and the dialogue ends the way it does on a time-out.
void MainReader::RunOutWait() { dialogue_.Timer_TOTimer(); }

}  // namespace keydec
