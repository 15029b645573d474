#pragma once

// Two small change records of a chat answer: a To-do list membership change and a proposal to
// clear a stretch of recent history. Neither is acted on where it is decoded: the To-do applier
// reads the first, and the person must confirm the second.

#include <string>

#include "foundation/json.hpp"
#include "memory/history_clear_range.hpp"
#include "model/todo_change.hpp"

namespace tarvik {

struct ClearHistoryMutation {
    HistoryClearRange range = HistoryClearRange::lastTenMinutes;

    static ClearHistoryMutation decode(const JsonReader& reader);
    bool operator==(const ClearHistoryMutation&) const = default;
};

}  // namespace tarvik
