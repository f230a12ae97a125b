#include "reader/ConsoleRead.h"

#include <algorithm>
#include <charconv>

#include "platform/comm/CommOpen.h"
#include "platform/comm/SystemComm.h"
#include "platform/loop/MessageBox.h"
#include "platform/loop/MessageLoop.h"
#include "platform/loop/Timer.h"
#include "reader/PortSearch.h"
#include "reader/Progress.h"
#include "reader/ReaderPort.h"
#include "text/Text.h"

namespace keydec {

namespace {

constexpr int kBarWidth = 32;

// The main window's part, played on a terminal: the bar is a line redrawn in place once it
// would be in view, and an error box is a line of text.
class ConsoleHost : public ReaderHost {
public:
    ConsoleHost(loop::TLoopTimer& timer, std::ostream& messages, std::ostream* progress)
        : timer_(timer), messages_(messages), progress_(progress) {}

    void ShowProgress() override {
        barInView_ = true;
        Draw();
    }
    void ShowLoaded() override {
        barInView_ = true;
        Draw();
        EndLine();
    }
    void SetGaugeRange(int minimum, int maximum) override {
        min_ = minimum;
        max_ = maximum;
        Draw();
    }
    void SetGaugeValue(int value) override {
        value_ = value;
        Draw();
    }
    void SetReadControlsEnabled(bool) override {}
    void ShowError(std::string_view text) override {
        EndLine();
        messages_ << text << std::endl;
    }
    void SetTimerEnabled(bool enabled) override { timer_.SetEnabled(enabled); }
    void ProcessMessages() override { loop::MainLoop().ProcessMessages(); }
    void WaitMessage() override { loop::MainLoop().WaitMessage(); }

    void EndLine() {
        if (!lineOpen_) return;
        *progress_ << "\n" << std::flush;
        lineOpen_ = false;
        drawn_ = -1;
    }

private:
    void Draw() {
        if (!progress_ || !barInView_) return;
        const int percent = GaugePercent(min_, max_, value_);
        if (lineOpen_ && percent == drawn_) return;
        *progress_ << "\r" << GaugeLine(percent, kBarWidth) << std::flush;
        lineOpen_ = true;
        drawn_ = percent;
    }

    loop::TLoopTimer& timer_;
    std::ostream& messages_;
    std::ostream* progress_;
    bool barInView_ = false;
    bool lineOpen_ = false;
    int drawn_ = -1;
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
};

}  // namespace

std::optional<PortChoice> ParsePortChoice(std::string_view text) {
    if (const int n = comm::SystemPortNumber(text); n > 0) return PortChoice{n, {}};
    if (text.find('/') != std::string_view::npos) return PortChoice{0, std::string(text)};
    if (text == "auto") return PortChoice{0, {}, true};
    int n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc{} || end != text.data() + text.size() || n < 1 || n > 3)
        return std::nullopt;
    return PortChoice{n, {}};
}

ReadOutcome ReadKeyOnConsole(const PortChoice& port, KeyImage& image, std::ostream& messages,
                             std::ostream* progress) {
    // A device path, or the port the search finds, is read as port 1, which stands for it for
    // the length of the read.
    const int number = port.comNumber != 0 ? port.comNumber : 1;
    if (port.comNumber == 0 && !port.search) comm::MapCommPort(number, port.devicePath);
    // The port's own boxes come out on the same stream as ours, in their order, and in the
    // user's language: the component's boxes are English, the windows show them as they are.
    const loop::TMessageBoxHandler previous = loop::SetMessageBoxHandler(
        [&messages](const std::string& text, const std::string& caption, loop::TMessageIcon) {
            messages << text::Tr(caption) << ": ";
            for (std::size_t at = 0; at <= text.size();) {
                const std::size_t end = std::min(text.find('\n', at), text.size());
                messages << (at ? "\n" : "") << text::Tr(std::string_view(text).substr(at, end - at));
                at = end + 1;
            }
            messages << std::endl;
        });

    ReadOutcome outcome;
    {
        loop::TLoopTimer Timer_TO;
        Timer_TO.SetEnabled(false);
        Timer_TO.SetInterval(kTimerInterval);
        TCommPort CommPort1;
        ConfigureReaderPort(CommPort1);
        CommPortLink link(CommPort1);
        ConsoleHost host(Timer_TO, messages, progress);
        ReaderDialogue dialogue(link, host);
        ConnectReaderPort(CommPort1, dialogue);
        Timer_TO.OnTimer = [&dialogue](loop::TLoopTimer*) { dialogue.Timer_TOTimer(); };
        if (port.search)
            outcome = SearchAndRead(dialogue, host, number, image,
                                           [&](const std::string& line) {
                                               host.EndLine();
                                               messages << line << std::endl;
                                           });
        else
            outcome = dialogue.DeviceRead(number, image);
        host.EndLine();
        // The port is closed by now; its handlers must not outlive the dialogue.
        CommPort1.OnOpen = nullptr;
        CommPort1.OnClose = nullptr;
        CommPort1.OnDataReceived = nullptr;
    }
    loop::SetMessageBoxHandler(previous);
    if (port.comNumber == 0) comm::MapCommPort(number, "");
    return outcome;
}

}  // namespace keydec
