#include "platform/comm/SystemComm.h"
#include "platform/comm/TermiosComm.h"

namespace keydec::comm {

std::string SystemPortPath(int N) { return "/dev/ttyS" + std::to_string(N - 1); }

int SystemPortNumber(std::string_view) { return 0; }

TCommHandle OpenSystemDevice(const std::string& Path, std::string* Reason) {
    return OpenTermiosDevice(Path, Reason);
}

}  // namespace keydec::comm
