#pragma once
// The event log: one table row per event record, ten columns, a header row on top.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "eventlog/EventFacts.h"
#include "image/KeyImage.h"
#include "report/ReportTable.h"

namespace keydec {

inline constexpr std::size_t kEventCols = 10;
inline constexpr std::string_view kEventHeaders[kEventCols] = {
    "Блок", "Дата", "Время", "Загр", "Период", "Датчик", "Упр", "Блкр", "Контр.вх", "Реле"};
// The texts of a set flag in "Датчик", "Упр" and "Блкр", and "Реле" in protection.
inline constexpr std::string_view kSensorFaultText = "Ошибка";
inline constexpr std::string_view kEventSeenText = "Было";
inline constexpr std::string_view kRelayProtectionText = "Защита";
// Shown in "Загр" when the header holds a zero divisor, coefficient, capacity or span.
inline constexpr std::string_view kNoLoad = "---";

// The cell texts of one record's row, held in the row itself: a full key has 54,550 cells, and
// a printer that needs no table takes them from here without a string for each.
class EventRow {
public:
    std::string_view Cell(std::size_t col) const {
        return col < kEventCols
                   ? std::string_view(text_ + start_[col], start_[col + 1] - start_[col])
                   : std::string_view();
    }
    std::array<std::string_view, kEventCols> Cells() const;

private:
    friend class EventRowDecoder;
    char text_[128];  // the longest row takes 101 bytes
    std::uint8_t start_[kEventCols + 1] = {};
};

// Decodes the records of one image; the load scale of its header is read once.
class EventRowDecoder {
public:
    explicit EventRowDecoder(const KeyImage& image);

    // The row of record `index`, the texts RebuildEventLog puts in row index + 1. False, and
    // every cell empty, for a record that does not lie wholly inside the image (index 5455 and
    // above).
    bool Decode(std::uint32_t index, EventRow& row) const;

    // As LoadPercent below.
    std::optional<std::uint64_t> LoadPercent(std::uint16_t rawLoad) const;

private:
    const KeyImage& image_;
    EventFactsReader facts_;  // the one load rule
};

// The header row alone (row 0, the table's only fixed row).
ReportTable MakeEventLogTable();

// Decodes event record `index` into row index + 1. Writes nothing for a record that does not
// lie wholly inside the image (index 5455 and above) or a row the table does not have.
void FillEventRow(const KeyImage& image, ReportTable& table, std::uint32_t index);

// Rebuilds the whole table: one row per record the length word counts, at most 5,455 (the
// records that fit in the image), after the header row.
void RebuildEventLog(const KeyImage& image, ReportTable& table);

// The number of rows RebuildEventLog decodes for this image.
std::size_t EventCount(const KeyImage& image);

// Whole percent of the rated capacity that a raw load is, with the load scale from the
// header; nothing when the header leaves it undefined (a zero divisor, coefficient, capacity
// or span).
std::optional<std::uint64_t> LoadPercent(const KeyImage& image, std::uint16_t rawLoad);

}  // namespace keydec
