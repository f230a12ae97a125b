#pragma once
// The serial port as the reader dialogue uses it: its settings, and the link between the
// component and the dialogue.

#include "reader/ReaderDialogue.h"
#include "reader/ReaderHost.h"
#include "serial/CommPort.h"

namespace keydec {

// 9600 bit/s, 8 data bits, no parity, 1 stop bit, no flow control, DTR and RTS off, the
// main window's CommPort1 settings for the rest (rings of 2048 and 4096 bytes, XON/XOFF
// limits and characters, event character 0), and port 1 until a read names its own.
void ConfigureReaderPort(TCommPort& port);

// The dialogue's view of a TCommPort.
class CommPortLink : public DialoguePort {
public:
    explicit CommPortLink(TCommPort& port) : port_(port) {}

    void SetComNumber(int number) override { port_.SetComNumber(number); }
    void SetOpen(bool open) override { port_.SetOpen(open); }
    void FlushInBuffer() override { port_.FlushInBuffer(); }
    void PutChar(char c) override { port_.PutChar(c); }
    char GetChar() override { return port_.GetChar(); }
    unsigned long GetInBuffUsed() override { return port_.GetInBuffUsed(); }

private:
    TCommPort& port_;
};

// Sends the port's open, close and data-received events to the dialogue's handlers.
void ConnectReaderPort(TCommPort& port, ReaderDialogue& dialogue);

}  // namespace keydec
