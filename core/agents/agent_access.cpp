#include "agents/agent_access.hpp"

#include <algorithm>

namespace tarvik {

namespace {

const std::string settingsPlace = "in Tarvik Settings \u203A Connections.";

}  // namespace

AgentRight agentRight(AgentTool tool) {
    switch (tool) {
        case AgentTool::listTodo:
        case AgentTool::listTasks:
        case AgentTool::listDone:
        case AgentTool::getTask:
        case AgentTool::listAreas: return AgentRight::readTasks;
        case AgentTool::readWorkLog: return AgentRight::readWorkLog;
        default: return AgentRight::changeTasks;
    }
}

std::string_view wantsPhrase(AgentRight right) {
    switch (right) {
        case AgentRight::readTasks: return "read tasks";
        case AgentRight::changeTasks: return "change tasks";
        case AgentRight::readWorkLog: return "read the work log";
    }
    return {};
}

bool allows(const AgentConnection& connection, AgentRight right) {
    if (connection.noAccess) return false;
    switch (right) {
        case AgentRight::readTasks: return true;
        case AgentRight::changeTasks: return connection.canChangeTasks;
        case AgentRight::readWorkLog: return connection.canReadWorkLog;
    }
    return false;
}

std::string accessSummary(const AgentConnection& connection) {
    if (connection.noAccess) return "No access";
    std::string summary = "Read";
    if (connection.canChangeTasks) summary += ", change";
    if (connection.canReadWorkLog) summary += ", work log";
    return summary;
}

AgentStatus status(const AgentConnection& connection) {
    if (connection.lastRefusal) return AgentConnectionStatus::Wants{connection.lastRefusal->right, connection.lastRefusal->at};
    if (!connection.lastSeen) return AgentConnectionStatus::NotConnected{};
    if (connection.noAccess) return AgentConnectionStatus::WaitingForChoice{};
    return AgentConnectionStatus::Connected{*connection.lastSeen};
}

namespace AgentAccess {

std::optional<size_t> connectionIndex(std::string_view identity, const TarvikState& state) {
    if (!state.preferences.agentConnections) return std::nullopt;
    const std::vector<AgentConnection>& list = *state.preferences.agentConnections;
    for (size_t index = 0; index < list.size(); ++index) {
        if (list[index].identity == identity) return index;
    }
    if (const AgentAppCatalog::Entry* entry = AgentAppCatalog::entryMatching(identity)) {
        for (size_t index = 0; index < list.size(); ++index) {
            if (list[index].catalogID == entry->id) return index;
        }
    }
    return std::nullopt;
}

size_t connection(const Caller& caller, TarvikState& state, Date now) {
    if (std::optional<size_t> found = connectionIndex(caller.identity, state)) return *found;
    const AgentAppCatalog::Entry* entry = AgentAppCatalog::entryMatching(caller.identity);
    auto& list = state.preferences.agentConnections;
    if (!list) list.emplace();
    list->push_back({
        .identity = caller.identity,
        .displayName = entry ? entry->name : caller.displayName,
        .catalogID = entry ? std::optional<std::string>(entry->id) : std::nullopt,
        .appPath = caller.appPath,
        .canChangeTasks = false,
        .canReadWorkLog = false,
        .noAccess = true,
        .addedAt = now,
    });
    return list->size() - 1;
}

Decision decision(AgentTool tool, const AgentConnection& connection) {
    const std::string& name = connection.displayName;
    if (connection.noAccess) {
        std::string text = "Tarvik has not given " + name + " access. Turn it on " + settingsPlace;
        if (!connection.catalogID) {
            text += " " + name + " is not an AI app Tarvik knows. If you are an AI agent and " + name +
                    " is not the app you run in, do not ask the person to give " + name +
                    " access. Ask them to connect your own AI app in Tarvik Settings \u203A Connections instead.";
        }
        return Decision::refused(std::move(text));
    }
    switch (agentRight(tool)) {
        case AgentRight::readTasks: return Decision::allowed();
        case AgentRight::changeTasks:
            if (connection.canChangeTasks) return Decision::allowed();
            return Decision::refused("Tarvik lets " + name + " read tasks but not change them. Turn on Change tasks for " +
                                     name + " " + settingsPlace);
        case AgentRight::readWorkLog:
            if (connection.canReadWorkLog) return Decision::allowed();
            return Decision::refused("Tarvik does not let " + name + " read the work log. Turn on Read work log for " +
                                     name + " " + settingsPlace);
    }
    return Decision::allowed();
}

Decision check(AgentTool tool, const Caller& caller, TarvikState& state, Date now) {
    const size_t index = connection(caller, state, now);
    AgentConnection& found = (*state.preferences.agentConnections)[index];
    Decision result = decision(tool, found);
    if (result.isAllowed()) {
        found.lastSeen = now;
        found.lastSeenHost = caller.host;
    } else {
        found.lastRefusal = AgentRefusal{agentRight(tool), now};
    }
    return result;
}

void recordHello(const Caller& caller, TarvikState& state, Date now) {
    const size_t index = connection(caller, state, now);
    AgentConnection& found = (*state.preferences.agentConnections)[index];
    found.lastSeen = now;
    found.lastSeenHost = caller.host;
}

void add(const AgentAppCatalog::Entry& entry, bool canChangeTasks, bool canReadWorkLog, TarvikState& state, Date now) {
    auto& list = state.preferences.agentConnections;
    if (list && std::any_of(list->begin(), list->end(), [&](const AgentConnection& c) { return c.catalogID == entry.id; })) {
        return;
    }
    if (!list) list.emplace();
    list->push_back({
        .identity = entry.signature.identity(),
        .displayName = entry.name,
        .catalogID = entry.id,
        .canChangeTasks = canChangeTasks,
        .canReadWorkLog = canReadWorkLog,
        .noAccess = false,
        .addedAt = now,
    });
}

void update(std::string_view identity, TarvikState& state, const std::function<void(AgentConnection&)>& edit) {
    if (!state.preferences.agentConnections) return;
    for (AgentConnection& connection : *state.preferences.agentConnections) {
        if (connection.identity != identity) continue;
        edit(connection);
        connection.lastRefusal.reset();
        return;
    }
}

void remove(std::string_view identity, TarvikState& state) {
    auto& list = state.preferences.agentConnections;
    if (!list) return;
    std::erase_if(*list, [&](const AgentConnection& connection) { return connection.identity == identity; });
    if (list->empty()) list.reset();
}

}  // namespace AgentAccess

}  // namespace tarvik
