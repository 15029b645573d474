#pragma once

// One answered agent call in the agent activity log, with how to undo it when it changed a task.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "foundation/json.hpp"
#include "foundation/shared_rows.hpp"
#include "model/agent_tool.hpp"

namespace tarvik {

// How to reverse an agent's change; every case names the task it concerned. Stored as an
// object with one key, the case name, holding {"_0": task id} and the case's own value.
struct AgentActivityUndo {
    struct RemoveFromTodo {
        Uuid taskID{};
        bool operator==(const RemoveFromTodo&) const = default;
    };
    struct PutBack {
        Uuid taskID{};
        bool operator==(const PutBack&) const = default;
    };
    struct MarkDone {
        Uuid taskID{};
        bool operator==(const MarkDone&) const = default;
    };
    struct AddToTodo {
        Uuid taskID{};
        bool operator==(const AddToTodo&) const = default;
    };
    struct Move {
        Uuid taskID{};
        // 1-based place in the To-do list.
        int64_t position = 1;
        bool operator==(const Move&) const = default;
    };
    struct Rename {
        Uuid taskID{};
        std::string title{};
        bool operator==(const Rename&) const = default;
    };
    struct Describe {
        Uuid taskID{};
        std::string description{};
        bool operator==(const Describe&) const = default;
    };

    std::variant<RemoveFromTodo, PutBack, MarkDone, AddToTodo, Move, Rename, Describe> value;

    Uuid taskID() const;

    // Fails unless exactly one of the seven case keys is present and its value reads.
    static AgentActivityUndo decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;
    bool operator==(const AgentActivityUndo&) const = default;
};

struct AgentActivityEntry {
    Uuid id{};
    Date at{};
    // The caller's identity; ties the entry to the calling application.
    std::string identity{};
    // The display name of the caller's connection.
    std::string appName{};
    AgentTool tool = AgentTool::listTodo;
    std::optional<std::string> taskTitle{};
    std::optional<std::string> detail{};
    // Absent for reads.
    std::optional<AgentActivityUndo> undo{};
    bool undone = false;

    static AgentActivityEntry decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;
    bool operator==(const AgentActivityEntry&) const = default;
};

// The log as a state holds it: a state's copy shares the entries, which no save changes.
using AgentActivityList = SharedRows<AgentActivityEntry>;

}  // namespace tarvik
