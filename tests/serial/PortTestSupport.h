// Helpers of the port component's tests: running the UI thread's loop while waiting, and
// recording the component's message boxes.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/loop/MessageBox.h"
#include "platform/loop/MessageLoop.h"
#include "platform/loop/Timer.h"

namespace keydec::testing {

// Processes messages as the reader's waits do until Done holds; false after Timeout.
template <class Pred>
bool PumpUntil(Pred Done, std::chrono::milliseconds Timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    loop::TLoopTimer tick;  // wakes the wait to look at Done and the deadline
    tick.SetInterval(5);
    for (;;) {
        loop::MainLoop().ProcessMessages();
        if (Done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        loop::MainLoop().WaitMessage();
    }
}

inline void PumpFor(std::chrono::milliseconds Duration) {
    PumpUntil([] { return false; }, Duration);
}

struct TBox {
    std::string Text, Caption;
    loop::TMessageIcon Icon;
};

// Records the boxes shown while it lives.
class TBoxRecorder {
public:
    TBoxRecorder() {
        FPrevious = loop::SetMessageBoxHandler(
            [this](const std::string& Text, const std::string& Caption, loop::TMessageIcon Icon) {
                Boxes.push_back({Text, Caption, Icon});
            });
    }
    ~TBoxRecorder() { loop::SetMessageBoxHandler(std::move(FPrevious)); }
    std::vector<TBox> Boxes;

private:
    loop::TMessageBoxHandler FPrevious;
};

}  // namespace keydec::testing
