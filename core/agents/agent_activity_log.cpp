#include "agents/agent_activity_log.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik {

namespace {

std::string quoted(const AgentActivityEntry& entry) {
    return "\u201C" + entry.taskTitle.value_or("a task") + "\u201D";
}

std::string phrase(const AgentActivityEntry& entry) {
    const auto withDetail = [&](std::string_view before, std::string_view after = {}) {
        return entry.detail ? std::string(before) + *entry.detail + std::string(after) : std::string();
    };
    switch (entry.tool) {
        case AgentTool::listTodo: return " read the to-do list";
        case AgentTool::listTasks: return " read open tasks";
        case AgentTool::listDone: return " read recently closed tasks";
        case AgentTool::getTask: return " read " + quoted(entry);
        case AgentTool::listAreas: return " read your areas";
        case AgentTool::addTask: return " added " + quoted(entry);
        case AgentTool::markDone: return " marked " + quoted(entry) + " done";
        case AgentTool::putBack: return " put back " + quoted(entry);
        case AgentTool::addToTodo: return " added " + quoted(entry) + " to the to-do list";
        case AgentTool::removeFromTodo: return " took " + quoted(entry) + " off the to-do list";
        case AgentTool::moveInTodo: return " moved " + quoted(entry) + withDetail(" to position ");
        case AgentTool::renameTask:
            return entry.detail ? " renamed \u201C" + *entry.detail + "\u201D to " + quoted(entry)
                                : " renamed " + quoted(entry);
        case AgentTool::setDescription: return " changed the description of " + quoted(entry);
        case AgentTool::readWorkLog: return " read the work log" + withDetail(" (", ")");
    }
    return {};
}

std::string_view tierWords(AgentWorkLog::Tier tier) {
    switch (tier) {
        case AgentWorkLog::Tier::tenMinute: return "ten-minute notes";
        case AgentWorkLog::Tier::fourHour: return "four-hour notes";
        case AgentWorkLog::Tier::day: return "day notes";
        case AgentWorkLog::Tier::week: return "week notes";
    }
    return {};
}

}  // namespace

std::string sentence(const AgentActivityEntry& entry) {
    return entry.appName + phrase(entry);
}

namespace AgentActivityLog {

void record(AgentActivityEntry entry, TarvikState& state) {
    state.agentActivity.insert(state.agentActivity.begin(), std::move(entry));
    if (state.agentActivity.size() > storedLimit) state.agentActivity.resize(storedLimit);
}

void markUndone(const Uuid& id, TarvikState& state) {
    // Found through the const list, so the other entries stay shared.
    const AgentActivityList& log = state.agentActivity;
    const auto entry = std::find_if(log.begin(), log.end(), [&](const AgentActivityEntry& e) { return e.id == id; });
    if (entry != log.end()) state.agentActivity[static_cast<size_t>(entry - log.begin())].undone = true;
}

std::string workLogDetail(const AgentWorkLog::Query& query) {
    const double hours = std::round(query.to.secondsSince(query.from) / 3600);
    const double days = std::round(hours / 24);
    std::string span;
    if (hours > 23) {
        span = days == 1 ? "1 day" : shortestDecimal(days) + " days";
    } else {
        span = hours == 1 ? "1 hour" : shortestDecimal(hours) + " hours";
    }
    return std::string(tierWords(query.tier)) + ", " + span;
}

}  // namespace AgentActivityLog

}  // namespace tarvik
