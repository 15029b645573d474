#pragma once

// A row as the task list shows it, without copying it: most rows are read where they stand in
// the state, and the few that the list shows differently (a listed row's placement) are copies
// the reference keeps alive itself.

#include <memory>

#include "model/pending_thread.hpp"

namespace tarvik {

class RowRef {
public:
    RowRef() = default;
    // Borrows `row`: it must stay alive and unchanged as long as any copy of this reference.
    static RowRef borrowing(const PendingThread& row) { return RowRef(&row, nullptr); }
    // Owns its own copy of `row`.
    static RowRef owning(PendingThread row) {
        auto owned = std::make_shared<const PendingThread>(std::move(row));
        return RowRef(owned.get(), owned);
    }

    const PendingThread& operator*() const { return *row_; }
    const PendingThread* operator->() const { return row_; }
    explicit operator bool() const { return row_ != nullptr; }

    // Compares the rows, not where they are kept.
    bool operator==(const RowRef& other) const {
        return row_ == other.row_ || (row_ && other.row_ && *row_ == *other.row_);
    }

private:
    RowRef(const PendingThread* row, std::shared_ptr<const PendingThread> owner)
        : row_(row), owner_(std::move(owner)) {}

    const PendingThread* row_ = nullptr;
    std::shared_ptr<const PendingThread> owner_{};
};

}  // namespace tarvik
