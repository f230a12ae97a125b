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

#include <chrono>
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

// How long the line must stay quiet after the 128th byte of a block, in characters, before
// the block is taken: a 129th byte (a block shifted by a stray byte) follows within one
// character on the wire; the rest is room for its way from the line into the port's count on
// a busy machine. A 129th byte that comes later still is found by the look before the next
// request (see kLastBlockLinger).
inline constexpr int kQuietChars = 4;
inline constexpr int kBitsPerChar = 10;  // start bit, 8 data bits, stop bit

// Every byte the device sends must be accounted for. The quiet time alone cannot tell a block
// from a stray byte and the first 127 bytes of the block when the line stalls inside the block
// for longer than the quiet time: a device that hiccups does that, and USB serial adapters hand
// bytes over in bursts every 1 to 16 ms as a matter of course. The true 128th byte then comes
// after the block was taken. So before each next-block request the input buffer, and what is
// on its way there, must be empty, and the buffer is not flushed there: a flush right after
// that look could only discard a byte that came in meanwhile (one still in the kernel's or the
// adapter's hands, out of sight), and the read would go on with a shifted block. Such a byte
// makes the next answer 129 bytes instead, which is never a block. After the last block the
// line is given kLastBlockLinger to deliver a late byte, and the buffer must be empty then too.
// A byte found means the block taken was not the device's, and the read fails as a lost link
// does.
inline constexpr std::chrono::milliseconds kLastBlockLinger{60};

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

// How a port answered the probe when the device is looked for. The device answers with one
// byte and then keeps quiet, so the answer is listened to a little longer than the read does.
enum class ProbeAnswer {
    NotOpened,          // the port would not open
    Silent,             // no answer within the wait
    KeyPresent,         // 0x01 alone: the device, with a key in it
    Other,              // another byte alone: the device without a key, or an echo of the probe
    KeyPresentAndMore,  // 0x01 and more bytes, then quiet: the read would take it, but the
                        // device answers one byte
    Several,            // more than one byte, the first not 0x01: not the device
    KeepsSending,       // still sending when the listen ended: not the device
};

// How long a probe answer is listened to after its first byte: the line counts as done once
// it has been quiet for kProbeQuiet (longer than the pause between a USB adapter's bursts),
// and a port still sending after kProbeListen keeps on sending.
inline constexpr std::chrono::milliseconds kProbeQuiet{30};
inline constexpr std::chrono::milliseconds kProbeListen{100};

class ReaderDialogue {
public:
    ReaderDialogue(DialoguePort& port, ReaderHost& host);

    // Reads the key through the port with number `source` (1 to 3 for COM1 to COM3) into
    // `image`, which keeps whatever no block replaced. The caller has already hidden the
    // progress bar and the lower buttons and set the bar to 0.
    ReadOutcome DeviceRead(int source, KeyImage& image);

    // The first two steps of DeviceRead on port `source` (open, probe), the answer listened
    // to until the line is quiet, then the port is closed again; no message is shown.
    ProbeAnswer ProbePort(int source);

    // Handlers of the wait timer and the port's events.
    void Timer_TOTimer();
    void CommPort1Open();
    void CommPort1Close();
    void CommPort1DataReceived();

    // The state of the waits, all zero at start.
    std::uint32_t TO_Ticks = 0;   // ticks left before the current wait times out
    std::int32_t Wait_Reply = 0;  // 1 while waiting for any data
    std::int32_t Wait_Open = 0;   // 1 while waiting for the port to open; set again on close
    std::int32_t Wait_Block = 0;  // 1 while waiting for a 128-byte answer
    bool In_Time = false;         // the current wait has not timed out

private:
    // Sets `flag`, runs `start` (what should bring the answer) and processes messages until
    // the flag is cleared or the time is up. Returns false on a time-out. A block counts only
    // once no 129th byte has followed it (see kQuietChars); one that has is no answer, and the
    // wait runs on to its time-out.
    template <class Start>
    bool Wait(std::int32_t& flag, Start start);
    bool BlockStands();
    bool AllAccountedFor();
    void Send(std::initializer_list<std::uint8_t> bytes);
    void TakeBlock(KeyImage& image, unsigned block);
    bool OpenStep(int source);
    bool ProbeStep();
    ProbeAnswer ProbeAnswerHeard();
    ReadOutcome Fail(ReadOutcome outcome, std::string_view message);

    DialoguePort& port_;
    ReaderHost& host_;
    ReaderHost::Clock::time_point blockSeen_{};  // when an event last found 128 bytes waiting
};

}  // namespace keydec
