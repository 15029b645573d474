#pragma once

// The agent activity log kept in the state, newest first: one entry per answered agent call,
// its sentence for the Connections tab, and the detail that describes a work-log read. Pure
// functions over a state passed by reference; nothing here saves.

#include <cstddef>
#include <string>

#include "agents/agent_activity_entry.hpp"
#include "agents/agent_work_log.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik {

// The entry as one sentence without a final full stop: the application's name and what it
// did, the task's title in curly quotes ("a task" when the entry has none).
std::string sentence(const AgentActivityEntry& entry);

namespace AgentActivityLog {

// Entries kept in the state.
inline constexpr size_t storedLimit = TarvikState::agentActivityLimit;
// The most entries the Connections tab shows for one application.
inline constexpr size_t shownLimit = 20;

// Puts the entry in front and keeps the newest `storedLimit`.
void record(AgentActivityEntry entry, TarvikState& state);
// Marks the first entry with the id undone; nothing without one.
void markUndone(const Uuid& id, TarvikState& state);
// "<tier> notes, <span>": the span in whole hours below 24 hours, else in whole days, each
// rounded half away from zero ("day notes, 3 days").
std::string workLogDetail(const AgentWorkLog::Query& query);

}  // namespace AgentActivityLog

}  // namespace tarvik
