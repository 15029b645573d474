#pragma once

// The pass the view model runs over the state before every save: tracks follow their rows, the
// first real row is noted, histories are capped, expired priorities and records older than the
// person's history retention are dropped, and the To-do list is reconciled with what remains.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/date.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik {

class KeptRowIndex;

struct StateMaintenance {
    static constexpr size_t maximumRowFeedback = 200;
    static constexpr size_t maximumHeldWorkCandidates = 50;

    // The maintained state. `historyRetentionDays` absent uses the preference; any value other
    // than 30, 60 or 90 counts as 90. Priority lines expire by the day in the device's current
    // time zone.
    TarvikState applying(TarvikState state, Date now, std::optional<int64_t> historyRetentionDays = std::nullopt) const;
    // The same with the time zone given (an Olson identifier).
    TarvikState applying(TarvikState state, Date now, std::optional<int64_t> historyRetentionDays,
                         std::string_view timeZone) const;
    // Maintains `state` in place and answers whether anything changed, as comparing the result
    // of `applying` with the state before would, without copying or comparing the rows.
    bool apply(TarvikState& state, Date now, std::optional<int64_t> historyRetentionDays = std::nullopt) const;
    bool apply(TarvikState& state, Date now, std::optional<int64_t> historyRetentionDays,
               std::string_view timeZone) const;
    // The same with the index of the rows kept from the save before: a save that changed no row
    // does not index them all again.
    bool apply(TarvikState& state, Date now, std::optional<int64_t> historyRetentionDays, KeptRowIndex& rows) const;
    bool apply(TarvikState& state, Date now, std::optional<int64_t> historyRetentionDays, std::string_view timeZone,
               KeptRowIndex& rows) const;
};

}  // namespace tarvik
