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

namespace keydec::ports {

struct SearchResult {
    std::string found;                 // where the device answered; empty when nowhere
    std::vector<std::string> tried;    // every port probed, in order
    std::vector<std::string> skipped;  // "/dev/ttyUSB1 (нет прав, группа dialout)"
};

// The ports worth probing, in the order to probe them: USB adapters, then the other devices
// "COM 1" to "COM 3" name, then built-in ports. The system console is passed over (listed in
// `skipped`), and so is a port this user may not open or another program holds.
std::vector<PortInfo> SearchOrder(const std::vector<PortInfo>& ports,
                                  std::vector<std::string>& skipped);

// Probes each port of SearchOrder(ListPorts()) as port `comNumber`. A port that answers 0x01
// ends the search; failing that, the first that answered anything is taken (the read will
// say there is no key). The port component's own boxes are held back meanwhile. `say`, when
// given, hears of each port passed over as it happens.
SearchResult FindReader(ReaderDialogue& dialogue, int comNumber,
                        const std::function<void(const std::string&)>& say = {});

// "Нет связи с УСИ !", then the ports tried and the ports passed over.
std::string NotFoundMessage(const SearchResult& result);

// FindReader, then the whole read (ReaderDialogue::DeviceRead) from the port found, as port
// `comNumber`, into `image`; `say` hears which port that is. No device anywhere: NotFoundMessage through
// the host's error box, and ReadOutcome::NoLink.
ReadOutcome SearchAndRead(ReaderDialogue& dialogue, ReaderHost& host, int comNumber,
                          KeyImage& image, const std::function<void(const std::string&)>& say = {});

}  // namespace keydec::ports
