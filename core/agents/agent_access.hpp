#pragma once

// What each tool needs, and the decisions over the connection list: matching a caller to its
// connection (adding a new one with no access), deciding a call with the refusal the agent gets,
// noting a hello, adding from the catalogue, changing rights and removing. Every operation works
// on a state passed by reference, changes at most the connection list and saves nothing.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "agents/agent_app_catalog.hpp"
#include "agents/agent_connection.hpp"
#include "agents/agent_tool.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik {

// The right a tool needs: five read tasks, eight change them, one reads the work log.
AgentRight agentRight(AgentTool tool);
// Completes the "Wants to " status line: "read tasks", "change tasks", "read the work log".
std::string_view wantsPhrase(AgentRight right);

namespace AgentConnectionStatus {
struct Wants {
    AgentRight right = AgentRight::readTasks;
    Date at{};
    bool operator==(const Wants&) const = default;
};
struct NotConnected {
    bool operator==(const NotConnected&) const = default;
};
struct WaitingForChoice {
    bool operator==(const WaitingForChoice&) const = default;
};
struct Connected {
    Date lastSeen{};
    bool operator==(const Connected&) const = default;
};
}  // namespace AgentConnectionStatus

using AgentStatus = std::variant<AgentConnectionStatus::Wants, AgentConnectionStatus::NotConnected,
                                 AgentConnectionStatus::WaitingForChoice, AgentConnectionStatus::Connected>;

// False with `noAccess`; otherwise reading tasks always, the other two by their flags.
bool allows(const AgentConnection& connection, AgentRight right);
// "No access", or "Read" then "change" and "work log" as granted, joined with ", ".
std::string accessSummary(const AgentConnection& connection);
// The first that applies: a refusal wants its right; never seen; waiting for the person's
// choice; connected.
AgentStatus status(const AgentConnection& connection);

namespace AgentAccess {

// The calling application as caller identification found it.
struct Caller {
    std::string identity{};
    std::string displayName{};
    std::optional<std::string> appPath{};
    // The application the agent runs in, when one was found.
    std::optional<std::string> host{};
    bool operator==(const Caller&) const = default;
};

struct Decision {
    // Absent when the call is allowed; otherwise the sentence the agent gets.
    std::optional<std::string> refusal{};

    static Decision allowed() { return {}; }
    static Decision refused(std::string sentence) { return {std::move(sentence)}; }
    bool isAllowed() const { return !refusal; }
    bool operator==(const Decision&) const = default;
};

// The connection with exactly this identity, else the one whose catalogue id is that of the
// catalogue entry matching the identity.
std::optional<size_t> connectionIndex(std::string_view identity, const TarvikState& state);
// The caller's connection, appended with no access when there is none.
size_t connection(const Caller& caller, TarvikState& state, Date now);
Decision decision(AgentTool tool, const AgentConnection& connection);
// Finds or adds the caller's connection and decides; an allowed call moves `lastSeen` and
// `lastSeenHost`, a refused one sets `lastRefusal`.
Decision check(AgentTool tool, const Caller& caller, TarvikState& state, Date now);
// Finds or adds the caller's connection and moves `lastSeen` and `lastSeenHost`; never refused.
void recordHello(const Caller& caller, TarvikState& state, Date now);
// Appends a connection for a catalogue entry the person chose, unless one has its id already.
void add(const AgentAppCatalog::Entry& entry, bool canChangeTasks, bool canReadWorkLog, TarvikState& state, Date now);
// Edits the first connection with exactly this identity, then clears its `lastRefusal`.
void update(std::string_view identity, TarvikState& state, const std::function<void(AgentConnection&)>& edit);
// Removes every connection with this identity; an emptied list becomes absent.
void remove(std::string_view identity, TarvikState& state);

}  // namespace AgentAccess

}  // namespace tarvik
