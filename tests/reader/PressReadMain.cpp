// keydec-gui with a hand on it, for the tests that run the whole program as a process: once the
// main window shows, it chooses "COM 2" and presses "Считать". With KEYDEC_TEST_CLOSE_AT=n it
// then closes the window as soon as the progress bar stands at n or more, and says "closing"
// on its standard output just before.

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "app/Forms.h"
#include "app/U_main.h"

namespace {

void PutAHandOnIt() {
    auto* hand = new QTimer(QCoreApplication::instance());
    QObject::connect(hand, &QTimer::timeout, [pressed = false, closed = false]() mutable {
        keydec::TForm_Main* m = keydec::Form_Main;
        if (m == nullptr || !m->Visible() || closed) return;
        if (!pressed) {
            pressed = true;
            // Pressed from a timer of its own, so that this one goes on ticking during the read.
            QTimer::singleShot(0, [m] {
                m->bsSkinComboBox1.SetItemIndex(2);
                m->bsSkinButton1.Click();
            });
            return;
        }
        const int closeAt = qEnvironmentVariableIntValue("KEYDEC_TEST_CLOSE_AT");
        if (closeAt > 0 && m->bsSkinGauge1.Value() >= closeAt) {
            closed = true;
            std::puts("closing");
            std::fflush(stdout);
            m->Close();
        }
    });
    hand->start(10);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(PutAHandOnIt)

int main(int argc, char** argv) { return keydec::RunProgram(argc, argv); }
