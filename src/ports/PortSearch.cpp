/*
 * Looks for the reading device by probing the serial ports one after another, then reads the key
 * from the port that answered. SearchAndRead runs FindReader, which takes its candidates from
 * SearchOrder and makes `comNumber` stand for each in turn, so the dialogue deals with one port
 * number throughout. SearchResult gathers the ports tried and skipped on the way, and
 * NotFoundMessage turns them into the error text when none answered.
 */
#include "ports/PortSearch.h"

#include <algorithm>

#include "platform/comm/CommOpen.h"
#include "platform/loop/MessageBox.h"
#include "ports/PortAdvice.h"

namespace keydec::ports {
namespace {

// Lower ranks are probed first. A port of kind Other with comNumbers {2} gets 1 and goes ahead of
// a Uart; the same port without a number gets 3, the last place.
int SearchRank(const PortInfo& p) {
    if (p.kind == PortKind::Usb) return 0;
    if (p.kind == PortKind::Other && !p.comNumbers.empty()) return 1;
    if (p.kind == PortKind::Uart) return 2;
    return 3;
}

// Lets "\\.\COMn" stand for a path while it lives, then gives it back.
class PortMapping {
public:
    explicit PortMapping(int n) : n_(n) {}
    ~PortMapping() { comm::MapCommPort(n_, ""); }
    void To(const std::string& path) { comm::MapCommPort(n_, path); }

private:
    int n_;
};

}  // namespace

std::vector<PortInfo> SearchOrder(const std::vector<PortInfo>& ports,
                                  std::vector<std::string>& skipped) {
    std::vector<PortInfo> order;
    for (const PortInfo& p : ports) {
        if (const std::string why = ShortProblem(p); !why.empty())
            skipped.push_back(p.path + " (" + why + ")");
        else
            order.push_back(p);
    }
    // Stable, so ports of equal rank keep the order they had in `ports`.
    std::stable_sort(order.begin(), order.end(),
                     [](auto& a, auto& b) { return SearchRank(a) < SearchRank(b); });
    return order;
}

SearchResult FindReader(ReaderDialogue& dialogue, int comNumber,
                        const std::function<void(const std::string&)>& say) {
    SearchResult result;
    const std::vector<PortInfo> order = SearchOrder(ListPorts(), result.skipped);
    if (say)
        for (const std::string& s : result.skipped) say("Пропущен порт " + s);
    // A port that fails to open here is passed over, not shown as an error.
    const loop::TMessageBoxHandler previous = loop::SetMessageBoxHandler(
        [](const std::string&, const std::string&, loop::TMessageIcon) {});
    PortMapping mapping(comNumber);
    std::string answered;
    for (const PortInfo& port : order) {
        mapping.To(port.path);
        result.tried.push_back(port.path);
        const ProbeAnswer answer = dialogue.ProbePort(comNumber);
        if (answer == ProbeAnswer::KeyPresent) {
            result.found = port.path;
            break;
        }
        if (answer == ProbeAnswer::Other && answered.empty()) answered = port.path;
        if (answer == ProbeAnswer::NotOpened) {
            const comm::TOpenFailure failure = comm::LastOpenFailure();
            std::string why = OpenFailureCause(port.path, failure.SystemError);
            // Only the first line of the cause is kept; without a line break find gives npos and
            // the whole text stays.
            why = why.substr(0, why.find('\n'));
            // The path was pushed just before the probe, so the last entry is this port; taking it
            // off keeps the port from being listed as both tried and skipped.
            result.tried.pop_back();
            result.skipped.push_back(port.path + " (" + (why.empty() ? "не открывается" : why) +
                                     ")");
            if (say) say("Пропущен порт " + result.skipped.back());
        }
    }
    loop::SetMessageBoxHandler(previous);
    if (result.found.empty()) result.found = answered;
    return result;
}

std::string NotFoundMessage(const SearchResult& result) {
    std::string text(kMsgNoLink);
    if (result.tried.empty() && result.skipped.empty())
        return text + "\nПоследовательных портов в системе нет.";
    if (!result.tried.empty()) text += "\nОпрошены порты: " + JoinList(result.tried) + ".";
    if (!result.skipped.empty()) text += "\nПропущены: " + JoinList(result.skipped) + ".";
    return text;
}

ReadOutcome SearchAndRead(ReaderDialogue& dialogue, ReaderHost& host, int comNumber,
                          KeyImage& image, const std::function<void(const std::string&)>& say) {
    const SearchResult result = FindReader(dialogue, comNumber, say);
    if (result.found.empty()) {
        host.ShowError(NotFoundMessage(result));
        return ReadOutcome::NoLink;
    }
    if (say) say("УСИ найден на порту " + result.found);
    // The mapping inside FindReader ended when it returned, so the port found is mapped again and
    // stays so until DeviceRead is done.
    PortMapping mapping(comNumber);
    mapping.To(result.found);
    return dialogue.DeviceRead(comNumber, image);
}

}  // namespace keydec::ports
