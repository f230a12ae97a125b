// A timer on a message loop, fired on the loop's UI thread from ProcessMessages: the command
// line's wait timer and the tests' waits. The windows' Timer_TO is the toolkit's timer (TTimer
// of the app shims).
//
// Threading: create, change and destroy it on the UI thread only.
// A running timer (Enabled and Interval above 0) is first due Interval milliseconds after it
// was enabled or given its interval, then every Interval; ticks missed while the UI thread
// was busy are merged into one. OnTimer is not called again while it is still running.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/loop/Component.h"
#include "platform/loop/MessageLoop.h"

namespace keydec::loop {

class TLoopTimer : public TComponent {
public:
    explicit TLoopTimer(TComponent* AOwner = nullptr, TMessageLoop& Loop = MainLoop());
    ~TLoopTimer() override;

    std::uint32_t GetInterval() const { return FInterval; }
    void SetInterval(std::uint32_t Milliseconds);  // default 1000
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool Value);  // default true

    std::function<void(TLoopTimer* Sender)> OnTimer;

private:
    friend class TMessageLoop;

    bool Running() const { return FEnabled && FInterval > 0; }
    void Restart();

    TMessageLoop& FLoop;
    std::uint32_t FInterval = 1000;
    bool FEnabled = true;
    bool FInHandler = false;
    TMessageLoop::TClock::time_point FDue;
};

}  // namespace keydec::loop
