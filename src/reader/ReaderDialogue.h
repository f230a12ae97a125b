#pragma once
// The exchange with the reading device that fills the key image block by block: open the port,
// probe the device, read block 0, check its signature and length word, fetch the remaining
// blocks one request at a time, close the port. Written once for the main window and the
// command line, which run it through ReaderHost.
//
// Threading: everything runs on the user-interface thread. The waits are nested message loops
// in DeviceRead; the timer ticks and the port's data events are handled inside them by the
// handlers below, and the open and close events are raised inside SetOpen. So the state words
// are touched by one thread only and need no lock.

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "image/KeyImage.h"
#include "reader/ReaderHost.h"

namespace keydec {

inline constexpr std::string_view kMsgCannotOpenPort = "Не могу открыть выбранный порт !";
inline constexpr std::string_view kMsgNoLink = "Нет связи с УСИ !";
inline constexpr std::string_view kMsgNoKey = "Ключ не вставлен в УСИ !";
inline constexpr std::string_view kMsgLinkError = "Ошибка связи с УСИ !";
inline constexpr std::string_view kMsgNotIdentified = "Ключ не идентифицирован !";
inline constexpr std::string_view kMsgBadLength = "Неправильная длина данных !";

// Ticks of the 100 ms timer a wait may take; it times out on the tick after the last one.
inline constexpr std::uint32_t kWaitTicks = 10;
inline constexpr int kTimerInterval = 100;  // ms

// The dialogue state and the key image, kept by the owner (the main window keeps them as its
// members); the dialogue works on them in place.
struct DialogueVars {
    std::uint32_t& TO_Ticks;
    std::int32_t& Wait_Reply;
    std::int32_t& Wait_Open;
    std::int32_t& Wait_Block;
    bool& In_Time;
    KeyImage& Key_Image;
};

// How a device read ended; each failure has shown its message.
enum class ReadOutcome {
    Done,
    CannotOpenPort,  // kMsgCannotOpenPort
    NoLink,          // kMsgNoLink: no answer to the probe
    NoKey,           // kMsgNoKey
    NoBlockZero,     // kMsgLinkError: no 128-byte answer to the read command
    NotIdentified,   // kMsgNotIdentified
    BadLength,       // kMsgBadLength
    LinkLost,        // kMsgLinkError: no 128-byte answer to a next-block request
};

// How a port answered the probe when the device is looked for.
enum class ProbeAnswer {
    NotOpened,   // the port would not open
    Silent,      // no answer within the wait
    KeyPresent,  // 0x01: the device, with a key in it
    Other,       // another byte: the device without a key, or something else on the line
};

class ReaderDialogue {
public:
    ReaderDialogue(DialogueVars vars, DialoguePort& port, ReaderHost& host);

    // Reads the key through the port with number `source` (1 to 3 for COM1 to COM3). The
    // caller has already set the height to 84 and the progress bar to 0.
    ReadOutcome DeviceRead(int source);

    // The first two steps of DeviceRead on port `source` (open, probe), then the port is
    // closed again; no message is shown.
    ProbeAnswer ProbePort(int source);

    // Handlers of the wait timer and the port's events.
    void Timer_TOTimer();
    void CommPort1Open();
    void CommPort1Close();
    void CommPort1DataReceived();

private:
    // Sets `flag`, runs `start` (what should bring the answer) and processes messages until
    // the flag is cleared or the time is up. Returns false on a time-out.
    template <class Start>
    bool Wait(std::int32_t& flag, Start start);
    void Send(std::initializer_list<std::uint8_t> bytes);
    void TakeBlock(unsigned block);
    bool OpenStep(int source);
    bool ProbeStep();
    ReadOutcome Fail(ReadOutcome outcome, std::string_view message);

    DialogueVars v_;
    DialoguePort& port_;
    ReaderHost& host_;
};

}  // namespace keydec
