// TByteRing: a ring of bytes between one producer and one consumer on different threads; the
// serial port's receive and transmit buffers and the driver's receive queue.
//
// Bytes go in at the end and come out at the start. A side can move bytes in place: it takes
// a span of the buffer (FreeSpan, DataSpan), moves bytes into or out of it without the lock,
// and then says how many it moved (Commit, Consume). Put and Get copy in and out the same way,
// in at most two pieces.
//
// Flush discards the unread bytes. It never moves the end, so a producer's span stays where
// the next bytes belong. The bytes of a consumer's span stay owned by its transfer until it
// calls Consume: a flush in between discards them, but Free() does not count them as room
// until then, so nobody writes over bytes that are still being sent.
//
// Threading contract:
//   - One producer (FreeSpan + Commit, or Put) and one consumer (DataSpan + Consume, or Get)
//     at a time; each span is given back before that side takes the next. Flush, Free,
//     Flushed, Flushes and ClearIfEmpty may be called from any thread.
//   - The ring's lock guards the start, the count, the held bytes and the flush count. It is
//     held only while those are read or changed, never while bytes are copied or moved.
//   - Used() reads the count without the lock (a word read whole).
//   - Queued, when given, is set by every Commit or Put that adds bytes and cleared by Flush
//     and by ClearIfEmpty, each under the lock: it is never clear while bytes wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/loop/Sync.h"

namespace keydec::comm {

class TByteRing {
public:
    // A piece of the buffer handed to one side: Data..Data+Length runs up to the buffer's end,
    // Wrap..Wrap+WrapLength continues from its start. Flushes stamps when it was taken.
    struct TSpan {
        char* Data = nullptr;
        std::uint32_t Length = 0;
        char* Wrap = nullptr;
        std::uint32_t WrapLength = 0;
        std::uint32_t Flushes = 0;
    };

    explicit TByteRing(std::uint32_t Size, loop::TEvent* Queued = nullptr);
    TByteRing(const TByteRing&) = delete;
    TByteRing& operator=(const TByteRing&) = delete;

    std::uint32_t Size() const { return FSize; }
    // Unread bytes.
    std::uint32_t Used() const { return FCount.load(std::memory_order_acquire); }
    // Room for new bytes: the size less the unread bytes and those a consumer still holds.
    std::uint32_t Free();

    // Producer: the room after the unread bytes.
    TSpan FreeSpan();
    // Count bytes were written to the front of Span. They become unread unless more than
    // FlushesAllowed flushes came since Span was taken; false when they were dropped.
    bool Commit(const TSpan& Span, std::uint32_t Count, std::uint32_t FlushesAllowed = 0);

    // Consumer: the unread bytes, oldest first.
    TSpan DataSpan();
    // The transfer of Span took its first Count bytes out; the rest is unread again. After a
    // flush the whole span was discarded already and is only given back. Returns how many
    // bytes were taken out: Count, or 0 after a flush.
    std::uint32_t Consume(const TSpan& Span, std::uint32_t Count);
    // A flush came since Span was taken.
    bool Flushed(const TSpan& Span);
    // How many flushes there have been; a span taken now carries this stamp.
    std::uint32_t Flushes();

    // Copies in at most Len bytes, as many as there is room for; returns how many.
    std::uint32_t Put(const void* Data, std::uint32_t Len);
    // Copies out at most Len unread bytes; returns how many.
    std::uint32_t Get(void* Buffer, std::uint32_t Len);

    void Flush();
    // Clears Queued when nothing is unread, together with the test; true when empty.
    bool ClearIfEmpty();

private:
    std::uint32_t Index(std::uint64_t Position) const {
        return static_cast<std::uint32_t>(Position >= FSize ? Position - FSize : Position);
    }

    const std::uint32_t FSize;
    const std::unique_ptr<char[]> FBuffer;
    loop::TEvent* const FQueued;
    loop::TCriticalSection FLock;
    // From FStart: FHeld bytes a flush discarded while a consumer held them, then FCount
    // unread bytes, then the room.
    std::uint32_t FStart = 0;
    std::uint32_t FHeld = 0;
    std::atomic<std::uint32_t> FCount{0};
    bool FConsuming = false;  // a consumer's span is out
    std::uint32_t FFlushes = 0;
};

}  // namespace keydec::comm
