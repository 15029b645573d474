#pragma once

// The 14 tools an agent can call, in catalogue order, under their wire names: the one list that
// the application and tarvik-mcp both use.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace tarvik {

enum class AgentTool {
    listTodo,
    listTasks,
    listDone,
    getTask,
    listAreas,
    addTask,
    markDone,
    putBack,
    addToTodo,
    removeFromTodo,
    moveInTodo,
    renameTask,
    setDescription,
    readWorkLog,
};

// The wire names in catalogue order. Found by argument-dependent lookup, which also gives the
// tool its JSON form in the core (the shape TARVIK_ENUM_NAMES declares).
[[maybe_unused]] constexpr auto tarvikEnumNames(AgentTool) {
    return std::to_array<std::pair<AgentTool, std::string_view>>({
        {AgentTool::listTodo, "list_todo"},
        {AgentTool::listTasks, "list_tasks"},
        {AgentTool::listDone, "list_done"},
        {AgentTool::getTask, "get_task"},
        {AgentTool::listAreas, "list_areas"},
        {AgentTool::addTask, "add_task"},
        {AgentTool::markDone, "mark_done"},
        {AgentTool::putBack, "put_back"},
        {AgentTool::addToTodo, "add_to_todo"},
        {AgentTool::removeFromTodo, "remove_from_todo"},
        {AgentTool::moveInTodo, "move_in_todo"},
        {AgentTool::renameTask, "rename_task"},
        {AgentTool::setDescription, "set_description"},
        {AgentTool::readWorkLog, "read_work_log"},
    });
}

namespace AgentTools {

inline constexpr size_t count = tarvikEnumNames(AgentTool{}).size();

constexpr std::string_view wireName(AgentTool tool) {
    for (const auto& [entry, name] : tarvikEnumNames(AgentTool{})) {
        if (entry == tool) return name;
    }
    return {};
}

// Only an exact, case-sensitive wire name is a tool.
constexpr std::optional<AgentTool> named(std::string_view text) {
    for (const auto& [entry, name] : tarvikEnumNames(AgentTool{})) {
        if (name == text) return entry;
    }
    return std::nullopt;
}

}  // namespace AgentTools

}  // namespace tarvik
