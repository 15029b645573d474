#include <gtest/gtest.h>

#include "agents/agent_access.hpp"

namespace tarvik {
namespace {

using AgentAccess::Caller;
using AgentAccess::Decision;

const Date t0{1'000'000};
const Date t1{1'000'060};
const std::string place = "in Tarvik Settings \u203A Connections.";

Caller unknownCaller() { return {.identity = "/opt/tool/bin/helper", .displayName = "Helper", .host = "Terminal"}; }
Caller geminiCaller() { return {.identity = "node @google/gemini-cli", .displayName = "gemini-cli"}; }

const AgentConnection& only(const TarvikState& state) { return state.preferences.agentConnections->at(0); }

TEST(AgentRight, ToolsAndPhrases) {
    size_t counts[3] = {};
    for (AgentTool tool : allCases<AgentTool>()) ++counts[static_cast<int>(agentRight(tool))];
    EXPECT_EQ(counts[0], 5u);
    EXPECT_EQ(counts[1], 8u);
    EXPECT_EQ(counts[2], 1u);
    EXPECT_EQ(agentRight(AgentTool::listAreas), AgentRight::readTasks);
    EXPECT_EQ(agentRight(AgentTool::addTask), AgentRight::changeTasks);
    EXPECT_EQ(agentRight(AgentTool::readWorkLog), AgentRight::readWorkLog);
    EXPECT_EQ(wantsPhrase(AgentRight::readWorkLog), "read the work log");
}

TEST(AgentConnection, SummaryAndStatus) {
    AgentConnection connection{.identity = "x", .displayName = "X", .noAccess = false};
    EXPECT_EQ(accessSummary(connection), "Read");
    connection.canReadWorkLog = true;
    EXPECT_EQ(accessSummary(connection), "Read, work log");
    connection.canChangeTasks = true;
    EXPECT_EQ(accessSummary(connection), "Read, change, work log");
    EXPECT_EQ(status(connection), AgentStatus(AgentConnectionStatus::NotConnected{}));
    connection.lastSeen = t0;
    EXPECT_EQ(status(connection), AgentStatus(AgentConnectionStatus::Connected{t0}));
    connection.noAccess = true;
    EXPECT_EQ(accessSummary(connection), "No access");
    EXPECT_FALSE(allows(connection, AgentRight::readTasks));
    EXPECT_EQ(status(connection), AgentStatus(AgentConnectionStatus::WaitingForChoice{}));
    connection.lastRefusal = AgentRefusal{AgentRight::changeTasks, t1};
    EXPECT_EQ(status(connection), AgentStatus((AgentConnectionStatus::Wants{AgentRight::changeTasks, t1})));
}

TEST(AgentAccess, UnknownApplicationFirstCallIsRefusedAndListed) {
    TarvikState state;
    const Decision decision = AgentAccess::check(AgentTool::listTodo, unknownCaller(), state, t0);
    EXPECT_EQ(decision,
              Decision::refused("Tarvik has not given Helper access. Turn it on " + place +
                                " Helper is not an AI app Tarvik knows. If you are an AI agent and Helper is not the "
                                "app you run in, do not ask the person to give Helper access. Ask them to connect "
                                "your own AI app in Tarvik Settings \u203A Connections instead."));
    const AgentConnection& added = only(state);
    EXPECT_EQ(added.identity, "/opt/tool/bin/helper");
    EXPECT_TRUE(added.noAccess);
    EXPECT_FALSE(added.catalogID);
    EXPECT_FALSE(added.lastSeen);
    EXPECT_EQ(added.addedAt, t0);
    EXPECT_EQ(status(added), AgentStatus((AgentConnectionStatus::Wants{AgentRight::readTasks, t0})));
}

TEST(AgentAccess, CatalogueApplicationHelloThenCallsAndRights) {
    TarvikState state;
    AgentAccess::recordHello(geminiCaller(), state, t0);
    EXPECT_EQ(only(state).displayName, "Gemini CLI");
    EXPECT_EQ(only(state).catalogID, "gemini-cli");
    EXPECT_EQ(only(state).lastSeen, t0);
    EXPECT_EQ(status(only(state)), AgentStatus(AgentConnectionStatus::WaitingForChoice{}));
    EXPECT_EQ(AgentAccess::check(AgentTool::listTasks, geminiCaller(), state, t1),
              Decision::refused("Tarvik has not given Gemini CLI access. Turn it on " + place));

    AgentAccess::update("node @google/gemini-cli", state, [](AgentConnection& c) { c.noAccess = false; });
    EXPECT_FALSE(only(state).lastRefusal);
    EXPECT_EQ(AgentAccess::check(AgentTool::addTask, geminiCaller(), state, t1),
              Decision::refused("Tarvik lets Gemini CLI read tasks but not change them. Turn on Change tasks for "
                                "Gemini CLI " + place));
    EXPECT_EQ(only(state).lastSeen, t0);
    EXPECT_EQ(AgentAccess::check(AgentTool::readWorkLog, geminiCaller(), state, t1),
              Decision::refused("Tarvik does not let Gemini CLI read the work log. Turn on Read work log for Gemini CLI " +
                                place));
    // An allowed read moves lastSeen, but the wish stays until a right changes.
    Caller inTerminal = geminiCaller();
    inTerminal.host = "Terminal";
    EXPECT_EQ(AgentAccess::check(AgentTool::getTask, inTerminal, state, Date{t1.secondsSince1970 + 5}), Decision::allowed());
    EXPECT_EQ(only(state).lastSeenHost, "Terminal");
    EXPECT_TRUE(std::holds_alternative<AgentConnectionStatus::Wants>(status(only(state))));

    // No access overrides both flags, which keep their values underneath.
    AgentAccess::update("node @google/gemini-cli", state, [](AgentConnection& c) {
        c.canChangeTasks = c.canReadWorkLog = true;
        c.noAccess = true;
    });
    EXPECT_FALSE(AgentAccess::check(AgentTool::listTasks, geminiCaller(), state, t1).isAllowed());
    AgentAccess::update("node @google/gemini-cli", state, [](AgentConnection& c) { c.noAccess = false; });
    EXPECT_TRUE(AgentAccess::check(AgentTool::markDone, geminiCaller(), state, t1).isAllowed());
    EXPECT_TRUE(AgentAccess::check(AgentTool::readWorkLog, geminiCaller(), state, t1).isAllowed());
    EXPECT_EQ(state.preferences.agentConnections->size(), 1u);
}

TEST(AgentAccess, CatalogueAdditionsAreFoundByPrefixAndRemoved) {
    TarvikState state;
    const AgentAppCatalog::Entry& codex = *AgentAppCatalog::entry("codex");
    AgentAccess::add(codex, true, false, state, t0);
    AgentAccess::add(codex, false, true, state, t1);
    ASSERT_EQ(state.preferences.agentConnections->size(), 1u);
    EXPECT_EQ(only(state).identity, "codex (");
    EXPECT_FALSE(only(state).noAccess);
    EXPECT_EQ(status(only(state)), AgentStatus(AgentConnectionStatus::NotConnected{}));

    const Caller caller{.identity = "codex (/usr/lib/node_modules/@openai/codex/vendor)", .displayName = "codex"};
    EXPECT_EQ(AgentAccess::connectionIndex(caller.identity, state), 0u);
    EXPECT_TRUE(AgentAccess::check(AgentTool::addTask, caller, state, t1).isAllowed());
    EXPECT_EQ(state.preferences.agentConnections->size(), 1u);
    EXPECT_FALSE(AgentAccess::connectionIndex("codex", state));

    AgentAccess::update("nobody", state, [](AgentConnection& c) { c.canChangeTasks = false; });
    EXPECT_TRUE(only(state).canChangeTasks);
    AgentAccess::remove("codex (", state);
    EXPECT_FALSE(state.preferences.agentConnections);
    // A removed application's next call adds it again, with no access.
    EXPECT_FALSE(AgentAccess::check(AgentTool::listTodo, caller, state, t1).isAllowed());
    EXPECT_EQ(only(state).identity, caller.identity);
    EXPECT_EQ(only(state).displayName, "Codex");
}

}  // namespace
}  // namespace tarvik
