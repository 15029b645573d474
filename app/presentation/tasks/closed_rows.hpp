#pragma once

// Rows that leave a list while the window shows it stay in their place as one-line closed rows
// until they are undone or put back, the page changes or the window goes. Never saved.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/tarvik_state.hpp"
#include "model/todo_entry.hpp"
#include "presentation/tasks/task_shelf.hpp"

namespace tarvik {

struct ClosedRow {
    enum class Outcome { done, stopped, removed };
    // The app or a connected application closed the row: only "Put back" brings it back.
    struct ClosedElsewhere {
        std::string by{};
        bool operator==(const ClosedElsewhere&) const = default;
    };
    // How the change is undone: the person's close of the row, their removal from the To-do
    // list, or nothing to undo.
    using Reversal = std::variant<RowActionReversal, TodoListReversal, ClosedElsewhere>;

    Uuid id{};
    // The title when the row closed.
    std::string title{};
    Outcome outcome = Outcome::done;
    // The page section the row stood in ("todo", "recents", "inMotion", "waiting", "later").
    std::string section{};
    // Its place in that section, counted with the section's other closed rows.
    size_t index = 0;
    Reversal reversal{ClosedElsewhere{}};
    // An undo was tried and refused: the row then says "Tarvik changed this row since".
    bool undoRefused = false;

    // The closer's name: the application's, or "Tarvik" for the person's own closes.
    std::string closer() const;
    // "<closer> marked <title> done" for done, else "<closer> stopped tracking <title>".
    std::string closerSentence() const;
    // The one-line sentence of the row in pieces around its title, which a view sets in bold:
    // own closes "<title> marked done", "Stopped tracking <title>", "Removed <title>"; closes
    // elsewhere "<closer> marked <title> done" and "<closer> stopped tracking <title>".
    struct Sentence {
        std::string before{};
        std::string title{};
        std::string after{};
        bool operator==(const Sentence&) const = default;
    };
    Sentence sentence() const;
    // The action the row offers: "Put back" for closes elsewhere, "Undo", or none after a
    // refused undo.
    std::optional<std::string> actionTitle() const;

    // The closed rows for To-do rows that the app or a connected application closed between
    // `before` and `after`: each at its place in the To-do section as it stood (with the closed
    // rows of `existing`), unless `existing` already holds the row or its closer has no name.
    // Of `before` only the To-do entries' row ids and the listed rows' ids and status are read.
    static std::vector<ClosedRow> tarvikClosures(const TarvikState& before, const TarvikState& after,
                                                 const std::vector<ClosedRow>& existing);

    bool operator==(const ClosedRow&) const = default;
};

// One line of a page's row list: a listed row with its track, or a closed row in its place.
struct RowEntry {
    // A closed row is held apart: with its undo records it is ten times a listed row's size, and a
    // page of listed rows is built again on every change.
    std::variant<TaskPair, std::shared_ptr<const ClosedRow>> value{};
    // The row's id; a view keys its list by it.
    Uuid id() const;
    const TaskPair* item() const { return std::get_if<TaskPair>(&value); }
    const ClosedRow* closed() const;
    bool operator==(const RowEntry& other) const;
};

namespace ClosedRows {

// The section merge rule: the section's rows in order, then each closed row of the section, in
// `closedRows` order, inserted at min(index, current length).
std::vector<RowEntry> entries(std::vector<TaskPair> items, std::string_view section,
                              const std::vector<ClosedRow>& closedRows);
// The same rule over ids alone.
std::vector<Uuid> mergedIDs(std::vector<Uuid> ids, std::string_view section, const std::vector<ClosedRow>& closedRows);

}  // namespace ClosedRows
}  // namespace tarvik
