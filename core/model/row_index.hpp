#pragma once

// Rows by id for the passes over a whole state that look rows up many times (the maintenance
// before each save builds it once for all of them). Where two rows share an id the first counts.
// The pointers stay good while the rows are only read; a row removed or reached for a change
// through the non-const list leaves the index behind.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/hashed_index_set.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik {

// One open-addressed block over the rows rather than a node for each row: built before every
// save, a node table of thousands of rows cost more to make and free than all the look-ups it
// served.
class RowIndex {
public:
    RowIndex() = default;
    explicit RowIndex(const RowList& rows);

    // The first row with `id` in list order; null when none has it.
    const PendingThread* find(const Uuid& id) const;
    bool contains(const Uuid& id) const { return find(id) != nullptr; }
    // Where the row with `id` stands among the index's distinct ids, below `size()`; absent when
    // no row has it. Lets a pass mark rows in a plain vector of `size()` flags.
    std::optional<size_t> slotOf(const Uuid& id) const;
    size_t size() const { return rows_.size(); }
    // The row at `slot`, below `size()`.
    const PendingThread& at(size_t slot) const { return *rows_[slot]; }
    // The hash the index files an id under, for other open-addressed sets of ids.
    static size_t hashOf(const Uuid& id) { return hashOf(keyOf(id)); }

private:
    // The id's bytes as two words, which compare without a call.
    using Key = std::pair<uint64_t, uint64_t>;
    static Key keyOf(const Uuid& id);
    static size_t hashOf(const Key& key);

    // The first row of each id in list order, and its key; `slots_` holds their places here.
    std::vector<const PendingThread*> rows_;
    std::vector<Key> keys_;
    HashedIndexSet slots_;
};

RowIndex indexRows(const RowList& rows);

// The index of the rows one save's maintenance made, kept for the next: made again only when the
// rows differ from the ones it was made of. It holds those rows, so a row changed, added or
// removed since through the state's list makes that list one of its own, and the index's
// pointers stay good for as long as it is kept.
class KeptRowIndex {
public:
    // The index of `rows`: it describes `rows` until the next call or until `rows` is reached
    // through the non-const list.
    const RowIndex& of(const RowList& rows);

private:
    RowList rows_;
    RowIndex index_;
    bool made_ = false;
};

// TrackLifecycleManager::applying in place, with `rows` the index of the state's rows. Answers
// whether a kept track changed; tracks dropped show in their count.
bool bringTracksInLine(TarvikState& state, const RowIndex& rows, Date now);

namespace TodoList {
// TodoList::reconcile with `rows` the index of the state's rows; answers whether either list
// changed.
bool reconcile(TarvikState& state, const RowIndex& rows, Date now);
// TodoList::setMembership with `rows` the index of the state's rows.
std::optional<TodoListReversal> setMembership(const Uuid& id, bool listed, TarvikState& state, const RowIndex& rows,
                                              Date now);
}  // namespace TodoList

}  // namespace tarvik
