#pragma once

// Rows by id for the passes over a whole state that look rows up many times (the maintenance
// before each save builds it once for all of them). Where two rows share an id the first counts.
// The pointers stay good while the rows are only read; a row removed or reached for a change
// through the non-const list leaves the index behind.

#include <unordered_map>

#include "model/tarvik_state.hpp"

namespace tarvik {

using RowIndex = std::unordered_map<Uuid, const PendingThread*>;

RowIndex indexRows(const RowList& rows);

// TrackLifecycleManager::applying in place, with `rows` the index of the state's rows.
void bringTracksInLine(TarvikState& state, const RowIndex& rows, Date now);

namespace TodoList {
// TodoList::reconcile with `rows` the index of the state's rows.
void reconcile(TarvikState& state, const RowIndex& rows, Date now);
}  // namespace TodoList

}  // namespace tarvik
