#pragma once
// Runs the UI thread's own message loop (the serial port's hand-offs from its worker threads,
// and the loop's timers, if any) from the toolkit's event loop: from the main loop, from
// nested loops and from modal boxes alike. Worker threads only post a wake-up to the
// toolkit's loop; the pump then runs on the UI thread.
//
// Threading: create and destroy on the UI thread. The wake-up may come from any thread.

#include <atomic>

namespace keydec {

class LoopPump {
public:
    LoopPump();  // makes this thread the loop's UI thread
    ~LoopPump();
    LoopPump(const LoopPump&) = delete;
    LoopPump& operator=(const LoopPump&) = delete;

private:
    friend struct PumpPeer;  // the toolkit's side: takes the wake-up, runs Pump
    void Pump();

    void* peer_ = nullptr;             // the toolkit's receiver of the wake-up
    std::atomic<bool> posted_{false};  // a pump is queued already
};

}  // namespace keydec
