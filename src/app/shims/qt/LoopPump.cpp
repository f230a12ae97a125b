#include "LoopPump.h"

#include <algorithm>
#include <chrono>

#include "platform/loop/MessageLoop.h"

namespace keydec {

LoopPump::LoopPump() {
    loop::MainLoop().AttachToCurrentThread();
    due_.setSingleShot(true);
    due_.setTimerType(Qt::PreciseTimer);
    connect(&due_, &QTimer::timeout, this, [this] { Pump(); });
    loop::MainLoop().SetWakeHook([this] {
        // One queued pump is enough however many wake-ups come before it runs.
        if (!posted_.exchange(true))
            QMetaObject::invokeMethod(
                this, [this] { Pump(); }, Qt::QueuedConnection);
    });
}

LoopPump::~LoopPump() { loop::MainLoop().SetWakeHook({}); }

void LoopPump::Pump() {
    posted_.store(false);
    loop::MainLoop().ProcessMessages();
    const auto due = loop::MainLoop().NextTimerDue();
    if (!due) {
        due_.stop();
        return;
    }
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(*due - loop::TMessageLoop::TClock::now());
    due_.start(static_cast<int>(std::max<std::int64_t>(0, wait.count())));
}

}  // namespace keydec
