#pragma once
// Runs the UI thread's own message loop (the serial port's hand-offs from its worker threads,
// and the loop's timers, if any) from Qt's event loop: from the main loop, from
// nested loops and from modal boxes alike. Worker threads only post a wake-up; the pump then
// runs on the UI thread.
//
// Threading: create and destroy on the UI thread. The wake-up may come from any thread.

#include <QObject>
#include <QTimer>
#include <atomic>

namespace keydec {

class LoopPump : public QObject {
public:
    LoopPump();  // makes this thread the loop's UI thread
    ~LoopPump() override;
    LoopPump(const LoopPump&) = delete;
    LoopPump& operator=(const LoopPump&) = delete;

private:
    void Pump();

    QTimer due_;                       // the loop's next timer
    std::atomic<bool> posted_{false};  // a pump is queued already
};

}  // namespace keydec
