// The ttys open as ports, each with the settings it had before it was opened, so that an end
// signal gives them back as a close would (see platform/ending/EndSignals.h): a terminal
// given as the port is not left raw at 9600 bit/s by a read that was stopped.
//
// Threading: any thread. The list is a fixed table of atomics, so that the handler can walk
// it on any thread while ports open and close.
#pragma once

#include "platform/comm/TermiosSpeed.h"

namespace keydec::comm {

class TListedTty {
public:
    // Lists Fd, which had Found, and holds the end signals while it is listed. With 32 ttys
    // listed already it goes unlisted: the port works, only a signal leaves it as it is.
    TListedTty(int Fd, const TTtySettings& Found);
    ~TListedTty() { Unlist(); }
    TListedTty(const TListedTty&) = delete;
    TListedTty& operator=(const TListedTty&) = delete;

    // Takes the tty off the list; before its descriptor is closed, since the number may be
    // reused at once. Waits for a handler that is giving it back at this moment.
    void Unlist();

private:
    const int FFd;
    int FSlot = -1;  // its place in the list, -1 for none
};

}  // namespace keydec::comm
