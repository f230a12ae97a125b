// The byte ring against a plain queue, and the ownership of bytes in flight across a flush.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <random>
#include <string>

#include "platform/comm/ByteRing.h"

namespace keydec::comm {
namespace {

using namespace std::chrono_literals;

// Joins the two pieces of a span that may run past the end of the ring. With Count 6 and Length 4
// it takes 4 bytes from Data and 2 from Wrap. Count must not exceed the two lengths together.
std::string Bytes(const TByteRing::TSpan& Span, std::uint32_t Count) {
    const std::uint32_t first = std::min(Count, Span.Length);
    return std::string(Span.Data, first) + std::string(Span.Wrap, Count - first);
}

TEST(ByteRingTest, ASendInFlightKeepsItsBytesAcrossAFlush) {
    loop::TEvent queued(true);
    TByteRing ring(8, &queued);
    ASSERT_EQ(ring.Put("oooooo", 6), 6u);
    // This span stands for a transfer that has begun but not reported back. The ring gets the same
    // span again in Flushed and Consume, which is how it can tell that a flush came in between.
    const TByteRing::TSpan sending = ring.DataSpan();
    ASSERT_EQ(Bytes(sending, 6), "oooooo");

    ring.Flush();
    EXPECT_EQ(ring.Used(), 0u);
    EXPECT_FALSE(queued.WaitFor(0ms)) << "a flush clears the write request";
    EXPECT_TRUE(ring.Flushed(sending));
    // Of 8 bytes the 6 in flight stay reserved, although Used already says 0.
    EXPECT_EQ(ring.Free(), 2u) << "the bytes being sent are not room yet";
    // Just NE fits into the 2 free bytes; the rest has to wait for the transfer to end.
    EXPECT_EQ(ring.Put("NEW!", 4), 2u);
    EXPECT_EQ(Bytes(sending, 6), "oooooo") << "nothing was written over them";

    // The result counts unread bytes taken, so it is 0 here, but the call still releases the 6
    // reserved bytes. With NE unread that leaves 8 - 2 = 6 free.
    EXPECT_EQ(ring.Consume(sending, 6), 0u) << "they were flushed";
    EXPECT_EQ(ring.Free(), 6u);
    EXPECT_EQ(ring.Put("W!", 2), 2u);
    char out[8];
    // Both puts come out as one run, with none of the flushed bytes between them.
    ASSERT_EQ(ring.Get(out, sizeof out), 4u);
    EXPECT_EQ(std::string(out, 4), "NEW!");
}

// Random puts, gets, transfers in place on both sides and flushes on small rings, checked
// against a std::deque: the same bytes in the same order, the same room, and the bytes of
// a transfer in flight left alone until it reports back.
TEST(ByteRingTest, RandomUseMatchesAQueue) {
    for (std::uint32_t seed = 1; seed <= 1500; ++seed) {
        // The seed fixes the whole sequence of steps, so a failing run can be repeated from the
        // number in the trace.
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // The upper bound is included: below(8) gives 0 to 8.
        auto below = [&](std::uint32_t n) {
            return static_cast<std::uint32_t>(std::uniform_int_distribution<>(0, n)(random));
        };
        // Sizes run from 1 to 9, small enough that the 200 steps fill the ring and wrap around it
        // many times.
        const std::uint32_t size = 1 + below(8);
        loop::TEvent queued(true);
        TByteRing ring(size, &queued);

        std::deque<char> unread;
        std::uint32_t held = 0;  // flushed, still owned by the consumer's transfer
        std::uint32_t flushes = 0;
        char next = 'a';
        auto fresh = [&] {
            const char c = next;
            next = next == 'z' ? 'a' : static_cast<char>(next + 1);
            return c;
        };
        // A write in place that has begun: its span, the bytes put there so far, and the flush
        // count at its start, against which Commit is later judged.
        struct TProducing {
            TByteRing::TSpan Span;
            std::string Written;
            std::uint32_t Flushes;
        };
        // A read in place that has begun. Seen is a copy of the bytes at the start, kept to find
        // out whether anything overwrote them.
        struct TConsuming {
            TByteRing::TSpan Span;
            std::string Seen;
            std::uint32_t Flushes;
        };
        std::optional<TProducing> producing;
        std::optional<TConsuming> consuming;

        for (int step = 0; step < 200; ++step) {
            // The room the ring must report: with size 8, 5 bytes held and 2 unread it is 1.
            const std::uint32_t room = size - held - static_cast<std::uint32_t>(unread.size());
            // A draw of 7 matches no case, so such a step just repeats the checks below the
            // switch.
            switch (below(7)) {
                case 0:
                    // An open write in place owns the free space, so a Put at the same time would
                    // write over it.
                    if (producing) break;
                    {
                        std::string data;
                        // Up to two bytes more than the whole ring are offered, so puts that fit
                        // in part or not at all come up too.
                        for (std::uint32_t n = below(size + 2); n > 0; --n) data += fresh();
                        const std::uint32_t want = std::min<std::uint32_t>(data.size(), room);
                        ASSERT_EQ(ring.Put(data.data(), data.size()), want);
                        // The model takes just the prefix that the ring accepted.
                        unread.insert(unread.end(), data.begin(), data.begin() + want);
                    }
                    break;
                case 1:
                    if (consuming) break;
                    {
                        char out[16];
                        // At most 9 + 2 = 11 bytes are asked for, which fits the 16 of the buffer.
                        const std::uint32_t len = below(size + 2);
                        const std::uint32_t want = std::min<std::uint32_t>(len, unread.size());
                        ASSERT_EQ(ring.Get(out, len), want);
                        ASSERT_EQ(std::string(out, want),
                                  std::string(unread.begin(), unread.begin() + want));
                        unread.erase(unread.begin(), unread.begin() + want);
                    }
                    break;
                case 2:
                    if (producing) {
                        // The number of flushes since the span was taken that Commit may overlook.
                        // After one flush, 0 drops the written bytes and 1 still queues them.
                        const std::uint32_t allowed = below(1);
                        const bool keep = flushes - producing->Flushes <= allowed;
                        ASSERT_EQ(ring.Commit(producing->Span, producing->Written.size(), allowed),
                                  keep);
                        if (keep)
                            unread.insert(unread.end(), producing->Written.begin(),
                                          producing->Written.end());
                        producing.reset();
                    } else {
                        TProducing p{ring.FreeSpan(), {}, flushes};
                        ASSERT_EQ(p.Span.Length + p.Span.WrapLength, room);
                        // Just the first piece of the free span is filled, and perhaps not to its
                        // end, so Commit also has to cope with a short count.
                        for (std::uint32_t n = below(p.Span.Length); n > 0; --n) {
                            p.Span.Data[p.Written.size()] = fresh();
                            p.Written += p.Span.Data[p.Written.size()];
                        }
                        producing = p;
                    }
                    break;
                case 3:
                    if (consuming) {
                        // Puts and flushes may have run since the span was taken, and none of them
                        // may touch these bytes.
                        ASSERT_EQ(Bytes(consuming->Span, consuming->Seen.size()), consuming->Seen)
                            << "bytes in flight were overwritten";
                        // A transfer may report fewer bytes than it was given; the others stay
                        // unread at the front.
                        const std::uint32_t moved = below(consuming->Seen.size());
                        const bool flushed = flushes != consuming->Flushes;
                        ASSERT_EQ(ring.Flushed(consuming->Span), flushed);
                        ASSERT_EQ(ring.Consume(consuming->Span, moved), flushed ? 0 : moved);
                        // Once flushed, the bytes had already left the queue, so the report just
                        // ends the hold. Without a flush the moved bytes leave the queue now.
                        if (flushed)
                            held = 0;
                        else
                            unread.erase(unread.begin(), unread.begin() + moved);
                        consuming.reset();
                    } else {
                        TConsuming c{ring.DataSpan(), {}, flushes};
                        c.Seen = Bytes(c.Span, c.Span.Length + c.Span.WrapLength);
                        ASSERT_EQ(c.Seen, std::string(unread.begin(), unread.end()));
                        consuming = c;
                    }
                    break;
                case 4:
                case 5:
                    ring.Flush();
                    ++flushes;
                    // The hold covers everything unread, also bytes put after the span was taken,
                    // and a second flush adds to it. A span of 3 with 2 more bytes put holds 5
                    // after the flush; 1 further byte and another flush make 6.
                    if (consuming) held += unread.size();
                    unread.clear();
                    break;
                case 6:
                    // With bytes waiting, the call must refuse and leave them in place; the checks
                    // below would notice a loss.
                    ASSERT_EQ(ring.ClearIfEmpty(), unread.empty());
                    break;
            }
            ASSERT_EQ(ring.Used(), unread.size());
            ASSERT_EQ(ring.Free(), size - held - unread.size());
            // The check goes one way: waiting bytes need the event set, while an empty ring may
            // have it either way.
            if (!unread.empty()) {
                ASSERT_TRUE(queued.WaitFor(0ms)) << "bytes wait with the event clear";
            }
        }
    }
}

}  // namespace
}  // namespace keydec::comm
