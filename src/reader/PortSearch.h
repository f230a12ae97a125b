#pragma once
// Finding the reading device by itself: every port that may be opened is probed in turn with
// the dialogue's own probe, and the key is read from the first that answers as the device
// does.
//
// Threading: the user-interface thread, as the dialogue.

#include <functional>
#include <string>
#include <vector>

#include "ports/PortList.h"
#include "reader/ReaderDialogue.h"
#include "reader/ReaderHost.h"

namespace keydec {

struct SearchResult {
    std::string found;                         // the port to read from; empty when none
    ProbeAnswer answer = ProbeAnswer::Silent;  // how `found` answered the probe
    std::vector<std::string> tried;            // the ports probed that kept silent, and `found`
    std::vector<std::string> skipped;  // "/dev/ttyUSB1 (нет прав, группа dialout)"
};

// The ports worth probing, in the order to probe them: USB adapters, then the other devices
// "COM 1" to "COM 3" name, then built-in ports. The system console is passed over (listed in
// `skipped`), and so is a port this user may not open or another program holds.
std::vector<ports::PortInfo> SearchOrder(const std::vector<ports::PortInfo>& ports,
                                         std::vector<std::string>& skipped);

// Probes each port of SearchOrder(ports::ListPorts()) as port `comNumber`. A port that answers 0x01
// alone ends the search. Failing that, the first that answered 0x01 and more is taken, and
// failing that, the first that answered another byte alone (the device without a key, or an
// echo: SearchAndRead says so). A port that answers several bytes of another kind, or keeps
// sending, is passed over, as are those not taken. The port component's own boxes are held
// back meanwhile, and given back however the search ends. `say`, when given, hears of each port
// passed over.
SearchResult FindReader(ReaderDialogue& dialogue, int comNumber,
                        const std::function<void(const std::string&)>& say = {});

// "Нет связи с УСИ !", then the ports tried and the ports passed over.
std::string NotFoundMessage(const SearchResult& result);

// When the port found answered another byte alone: "Ключ не вставлен в УСИ !", the doubt, then
// the ports tried and the ports passed over.
std::string DoubtfulMessage(const SearchResult& result);

// FindReader, then the whole read (ReaderDialogue::DeviceRead) from the port found, as port
// `comNumber`, into `image`; `say` hears which port that is. No device anywhere:
// NotFoundMessage through the host's error box, and ReadOutcome::NoLink. Only a port that
// answered another byte: DoubtfulMessage instead of the read, and ReadOutcome::NoKey.
ReadOutcome SearchAndRead(ReaderDialogue& dialogue, ReaderHost& host, int comNumber,
                          KeyImage& image, const std::function<void(const std::string&)>& say = {});

}  // namespace keydec
