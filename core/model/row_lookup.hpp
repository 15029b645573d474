#pragma once

// Finding a row by its id: ids are unique within a state, so the first match is the row.

#include <algorithm>
#include <concepts>
#include <type_traits>
#include <vector>

#include "model/pending_thread.hpp"

namespace tarvik {

// The row with the id, or null.
template <class Rows>
    requires std::same_as<std::remove_const_t<Rows>, std::vector<PendingThread>>
auto findRow(Rows& rows, const Uuid& id) -> decltype(&rows.front()) {
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const PendingThread& row) { return row.id == id; });
    return found == rows.end() ? nullptr : &*found;
}

}  // namespace tarvik
