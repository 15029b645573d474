#pragma once

// Finding a row by its id: ids are unique within a state, so the first match is the row.

#include <algorithm>

#include "model/pending_thread.hpp"

namespace tarvik {

// The row with the id, or null.
inline const PendingThread* findRow(const RowList& rows, const Uuid& id) {
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const PendingThread& row) { return row.id == id; });
    return found == rows.end() ? nullptr : &*found;
}

// The same, to be changed: only the row found becomes this list's own (see SharedRows).
inline PendingThread* findRow(RowList& rows, const Uuid& id) {
    const auto found = std::find_if(rows.cbegin(), rows.cend(), [&](const PendingThread& row) { return row.id == id; });
    return found == rows.cend() ? nullptr : &rows[static_cast<size_t>(found - rows.cbegin())];
}

}  // namespace tarvik
