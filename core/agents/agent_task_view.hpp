#pragma once

// The task list as agents read it: a flat, read-only projection of the state's rows, the To-do
// list, the recently closed To-do tasks and the workstream map. Pure functions of one state.

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "foundation/json.hpp"
#include "model/row_index.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik {

struct AgentRow {
    enum class State { active, waiting, later, done, stopped };

    Uuid id{};
    std::string title{};
    // The row's one-line summary; absent without a presentation.
    std::optional<std::string> line{};
    State state = State::active;
    bool typed = false;
    std::optional<std::string> area{};
    // The shown title of the open track holding the row.
    std::optional<std::string> track{};
    bool listed = false;
    Date lastSeen{};
    // Only on rows of the closed To-do list.
    std::optional<Date> closedAt{};
    // "person", "tarvik", or the agent application that closed the row.
    std::optional<std::string> closedBy{};
    // Only from AgentTaskView::detail.
    std::optional<std::string> detail{};
    std::optional<std::string> description{};

    // Absent optionals are left out.
    Json encode(const JsonEncoder& encoder) const;
    // The rows as the compact text dumpJson(JsonEncoder().encode(rows)) gives, written without
    // building that value: a list of hundreds of rows is most of a read's cost.
    static std::string encodedText(const std::vector<AgentRow>& rows);
    static AgentRow decode(const JsonReader& reader);
    bool operator==(const AgentRow&) const = default;
};

TARVIK_ENUM_NAMES(AgentRow::State,
                  {AgentRow::State::active, "active"},
                  {AgentRow::State::waiting, "waiting"},
                  {AgentRow::State::later, "later"},
                  {AgentRow::State::done, "done"},
                  {AgentRow::State::stopped, "stopped"});

struct AgentArea {
    struct Workstream {
        std::string title{};
        std::string meaning{};
        Json encode(const JsonEncoder& encoder) const;
        bool operator==(const Workstream&) const = default;
    };
    std::string name{};
    std::vector<Workstream> workstreams{};

    Json encode(const JsonEncoder& encoder) const;
    bool operator==(const AgentArea&) const = default;
};

namespace AgentTaskView {

// Open for agents: pending or postponed, and either presented or typed by the person. Every
// other row is seen only through the closed To-do list.
bool isOpen(const PendingThread& row);
// The row of `id` open for agents, found through `rows` the index of the state's rows: the index
// holds an id's first row, and the rows are walked for a later one of the id only where that one
// is not open. Null when there is none.
const PendingThread* openRow(const Uuid& id, const TarvikState& state, const RowIndex& rows);

// The open rows of the To-do list, in the person's order.
std::vector<AgentRow> todo(const TarvikState& state);
// The open rows off the To-do list, last seen first (ties by id text), the first `limit` of them;
// with `area`, only rows whose area has that name in any letter case.
std::vector<AgentRow> unlisted(const TarvikState& state, const std::optional<std::string>& area = std::nullopt,
                               size_t limit = std::numeric_limits<size_t>::max());
// The rows of the recently closed To-do entries, newest close first, with when and by whom.
std::vector<AgentRow> done(const TarvikState& state);
// One row an agent can see (closed To-do rows first, then open rows) with its detail and
// description; absent otherwise.
std::optional<AgentRow> detail(const Uuid& id, const TarvikState& state);
// The same, with `rows` the index of the state's rows (RowIndex), which spares a walk of them.
std::optional<AgentRow> detail(const Uuid& id, const TarvikState& state, const RowIndex& rows);
// The map's areas in map order, each with its workstreams.
std::vector<AgentArea> areas(const TarvikState& state);

}  // namespace AgentTaskView

}  // namespace tarvik
