/*
 * Sets up the serial port and routes its events into the dialogue. Connect before the first read:
 * a wait succeeds only when one of these handlers clears its flag, so otherwise even the open step
 * would time out.
 */
#include "reader/ReaderPort.h"

#include "platform/comm/CommOpen.h"
#include "ports/PortAdvice.h"

namespace keydec {

void ConfigureReaderPort(TCommPort& port) {
    port.SetComNumber(1);
    port.SetBaudRate(cbr9600);
    port.SetDataBits(8);
    port.SetParity(paNone);
    port.SetStopBits(sb1_0);
    port.SetComControl(ccNone);
    port.SetDTR(false);
    port.SetRTS(false);
    port.SetIBuffSize(2048);
    port.SetOBuffSize(4096);
    port.SetXonLim(0);
    port.SetXoffLim(1024);
    port.SetXonChar(0x11);
    port.SetXoffChar(0x13);
    port.SetEventChar(0x00);
    port.MonitorEvents = {evRxChar, evTxEmpty, evCTS, evDSR, evRlsd, evBreak, evError, evRing};
}

std::string CommPortLink::OpenFailureCause() {
    // The call names no port, so ask straight after the failed open, as DeviceRead does.
    const comm::TOpenFailure failure = comm::LastOpenFailure();
    return ports::OpenFailureCause(failure.what, failure.SystemError);
}

void ConnectReaderPort(TCommPort& port, ReaderDialogue& dialogue) {
    // The handlers hold the dialogue by reference, so it must outlive their use by the port.
    port.OnOpen = [&dialogue](TCommPort*, std::int32_t) { dialogue.CommPort1Open(); };
    port.OnClose = [&dialogue](TCommPort*) { dialogue.CommPort1Close(); };
    port.OnDataReceived = [&dialogue](TCommPort*, std::uint32_t) {
        dialogue.CommPort1DataReceived();
    };
}

}  // namespace keydec
