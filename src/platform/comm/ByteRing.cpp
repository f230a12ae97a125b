/*
 * Keeps a start, a held count and an unread count under one lock, and derives the end of the data
 * from their sum. Put and Get each take a span, copy without the lock, then report the result
 * through Commit or Consume. The flush stamp in the span is how those two notice a flush that
 * landed during the copy.
 */
#include "platform/comm/ByteRing.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace keydec::comm {

TByteRing::TByteRing(std::uint32_t Size, loop::TEvent* Queued)
    : FSize(Size), FBuffer(std::make_unique<char[]>(Size)), FQueued(Queued) {}

std::uint32_t TByteRing::Free() {
    std::lock_guard<loop::TCriticalSection> lock(FLock);
    return FSize - FHeld - FCount.load(std::memory_order_relaxed);
}

TByteRing::TSpan TByteRing::FreeSpan() {
    std::lock_guard<loop::TCriticalSection> lock(FLock);
    const std::uint32_t owned = FHeld + FCount.load(std::memory_order_relaxed);
    // Summed in 64 bits, since start plus owned bytes may exceed 32 bits in a very large ring.
    const std::uint64_t end = std::uint64_t(FStart) + owned;
    TSpan span;
    span.Flushes = FFlushes;
    if (end < FSize) {
        span.Data = FBuffer.get() + end;
        span.Length = static_cast<std::uint32_t>(FSize - end);
        span.Wrap = FBuffer.get();
        span.WrapLength = FStart;
    } else {
        // The owned bytes already wrap, so the room is one piece: with size 8, start 6 and 4
        // owned, end is 10 and the room is indexes 2 to 5.
        span.Data = FBuffer.get() + (end - FSize);
        span.Length = FSize - owned;
    }
    return span;
}

bool TByteRing::Commit(const TSpan& Span, std::uint32_t Count, std::uint32_t FlushesAllowed) {
    std::lock_guard<loop::TCriticalSection> lock(FLock);
    // Unsigned subtraction gives the right distance even after the flush counter wraps.
    if (FFlushes - Span.Flushes > FlushesAllowed) return false;
    const std::uint32_t count = FCount.load(std::memory_order_relaxed);
    Count = std::min(Count, FSize - FHeld - count);
    FCount.store(count + Count, std::memory_order_release);
    if (FQueued && Count != 0) FQueued->SetEvent();
    return true;
}

TByteRing::TSpan TByteRing::DataSpan() {
    std::lock_guard<loop::TCriticalSection> lock(FLock);
    const std::uint32_t count = FCount.load(std::memory_order_relaxed);
    TSpan span;
    span.Flushes = FFlushes;
    span.Data = FBuffer.get() + FStart;
    span.Length = std::min(count, FSize - FStart);
    span.Wrap = FBuffer.get();
    span.WrapLength = count - span.Length;
    FConsuming = true;
    return span;
}

std::uint32_t TByteRing::Consume(const TSpan& Span, std::uint32_t Count) {
    std::lock_guard<loop::TCriticalSection> lock(FLock);
    FConsuming = false;
    // Flush turned this span's bytes into held ones, so the start steps over them only now; bytes
    // committed since the flush become the first unread.
    if (Span.Flushes != FFlushes) {
        FStart = Index(std::uint64_t(FStart) + FHeld);
        FHeld = 0;
        return 0;
    }
    const std::uint32_t count = FCount.load(std::memory_order_relaxed);
    Count = std::min(Count, count);
    FCount.store(count - Count, std::memory_order_release);
    FStart = Index(std::uint64_t(FStart) + Count);
    return Count;
}

bool TByteRing::Flushed(const TSpan& Span) {
    std::lock_guard<loop::TCriticalSection> lock(FLock);
    return Span.Flushes != FFlushes;
}

std::uint32_t TByteRing::Flushes() {
    std::lock_guard<loop::TCriticalSection> lock(FLock);
    return FFlushes;
}

std::uint32_t TByteRing::Put(const void* Data, std::uint32_t Len) {
    const TSpan span = FreeSpan();
    const std::uint32_t first = std::min(Len, span.Length);
    const std::uint32_t second = std::min(Len - first, span.WrapLength);
    const char* from = static_cast<const char*>(Data);
    // A span that is empty may have no storage behind it: memcpy takes no null pointer.
    if (first) std::memcpy(span.Data, from, first);
    if (second) std::memcpy(span.Wrap, from + first, second);
    // A flush during the copy makes this 0, although the bytes were written into the buffer.
    return Commit(span, first + second) ? first + second : 0;
}

std::uint32_t TByteRing::Get(void* Buffer, std::uint32_t Len) {
    const TSpan span = DataSpan();
    const std::uint32_t first = std::min(Len, span.Length);
    const std::uint32_t second = std::min(Len - first, span.WrapLength);
    char* to = static_cast<char*>(Buffer);
    if (first) std::memcpy(to, span.Data, first);
    if (second) std::memcpy(to + first, span.Wrap, second);
    return Consume(span, first + second);
}

// With size 8, start 2 and 3 unread, a consumer's span out gives 3 held and start 2; otherwise the
// start moves to 5. The end is 5 either way.
void TByteRing::Flush() {
    std::lock_guard<loop::TCriticalSection> lock(FLock);
    const std::uint32_t count = FCount.load(std::memory_order_relaxed);
    if (FConsuming)
        FHeld += count;  // the consumer's transfer still owns them
    else
        FStart = Index(std::uint64_t(FStart) + count);
    FCount.store(0, std::memory_order_release);
    ++FFlushes;
    if (FQueued) FQueued->ResetEvent();
}

// Test and reset share one lock hold; otherwise a Commit between them could have its signal erased
// while its bytes wait.
bool TByteRing::ClearIfEmpty() {
    std::lock_guard<loop::TCriticalSection> lock(FLock);
    if (FCount.load(std::memory_order_relaxed) != 0) return false;
    if (FQueued) FQueued->ResetEvent();
    return true;
}

}  // namespace keydec::comm
