// The settings window in the running application, driven as a person would: opened from the
// tray, read through the accessibility bus, clicked and typed into with xdotool, on a private
// desktop with its own keyring.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <climits>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "agent_protocol/agent_socket.hpp"
#include "agents/agent_caller.hpp"
#include "agents/process_table.hpp"
#include "backends/api_key_store.hpp"
#include "backup/backup_catalog.hpp"
#include "backup/backup_reader.hpp"
#include "backup/backup_writer.hpp"
#include "foundation/calendar.hpp"
#include "memory/memory_store.hpp"
#include "model/local_state_store.hpp"
#include "platform/linux/atspi_bus.hpp"
#include "platform/linux/atspi_tree_client.hpp"
#include "platform/linux/atspi_vocabulary.hpp"
#include "platform/linux/secret_service_store.hpp"
#include "support/accessible_person.hpp"
#include "support/accessible_reader.hpp"
#include "support/http_stand_in.hpp"
#include "support/memory_reads.hpp"
#include "support/mcp_client.hpp"
#include "support/state_samples.hpp"
#include "support/temp_data_folder.hpp"
#include "support/test_desktop.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using testing::AccessibleReader;
using testing::HttpStandIn;
using testing::TempDataFolder;
using testing::TestDesktop;

constexpr const char* agentTask = "Send the Orion budget";
constexpr const char* goodKey = "sk-or-v1-0123456789abcdef0123456789abcdef-wxyz";

class SettingsWindowAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        dataFolder = temp / "Tarvik";
        fs::create_directories(dataFolder);
        // As after setup; this test program is the agent application that starts tarvik-mcp,
        // allowed to read tasks but not to change them.
        TarvikState state;
        state.preferences.screenAwarenessConsented = true;
        state.preferences.assistantHasWorked = true;
        state.preferences.onboardingCompletedVersion = 4;
        const std::optional<AgentCaller::App> agent = AgentCaller::app(::getpid(), ProcfsProcessTable());
        ASSERT_TRUE(agent);
        state.preferences.agentConnections = std::vector<AgentConnection>{
            {.identity = agent->identity, .displayName = "Test agent", .noAccess = false, .addedAt = Date{1'700'000'000}}};
        state.pendingThreads.push_back(testing::sampleTypedTask(agentTask, Date{static_cast<double>(std::time(nullptr))}));
        LocalStateStore(dataFolder / "state.json").save(state);
    }

    std::map<std::string, std::string> environment() const {
        return {{"TARVIK_DATA_DIRECTORY", dataFolder.string()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                // No Codex: the assistant's health row needs attention.
                {"TARVIK_CODEX_PATH", "/nonexistent"},
                {"HOME", (temp / "home").string()},
                {"XDG_CONFIG_HOME", (temp / "config").string()},
                {"XDG_SESSION_ID", "7"}};
    }

    // Starts the application with its tray item; answers the item's bus name.
    std::optional<std::string> start(TestDesktop& desktop, const char* program,
                                     const std::map<std::string, std::string>& extra = {}) {
        tray = desktop.startTrayHost();
        std::map<std::string, std::string> variables = environment();
        variables.insert(extra.begin(), extra.end());
        // As at login: a launch by the person also opens the task window, which these tests do not use.
        app = desktop.launchWithErrors({program, "--autostart"}, variables);
        const std::optional<std::string> item = tray->waitForItem();
        if (!item || !testing::eventually([&] { return fs::is_socket(AgentSocket::path(dataFolder)); }, 30)) return std::nullopt;
        return item;
    }

    // Opens the settings from the tray's "Settings…" and waits for the window to be read.
    bool openSettings(TestDesktop& desktop, const std::string& item) {
        const auto settings = tray->waitForEntry(item, "Settings\u2026");
        if (!settings || !tray->click(item, settings->id)) return false;
        if (!desktop.waitForWindow("^Tarvik Settings$")) return false;
        if (!desktop.waitForAccessibleApplication(app.processIdentifier)) return false;
        window = std::make_unique<AccessibleReader>(app.processIdentifier, true);
        // Keys typed next go to the window; under a window manager, which frames it, through the manager.
        return testing::eventually([&] {
            return desktop.activate(app.processIdentifier) ||
                   desktop.run({"xdotool", "search", "--onlyvisible", "--name", "^Tarvik Settings$", "windowactivate", "--sync"}) == 0;
        }, 10);
    }

    void quit(TestDesktop& desktop) {
        ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
        // Generous: the whole suite runs beside it, and what is checked here is the window.
        EXPECT_EQ(desktop.waitForExit(app, 30), 0) << TestDesktop::readAvailable(app);
    }

    TempDataFolder temp;
    fs::path dataFolder;
    std::unique_ptr<TestDesktop::TrayHost> tray;
    TestDesktop::Program app;
    std::unique_ptr<AccessibleReader> window;
};

TEST_F(SettingsWindowAppTest, SettingsFromTheTrayOpenOnTheHealthTabWhileARowNeedsAttention) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const std::optional<std::string> item = start(*desktop, TARVIK_APP_PROGRAM);
    ASSERT_TRUE(item) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(openSettings(*desktop, *item)) << TestDesktop::readAvailable(app);
    // The health rows are there with the assistant's fix; the General tab's content is not built.
    std::vector<std::string> found;
    EXPECT_TRUE(testing::eventually([&] {
        found = window->names();
        return std::find(found.begin(), found.end(), "Super+Shift+P is ready.") != found.end();
    }, 20)) << ::testing::PrintToString(found);
    EXPECT_TRUE(window->shows("Codex isn't installed.")) << ::testing::PrintToString(found);
    EXPECT_NE(std::find(found.begin(), found.end(), "Install Codex"), found.end());
    EXPECT_FALSE(window->shows("Launch Tarvik at login"));
    // Every tab is in the bar.
    for (const char* tab : {"General", "Assistant", "Health", "Privacy", "Connections"})
        EXPECT_NE(std::find(found.begin(), found.end(), tab), found.end()) << tab;
    quit(*desktop);
}

// The General tab names the copy that runs: the version and the build it was made with.
TEST_F(SettingsWindowAppTest, TheGeneralTabShowsTheVersionAndBuildOfTheRunningCopy) {
    const std::string build = TARVIK_APP_BUILD;
    const std::string line = build.empty() ? "Development build" : std::string("Version ") + TARVIK_VERSION + " (" + build + ")";
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const std::optional<std::string> item = start(*desktop, TARVIK_APP_PROGRAM);
    ASSERT_TRUE(item) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(openSettings(*desktop, *item)) << TestDesktop::readAvailable(app);
    testing::AccessiblePerson person(app.processIdentifier);
    ASSERT_TRUE(testing::eventually([&] { return person.click("[b]General"); }, 20)) << person.describe();
    EXPECT_TRUE(testing::eventually([&] { return person.mentions(line); }, 20)) << line << " in " << person.describe();
    quit(*desktop);
}

TEST_F(SettingsWindowAppTest, TheSettingsWindowKeepsItsFrameInTarviksOneSettingsFile) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const std::optional<std::string> item = start(*desktop, TARVIK_APP_PROGRAM);
    ASSERT_TRUE(item) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(openSettings(*desktop, *item)) << TestDesktop::readAvailable(app);
    std::optional<uint32_t> settings;
    ASSERT_TRUE(testing::eventually([&] { return (settings = desktop->topLevelWindow(app.processIdentifier)).has_value(); }, 10));
    // Closed with its close button, the window saves where it was.
    desktop->closeWindow(*settings);
    const fs::path file = temp / "config" / "Tarvik" / "Tarvik.conf";
    EXPECT_TRUE(testing::eventually([&] {
        std::ifstream stream(file);
        const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
        return text.find("TarvikSettings=") != std::string::npos;
    }, 10)) << "the frame is in " << file;
    quit(*desktop);

    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(temp / "config"))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), temp / "config").string());
    EXPECT_EQ(files, std::vector<std::string>{"Tarvik/Tarvik.conf"});
}

TEST_F(SettingsWindowAppTest, AKeyPastedInTheAssistantTabIsCheckedSavedInTheKeyringAndShownMasked) {
    TARVIK_START_TEST_DESKTOP(desktop, (TestDesktop::Options{.keyring = true}));
    HttpStandIn service;
    service.respond("GET", "/api/v1/key", [](const HttpStandIn::Request& request) {
        const auto authorization = request.headers.find("authorization");
        const bool known = authorization != request.headers.end() && authorization->second == std::string("Bearer ") + goodKey;
        return known ? HttpStandIn::Answer{.status = 200, .body = R"({"data":{"limit":null,"usage":0.5}})"}
                     : HttpStandIn::Answer{.status = 401, .body = R"({"error":{"message":"No auth"}})"};
    });
    service.respond("GET", "/api/v1/models", [](const HttpStandIn::Request&) {
        return HttpStandIn::Answer{.status = 200, .body = R"({"data":[]})"};
    });
    const std::optional<std::string> item =
        start(*desktop, TARVIK_APP_WITH_LOOPBACK_SERVICES, {{"TARVIK_QA_OPENROUTER_ORIGIN", service.origin()}});
    ASSERT_TRUE(item) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(openSettings(*desktop, *item)) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(testing::eventually([&] { return window->click("Assistant"); }, 20));
    // OpenRouter's "Add key…" is the second: Claude's comes first.
    // Without Codex, the line that leads to its install command is read as well as the command.
    EXPECT_TRUE(testing::eventually([&] { return window->shows("Install it by running this in a terminal:"); }, 20))
        << ::testing::PrintToString(window->names());
    ASSERT_TRUE(testing::eventually([&] { return window->shows("Tarvik thinks with") && window->click("Add key\u2026", false, 1); }, 20))
        << ::testing::PrintToString(window->names());

    // Not a key: refused with its sentence, and nothing reaches the service.
    ASSERT_TRUE(testing::eventually([&] { return window->shows("Save"); }, 20)) << ::testing::PrintToString(window->names());
    ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "20", "not-a-key-at-all"}), 0);
    ASSERT_TRUE(window->click("Save")) << ::testing::PrintToString(window->names());
    EXPECT_TRUE(testing::eventually([&] { return window->shows("That is not a key. A key starts with sk-ant- or sk-or-."); }, 20))
        << ::testing::PrintToString(window->names());
    EXPECT_TRUE(service.requests().empty());

    // A key the service takes: saved in the keyring, then shown only by its last characters.
    ASSERT_EQ(desktop->run({"xdotool", "key", "ctrl+a", "BackSpace"}), 0);
    ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "10", goodKey}), 0);
    ASSERT_TRUE(window->click("Save"));
    SecretServiceStore keyring;
    const std::string account = OpenRouterKeyStore::account(dataFolder.string());
    EXPECT_TRUE(testing::eventually([&] { return keyring.read("com.vostrand.tarvik.openrouter", account) == goodKey; }, 30))
        << TestDesktop::readAvailable(app);
    EXPECT_TRUE(testing::eventually([&] { return window->shows("Saved key ending in wxyz"); }, 20))
        << ::testing::PrintToString(window->names());
    const std::vector<std::string> shown = window->names();
    EXPECT_TRUE(std::none_of(shown.begin(), shown.end(),
                             [](const std::string& text) { return text.find(goodKey) != std::string::npos; }))
        << ::testing::PrintToString(shown);
    const std::vector<HttpStandIn::Request> requests = service.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const HttpStandIn::Request& request) {
        return request.path == "/api/v1/key";
    }));
    quit(*desktop);
}

TEST_F(SettingsWindowAppTest, RightsSwitchedOnInTheConnectionsTabReachTheAgentsCalls) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const std::optional<std::string> item = start(*desktop, TARVIK_APP_PROGRAM);
    ASSERT_TRUE(item) << TestDesktop::readAvailable(app);
    const Environment agentEnvironment = {{"HOME", (temp / "agent-home").string()},
                                          {"TARVIK_DATA_DIRECTORY", dataFolder.string()},
                                          {"XDG_DATA_DIRS", (temp / "nothing").string()},
                                          {"PATH", "/usr/bin:/bin"}};
    testing::McpClient agent(fs::path(TARVIK_APP_PROGRAM).parent_path() / "tarvik-mcp", agentEnvironment);
    const nlohmann::json add = {{"title", "Book the venue"}};
    const testing::McpClient::Json refused = agent.call(1, "add_task", add);
    EXPECT_EQ(refused["isError"], true) << refused;

    ASSERT_TRUE(openSettings(*desktop, *item)) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(testing::eventually([&] { return window->click("Connections"); }, 20));
    // The agent asked for what it may not do; its switch is off until the person turns it on.
    ASSERT_TRUE(testing::eventually([&] { return window->shows("Test agent, Wants to change tasks"); }, 20))
        << ::testing::PrintToString(window->names());
    ASSERT_TRUE(window->click("Test agent, "));
    // The pane's head (the application's name and what it wants), its lines and each right's note
    // are read by a screen reader as they show, as are the list's heading and its explanation.
    EXPECT_TRUE(testing::eventually([&] {
        const std::vector<std::string> names = window->names();
        const auto has = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); };
        return has("Test agent") && has("Each switch applies at once.") &&
               has("Add, rename, mark done, move. Never delete.") && has("Apps") &&
               has("Connect apps to Tarvik through MCP. Most AI apps support it.") &&
               std::any_of(names.begin(), names.end(),
                           [](const std::string& name) { return name.rfind("Wants to change tasks \u00b7 ", 0) == 0; });
    }, 20)) << ::testing::PrintToString(window->names());
    ASSERT_TRUE(testing::eventually([&] { return window->click("Change tasks"); }, 20)) << ::testing::PrintToString(window->names());
    EXPECT_TRUE(testing::eventually([&] {
        const TarvikState saved = LocalStateStore(dataFolder / "state.json").load();
        return saved.preferences.agentConnections && !saved.preferences.agentConnections->empty() &&
               saved.preferences.agentConnections->front().canChangeTasks;
    }, 20));

    const testing::McpClient::Json allowed = agent.call(2, "add_task", add);
    EXPECT_EQ(allowed["isError"], false) << allowed;
    EXPECT_TRUE(agent.finish()->succeeded());
    // What the agent added is listed in the pane; undone from there, the task is gone again.
    const auto openVenueTasks = [&] {
        const TarvikState saved = LocalStateStore(dataFolder / "state.json").load();
        return std::count_if(saved.pendingThreads.begin(), saved.pendingThreads.end(),
                             [](const PendingThread& thread) { return thread.title == "Book the venue" && thread.isOpen(); });
    };
    EXPECT_TRUE(testing::eventually([&] { return openVenueTasks() == 1; }, 20));
    // The activity is below the switches: the pane is scrolled to it first.
    ASSERT_TRUE(window->scrollDown("Read work log", 10));
    ASSERT_TRUE(testing::eventually([&] { return window->click("Undo: "); }, 20)) << ::testing::PrintToString(window->names());
    EXPECT_TRUE(testing::eventually([&] { return openVenueTasks() == 0; }, 20)) << ::testing::PrintToString(window->names());
    quit(*desktop);
}

// The connect menu closes once an entry is chosen and stays closed behind its sheet and after it,
// for a catalogue application's sheet left with Cancel and the other-app sheet left with Done; a
// snippet selected with the mouse in that sheet is what a middle click pastes, as written (plain
// hyphens included).
TEST_F(SettingsWindowAppTest, AChosenConnectEntryClosesTheMenuAndASelectedSnippetPastesAsWritten) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const std::optional<std::string> item = start(*desktop, TARVIK_APP_PROGRAM);
    ASSERT_TRUE(item) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(openSettings(*desktop, *item)) << TestDesktop::readAvailable(app);
    testing::AccessiblePerson person(app.processIdentifier);
    ASSERT_TRUE(testing::eventually([&] { return person.click("[b]Connections"); }, 20)) << person.describe();
    // Each entry of the menu opens the menu's only copy of it: once the menu is closed, none shows.
    const auto menuShows = [&] { return person.shows("[b]Claude Code") || person.shows("[b]Other MCP App"); };
    const auto choose = [&](const std::string& entry, const std::string& title) {
        ASSERT_TRUE(testing::eventually([&] { return person.click("[b]Connect an App"); }, 20)) << person.describe();
        // The menu opens over the window, after all else in the tree.
        ASSERT_TRUE(testing::eventually([&] { return person.click(entry, 1, true); }, 20)) << person.describe();
        ASSERT_TRUE(testing::eventually([&] { return person.shows(title); }, 20)) << person.describe();
        EXPECT_TRUE(testing::eventually([&] { return !menuShows(); }, 10)) << "the menu stays open: " << person.describe();
    };
    const auto leave = [&](const std::string& button, const std::string& title) {
        ASSERT_TRUE(person.click(button)) << person.describe();
        ASSERT_TRUE(testing::eventually([&] { return !person.shows(title); }, 20)) << person.describe();
        // A menu that comes back does so as the sheet goes.
        ASSERT_TRUE(testing::eventually([&] { return person.shows("[b]Connect an App"); }, 20)) << person.describe();
        EXPECT_FALSE(testing::eventually(menuShows, 2)) << "the menu came back: " << person.describe();
    };

    choose("[b]Claude Code", "Connect Claude Code");
    if (HasFatalFailure()) return;
    leave("[b]Cancel", "Connect Claude Code");
    if (HasFatalFailure()) return;
    choose("[b]Other MCP App", "Connect another app");
    if (HasFatalFailure()) return;

    const std::string request = "Add an MCP server named";
    std::string snippet;
    for (const std::string& name : person.names())
        if (name.rfind(request, 0) == 0) snippet = name;
    ASSERT_NE(snippet.find("tarvik-mcp"), std::string::npos) << person.describe();
    const std::optional<std::array<int, 4>> box = person.extents(request);
    ASSERT_TRUE(box);
    const auto [x, y, width, height] = *box;
    // Pressed at the start of the first line, dragged to past the end of the last.
    ASSERT_EQ(desktop->run({"xdotool", "mousemove", "--sync", std::to_string(x + 1), std::to_string(y + 3), "mousedown", "1",
                            "mousemove", "--sync", std::to_string(x + width / 2), std::to_string(y + height / 2),
                            "mousemove", "--sync", std::to_string(x + width - 1), std::to_string(y + height - 3), "mouseup", "1"}),
              0);
    std::string pasted;
    EXPECT_TRUE(testing::eventually([&] {
        TestDesktop::Program reading = desktop->launch({"xclip", "-o", "-selection", "primary"});
        if (desktop->waitForExit(reading, 10) != 0) return false;
        pasted = TestDesktop::readAvailable(reading);
        return pasted == snippet;
    }, 10)) << "the primary selection holds: " << pasted;
    // The command's hyphens are the plain ones a terminal takes, not a look-alike.
    EXPECT_EQ(pasted.find("\u2011"), std::string::npos) << pasted;

    leave("[b]Done", "Connect another app");
    quit(*desktop);
}

// Each picker of the window, used and then left with its tab or its sheet: its list goes while
// the desktop's screen reading listens (a picker whose closed list kept its choices ended the
// application so), and the application runs on.
TEST_F(SettingsWindowAppTest, APickerUsedThenLeftWithItsTabOrSheetKeepsTheApplicationRunning) {
    TARVIK_START_TEST_DESKTOP(desktop, (TestDesktop::Options{.keyring = true}));
    // A saved key, so the assistant tab offers its models; the service offers none of them.
    HttpStandIn service;
    service.respond("GET", "/api/v1/key", [](const HttpStandIn::Request&) {
        return HttpStandIn::Answer{.status = 200, .body = R"({"data":{"limit":null,"usage":0.5}})"};
    });
    service.respond("GET", "/api/v1/models", [](const HttpStandIn::Request&) {
        return HttpStandIn::Answer{.status = 200, .body = R"({"data":[]})"};
    });
    SecretServiceStore().save("com.vostrand.tarvik.openrouter", OpenRouterKeyStore::account(dataFolder.string()), goodKey);
    const std::optional<std::string> item =
        start(*desktop, TARVIK_APP_WITH_LOOPBACK_SERVICES, {{"TARVIK_QA_OPENROUTER_ORIGIN", service.origin()}});
    ASSERT_TRUE(item) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(openSettings(*desktop, *item)) << TestDesktop::readAvailable(app);
    testing::AccessiblePerson person(app.processIdentifier);

    struct Use {
        // Pressed in turn to reach the picker: its tab, and what opens its sheet.
        std::vector<std::string> reaching;
        std::string picker;
        std::string choice;
        // Holds once the choice is taken and the list closed.
        std::function<bool()> taken;
        // What a screen reader hears of the picker once the choice is taken.
        std::string reads;
        // Pressed to leave the tab or close the sheet, and what shows once it went.
        std::string leaving;
        std::string shownAfter;
    };
    const std::vector<Use> uses = {
        {{"[b]General"}, "[b]Keep detailed accounts for", "30 days",
         [&] { return LocalStateStore(dataFolder / "state.json").load().preferences.historyRetentionDays == 30; },
         "[b]Keep detailed accounts for: 30 days", "[b]Privacy", "Blocked apps and websites"},
        {{"[b]Assistant"}, "[b]Model", "Claude Haiku 5.5",
         [&] { return person.shows("[b]OpenRouter, GPT-6 Luna. OpenRouter no longer offers Claude Haiku 5.5."); },
         // The refused model springs back.
         "[b]Model: GPT-6 Luna", "[b]Privacy", "Blocked apps and websites"},
        {{"[b]Connections", "[b]Connect an App", "[b]Other MCP App"}, "[b]App", "LM Studio",
         [&] { return person.shows("LM Studio") && !person.shows("Windsurf"); }, "[b]App: LM Studio", "[b]Done",
         "[b]Connect an App"},
    };
    for (const Use& use : uses) {
        SCOPED_TRACE(use.picker);
        for (const std::string& step : use.reaching) {
            ASSERT_TRUE(testing::eventually([&] { return person.click(step); }, 20)) << person.describe();
        }
        // The list opens over the window, after all else in the tree.
        ASSERT_TRUE(testing::eventually([&] { return person.click(use.picker, 1, true); }, 20)) << person.describe();
        ASSERT_TRUE(testing::eventually([&] { return person.click(use.choice, 1, true); }, 20)) << person.describe();
        ASSERT_TRUE(testing::eventually(use.taken, 20)) << person.describe();
        ASSERT_TRUE(testing::eventually([&] { return person.shows(use.reads); }, 20)) << person.describe();
        ASSERT_TRUE(person.click(use.leaving)) << person.describe();
        ASSERT_TRUE(testing::eventually([&] {
            const std::vector<std::string> names = person.names();
            // The picker is named by what it is for, then its choice.
            return std::none_of(names.begin(), names.end(), [&](const std::string& name) {
                return name == use.picker || name.rfind(use.picker + ": ", 0) == 0;
            });
        }, 20)) << person.describe();
        // A crash comes a moment after, while the screen reading reads what went.
        const std::optional<int> ended = desktop->waitForExit(app, 3);
        ASSERT_FALSE(ended) << "the application ended with status " << ended.value_or(0) << " once the picker went"
                            << TestDesktop::readAvailable(app);
        ASSERT_TRUE(testing::eventually([&] { return person.shows(use.shownAfter); }, 20)) << person.describe();
    }
    quit(*desktop);
}

// "Restore from a backup…" at the foot of a General tab wheeled to its end, under a window
// manager: its menu opens where it does not cover the button, above it as there is no room
// below, and the button's second press closes the menu without choosing a backup.
TEST_F(SettingsWindowAppTest, TheRestoreMenuAtTheWindowsFootOpensClearOfItsButtonAndItsSecondPressClosesIt) {
    // Daily backups, as the automatic ones stand: a menu taller than the room under the button.
    {
        MemoryStore memory(dataFolder / "memory.sqlite");
        for (int day = 1; day <= 3; ++day) {
            BackupWriter::Request request;
            request.stateURL = dataFolder / "state.json";
            request.appVersion = "1.0";
            request.appBuild = "1";
            request.reason = BackupManifest::Reason::daily;
            request.createdAt = Date{static_cast<double>(std::time(nullptr)) - day * 86400.0};
            BackupWriter::write(request, memory);
        }
    }
    // The menu's entries: the backups listed when it opens (the application adds its own at
    // its start), and the chooser.
    const auto entries = [&] {
        std::vector<std::string> labels;
        for (const BackupListing& listing : BackupCatalog::list(BackupLocation::directory(dataFolder)))
            labels.push_back("[b]" + listing.restoreLabel(calendar::currentTimeZone()));
        labels.push_back("[b]Choose a file\u2026");
        return labels;
    };

    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    ASSERT_TRUE(desktop->startWindowManager());
    const std::optional<std::string> item = start(*desktop, TARVIK_APP_PROGRAM);
    ASSERT_TRUE(item) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(openSettings(*desktop, *item)) << TestDesktop::readAvailable(app);
    testing::AccessiblePerson person(app.processIdentifier);
    ASSERT_TRUE(testing::eventually([&] { return person.click("[b]General"); }, 20)) << person.describe();
    ASSERT_TRUE(testing::eventually([&] { return person.shows("[b]Launch Tarvik at login"); }, 20)) << person.describe();
    ASSERT_TRUE(person.scrollDown("[b]Launch Tarvik at login", 40)) << person.describe();

    const std::string button = "[b]Restore from a backup\u2026";
    // Where the button rests once the tab has stopped moving.
    std::optional<std::array<int, 4>> face;
    ASSERT_TRUE(testing::eventually([&] {
        const auto earlier = person.extents(button);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        face = person.extents(button);
        return face && face == earlier;
    }, 20)) << person.describe();
    const auto [x, y, width, height] = *face;
    int windowY = 0, windowHeight = 0;
    {
        TestDesktop::Program geometry = desktop->launch(
            {"sh", "-c", "xdotool getwindowgeometry --shell $(xdotool search --onlyvisible --name '^Tarvik Settings$' | head -1)"});
        ASSERT_EQ(desktop->waitForExit(geometry, 10), 0);
        const std::string shell = TestDesktop::readAvailable(geometry);
        std::sscanf(shell.substr(shell.find("Y=")).c_str(), "Y=%d\nWIDTH=%*d\nHEIGHT=%d", &windowY, &windowHeight);
    }
    ASSERT_GT(windowHeight, 0);

    const std::string click[] = {"xdotool", "mousemove", "--sync", std::to_string(x + width / 2), std::to_string(y + height / 2), "click", "1"};
    ASSERT_EQ(desktop->run({std::begin(click), std::end(click)}), 0);
    // The menu's entries, from the top of the highest to the foot of the lowest.
    int menuTop = 0, menuBottom = 0;
    ASSERT_TRUE(testing::eventually([&] {
        menuTop = INT_MAX, menuBottom = INT_MIN;
        for (const std::string& entry : entries()) {
            const std::optional<std::array<int, 4>> box = person.extents(entry);
            if (!box) return false;
            menuTop = std::min(menuTop, (*box)[1]);
            menuBottom = std::max(menuBottom, (*box)[1] + (*box)[3]);
        }
        return true;
    }, 20)) << person.describe();
    EXPECT_GT(y + height + (menuBottom - menuTop), windowY + windowHeight) << "the button is not at the window's foot";
    EXPECT_TRUE(menuBottom <= y || menuTop >= y + height)
        << "the menu (" << menuTop << " to " << menuBottom << ") covers its button (" << y << " to " << y + height << ")";
    EXPECT_GE(menuTop, windowY) << "the menu leaves the window";

    // The same place pressed again.
    ASSERT_EQ(desktop->run({std::begin(click), std::end(click)}), 0);
    EXPECT_TRUE(testing::eventually([&] { return !person.shows("[b]Choose a file\u2026"); }, 10)) << "the menu stays open: " << person.describe();
    EXPECT_FALSE(testing::eventually([&] { return person.mentions("Restore from a backup?"); }, 3))
        << "the second press chose a backup: " << person.describe();
    quit(*desktop);
}

// Every picker and pull-down of the settings window pressed twice at the same spot under a window
// manager, as a person presses a control again to close what it opened: the first press opens
// its list or menu, the second closes it and chooses nothing. A list that opened over its box
// once took that second press as a choice: 30 days of detailed accounts instead of 90, or
// another model and a model check.
TEST_F(SettingsWindowAppTest, EveryPickerAndMenuPressedTwiceAtTheSameSpotClosesAndKeepsItsValue) {
    TARVIK_START_TEST_DESKTOP(desktop, (TestDesktop::Options{.keyring = true}));
    ASSERT_TRUE(desktop->startWindowManager());
    // A saved key, so the assistant tab offers its models, with the second of them chosen: a list
    // opened over the box has the first under the pointer. The service offers only the chosen
    // one, so a model chosen by the second press would be refused in words.
    {
        TarvikState state = LocalStateStore(dataFolder / "state.json").load();
        state.preferences.openRouterModelRawValue = "haiku";
        LocalStateStore(dataFolder / "state.json").save(state);
    }
    HttpStandIn service;
    service.respond("GET", "/api/v1/key", [](const HttpStandIn::Request&) {
        return HttpStandIn::Answer{.status = 200, .body = R"({"data":{"limit":null,"usage":0.5}})"};
    });
    service.respond("GET", "/api/v1/models", [](const HttpStandIn::Request&) {
        return HttpStandIn::Answer{.status = 200, .body = R"({"data":[{"id":"anthropic/claude-haiku-5.5"}]})"};
    });
    SecretServiceStore().save("com.vostrand.tarvik.openrouter", OpenRouterKeyStore::account(dataFolder.string()), goodKey);
    const std::optional<std::string> item =
        start(*desktop, TARVIK_APP_WITH_LOOPBACK_SERVICES, {{"TARVIK_QA_OPENROUTER_ORIGIN", service.origin()}});
    ASSERT_TRUE(item) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(openSettings(*desktop, *item)) << TestDesktop::readAvailable(app);
    testing::AccessiblePerson person(app.processIdentifier);
    const auto preferences = [&] { return LocalStateStore(dataFolder / "state.json").load().preferences; };

    struct Control {
        // Pressed in turn to reach the control: its tab, and what opens its sheet.
        std::vector<std::string> reaching;
        std::string control;
        // An entry of its list or menu, shown while it is open.
        std::string entry;
        // Holds while nothing was chosen.
        std::function<bool()> unchanged;
    };
    // The pull-downs at the General tab's foot are the same menu as Privacy's; the restore menu
    // has its own test.
    const std::vector<Control> controls = {
        {{"[b]General"}, "[b]Keep detailed accounts for", "30 days", [&] { return preferences().historyRetentionDays == 90; }},
        {{"[b]Privacy"}, "[b]Pause Screen Reading", "[b]For 1 Hour", [&] { return !preferences().observationPausedUntil.has_value(); }},
        {{"[b]Privacy"}, "[b]Add app\u2026", "[b]Choose from Applications\u2026", [&] { return preferences().blockedApplications.empty(); }},
        {{"[b]Assistant"}, "[b]Model", "GPT-6 Luna", [&] { return !person.mentions("no longer offers"); }},
        {{"[b]Connections"}, "[b]Connect an App", "[b]Other MCP App", [&] { return !person.shows("[b]Done"); }},
        {{"[b]Connections", "[b]Connect an App", "[b]Other MCP App"}, "[b]App", "LM Studio", [&] { return !person.mentions("LM Studio"); }},
    };
    for (const Control& control : controls) {
        SCOPED_TRACE(control.control);
        for (const std::string& step : control.reaching) {
            ASSERT_TRUE(testing::eventually([&] { return person.click(step); }, 20)) << person.describe();
        }
        // Where the control rests once its tab has stopped moving, and what it reads.
        std::optional<std::pair<int, int>> at;
        ASSERT_TRUE(testing::eventually([&] {
            const auto earlier = person.centre(control.control);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            at = person.centre(control.control);
            return at && at == earlier;
        }, 20)) << person.describe();
        const auto reads = [&] {
            for (const std::string& name : person.names())
                if (name.rfind(control.control, 0) == 0) return name;
            return std::string();
        };
        const std::string before = reads();
        // Without --sync, which waits for a move that never comes when the pointer is there already.
        const std::vector<std::string> press = {"xdotool", "mousemove", std::to_string(at->first), std::to_string(at->second), "click", "1"};
        ASSERT_EQ(desktop->run(press), 0);
        ASSERT_TRUE(testing::eventually([&] { return person.shows(control.entry); }, 10)) << "it opens: " << person.describe();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(desktop->run(press), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(testing::eventually([&] { return !person.shows(control.entry); }, 10)) << "it stays open: " << person.describe();
        // A choice shows a moment after: a sheet, a confirmation, a model check.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_EQ(reads(), before);
        EXPECT_TRUE(control.unchanged()) << "the second press chose: " << person.describe();
    }
    quit(*desktop);
}

#ifdef TARVIK_GTK_TEST_WINDOW
TEST_F(SettingsWindowAppTest, AnApplicationBlockedInThePrivacyTabIsNoLongerRead) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const fs::path database = dataFolder / "memory.sqlite";
    // Opens a test window in front; each is a process of the same application.
    const auto openWindow = [&](const std::string& title) {
        TestDesktop::Program shown = desktop->launch({TARVIK_GTK_TEST_WINDOW, "--title", title});
        EXPECT_TRUE(TestDesktop::waitForLine(shown, "ready"));
        EXPECT_TRUE(desktop->waitForAccessibleApplication(shown.processIdentifier));
        // No window manager runs: the keyboard focus makes it the active window.
        EXPECT_EQ(desktop->run({"xdotool", "search", "--sync", "--name", title, "windowfocus", "--sync"}), 0);
        return shown;
    };
    // The test window is installed as applications are, with a desktop entry: the add menu offers
    // only those.
    const std::string application = fs::path(TARVIK_GTK_TEST_WINDOW).filename().string();
    const fs::path entries = temp / "home" / ".local" / "share" / "applications";
    fs::create_directories(entries);
    std::ofstream(entries / (application + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << application << "\nExec=" << TARVIK_GTK_TEST_WINDOW << "\n";
    openWindow("Tarvik read before blocking");
    const std::optional<std::string> item =
        start(*desktop, TARVIK_APP_PROGRAM,
              {{"TARVIK_POLL_INTERVAL_SECONDS", "2"}, {"XDG_DATA_HOME", (temp / "home" / ".local" / "share").string()}});
    ASSERT_TRUE(item) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(testing::eventually(
        [&] { return testing::observationsOf(database, "Tarvik read before blocking", "Orion milestone") > 0; }, 60));

    // Blocked from the running applications of the add menu.
    ASSERT_TRUE(openSettings(*desktop, *item)) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(testing::eventually([&] { return window->click("Privacy"); }, 20));
    ASSERT_TRUE(testing::eventually([&] { return window->click("Add app\u2026"); }, 20)) << ::testing::PrintToString(window->names());
    ASSERT_TRUE(testing::eventually([&] { return window->click(application, true); }, 20)) << ::testing::PrintToString(window->names());
    ASSERT_TRUE(testing::eventually([&] {
        const TarvikState saved = LocalStateStore(dataFolder / "state.json").load();
        return std::any_of(saved.preferences.blockedApplications.begin(), saved.preferences.blockedApplications.end(),
                           [&](const BlockedApplication& blocked) { return blocked.bundleIdentifier == application; });
    }, 20));

    // A window of it opened now is never read, over several polls.
    openWindow("Tarvik window of a blocked app");
    EXPECT_FALSE(testing::eventually(
        [&] { return testing::observationsOf(database, "Tarvik window of a blocked app", "Orion milestone") > 0; }, 15));
    quit(*desktop);
}
#endif

}  // namespace
}  // namespace tarvik
