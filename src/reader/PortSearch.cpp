#include "reader/PortSearch.h"

#include <algorithm>
#include <utility>

#include "platform/comm/CommOpen.h"
#include "platform/loop/MessageBox.h"
#include "ports/PortAdvice.h"

namespace keydec {
namespace {

using ports::PortInfo;
using ports::PortKind;

int SearchRank(const PortInfo& p) {
    if (p.kind == PortKind::Usb) return 0;
    if (p.kind == PortKind::Other && !p.comNumbers.empty()) return 1;
    if (p.kind == PortKind::Uart) return 2;
    return 3;
}

using ports::PortInfo;
using ports::PortKind;

// Lets "\\.\COMn" stand for a path while it lives, then gives it back.
class PortMapping {
public:
    explicit PortMapping(int n) : n_(n) {}
    ~PortMapping() { comm::MapCommPort(n_, ""); }
    void To(const std::string& path) { comm::MapCommPort(n_, path); }

private:
    int n_;
};

// Holds back the boxes of the port component while it lives: a port that fails to open in a
// search is passed over, not shown as an error. The handler before it comes back however the
// search ends, a probe that throws included.
class MutedMessageBoxes {
public:
    MutedMessageBoxes()
        : previous_(loop::SetMessageBoxHandler(
              [](const std::string&, const std::string&, loop::TMessageIcon) {})) {}
    ~MutedMessageBoxes() { loop::SetMessageBoxHandler(std::move(previous_)); }
    MutedMessageBoxes(const MutedMessageBoxes&) = delete;
    MutedMessageBoxes& operator=(const MutedMessageBoxes&) = delete;

private:
    loop::TMessageBoxHandler previous_;
};

}  // namespace

std::vector<PortInfo> SearchOrder(const std::vector<PortInfo>& ports,
                                  std::vector<std::string>& skipped) {
    std::vector<PortInfo> order;
    for (const PortInfo& p : ports) {
        if (const std::string why = ports::ShortProblem(p); !why.empty())
            skipped.push_back(p.path + " (" + why + ")");
        else
            order.push_back(p);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](auto& a, auto& b) { return SearchRank(a) < SearchRank(b); });
    return order;
}

SearchResult FindReader(ReaderDialogue& dialogue, int comNumber,
                        const std::function<void(const std::string&)>& say) {
    SearchResult result;
    const std::vector<PortInfo> order = SearchOrder(ports::ListPorts(), result.skipped);
    if (say)
        for (const std::string& s : result.skipped) say("Пропущен порт " + s);
    const auto skip = [&](const std::string& path, const std::string& why) {
        std::erase(result.tried, path);
        result.skipped.push_back(path + " (" + why + ")");
        if (say) say("Пропущен порт " + result.skipped.back());
    };
    // The ports that answered one byte other than 0x01, in search order: a device without a
    // key answers so, and so does an echo; the first is offered when nothing better answered.
    std::vector<std::pair<std::string, ProbeAnswer>> answered;
    const MutedMessageBoxes muted;
    PortMapping mapping(comNumber);
    for (const PortInfo& port : order) {
        mapping.To(port.path);
        result.tried.push_back(port.path);
        const ProbeAnswer answer = dialogue.ProbePort(comNumber);
        if (answer == ProbeAnswer::KeyPresent) {
            result.found = port.path;
            result.answer = answer;
            break;
        }
        switch (answer) {
            case ProbeAnswer::NotOpened: {
                const comm::TOpenFailure failure = comm::LastOpenFailure();
                std::string why = ports::OpenFailureCause(port.path, failure.SystemError);
                why = why.substr(0, why.find('\n'));
                skip(port.path, why.empty() ? "не открывается" : why);
                break;
            }
            case ProbeAnswer::KeepsSending:
                skip(port.path, "шлёт данные без остановки");
                break;
            case ProbeAnswer::Several:
                skip(port.path, "ответил не одним байтом");
                break;
            case ProbeAnswer::KeyPresentAndMore:
                skip(port.path, "ответил 0x01, но не одним байтом");
                break;
            case ProbeAnswer::Other:
                answered.emplace_back(port.path, answer);
                break;
            case ProbeAnswer::Silent:
            case ProbeAnswer::KeyPresent:
                break;
        }
    }
    if (result.found.empty() && !answered.empty()) {
        result.found = answered.front().first;
        result.answer = answered.front().second;
    }
    for (const auto& [path, answer] : answered)
        if (path != result.found) skip(path, "ответил одним байтом, но не 0x01");
    return result;
}

namespace {

// The ports tried and the ports passed over, each on a line of its own.
std::string Account(const SearchResult& result) {
    std::string text;
    if (!result.tried.empty()) text += "\nОпрошены порты: " + ports::JoinList(result.tried) + ".";
    if (!result.skipped.empty()) text += "\nПропущены: " + ports::JoinList(result.skipped) + ".";
    return text;
}

}  // namespace

std::string NotFoundMessage(const SearchResult& result) {
    std::string text(kMsgNoLink);
    if (result.tried.empty() && result.skipped.empty())
        return text + "\nПоследовательных портов в системе нет.";
    return text + Account(result);
}

std::string DoubtfulMessage(const SearchResult& result) {
    return std::string(kMsgNoKey) + "\nВозможно, УСИ без ключа на порту " + result.found +
           ": он ответил одним байтом, но не 0x01. Так же отвечает и порт, который возвращает "
           "посланное (эхо)." +
           Account(result);
}

ReadOutcome SearchAndRead(ReaderDialogue& dialogue, ReaderHost& host, int comNumber,
                          KeyImage& image, const std::function<void(const std::string&)>& say) {
    const SearchResult result = FindReader(dialogue, comNumber, say);
    if (result.found.empty()) {
        host.ShowError(NotFoundMessage(result));
        return ReadOutcome::NoLink;
    }
    if (result.answer == ProbeAnswer::Other) {
        // The read would only say there is no key; the doubt goes with it.
        host.ShowError(DoubtfulMessage(result));
        return ReadOutcome::NoKey;
    }
    if (say) say("УСИ найден на порту " + result.found);
    PortMapping mapping(comNumber);
    mapping.To(result.found);
    return dialogue.DeviceRead(comNumber, image);
}

}  // namespace keydec
