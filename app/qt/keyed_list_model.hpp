#pragma once

// A list model over rows that carry a key: each publish of a new list is turned into the removals,
// insertions, moves and changes that lead from the old list to it, so views keep the delegates
// (and their hover, open and editing state) of every row that stays. A one-row change is one
// dataChanged, never a reset. Main thread only.
//
// Row needs `key()` returning a value comparable with ==, and operator== on the whole row.

#include <QAbstractListModel>

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tarvik {

template <class Row, class Key>
class KeyedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    const std::vector<Row>& rows() const { return rows_; }

    // Makes the model hold `next`. Keys must be unique within `next`; a repeated key keeps its
    // first row only.
    void publish(std::vector<Row> next) { publishFrom(0, std::move(next)); }

    // Makes the model hold its rows before `from` followed by `tail`, as `publish` of the two
    // together would (a key of `tail` already held before `from`, or repeated, keeps its first
    // row), at the cost of the rows from `from` on: for lists that change at their end.
    void publishFrom(size_t from, std::vector<Row> tail) {
        from = std::min(from, rows_.size());
        // Only what lies between the rows that keep their keys at both ends is matched by key: a
        // long list that gains or loses a row costs a comparison a row, not a table of its keys.
        Span span = keptEnds(from, tail);
        // A key repeated from a kept end would keep its later row: the whole is matched then.
        if ((span.front || span.back) && repeatsAKeptRow(from, tail, span)) span = {};
        const KeySet wanted = dropRepeatedKeys(from, tail, span);
        removeMissing(from + span.front, span.back, wanted);
        insertAndMove(from, tail, span);
        announceChanges(from, tail);
    }

    // Makes the model hold its first `front` rows, then `middle`, then its last `back` rows, as
    // `publish` of the three together would, at the cost of the rows between the kept ends: for
    // long lists that change in one place.
    void publishBetween(size_t front, size_t back, std::vector<Row> middle) {
        front = std::min(front, rows_.size());
        back = std::min(back, rows_.size() - front);
        KeySet replaced;
        replaced.reserve(rows_.size() - front - back);
        for (size_t index = front; index < rows_.size() - back; ++index) replaced.insert(rows_[index].key());
        KeySet wanted;
        wanted.reserve(middle.size());
        // A key the kept ends hold or the middle repeats keeps its first row: the whole is matched then.
        const bool clash = std::any_of(middle.begin(), middle.end(), [&](const Row& row) {
            return (keys_.count(row.key()) && !replaced.count(row.key())) || !wanted.insert(row.key()).second;
        });
        if (clash) {
            std::vector<Row> whole(rows_.begin(), rows_.begin() + static_cast<long>(front));
            whole.insert(whole.end(), std::make_move_iterator(middle.begin()), std::make_move_iterator(middle.end()));
            whole.insert(whole.end(), rows_.end() - static_cast<long>(back), rows_.end());
            publish(std::move(whole));
            return;
        }
        removeMissing(front, back, wanted);
        insertAndMove(front, middle, Span{});
        announceChanges(front, middle);
    }

    // Gives the row at `index` the value `row`, which has the key of the row it replaces; one
    // dataChanged when it differs.
    void replaceRow(size_t index, Row row) {
        if (index >= rows_.size() || rows_[index] == row) return;
        Q_ASSERT(rows_[index].key() == row.key());
        const QList<int> roles = changedRoles(rows_[index], row);
        rows_[index] = std::move(row);
        const int at = static_cast<int>(index);
        Q_EMIT dataChanged(this->index(at), this->index(at), roles);
    }

protected:
    const Row& rowAt(int index) const { return rows_[static_cast<size_t>(index)]; }

    // The roles in which `after` differs from `before` (a row of the same key), named in
    // dataChanged; empty for every role. A view reads again only the roles named, so a row
    // whose small part changed keeps the rest of its delegate as it is.
    virtual QList<int> changedRoles(const Row& before, const Row& after) const {
        (void)before;
        (void)after;
        return {};
    }

private:
    struct KeyHash {
        size_t operator()(const Key& key) const { return std::hash<Key>{}(key); }
    };
    using KeySet = std::unordered_set<Key, KeyHash>;

    // The rows of `tail` from `front` on and those from `rows_` from `from + front` on, each but
    // their last `back`, are what a publish matches by key; the rest keep their keys in place.
    struct Span {
        size_t front = 0;
        size_t back = 0;
    };

    Span keptEnds(size_t from, const std::vector<Row>& tail) const {
        const size_t held = rows_.size() - from;
        const size_t shorter = std::min(held, tail.size());
        Span span;
        while (span.front < shorter && rows_[from + span.front].key() == tail[span.front].key()) ++span.front;
        while (span.front + span.back < shorter && rows_[rows_.size() - 1 - span.back].key() == tail[tail.size() - 1 - span.back].key()) {
            ++span.back;
        }
        return span;
    }

    // The keys of the held rows the span replaces; none needed when it replaces every row.
    KeySet replacedKeys(size_t from, const Span& span) const {
        KeySet replaced;
        if (from + span.front == 0 && span.back == 0) return replaced;
        const size_t end = rows_.size() - span.back;
        replaced.reserve(end - from - span.front);
        for (size_t index = from + span.front; index < end; ++index) replaced.insert(rows_[index].key());
        return replaced;
    }

    bool heldOutside(const Key& key, size_t from, const Span& span, const KeySet& replaced) const {
        return (from + span.front > 0 || span.back > 0) && keys_.count(key) && !replaced.count(key);
    }

    bool repeatsAKeptRow(size_t from, const std::vector<Row>& tail, const Span& span) const {
        const KeySet replaced = replacedKeys(from, span);
        for (size_t offset = span.front; offset < tail.size() - span.back; ++offset) {
            if (heldOutside(tail[offset].key(), from, span, replaced)) return true;
        }
        return false;
    }

    // Drops the rows of the span of `tail` whose key repeats within it or is held outside the
    // span (before `from`); answers the keys of the rows kept.
    KeySet dropRepeatedKeys(size_t from, std::vector<Row>& tail, const Span& span) const {
        const KeySet replaced = replacedKeys(from, span);
        KeySet seen;
        seen.reserve(tail.size() - span.front - span.back);
        const auto first = tail.begin() + static_cast<long>(span.front);
        const auto last = tail.end() - static_cast<long>(span.back);
        tail.erase(std::remove_if(first, last,
                                  [&](const Row& row) {
                                      const Key& key = row.key();
                                      return heldOutside(key, from, span, replaced) || !seen.insert(key).second;
                                  }),
                   last);
        return seen;
    }

    // Removes the held rows from `from` on, but for the last `back`, whose keys are not wanted.
    void removeMissing(size_t from, size_t back, const KeySet& wanted) {
        // From the end, one contiguous run at a time, so earlier indexes stay valid.
        const int stop = static_cast<int>(from);
        int index = static_cast<int>(rows_.size() - back) - 1;
        while (index >= stop) {
            if (wanted.count(rows_[static_cast<size_t>(index)].key())) {
                --index;
                continue;
            }
            int first = index;
            while (first > stop && !wanted.count(rows_[static_cast<size_t>(first - 1)].key())) --first;
            beginRemoveRows(QModelIndex(), first, index);
            for (int gone = first; gone <= index; ++gone) keys_.erase(rows_[static_cast<size_t>(gone)].key());
            rows_.erase(rows_.begin() + first, rows_.begin() + index + 1);
            endRemoveRows();
            index = first - 1;
        }
    }

    // Every kept row of the span is in `rows_` now; walk the span's new order, moving kept rows up
    // into place and inserting new ones. The kept rows keep their old values until announceChanges.
    void insertAndMove(size_t from, const std::vector<Row>& tail, const Span& span) {
        for (size_t offset = span.front; offset < tail.size() - span.back; ++offset) {
            const size_t target = from + offset;
            const size_t end = rows_.size() - span.back;
            const Key& key = tail[offset].key();
            if (target < end && rows_[target].key() == key) continue;
            const int to = static_cast<int>(target);
            // A key not held is new: no need to look for it among the rows below.
            size_t found = keys_.count(key) ? target : end;
            while (found < end && !(rows_[found].key() == key)) ++found;
            if (found == end) {
                beginInsertRows(QModelIndex(), to, to);
                rows_.insert(rows_.begin() + static_cast<long>(target), tail[offset]);
                keys_.insert(key);
                endInsertRows();
                continue;
            }
            const int moving = static_cast<int>(found);
            beginMoveRows(QModelIndex(), moving, moving, QModelIndex(), to);
            Row moved = std::move(rows_[found]);
            rows_.erase(rows_.begin() + static_cast<long>(found));
            rows_.insert(rows_.begin() + static_cast<long>(target), std::move(moved));
            endMoveRows();
        }
    }

    // One dataChanged per run of changed rows that changed in the same roles.
    void announceChanges(size_t from, std::vector<Row>& tail) {
        int runStart = -1;
        QList<int> runRoles;
        const auto announce = [&](size_t end) {
            if (runStart < 0) return;
            Q_EMIT dataChanged(this->index(runStart), this->index(static_cast<int>(end) - 1), runRoles);
            runStart = -1;
        };
        for (size_t offset = 0; offset <= tail.size(); ++offset) {
            const size_t index = from + offset;
            if (offset == tail.size()) {
                announce(index);
                break;
            }
            if (rows_[index] == tail[offset]) {
                announce(index);
                // The row published is held even when equal: a row kept as the one published
                // last is then found equal by its identity, not compared value by value again.
                rows_[index] = std::move(tail[offset]);
                continue;
            }
            QList<int> roles = changedRoles(rows_[index], tail[offset]);
            rows_[index] = std::move(tail[offset]);
            if (runStart >= 0 && roles != runRoles) announce(index);
            if (runStart < 0) {
                runStart = static_cast<int>(index);
                runRoles = std::move(roles);
            }
        }
    }

    std::vector<Row> rows_;
    // The keys of `rows_`, which are unique.
    KeySet keys_;
};

}  // namespace tarvik
