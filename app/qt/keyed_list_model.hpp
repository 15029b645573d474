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
#include <unordered_map>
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
    void publish(std::vector<Row> next) {
        dropRepeatedKeys(next);
        removeMissing(next);
        insertAndMove(next);
        announceChanges(next);
    }

protected:
    const Row& rowAt(int index) const { return rows_[static_cast<size_t>(index)]; }

private:
    struct KeyHash {
        size_t operator()(const Key& key) const { return std::hash<Key>{}(key); }
    };

    static void dropRepeatedKeys(std::vector<Row>& next) {
        std::unordered_map<Key, bool, KeyHash> seen;
        seen.reserve(next.size());
        next.erase(std::remove_if(next.begin(), next.end(), [&seen](const Row& row) { return !seen.emplace(row.key(), true).second; }),
                   next.end());
    }

    void removeMissing(const std::vector<Row>& next) {
        std::unordered_map<Key, bool, KeyHash> wanted;
        wanted.reserve(next.size());
        for (const Row& row : next) wanted.emplace(row.key(), true);
        // From the end, one contiguous run at a time, so earlier indexes stay valid.
        int index = static_cast<int>(rows_.size()) - 1;
        while (index >= 0) {
            if (wanted.count(rows_[static_cast<size_t>(index)].key())) {
                --index;
                continue;
            }
            int first = index;
            while (first > 0 && !wanted.count(rows_[static_cast<size_t>(first - 1)].key())) --first;
            beginRemoveRows(QModelIndex(), first, index);
            rows_.erase(rows_.begin() + first, rows_.begin() + index + 1);
            endRemoveRows();
            index = first - 1;
        }
    }

    // Every kept row is in `rows_` now; walk the new order, moving kept rows up into place and
    // inserting new ones. The kept rows keep their old values until announceChanges.
    void insertAndMove(const std::vector<Row>& next) {
        for (size_t target = 0; target < next.size(); ++target) {
            const Key key = next[target].key();
            if (target < rows_.size() && rows_[target].key() == key) continue;
            size_t found = target;
            while (found < rows_.size() && !(rows_[found].key() == key)) ++found;
            const int to = static_cast<int>(target);
            if (found == rows_.size()) {
                beginInsertRows(QModelIndex(), to, to);
                rows_.insert(rows_.begin() + static_cast<long>(target), next[target]);
                endInsertRows();
                continue;
            }
            const int from = static_cast<int>(found);
            beginMoveRows(QModelIndex(), from, from, QModelIndex(), to);
            Row moved = std::move(rows_[found]);
            rows_.erase(rows_.begin() + static_cast<long>(found));
            rows_.insert(rows_.begin() + static_cast<long>(target), std::move(moved));
            endMoveRows();
        }
    }

    void announceChanges(std::vector<Row>& next) {
        int runStart = -1;
        for (size_t index = 0; index <= next.size(); ++index) {
            const bool changed = index < next.size() && !(rows_[index] == next[index]);
            if (changed) {
                rows_[index] = std::move(next[index]);
                if (runStart < 0) runStart = static_cast<int>(index);
                continue;
            }
            if (runStart >= 0) {
                Q_EMIT dataChanged(this->index(runStart), this->index(static_cast<int>(index) - 1));
                runStart = -1;
            }
        }
    }

    std::vector<Row> rows_;
};

}  // namespace tarvik
