#pragma once
// What the reader dialogue needs of the program that runs it (the main window, or the command
// line), and of its serial port. Everything here is called on the user-interface thread.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

namespace keydec {

class ReaderHost {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~ReaderHost() = default;

    // Block 0 is in: the progress bar comes into view (the main window at 117).
    virtual void ShowProgress() = 0;
    // Every block is in: the image can be shown and saved (the main window at 159).
    virtual void ShowLoaded() = 0;
    // The progress bar. A value outside the range shows as the nearest end.
    virtual void SetGaugeRange(int minimum, int maximum) = 0;
    virtual void SetGaugeValue(int value) = 0;
    // "Считать" and the source list.
    virtual void SetReadControlsEnabled(bool enabled) = 0;
    // A modal error box; returns once the user has dismissed it. Messages keep being
    // processed meanwhile.
    virtual void ShowError(std::string_view text) = 0;

    // The 100 ms wait timer; its ticks reach ReaderDialogue::Timer_TOTimer.
    virtual void SetTimerEnabled(bool enabled) = 0;
    // Handles every pending message, timer tick and port hand-off, then returns.
    virtual void ProcessMessages() = 0;
    // Sleeps until a message, a tick or a hand-off is pending (at once if one already is).
    virtual void WaitMessage() = 0;

    // The clock of the short pause before a block is taken (a few milliseconds, too short to
    // keep the window waiting); tests replace it with time of their own.
    virtual Clock::time_point Now() { return Clock::now(); }
    virtual void SleepUntil(Clock::time_point when) { std::this_thread::sleep_until(when); }
};

// The port operations the dialogue uses; see TCommPort for their meaning. The owner connects
// the port's open, close and data-received events to the dialogue's handlers.
class DialoguePort {
public:
    virtual ~DialoguePort() = default;

    virtual void SetComNumber(int number) = 0;
    virtual void SetOpen(bool open) = 0;
    virtual void FlushInBuffer() = 0;
    virtual void PutChar(char c) = 0;
    virtual char GetChar() = 0;
    virtual unsigned long GetInBuffUsed() = 0;
    // Bytes received that have not reached the input buffer yet.
    virtual unsigned long GetInQueCount() = 0;
    // The line speed in bit/s.
    virtual std::int32_t GetBaud() = 0;
    // Why the last open failed, in words for the user; empty when there is nothing to add.
    virtual std::string OpenFailureCause() { return {}; }
};

}  // namespace keydec
