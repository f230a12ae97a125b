/*
 * Turns a port name into an open device. CreateCommFile first asks the installed opener; if that
 * declines, it resolves the name to a path and opens that as a system device. One mutex guards the
 * mapping table and the opener, while the record of the last failure is kept per thread.
 */
#include "platform/comm/CommOpen.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/comm/SystemComm.h"
#include "text/Text.h"

namespace keydec::comm {
namespace {

std::mutex mapMutex;
std::map<int, std::string> mappedPorts;
TCommOpener opener;  // under mapMutex
thread_local TOpenFailure lastFailure;

constexpr std::string_view kPrefix = "\\\\.\\COM";

// n for "\\.\COMn" with n a decimal number from 1; 0 for every other name.
int PortNumber(const std::string& Name) {
    if (Name.size() <= kPrefix.size() || Name.compare(0, kPrefix.size(), kPrefix) != 0) return 0;
    long n = 0;
    for (std::size_t i = kPrefix.size(); i < Name.size(); ++i) {
        const char c = Name[i];
        // -1 marks a name with the prefix but no usable number, which then resolves to an empty
        // path. The bound is tested before the multiplication, so n ends at 1000000009 at most and
        // fits an int.
        if (c < '0' || c > '9' || n > 100000000) return -1;
        n = n * 10 + (c - '0');
    }
    return n >= 1 ? static_cast<int>(n) : -1;
}

}  // namespace

std::string ResolveCommPath(const std::string& Name) {
    const int n = PortNumber(Name);
    if (n == 0) return Name;
    if (n < 0) return {};
    {
        std::lock_guard<std::mutex> lock(mapMutex);
        auto it = mappedPorts.find(n);
        if (it != mappedPorts.end()) return it->second;
    }
    const std::string variable = "KEYDEC_COM" + std::to_string(n);
    if (const char* value = std::getenv(variable.c_str()); value && *value) return value;
    return SystemPortPath(n);
}

void MapCommPort(int N, const std::string& Path) {
    std::lock_guard<std::mutex> lock(mapMutex);
    if (Path.empty())
        mappedPorts.erase(N);
    else
        mappedPorts[N] = Path;
}

TCommOpener SetCommOpener(TCommOpener Opener) {
    std::lock_guard<std::mutex> lock(mapMutex);
    return std::exchange(opener, std::move(Opener));
}

TCommHandle CreateCommFile(const std::string& Name, std::string* Reason) {
    // Works on a copy, so that the opener runs without the mutex and may itself call MapCommPort
    // or ResolveCommPath.
    TCommOpener current;
    {
        std::lock_guard<std::mutex> lock(mapMutex);
        current = opener;
    }
    // Cleared before the opener is asked, so that a failure it reports does not leave an older
    // system error behind.
    lastFailure = {};
    TCommHandle handle;
    if (current && current(Name, handle, Reason)) return handle;
    const std::string path = ResolveCommPath(Name);
    if (path.empty()) {
        if (Reason) *Reason = text::Tr("{}: no such port", Name);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::string why;
    handle = OpenSystemDevice(path, &why);
    if (!handle) {
        // Read at once, as later calls may overwrite the system's error number.
        const int error = SystemOpenError();
        lastFailure = {{path, why}, error};
        if (Reason) *Reason = std::move(why);
    }
    return handle;
}

TOpenFailure LastOpenFailure() { return lastFailure; }

}  // namespace keydec::comm
