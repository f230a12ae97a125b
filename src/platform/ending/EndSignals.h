#pragma once
// The signals that end the program when nobody handles them (SIGINT, SIGTERM, SIGHUP), and
// what must be undone before it goes: a temporary file left half-written, a tty left raw at
// the reader's speed. Linux only: Windows has no such signals, and only the Linux files of
// the platform use this.
//
// While a hold is out, one handler is installed on those end signals left at their default
// action; a signal the program ignores (as under nohup) or handles itself is left to it. The
// handler runs every cleanup added so far, then ends the process by the same signal with its
// default action, so that the exit status is the one the signal gives without us. A program
// with its own handler for these signals calls RunEndCleanups before it lets one end it.
//
// Threading: HoldEndSignals and ReleaseEndSignals from any thread. The handler runs on
// whichever thread takes the signal, perhaps on two at once: a cleanup must be
// async-signal-safe and must not mind running twice, nor running while nothing is listed.

namespace keydec::ending {

using TEndCleanup = void (*)();

// Adds Cleanup (once per function, up to eight functions) and takes a hold.
void HoldEndSignals(TEndCleanup Cleanup);
// Gives one hold back; with the last one the handler goes, where it is still ours.
void ReleaseEndSignals();

// Runs every cleanup added. Async-signal-safe.
void RunEndCleanups();

// A hold for the life of a scope.
class TEndSignalsHeld {
public:
    explicit TEndSignalsHeld(TEndCleanup Cleanup) { HoldEndSignals(Cleanup); }
    ~TEndSignalsHeld() { ReleaseEndSignals(); }
    TEndSignalsHeld(const TEndSignalsHeld&) = delete;
    TEndSignalsHeld& operator=(const TEndSignalsHeld&) = delete;
};

}  // namespace keydec::ending
