// What the Connections tab shows of a connection: its status line and times, the sidebar and
// pane lines by set-up and refusal, the switches, the activity rows, the menu and the sheets.

#include <gtest/gtest.h>

#include "presentation/settings/connections_tab.hpp"

namespace tarvik {
namespace {

namespace Tab = ConnectionsSettingsTab;
using Line = Tab::MarkedLine;

// 14 December 2026, 14:05 UTC.
const Date now{1'797'257'100};
const std::string tz = "UTC";
const std::string locale = "en_GB";

AgentConnection connection(std::optional<std::string> catalogID = "claude-code") {
    return {.identity = "node @anthropic-ai/claude-code", .displayName = "Claude Code", .catalogID = catalogID,
            .canChangeTasks = false, .canReadWorkLog = false, .noAccess = false, .addedAt = Date{now.secondsSince1970 - 86'400}};
}

TEST(ConnectionsTabTest, TheStatusLineAndTheCompactTime) {
    using namespace AgentConnectionStatus;
    struct Case {
        std::string name;
        AgentStatus status;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"seen 5 minutes ago", Connected{Date{now.secondsSince1970 - 300}}, "Connected · last seen 5 minutes ago"},
        {"seen 30 seconds ago", Connected{Date{now.secondsSince1970 - 30}}, "Connected · last seen just now"},
        {"seen in the future", Connected{Date{now.secondsSince1970 + 600}}, "Connected · last seen just now"},
        {"refused today", Wants{AgentRight::changeTasks, now}, "Wants to change tasks · 14:05"},
        {"refused yesterday", Wants{AgentRight::readWorkLog, Date{now.secondsSince1970 - 86'400}},
         "Wants to read the work log · 13 Dec, 14:05"},
        {"never seen", NotConnected{}, "Added · not connected yet"},
        {"seen without access", WaitingForChoice{}, "Connected · waiting for your choice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tab::statusLine(c.status, now, tz, locale), c.line);
    }
    // 23:59 seen at 00:01 of the next day carries its day.
    const Date midnight{1'797'292'800};
    EXPECT_EQ(Tab::clock(Date{midnight.secondsSince1970 - 60}, Date{midnight.secondsSince1970 + 60}, tz, locale),
              "14 Dec, 23:59");
    EXPECT_EQ(Tab::clock(now, now, tz, "en_US"), "2:05\u202fPM");
}

TEST(ConnectionsTabTest, TheSidebarAndThePaneSayWhatNeedsThePerson) {
    const AgentAppCatalog::Entry* claudeCode = AgentAppCatalog::entry("claude-code");
    ASSERT_TRUE(claudeCode);
    AgentConnection wants = connection();
    wants.lastRefusal = AgentRefusal{AgentRight::changeTasks, now};
    AgentConnection seen = connection();
    seen.lastSeen = Date{now.secondsSince1970 - 300};
    const AgentConnection outside = connection(std::nullopt);
    struct Case {
        std::string name;
        AgentConnection connection;
        std::optional<AgentSetup> setup;
        Line sidebar;
        Line headline;
    };
    const std::vector<Case> cases = {
        {"refused, even with an old path", wants, AgentSetup::oldPath("/old/tarvik-mcp"), {"Wants to change tasks", true},
         {"Wants to change tasks · 14:05", true}},
        {"old path", seen, AgentSetup::oldPath("/old/tarvik-mcp"), {"Needs repair", true}, {"Needs repair", true}},
        {"not added", seen, AgentSetup::notAdded(), {"Not set up", true}, {"Not set up", true}},
        {"cannot check", seen, AgentSetup::cannotCheck("Tarvik's entry names no helper."), {"Can't check setup", true},
         {"Can't check setup", true}},
        {"added", seen, AgentSetup::added(), {"Read", false}, {"Set up", false}},
        {"not read yet", seen, std::nullopt, {"Read", false}, {"Checking setup…", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tab::Setups setups;
        if (c.setup) setups.emplace("claude-code", *c.setup);
        EXPECT_EQ(Tab::sidebarLine(c.connection, setups), c.sidebar);
        EXPECT_EQ(Tab::headline(c.connection, claudeCode, c.setup, now, tz, locale), c.headline);
    }
    // Outside the catalogue: never a set-up word, the status line in the header.
    const Tab::Setups notAdded{{"claude-code", AgentSetup::notAdded()}};
    EXPECT_EQ(Tab::sidebarLine(outside, notAdded), (Line{"Read", false}));
    EXPECT_EQ(Tab::headline(outside, nullptr, std::nullopt, now, tz, locale), (Line{"Added · not connected yet", false}));
}

TEST(ConnectionsTabTest, TheSetupRowsOfEachReading) {
    const AgentAppCatalog::Entry& codex = *AgentAppCatalog::entry("codex");
    AgentConnection used = connection("codex");
    used.lastSeen = Date{now.secondsSince1970 - 7200};
    used.lastSeenHost = "ChatGPT";
    using Mark = Tab::SetupRows::Mark;

    Tab::SetupRows rows = Tab::setupRows(codex, std::nullopt, used, now);
    EXPECT_EQ(rows.mark, Mark::checking);
    EXPECT_EQ(rows.text, "Checking Codex…");

    rows = Tab::setupRows(codex, AgentSetup::added(), used, now);
    EXPECT_EQ(rows.text, "Added to Codex");
    EXPECT_EQ(rows.detail, "Codex and ChatGPT share this setup.");
    EXPECT_EQ(rows.use, (Tab::SetupRows::Use{true, "Used in ChatGPT", "2 hours ago"}));

    rows = Tab::setupRows(codex, AgentSetup::added(), connection("codex"), now);
    EXPECT_EQ(rows.use, (Tab::SetupRows::Use{false, "Not used yet", codex.note}));

    rows = Tab::setupRows(codex, AgentSetup::oldPath("/opt/old/tarvik-mcp"), used, now);
    EXPECT_EQ(rows.mark, Mark::warning);
    EXPECT_EQ(rows.text, "Added, but with an old path");
    EXPECT_EQ(rows.detail, "/opt/old/tarvik-mcp");
    EXPECT_EQ(rows.button, "Repair…");
    EXPECT_TRUE(rows.isRepair);
    EXPECT_EQ(rows.use, std::nullopt);

    rows = Tab::setupRows(codex, AgentSetup::notAdded(), used, now);
    EXPECT_EQ(rows.text, "Not added to Codex");
    EXPECT_EQ(rows.button, "Set Up…");
    EXPECT_FALSE(rows.isRepair);

    rows = Tab::setupRows(codex, AgentSetup::cannotCheck("Codex's server list could not be read."), used, now);
    EXPECT_EQ(rows.text, "Codex's server list could not be read.");
    EXPECT_EQ(rows.button, std::nullopt);
}

TEST(ConnectionsTabTest, TheSwitchesShowTheRightsOnlyWhileTheAppHasAccess) {
    struct Case {
        bool noAccess, change, read;
        Tab::Switches shown;
    };
    const std::vector<Case> cases = {
        {true, true, true, {false, false, false, true}},
        {false, false, false, {true, false, false, false}},
        {false, true, false, {true, true, false, false}},
        {false, false, true, {true, false, true, false}},
        {false, true, true, {true, true, true, false}},
    };
    for (const Case& c : cases) {
        AgentConnection shown = connection();
        shown.noAccess = c.noAccess;
        shown.canChangeTasks = c.change;
        shown.canReadWorkLog = c.read;
        EXPECT_EQ(Tab::switches(shown), c.shown);
    }
}

TEST(ConnectionsTabTest, ActivityShowsTheAppsTwentyNewestByIdentity) {
    std::vector<AgentActivityEntry> log;
    for (int i = 0; i < 25; ++i) {
        log.push_back({.id = Uuid::random(), .at = Date{now.secondsSince1970 - i * 60.0},
                       .identity = "node @anthropic-ai/claude-code", .appName = "Claude Code",
                       .tool = AgentTool::addTask, .taskTitle = "Task " + std::to_string(i),
                       .undo = i == 0 ? std::optional<AgentActivityUndo>() : std::optional(AgentActivityUndo{AgentActivityUndo::PutBack{}}),
                       .undone = i == 1});
    }
    // Another application with the same display name.
    log.insert(log.begin() + 2, AgentActivityEntry{.id = Uuid::random(), .at = now, .identity = "codex (/usr/bin)",
                                                   .appName = "Claude Code", .tool = AgentTool::listTasks});
    const std::vector<Tab::ActivityRow> rows = Tab::activityRows(log, "node @anthropic-ai/claude-code", now, tz, locale);
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[0].id, log[0].id);
    EXPECT_EQ(rows[0].time, "14:05");
    EXPECT_FALSE(rows[0].canUndo);
    EXPECT_TRUE(rows[1].canUndo);
    EXPECT_TRUE(rows[1].undone);
    EXPECT_EQ(rows[2].id, log[3].id);
    EXPECT_EQ(rows[19].sentence, sentence(log[20]));
}

TEST(ConnectionsTabTest, TheMenuListsCommandLineAppsAlwaysAndApplicationsWhenInstalled) {
    AgentConnection listed = connection("codex");
    const auto installed = [](const AgentAppCatalog::Entry& entry) { return entry.id == "vscode"; };
    const std::vector<Tab::MenuItem> items = Tab::connectMenu({listed}, installed);
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.entryID);
    EXPECT_EQ(ids, (std::vector<std::string>{"claude-code", "codex", "vscode", "gemini-cli"}));
    EXPECT_TRUE(items[1].isChecked);
    EXPECT_FALSE(items[0].isChecked);
}

TEST(ConnectionsTabTest, TheConnectSheetOfEachKindOfApplication) {
    const std::string helper = "/opt/Tarvik Apps/tarvik-mcp";
    const AgentAppCatalog::Entry& claudeCode = *AgentAppCatalog::entry("claude-code");
    Tab::ConnectSheet sheet = Tab::connectSheet(claudeCode, helper, std::nullopt, false, false);
    EXPECT_EQ(sheet.title, "Connect Claude Code");
    EXPECT_TRUE(sheet.asksRights);
    EXPECT_EQ(sheet.question, "What can Claude Code do with your tasks?");
    EXPECT_EQ(sheet.command,
              "claude mcp add --scope user tarvik -- '/opt/Tarvik Apps/tarvik-mcp'; claude mcp get tarvik");
    // The run goes without a shell: the path with its space is one argument.
    EXPECT_EQ(sheet.commandArguments,
              (std::vector<std::vector<std::string>>{{"claude", "mcp", "add", "--scope", "user", "tarvik", "--", helper},
                                                     {"claude", "mcp", "get", "tarvik"}}));
    EXPECT_EQ(sheet.note, "Then: Start a new Claude Code session.");
    EXPECT_EQ(sheet.mainButton, "Done");

    sheet = Tab::connectSheet(claudeCode, helper, std::nullopt, true, true);
    EXPECT_EQ(sheet.title, "Repair Claude Code");
    EXPECT_EQ(sheet.explanation, "Claude Code points to an old copy of Tarvik. This puts in the current one.");
    EXPECT_FALSE(sheet.asksRights);
    EXPECT_EQ(sheet.commandArguments.size(), 3u);
    EXPECT_EQ(sheet.commandArguments[0], (std::vector<std::string>{"claude", "mcp", "remove", "--scope", "user", "tarvik"}));

    sheet = Tab::connectSheet(claudeCode, helper, std::nullopt, true, false);
    EXPECT_EQ(sheet.explanation, "Claude Code is already in the list. Choose it there to change what it can do.");
    EXPECT_TRUE(sheet.command.has_value());

    const AgentAppCatalog::Entry& cursor = *AgentAppCatalog::entry("cursor");
    sheet = Tab::connectSheet(cursor, helper, std::nullopt, false, false);
    EXPECT_EQ(sheet.command, std::nullopt);
    EXPECT_EQ(sheet.mainButton, "Open in Cursor");

    const AgentAppCatalog::Entry& vscode = *AgentAppCatalog::entry("vscode");
    EXPECT_EQ(Tab::connectSheet(vscode, helper, std::nullopt, false, false).mainButton, "Open in VS Code");
    sheet = Tab::connectSheet(vscode, helper, "/usr/share/code", false, false);
    EXPECT_EQ(sheet.commandArguments,
              (std::vector<std::vector<std::string>>{
                  {"/usr/share/code/bin/code", "--add-mcp", R"({"name":"tarvik","command":"/opt/Tarvik Apps/tarvik-mcp"})"}}));
}

TEST(ConnectionsTabTest, ConnectProblemsNameTheApplication) {
    const AgentAppCatalog::Entry& claude = *AgentAppCatalog::entry("claude");
    EXPECT_EQ(Tab::extensionCannotReach(claude),
              "Claude starts Tarvik from /Applications/Tarvik.app. Move this copy there, named Tarvik, to connect Claude.");
    EXPECT_EQ(Tab::installLinkFailed(*AgentAppCatalog::entry("cursor")), "Tarvik could not open Cursor's install link.");
}

}  // namespace
}  // namespace tarvik
