/*
 * Keeps the one process-wide set of lookup roots, and has comm::ResolveCommPath turn a COM number
 * into the path it opens.
 */
#include "ports/PortList.h"

#include <utility>

#include "platform/comm/CommOpen.h"

namespace keydec::ports {

namespace {

PortRoots gRoots;

}  // namespace

PortRoots UsePortRoots(PortRoots roots) {
    std::swap(gRoots, roots);
    return roots;
}

const PortRoots& CurrentPortRoots() { return gRoots; }

std::string ComPath(int n) { return comm::ResolveCommPath("\\\\.\\COM" + std::to_string(n)); }

}  // namespace keydec::ports
