#pragma once

// One agent application known to Tarvik, kept in the preferences with what the person lets it do.

#include <optional>
#include <string>

#include "foundation/json.hpp"

namespace tarvik {

enum class AgentRight { readTasks, changeTasks, readWorkLog };
TARVIK_ENUM_NAMES(AgentRight,
                  {AgentRight::readTasks, "read_tasks"},
                  {AgentRight::changeTasks, "change_tasks"},
                  {AgentRight::readWorkLog, "read_work_log"});

// The last call an application made in vain.
struct AgentRefusal {
    AgentRight right = AgentRight::readTasks;
    Date at{};

    static AgentRefusal decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;
    bool operator==(const AgentRefusal&) const = default;
};

struct AgentConnection {
    // The caller's signing identity, or a catalogue entry's signature for a connection the
    // person added from the catalogue.
    std::string identity{};
    std::string displayName{};
    std::optional<std::string> catalogID{};
    std::optional<std::string> appPath{};
    bool canChangeTasks = false;
    bool canReadWorkLog = false;
    // Every call is refused; the two rights keep their values underneath.
    bool noAccess = true;
    Date addedAt{};
    std::optional<Date> lastSeen{};
    // The application the agent ran in at the last allowed call or hello.
    std::optional<std::string> lastSeenHost{};
    std::optional<AgentRefusal> lastRefusal{};

    const std::string& id() const { return identity; }

    // Identity, name, the three flags and "addedAt" are required; "catalogID", "appPath" and
    // "lastSeen" must be well formed when present; a malformed "lastSeenHost" or "lastRefusal"
    // reads as absent.
    static AgentConnection decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;
    bool operator==(const AgentConnection&) const = default;
};

}  // namespace tarvik
