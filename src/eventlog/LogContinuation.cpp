#include "eventlog/LogContinuation.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "eventlog/EventLog.h"
#include "image/ImageLayout.h"

namespace keydec {

namespace {

const std::uint8_t* Record(const KeyImage& image, std::size_t i) {
    return image.data() + record::kFirst + i * record::kSize;
}

std::uint64_t RecordKey(const std::uint8_t* r) {
    std::uint64_t key = 1469598103934665603ull;  // FNV-1a over the 12 bytes
    for (std::size_t b = 0; b < record::kSize; ++b) key = (key ^ r[b]) * 1099511628211ull;
    return key;
}

}  // namespace

LogContinuation MatchContinuation(const KeyImage& before, const KeyImage& after) {
    const std::size_t had = EventCount(before);
    const std::size_t has = EventCount(after);
    LogContinuation c;
    if (had <= has && std::memcmp(Record(before, 0), Record(after, 0), had * record::kSize) == 0) {
        c.first = had;
        c.count = has - had;
        c.sharedFrom = 0;
        c.shared = had;
        c.plain = true;
        return c;
    }
    const auto same = [&](std::size_t i, std::size_t j) {
        return std::memcmp(Record(before, i), Record(after, j), record::kSize) == 0;
    };
    // Where each record of the later log stands, by its bytes.
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> where;
    where.reserve(has);
    for (std::size_t j = 0; j < has; ++j)
        where[RecordKey(Record(after, j))].push_back(static_cast<std::uint32_t>(j));

    // A run starts where the records before it differ; each is followed to its end. Of runs
    // of equal length the one that ends latest in the later log wins, so that no record is
    // counted new twice.
    std::size_t bestFrom = 0, bestLength = 0;
    for (std::size_t i = 0; i < had; ++i) {
        const auto it = where.find(RecordKey(Record(before, i)));
        if (it == where.end()) continue;
        for (const std::uint32_t j : it->second) {
            if (!same(i, j) || (i > 0 && j > 0 && same(i - 1, j - 1))) continue;
            std::size_t length = 1;
            while (i + length < had && j + length < has && same(i + length, j + length)) ++length;
            if (length > bestLength || (length == bestLength && j > bestFrom)) {
                bestLength = length;
                bestFrom = j;
            }
        }
    }
    c.sharedFrom = bestFrom;
    c.shared = bestLength;
    if (bestLength == 0) return c;  // nothing shared: nothing known to be new
    c.first = bestFrom + bestLength;
    c.count = has - c.first;
    return c;
}

}  // namespace keydec
