#include "app/shims/LoopPump.h"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "platform/loop/MessageLoop.h"

namespace keydec {

// Takes the wake-up into Qt's event loop, and keeps the loop's next timer.
struct PumpPeer : QObject {
    explicit PumpPeer(LoopPump& pump) : pump_(pump) {
        due_.setSingleShot(true);
        due_.setTimerType(Qt::PreciseTimer);
        connect(&due_, &QTimer::timeout, this, [this] { Pump(); });
    }

    void Pump() {
        pump_.Pump();
        const auto due = loop::MainLoop().NextTimerDue();
        if (!due) {
            due_.stop();
            return;
        }
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(*due - loop::TMessageLoop::TClock::now());
        due_.start(static_cast<int>(std::max<std::int64_t>(0, wait.count())));
    }

    LoopPump& pump_;
    QTimer due_;  // the loop's next timer
};

LoopPump::LoopPump() {
    loop::MainLoop().AttachToCurrentThread();
    auto* peer = new PumpPeer(*this);
    peer_ = peer;
    loop::MainLoop().SetWakeHook([this, peer] {
        // One queued pump is enough however many wake-ups come before it runs.
        if (!posted_.exchange(true))
            QMetaObject::invokeMethod(
                peer, [peer] { peer->Pump(); }, Qt::QueuedConnection);
    });
}

LoopPump::~LoopPump() {
    loop::MainLoop().SetWakeHook({});
    delete static_cast<PumpPeer*>(peer_);
}

void LoopPump::Pump() {
    posted_.store(false);
    loop::MainLoop().ProcessMessages();
}

}  // namespace keydec
