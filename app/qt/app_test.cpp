// The application as a person runs it, on a private desktop: a GTK window with known text, a
// tray host reading the tray item's menu over D-Bus, the accessibility bus reading its dialog.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "agent_protocol/agent_app_launch.hpp"
#include "agent_protocol/agent_socket.hpp"
#include "agents/agent_caller.hpp"
#include "analytics/analytics_wire_policy.hpp"
#include "lifecycle/data_folder_lock.hpp"
#include "lifecycle/start_failure_recovery.hpp"
#include "memory/memory_store.hpp"
#include "model/local_state_store.hpp"
#include "platform/linux/atspi_tree_client.hpp"
#include "platform/linux/atspi_vocabulary.hpp"
#include "platform/linux/x11_global_shortcut.hpp"
#include "support/accessible_person.hpp"
#include "support/accessible_reader.hpp"
#include "support/application_quit.hpp"
#include "support/bus_service.hpp"
#include "support/http_stand_in.hpp"
#include "support/mcp_client.hpp"
#include "support/memory_reads.hpp"
#include "support/small_disk.hpp"
#include "support/state_samples.hpp"
#include "support/temp_data_folder.hpp"
#include "support/test_desktop.hpp"
#include "support/user_manager_stand_in.hpp"

namespace tarvik {
namespace {

using testing::AccessibleReader;
using testing::count;
using testing::ended;
using testing::observationsOf;
using testing::quitSeconds;
using testing::TempDataFolder;
using testing::TestDesktop;
namespace fs = std::filesystem;

constexpr const char* knownWindow = "Tarvik GTK test window";
constexpr const char* pausedWindow = "Tarvik window opened while paused";
constexpr const char* agentTask = "Send the Orion budget";

// Waits for a condition that another process brings about; false when it does not within
// `seconds`.
bool eventually(const std::function<bool()>& condition, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

const TestDesktop::TrayHost::MenuEntry* find(const std::vector<TestDesktop::TrayHost::MenuEntry>& entries,
                                             const std::function<bool(const std::string&)>& matches) {
    for (const auto& entry : entries) {
        if (matches(entry.label)) return &entry;
        if (const auto* inner = find(entry.children, matches)) return inner;
    }
    return nullptr;
}

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        dataFolder = temp / "Tarvik";
        fs::create_directories(dataFolder);
    }

    // A state as after setup: screen reading consented and an assistant that has worked. This
    // test program, as the agent application that starts tarvik-mcp, may read tasks, and one
    // task the person typed is open.
    // The person's graphical session as the user manager holds it.
    std::vector<std::string> personsSession(TestDesktop& desktop) const {
        std::vector<std::string> session = {"DISPLAY=" + desktop.display(),
                                            "DBUS_SESSION_BUS_ADDRESS=" + desktop.sessionBusAddress(),
                                            "XDG_RUNTIME_DIR=" + (desktop.folder() / "runtime").string()};
        for (const auto& [name, value] : environment()) {
            if (name != "TARVIK_DATA_DIRECTORY") session.push_back(name + "=" + value);
        }
        return session;
    }

    // The bare environment agent applications start their MCP servers with.
    Environment agentsEnvironment(TestDesktop& desktop) const {
        return {{"HOME", (temp / "agent-home").string()},
                {"PATH", "/usr/bin:/bin"},
                {"XDG_RUNTIME_DIR", (desktop.folder() / "runtime").string()},
                {"TARVIK_DATA_DIRECTORY", dataFolder.string()}};
    }

    void writeSetUpState(int64_t version = TarvikState::currentVersion) {
        TarvikState state;
        state.version = version;
        state.preferences.screenAwarenessConsented = true;
        state.preferences.assistantHasWorked = true;
        state.preferences.onboardingCompletedVersion = 4;
        const std::optional<AgentCaller::App> agent = AgentCaller::app(::getpid(), ProcfsProcessTable());
        ASSERT_TRUE(agent);
        state.preferences.agentConnections = std::vector<AgentConnection>{
            {.identity = agent->identity, .displayName = "Test agent", .noAccess = false, .addedAt = Date{1'700'000'000}}};
        state.pendingThreads.push_back(
            testing::sampleTypedTask(agentTask, Date{static_cast<double>(std::time(nullptr))}));
        LocalStateStore(dataFolder / "state.json").save(state);
    }

    // What an agent application gives tarvik-mcp: the data folder and a home.
    Environment agentEnvironment() const {
        return {{"HOME", (temp / "agent-home").string()},
                {"TARVIK_DATA_DIRECTORY", dataFolder.string()},
                {"XDG_DATA_DIRS", (temp / "nothing").string()},
                {"PATH", "/usr/bin:/bin"}};
    }

    std::map<std::string, std::string> environment() const {
        return {{"TARVIK_DATA_DIRECTORY", dataFolder.string()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                {"TARVIK_CODEX_PATH", "/nonexistent"},
                {"XDG_SESSION_ID", "7"}};
    }

    TestDesktop::Program openWindow(TestDesktop& desktop, const char* title) {
        TestDesktop::Program window = desktop.launch({TARVIK_GTK_TEST_WINDOW, "--title", title});
        EXPECT_TRUE(TestDesktop::waitForLine(window, "ready"));
        EXPECT_TRUE(desktop.waitForAccessibleApplication(window.processIdentifier));
        // No window manager runs: give the window the keyboard focus, which makes it the active one.
        EXPECT_EQ(desktop.run({"xdotool", "search", "--sync", "--name", title, "windowfocus", "--sync"}), 0);
        return window;
    }

    TempDataFolder temp;
    fs::path dataFolder;
};

TEST_F(AppTest, RecordsTheFrontWindowPausesFromTheTrayAndQuitsInOrder) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    std::unique_ptr<TestDesktop::TrayHost> tray = desktop->startTrayHost();
    writeSetUpState();
    openWindow(*desktop, knownWindow);
    const fs::path database = dataFolder / "memory.sqlite";

    TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
    const std::optional<std::string> item = tray->waitForItem();
    ASSERT_TRUE(item) << "the tray item registered with the host\n" << TestDesktop::readAvailable(app);
    EXPECT_EQ(tray->tooltip(*item), "Tarvik");
    ASSERT_TRUE(eventually([&] { return observationsOf(database, knownWindow, "Orion milestone") > 0; }, 60))
        << TestDesktop::readAvailable(app);
    // The activity-event recorder runs beside the capture loop: the session's start is its first event.
    EXPECT_TRUE(eventually([&] { return count(database, "SELECT count(*) FROM activity_events") > 0; }, 20));

    // A second copy on the same folder tells the first, which shows its task window, and leaves.
    std::string output;
    TestDesktop::Program second = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
    EXPECT_EQ(desktop->waitForExit(second, 20), 0);
    EXPECT_NE(TestDesktop::readAvailable(second).find("Tarvik is already running on this data folder"), std::string::npos);
    EXPECT_TRUE(eventually(
        [&] {
            output += TestDesktop::readAvailable(app);
            return output.find("Tarvik was opened again; showing its window.") != std::string::npos;
        },
        20));

    // Pause for an hour through the tray menu.
    std::vector<TestDesktop::TrayHost::MenuEntry> menu = tray->menu(*item);
    ASSERT_TRUE(find(menu, [](const std::string& label) { return label == "Quit Tarvik"; }));
    const auto* forAnHour = find(menu, [](const std::string& label) { return label == "For 1 Hour"; });
    ASSERT_TRUE(forAnHour);
    ASSERT_TRUE(tray->click(*item, forAnHour->id));
    ASSERT_TRUE(eventually(
        [&] { return LocalStateStore(dataFolder / "state.json").load().preferences.observationPausedUntil.has_value(); }, 10));
    EXPECT_TRUE(eventually([&] { return startsWith(tray->tooltip(*item).value_or(""), "Tarvik — Screen Reading paused until "); },
                           10));
    menu = tray->menu(*item);
    EXPECT_TRUE(find(menu, [](const std::string& label) { return startsWith(label, "Screen Reading Paused until "); }));
    const auto* statusLine = find(menu, [](const std::string& label) { return startsWith(label, "Screen Reading") && label.find("Paused") == std::string::npos; });
    EXPECT_TRUE(!statusLine || !statusLine->visible) << "the status line hides while a pause runs";

    // Nothing is read while paused, over more than one poll.
    openWindow(*desktop, pausedWindow);
    EXPECT_FALSE(eventually([&] { return observationsOf(database, pausedWindow, "Orion milestone") > 0; }, 20));

    // Resuming reads at once.
    menu = tray->menu(*item);
    const auto* resume = find(menu, [](const std::string& label) { return label == "Resume Now"; });
    ASSERT_TRUE(resume);
    ASSERT_TRUE(tray->click(*item, resume->id));
    EXPECT_TRUE(eventually([&] { return observationsOf(database, pausedWindow, "Orion milestone") > 0; }, 30));

    // An agent application starts the tarvik-mcp installed beside the application; its tools
    // reach the running application through the socket.
    const fs::path socket = AgentSocket::path(dataFolder);
    EXPECT_TRUE(fs::is_socket(socket));
    {
        testing::McpClient agent(fs::path(TARVIK_APP_PROGRAM).parent_path() / std::string(AgentAppLaunch::helperName),
                                 agentEnvironment());
        EXPECT_EQ(agent.request(1, "initialize", {{"protocolVersion", "2025-03-26"}})["result"]["serverInfo"]["name"], "tarvik");
        const testing::McpClient::Json tools = agent.request(2, "tools/list")["result"]["tools"];
        EXPECT_TRUE(std::any_of(tools.begin(), tools.end(), [](const auto& tool) { return tool["name"] == "list_tasks"; }));
        const testing::McpClient::Json listed = agent.call(3, "list_tasks");
        EXPECT_EQ(listed["isError"], false) << listed;
        EXPECT_NE(testing::mcpResultText(listed).find(agentTask), std::string::npos) << listed;
        EXPECT_TRUE(agent.finish()->succeeded());
    }
    // Another copy of tarvik-mcp is not this application's helper: it is refused.
    {
        testing::McpClient stranger(TARVIK_MCP, agentEnvironment());
        EXPECT_EQ(stranger.call(1, "list_tasks")["isError"], true);
        EXPECT_TRUE(stranger.finish()->succeeded());
    }

    // SIGTERM is an ordinary quit: prompt, clean and leaving the folder free.
    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(app, quitSeconds), 0) << TestDesktop::readAvailable(app);
    const TarvikState saved = LocalStateStore(dataFolder / "state.json").load();
    EXPECT_FALSE(saved.preferences.observationPausedUntil);
    ASSERT_EQ(saved.agentActivity.size(), 1u) << "the agent's read was logged, the stranger's refusal not";
    EXPECT_EQ(saved.agentActivity[0].tool, AgentTool::listTasks);
    // The launch noted the login it belongs to, for the open-at-login reminder.
    ASSERT_TRUE(saved.loginItemReminder.lastLoginSessionID);
    EXPECT_TRUE(saved.loginItemReminder.lastLoginSessionID->ends_with("-7")) << *saved.loginItemReminder.lastLoginSessionID;
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket))) << "the socket file went with the application";
    std::error_code error;
    EXPECT_TRUE(!fs::exists(dataFolder / "memory.sqlite-wal") || fs::file_size(dataFolder / "memory.sqlite-wal", error) == 0)
        << "the database was closed and checkpointed";
    DataFolderLock::Outcome lock = DataFolderLock::acquire(dataFolder, 1);
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<DataFolderLock>>(lock)) << "the lock ended with the process";
}

TEST_F(AppTest, WithConsentRecordedTheFirstPollReadsOnADesktopWithAccessibilityOff) {
    TARVIK_START_TEST_DESKTOP(desktop, (TestDesktop::Options{.accessibilitySwitchedOn = false}));
    writeSetUpState();
    openWindow(*desktop, knownWindow);
    TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
    EXPECT_TRUE(eventually([&] { return observationsOf(dataFolder / "memory.sqlite", knownWindow, "Orion milestone") > 0; }, 60))
        << TestDesktop::readAvailable(app);
    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(app, quitSeconds), 0);
}

// An agent application that gives tarvik-mcp a bare environment (no display, no session bus):
// the application starts in the person's session, which the user manager holds.
TEST_F(AppTest, AnAgentWithABareEnvironmentOpensTheApplication) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    writeSetUpState();
    testing::UserManagerStandIn manager(desktop->sessionBusAddress(), personsSession(*desktop));
    const Environment bare = agentsEnvironment(*desktop);
    testing::McpClient agent(fs::path(TARVIK_APP_PROGRAM).parent_path() / std::string(AgentAppLaunch::helperName), bare);
    const testing::McpClient::Json listed = agent.call(1, "list_tasks");
    EXPECT_EQ(listed["isError"], false) << listed;
    EXPECT_NE(testing::mcpResultText(listed).find(agentTask), std::string::npos) << listed;
    EXPECT_TRUE(agent.finish()->succeeded());
    // The application outlives the helper; its process id is in the lock file.
    pid_t application = 0;
    std::ifstream(temp / "Tarvik.lock") >> application;
    ASSERT_GT(application, 0);
    ASSERT_EQ(::kill(application, SIGTERM), 0);
    // It is nobody's child here: ended means gone or a zombie.
    EXPECT_TRUE(eventually([&] { return ended(application); }, 10));
}

// A copy that tarvik-mcp starts for an agent is the agent's start, not the person's: it brings no
// window forward. Started while the person's copy holds the data folder but does not listen yet
// (launched a moment before the agent called), it hands over to that copy without the notice
// that brings its window forward; started alone, it opens no window, with no tray either. The
// person's own launch still brings the window forward.
TEST_F(AppTest, AnAgentsStartBringsNoWindowForward) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    writeSetUpState();
    // The notices a second copy sends to the copy that holds the data folder.
    TestDesktop::Program notices = desktop->launch(
        {"dbus-monitor", "--address", desktop->sessionBusAddress(), "type='signal',interface='com.vostrand.tarvik.SecondCopy'"});
    std::string seen;
    const auto noticeSent = [&] {
        seen += TestDesktop::readAvailable(notices);
        return seen.find("member=Started") != std::string::npos;
    };
    // tarvik-mcp as an agent application starts it: the session comes from the user manager.
    testing::UserManagerStandIn manager(desktop->sessionBusAddress(), personsSession(*desktop));
    const Environment bare = agentsEnvironment(*desktop);
    const testing::McpClient::Json call = {
        {"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", {{"name", "list_tasks"}}}};

    {
        SCOPED_TRACE("the person's copy holds the data folder and does not listen yet");
        // The application beside this tarvik-mcp notes when the copy started for the agent ends.
        const fs::path bin = temp / "bin";
        fs::create_directories(bin);
        fs::copy_file(fs::path(TARVIK_APP_PROGRAM).parent_path() / std::string(AgentAppLaunch::helperName), bin / "tarvik-mcp");
        const fs::path ends = temp / "copy-ended";
        std::ofstream(bin / "tarvik") << "#!/bin/sh\n'" << TARVIK_APP_PROGRAM << "' \"$@\"\necho $? > '" << ends.string() << "'\n";
        fs::permissions(bin / "tarvik", fs::perms::owner_all);
        auto starting = std::get<std::unique_ptr<DataFolderLock>>(DataFolderLock::acquire(dataFolder, ::getpid()));
        testing::McpClient agent(bin / "tarvik-mcp", bare);
        agent.send(call);
        // The call is handed to tarvik-mcp while the test waits on it.
        for (int tries = 0; tries < 600 && !fs::exists(ends); ++tries) agent.pump(0.1);
        ASSERT_TRUE(fs::exists(ends)) << "the copy started for the agent ended";
        std::string status;
        std::ifstream(ends) >> status;
        EXPECT_EQ(status, "0") << "it handed over";
        // The bus passes a notice on before its sender ends.
        EXPECT_FALSE(eventually(noticeSent, 2)) << seen;
        starting.reset();
        EXPECT_EQ(agent.next()["result"]["isError"], true);
        EXPECT_TRUE(agent.finish()->succeeded());
    }
    pid_t application = 0;
    {
        SCOPED_TRACE("no copy runs");
        testing::McpClient agent(fs::path(TARVIK_APP_PROGRAM).parent_path() / std::string(AgentAppLaunch::helperName), bare);
        const testing::McpClient::Json listed = agent.call(1, "list_tasks");
        EXPECT_EQ(listed["isError"], false) << listed;
        EXPECT_TRUE(agent.finish()->succeeded());
        std::ifstream(temp / "Tarvik.lock") >> application;
        ASSERT_GT(application, 0);
        // Start-up shows its first windows before it answers an agent; give a window time to map.
        EXPECT_FALSE(eventually([&] { return desktop->run({"xdotool", "search", "--onlyvisible", "--name", "^Home$"}) == 0; }, 3))
            << "the agent's start opened the task window";
    }
    {
        SCOPED_TRACE("the person launches Tarvik");
        TestDesktop::Program second = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
        EXPECT_EQ(desktop->waitForExit(second, 20), 0);
        EXPECT_TRUE(eventually(noticeSent, 10));
        EXPECT_TRUE(desktop->waitForWindow("^Home$"));
    }
    ASSERT_EQ(::kill(application, SIGTERM), 0);
    EXPECT_TRUE(eventually([&] { return ended(application); }, quitSeconds));
}

TEST_F(AppTest, WithoutItsAgentSocketTheApplicationRunsOnAndSaysSo) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    writeSetUpState();
    // A folder where the socket belongs: binding fails, and the folder is not the application's to remove.
    const fs::path socket = AgentSocket::path(dataFolder);
    fs::create_directory(socket);
    TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
    std::string output;
    EXPECT_TRUE(eventually(
        [&] {
            output += TestDesktop::readAvailable(app);
            return output.find("Tarvik could not open the agent socket: system(bind, ") != std::string::npos;
        },
        30))
        << output;
    // Start-up went on past the socket: the event recorder notes the session's start.
    EXPECT_TRUE(eventually([&] { return count(dataFolder / "memory.sqlite", "SELECT count(*) FROM activity_events") > 0; }, 20))
        << output;
    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(app, quitSeconds), 0) << output;
    output += TestDesktop::readAvailable(app);
    const std::string line = "could not open the agent socket";
    EXPECT_EQ(output.find(line), output.rfind(line)) << "one try, one line";
    EXPECT_TRUE(fs::is_directory(socket));
}

TEST_F(AppTest, AFreshDataFolderGetsItsFirstDailyBackup) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const fs::path backups = temp / "Tarvik Backups";
    TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
    std::string output;
    const auto dailyArchives = [&] {
        int found = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(backups, error)) {
            if (entry.path().filename().string().ends_with(" daily.tarvikbackup")) ++found;
        }
        return found;
    };
    EXPECT_TRUE(eventually(
        [&] {
            output += TestDesktop::readAvailable(app);
            return dailyArchives() == 1;
        },
        60))
        << output;
    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(app, quitSeconds), 0) << output;
    output += TestDesktop::readAvailable(app);
    EXPECT_EQ(output.find("automatic backup failed"), std::string::npos) << output;
}

// Every text and button name below an element, in tree order.
void collect(AtspiTreeClient& client, const AccessibilityElement& element, std::vector<std::string>& texts,
             std::vector<std::string>& buttons, int depth) {
    if (depth > 30) return;
    const std::optional<uint32_t> role = client.role(element);
    const AccessibilityElementText text = client.text(element);
    if (role == static_cast<uint32_t>(atspi::Role::pushButton)) {
        if (text.title) buttons.push_back(*text.title);
    } else {
        for (const auto& value : {text.title, text.value}) {
            if (value && !value->empty()) texts.push_back(*value);
        }
    }
    for (const AccessibilityElement& child : client.children(element, 200)) collect(client, child, texts, buttons, depth + 1);
}

// What a dialog of the application shows on the accessibility bus, read once it has at least
// `buttons` buttons.
struct DialogContents {
    std::vector<std::string> texts;
    std::vector<std::string> buttons;
    bool contains(const std::string& part) const {
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) { return text.find(part) != std::string::npos; });
    }
};
DialogContents readDialog(pid_t application, size_t buttons) {
    AtspiTreeClient client;
    DialogContents read;
    std::string failure;
    EXPECT_TRUE(eventually(
        [&] {
            read = {};
            try {
                for (const AccessibilityElement& window : client.windows(application))
                    collect(client, window, read.texts, read.buttons, 0);
            } catch (const std::exception& error) {
                // The dialog's tree is still being built; ask again.
                failure = error.what();
            }
            return read.buttons.size() >= buttons;
        },
        20))
        << failure << ::testing::PrintToString(read.texts);
    return read;
}

TEST_F(AppTest, AFailedStartShowsItsDialogOnTheAccessibilityBusAndTouchesNothing) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    // A state file of a newer build cannot be read, whoever runs the test (root reads any folder).
    const std::string newer = R"({"version": 42})";
    std::ofstream(dataFolder / "state.json") << newer;
    TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
    EXPECT_TRUE(desktop->waitForWindow("^Tarvik$"));
    ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));
    const DialogContents dialog = readDialog(app.processIdentifier, 2);
    const std::vector<std::string>& texts = dialog.texts;
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Tarvik couldn't start"), texts.end()) << ::testing::PrintToString(texts);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Tarvik state version 42 is newer than this app supports."), texts.end());
    EXPECT_EQ(dialog.buttons, (std::vector<std::string>{"Quit", "Restore from a backup\u2026"}));
    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_TRUE(desktop->waitForExit(app, quitSeconds).has_value());
    std::ifstream in(dataFolder / "state.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), newer);
    EXPECT_FALSE(fs::exists(dataFolder / "memory.sqlite"));
}

TEST_F(AppTest, AnUnreadableStateFileIsExplainedInThePersonsWords) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const std::string cut = R"({"version": 41, "preferences": {)";
    std::ofstream(dataFolder / "state.json") << cut;
    TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
    EXPECT_TRUE(desktop->waitForWindow("^Tarvik$"));
    ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));
    const DialogContents dialog = readDialog(app.processIdentifier, 3);
    EXPECT_TRUE(dialog.contains("Tarvik couldn't read its saved settings")) << ::testing::PrintToString(dialog.texts);
    EXPECT_TRUE(dialog.contains("The data couldn\u2019t be read because it isn\u2019t in the correct format."))
        << ::testing::PrintToString(dialog.texts);
    EXPECT_FALSE(dialog.contains("json.exception") || dialog.contains("parse error"))
        << "no parser's words: " << ::testing::PrintToString(dialog.texts);
    std::vector<std::string> buttons = dialog.buttons;
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ(buttons, (std::vector<std::string>{"Quit", "Restore from a backup\u2026", "Start Fresh"}));
    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_TRUE(desktop->waitForExit(app, quitSeconds).has_value());
}

// An agent that starts the application while its unreadable-settings dialog waits for the person
// is told so at once, not, after the wait for a socket, that Tarvik is not running; once the person
// has chosen, the running application answers the agent.
TEST_F(AppTest, AnAgentIsToldTheApplicationWaitsForThePersonsChoice) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    std::ofstream(dataFolder / "state.json") << R"({"version": 41, "preferences": {)";
    testing::UserManagerStandIn manager(desktop->sessionBusAddress(), personsSession(*desktop));
    testing::McpClient agent(fs::path(TARVIK_APP_PROGRAM).parent_path() / std::string(AgentAppLaunch::helperName),
                             agentsEnvironment(*desktop));
    const auto asked = std::chrono::steady_clock::now();
    const testing::McpClient::Json waiting = agent.call(1, "list_tasks");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_EQ(waiting["isError"], true) << waiting;
    EXPECT_EQ(testing::mcpResultText(waiting), StartFailureRecovery::agentsWaitForChoice) << waiting;
    // Told as the dialog opens, not after the helper's whole wait for a socket.
    EXPECT_LT(seconds, AgentAppLaunch::startTimeout);

    pid_t application = 0;
    std::ifstream(temp / "Tarvik.lock") >> application;
    ASSERT_GT(application, 0);
    ASSERT_TRUE(desktop->waitForAccessibleApplication(application));
    EXPECT_TRUE(readDialog(application, 3).contains("Tarvik couldn't read its saved settings"));
    ASSERT_TRUE(testing::AccessiblePerson(application).pressByAction("Start Fresh"));
    // The press reaches the dialog a moment later; then the application itself answers, and
    // fresh settings give this agent no rights yet.
    std::string text;
    int id = 2;
    EXPECT_TRUE(eventually(
        [&] {
            text = testing::mcpResultText(agent.call(id++, "list_tasks"));
            return text != StartFailureRecovery::agentsWaitForChoice;
        },
        20));
    EXPECT_NE(text.find("has not given"), std::string::npos) << text;
    EXPECT_TRUE(agent.finish()->succeeded());
    ASSERT_EQ(::kill(application, SIGTERM), 0);
    EXPECT_TRUE(eventually([&] { return ended(application); }, quitSeconds));
}

// The dialogs of a start that cannot go on read their buttons in their list's order, left to
// right, the default first, under each desktop's own button layout: Start Fresh, Restore from a
// backup…, Quit for unreadable settings; Quit, Restore from a backup… for a state of a newer build.
TEST_F(AppTest, TheStartDialogsButtonsKeepTheirOrderOnEveryDesktop) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const struct {
        const char* dialog;
        std::string state;
        std::vector<std::string> buttons;
    } cases[] = {
        {"unreadable settings", R"({"version": 41, "preferences": {)", {"Start Fresh", "Restore from a backup\u2026", "Quit"}},
        {"a failed start", R"({"version": 42})", {"Quit", "Restore from a backup\u2026"}},
    };
    for (const auto& item : cases) {
        for (const char* desktopName : {"", "GNOME", "KDE"}) {
            SCOPED_TRACE(std::string(item.dialog) + " on " + desktopName);
            std::ofstream(dataFolder / "state.json", std::ios::trunc) << item.state;
            std::map<std::string, std::string> variables = environment();
            variables["XDG_CURRENT_DESKTOP"] = desktopName;
            TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, variables);
            ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));
            readDialog(app.processIdentifier, item.buttons.size());
            AccessibleReader reader(app.processIdentifier);
            std::optional<int32_t> previous;
            for (const std::string& button : item.buttons) {
                const std::optional<int32_t> left = reader.left(button, true);
                EXPECT_TRUE(left) << button;
                if (left && previous) {
                    EXPECT_LT(*previous, *left) << button;
                }
                previous = left;
            }
            ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
            EXPECT_TRUE(desktop->waitForExit(app, quitSeconds).has_value());
        }
    }
}

TEST_F(AppTest, ALockThatCannotBeTakenShowsItsDialogAndSigtermStillEndsIt) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    // A folder where the lock file belongs: the lock cannot be taken, and the launch stops at its dialog.
    fs::create_directory(temp / "Tarvik.lock");
    TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
    EXPECT_TRUE(desktop->waitForWindow("^Tarvik$"));
    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_TRUE(desktop->waitForExit(app, quitSeconds).has_value()) << "SIGTERM ends the launch at its dialog too";
    EXPECT_TRUE(fs::is_directory(temp / "Tarvik.lock"));
    EXPECT_FALSE(fs::exists(dataFolder / "state.json"));
}

// Ctrl+Q chooses Quit in each dialog of a start that cannot go on, as it quits from every window:
// the application ends, and the state file is as it was (Start Fresh, the unreadable settings'
// default, would have removed it).
TEST_F(AppTest, EachDialogOfAFailedStartQuitsOnCtrlQ) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const struct {
        const char* dialog;
        bool lockIsAFolder;
        std::string state;
        const char* shows;
        size_t buttons;
    } cases[] = {
        {"the lock's", true, "{}", "Tarvik couldn't start", 1},
        {"start-up's", false, R"({"version": 42})", "Tarvik couldn't start", 2},
        {"the unreadable settings'", false, R"({"version": 41, "preferences": {)", "Tarvik couldn't read its saved settings", 3},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.dialog);
        fs::remove_all(temp / "Tarvik.lock");
        if (item.lockIsAFolder) fs::create_directory(temp / "Tarvik.lock");
        std::ofstream(dataFolder / "state.json", std::ios::trunc) << item.state;
        TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
        EXPECT_TRUE(desktop->waitForWindow("^Tarvik$"));
        ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));
        const DialogContents dialog = readDialog(app.processIdentifier, item.buttons);
        EXPECT_TRUE(dialog.contains(item.shows)) << ::testing::PrintToString(dialog.texts);
        ASSERT_TRUE(eventually([&] { return desktop->activate(app.processIdentifier); }, 10));
        ASSERT_EQ(desktop->run({"xdotool", "key", "--clearmodifiers", "ctrl+q"}), 0);
        const std::optional<int> status = desktop->waitForExit(app, quitSeconds);
        EXPECT_TRUE(status.has_value()) << "Ctrl+Q quit\n" << TestDesktop::readAvailable(app);
        if (!status) desktop->kill(app);
        std::ifstream in(dataFolder / "state.json");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), item.state);
    }
}

// A start on a full disk, met at the lock (nothing free and no lock file yet), at the memory (a
// little free beside the lock file of an earlier run) or at the copy made before an update (the
// data of an older build, too big for the room left), says so with the room there is, offers
// Try Again and leaves the disk as it found it. Try Again, once there is room, starts a copy that
// gets as far as its task window.
TEST_F(AppTest, AStartOnAFullDiskTellsTheRoomFreeAndTryAgainStartsOnceThereIsMore) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const struct {
        const char* where;
        uint64_t free;
        bool earlierLock;
        int64_t stateVersion;
        const char* told;
    } cases[] = {
        {"at the lock", 0, false, TarvikState::currentVersion, "Zero KB"},
        {"at the memory", 16 * 1024, true, TarvikState::currentVersion, "16 KB"},
        {"at the copy before an update", 16 * 1024, true, TarvikState::currentVersion - 1, "16 KB"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.where);
        TARVIK_MOUNT_SMALL_DISK(disk, 8 * 1024 * 1024);
        dataFolder = disk / "Tarvik";
        fs::create_directories(dataFolder);
        writeSetUpState(item.stateVersion);
        MemoryStore(dataFolder / "memory.sqlite").close();
        if (item.earlierLock) std::ofstream(disk / "Tarvik.lock") << "1\n";
        disk.leaveFree(item.free);
        ASSERT_EQ(disk.freeBytes(), item.free);
        const std::vector<std::string> before = disk.listing();

        // A Codex home whose path is long enough that each link the start makes to it takes a page
        // of the disk, as a link takes a block on most disks.
        std::map<std::string, std::string> variables = environment();
        variables["CODEX_HOME"] = (temp / ("codex-home-" + std::string(150, 'c'))).string();
        TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, variables);
        EXPECT_TRUE(desktop->waitForWindow("^Tarvik$"));
        ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier)) << TestDesktop::readAvailable(app);
        const DialogContents dialog = readDialog(app.processIdentifier, 2);
        const std::string sentence = "Tarvik couldn't open its local memory because the disk is full (" + std::string(item.told) +
                                     " free). Free up space on the disk that holds Tarvik's data folder, then open Tarvik "
                                     "again. Its memory files were left as they were.";
        EXPECT_NE(std::find(dialog.texts.begin(), dialog.texts.end(), sentence), dialog.texts.end())
            << ::testing::PrintToString(dialog.texts);
        EXPECT_EQ(dialog.buttons, (std::vector<std::string>{"Quit", "Try Again"}));
        EXPECT_EQ(disk.listing(), before);

        disk.leaveFree(4 * 1024 * 1024);
        ASSERT_TRUE(testing::AccessiblePerson(app.processIdentifier).pressByAction("Try Again"));
        EXPECT_TRUE(desktop->waitForExit(app, quitSeconds).has_value()) << TestDesktop::readAvailable(app);
        // The new copy is nobody's child here: it is known by the id in the lock it holds.
        pid_t relaunched = 0;
        const auto showsItsTaskWindow = [&] {
            return desktop->run({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(relaunched), "--name",
                                 "^Home$"}) == 0;
        };
        EXPECT_TRUE(eventually(
            [&] {
                relaunched = 0;
                std::ifstream(disk / "Tarvik.lock") >> relaunched;
                return relaunched > 0 && relaunched != app.processIdentifier && showsItsTaskWindow();
            },
            60))
            << "a new copy started and opened its task window";
        if (relaunched <= 0 || relaunched == app.processIdentifier || ::kill(relaunched, SIGTERM) != 0) continue;
        EXPECT_TRUE(eventually([&] { return ended(relaunched); }, 30));
        if (!ended(relaunched)) ::kill(relaunched, SIGKILL);
    }
}

// The exported picture of `side` pixels, or none.
const TestDesktop::TrayHost::Pixmap* ofSide(const std::vector<TestDesktop::TrayHost::Pixmap>& pixmaps, int side) {
    const auto found = std::find_if(pixmaps.begin(), pixmaps.end(), [side](const auto& pixmap) { return pixmap.width == side; });
    return found == pixmaps.end() ? nullptr : &*found;
}

// The pixel at column `x`, row `y` (from the top) as 0xAARRGGBB.
uint32_t pixelAt(const TestDesktop::TrayHost::Pixmap& pixmap, int x, int y) {
    const size_t index = (static_cast<size_t>(y) * pixmap.width + x) * 4;
    return uint32_t(pixmap.argb[index]) << 24 | uint32_t(pixmap.argb[index + 1]) << 16 | uint32_t(pixmap.argb[index + 2]) << 8 |
           pixmap.argb[index + 3];
}

// Whether every pixel is either clear or opaque: a picture scaled by its sender would blur its
// edges into half-covered pixels.
bool sharp(const TestDesktop::TrayHost::Pixmap& pixmap) {
    for (size_t index = 0; index < pixmap.argb.size(); index += 4) {
        if (pixmap.argb[index] != 0 && pixmap.argb[index] != 0xff) return false;
    }
    return true;
}

TEST_F(AppTest, TheTrayHeadShowsAPauseAndTheShortcutIsTheApplications) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{.accessibility = false});
    std::unique_ptr<TestDesktop::TrayHost> tray = desktop->startTrayHost();
    writeSetUpState();
    std::map<std::string, std::string> variables = environment();
    variables["XDG_CURRENT_DESKTOP"] = "X-Generic";
    TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, variables);
    const std::optional<std::string> item = tray->waitForItem();
    ASSERT_TRUE(item) << TestDesktop::readAvailable(app);
    std::vector<TestDesktop::TrayHost::Pixmap> plain;
    ASSERT_TRUE(eventually([&] { return !(plain = tray->iconPixmaps(*item)).empty(); }, 10));
    // A panel that picks the size it shows finds each common one drawn for it: whole pixels,
    // nothing scaled and blurred.
    std::vector<int> sides;
    for (const auto& pixmap : plain) sides.push_back(pixmap.width);
    std::sort(sides.begin(), sides.end());
    EXPECT_EQ(sides, (std::vector<int>{16, 18, 20, 22, 24, 32, 36, 48}));
    for (const auto& pixmap : plain) EXPECT_TRUE(sharp(pixmap)) << "no half-covered pixel at " << pixmap.width;
    const TestDesktop::TrayHost::Pixmap* eighteen = ofSide(plain, 18);
    ASSERT_TRUE(eighteen);
    // The head is drawn in colours of its own, not as a mask the panel may leave black.
    std::set<uint32_t> colours;
    for (size_t index = 0; index + 3 < eighteen->argb.size(); index += 4) {
        if (eighteen->argb[index] == 0xff)
            colours.insert(uint32_t(eighteen->argb[index + 1]) << 16 | uint32_t(eighteen->argb[index + 2]) << 8 | eighteen->argb[index + 3]);
    }
    EXPECT_GE(colours.size(), 2u) << "a dark outline and a light face";

    // The application holds Super+Shift+P: another program's grab is refused.
    X11GlobalShortcut other({.display = desktop->display()}, [](uint32_t) {});
    ASSERT_TRUE(other.installHandler().succeeded());
    EXPECT_TRUE(eventually([&] { return other.registerHotKey().code == 10; }, 10));

    std::vector<TestDesktop::TrayHost::MenuEntry> menu = tray->menu(*item);
    const auto* forAnHour = find(menu, [](const std::string& label) { return label == "For 1 Hour"; });
    ASSERT_TRUE(forAnHour);
    ASSERT_TRUE(tray->click(*item, forAnHour->id));
    std::vector<TestDesktop::TrayHost::Pixmap> paused;
    EXPECT_TRUE(eventually([&] { return (paused = tray->iconPixmaps(*item)) != plain; }, 10)) << "the pause badge shows";
    // At 18 the grid fills the picture: the pause bars stand in columns 14 and 17, rows 1 to 4
    // from the top, in the outline's dark ink, with the badge's light ground between them.
    if (const TestDesktop::TrayHost::Pixmap* badge = ofSide(paused, 18)) {
        const uint32_t ink = pixelAt(*badge, 5, 4);
        for (const int row : {1, 2, 3, 4}) {
            EXPECT_EQ(pixelAt(*badge, 14, row), ink) << row;
            EXPECT_EQ(pixelAt(*badge, 17, row), ink) << row;
            EXPECT_NE(pixelAt(*badge, 16, row), ink) << row;
        }
    } else {
        ADD_FAILURE() << "no picture of 18 while paused";
    }
    menu = tray->menu(*item);
    // While paused: the title names the end, the status line is hidden (no blank row), and
    // "1 More Hour" says in its text the end it would set.
    const auto pauseEntry = std::find_if(menu.begin(), menu.end(), [](const auto& entry) { return !entry.children.empty(); });
    ASSERT_NE(pauseEntry, menu.end());
    EXPECT_TRUE(startsWith(pauseEntry->label, "Screen Reading Paused until ")) << pauseEntry->label;
    ASSERT_NE(pauseEntry + 1, menu.end());
    EXPECT_FALSE((pauseEntry + 1)->visible) << (pauseEntry + 1)->label;
    EXPECT_TRUE(find(menu, [](const std::string& label) { return startsWith(label, "1 More Hour (until "); }));
    const auto* resume = find(menu, [](const std::string& label) { return label == "Resume Now"; });
    ASSERT_TRUE(resume);
    ASSERT_TRUE(tray->click(*item, resume->id));
    EXPECT_TRUE(eventually([&] { return tray->iconPixmaps(*item) == plain; }, 10)) << "the plain head is back";

    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(app, quitSeconds), 0) << TestDesktop::readAvailable(app);
    // The shortcut went with the application.
    EXPECT_TRUE(other.registerHotKey().succeeded());
}

// The contrast ratio of two opaque 0xRRGGBB colours, 1 to 21.
double contrast(uint32_t a, uint32_t b) {
    const auto luminance = [](uint32_t rgb) {
        const auto linear = [](uint32_t channel) {
            const double v = channel / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(rgb >> 16 & 0xff) + 0.7152 * linear(rgb >> 8 & 0xff) + 0.0722 * linear(rgb & 0xff);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(AppTest, TheXfcePanelIsHandedAHeadItShowsUnscaledAndThatReadsOnADarkPanel) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{.accessibility = false});
    std::unique_ptr<TestDesktop::TrayHost> tray = desktop->startTrayHost();
    writeSetUpState();
    std::map<std::string, std::string> variables = environment();
    variables["XDG_CURRENT_DESKTOP"] = "XFCE";
    TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, variables);
    const std::optional<std::string> item = tray->waitForItem();
    ASSERT_TRUE(item) << TestDesktop::readAvailable(app);
    std::vector<TestDesktop::TrayHost::Pixmap> pixmaps;
    ASSERT_TRUE(eventually([&] { return !(pixmaps = tray->iconPixmaps(*item)).empty(); }, 10));
    // That panel shows the largest picture it is sent and scales it down to its icon size (16
    // to 24 as people set it): the largest is one it never has to scale.
    for (const auto& pixmap : pixmaps) {
        EXPECT_EQ(pixmap.width, 16);
        EXPECT_TRUE(sharp(pixmap)) << "no half-covered pixel";
    }
    // On a dark panel the head's edge is light: the first and last drawn pixel of every row reads
    // against it, where a dark outline would vanish.
    constexpr uint32_t darkPanel = 0x2b2b2b;
    const TestDesktop::TrayHost::Pixmap& head = pixmaps.front();
    int rowsDrawn = 0;
    for (int row = 0; row < head.height; ++row) {
        std::vector<int> drawn;
        for (int column = 0; column < head.width; ++column)
            if (pixelAt(head, column, row) >> 24 == 0xff) drawn.push_back(column);
        if (drawn.empty()) continue;
        ++rowsDrawn;
        for (const int column : {drawn.front(), drawn.back()})
            EXPECT_GE(contrast(pixelAt(head, column, row) & 0xffffff, darkPanel), 3.0) << "row " << row << ", column " << column;
    }
    EXPECT_GE(rowsDrawn, 10) << "the head fills most of its sixteen rows";
    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(app, quitSeconds), 0) << TestDesktop::readAvailable(app);
}

TEST_F(AppTest, ACrashOnPurposeIsReportedOnceAtTheNextLaunchThroughTheFilter) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{.accessibility = false});
    testing::HttpStandIn host;
    host.answer("POST", "/batch/", {.status = 200, .body = "{}"});
    writeSetUpState();
    std::map<std::string, std::string> analytics = environment();
    analytics["TARVIK_QA_ANALYTICS_HOST"] = host.origin();
    // A copy without a project token on another folder, pointed at the same host, sends nothing.
    const fs::path otherFolder = temp / "Other";
    fs::create_directories(otherFolder);
    std::map<std::string, std::string> plain = analytics;
    plain["TARVIK_DATA_DIRECTORY"] = otherFolder.string();
    TestDesktop::Program withoutToken = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, plain);

    std::map<std::string, std::string> crashing = analytics;
    crashing["TARVIK_QA_CRASH"] = "1";
    TestDesktop::Program first = desktop->launchWithErrors({TARVIK_APP_WITH_ANALYTICS}, crashing);
    EXPECT_EQ(desktop->waitForExit(first, 30), -1) << "a trap ends it\n" << TestDesktop::readAvailable(first);
    EXPECT_TRUE(fs::exists(dataFolder / "crash-report.txt"));

    TestDesktop::Program second = desktop->launchWithErrors({TARVIK_APP_WITH_ANALYTICS}, analytics);
    std::vector<Json> events;
    const auto exceptions = [&] {
        events.clear();
        for (const auto& request : host.requests("/batch/")) {
            const Json body = Json::parse(request.body);
            for (const Json& event : body.at("batch")) events.push_back(event);
        }
        return std::count_if(events.begin(), events.end(), [](const Json& event) { return event.at("event") == "$exception"; });
    };
    ASSERT_TRUE(eventually([&] { return exceptions() >= 1; }, 40)) << TestDesktop::readAvailable(second);
    EXPECT_EQ(exceptions(), 1);
    EXPECT_FALSE(fs::exists(dataFolder / "crash-report.txt")) << "a report is sent once";
    std::set<std::string> senders;
    for (const Json& event : events) {
        senders.insert(event.at("distinct_id").get<std::string>());
        if (event.at("event") != "$exception") continue;
        const Json& exception = event.at("properties").at("$exception_list").at(0);
        EXPECT_EQ(exception.at("type"), "SIGILL");
        for (const auto& [key, value] : exception.items())
            EXPECT_TRUE(AnalyticsWirePolicy::exceptionEntryKeys().contains(key)) << key;
        EXPECT_EQ(event.at("properties").at("$debug_images").at(0).at("code_file"), "tarvik_with_analytics");
    }
    EXPECT_EQ(senders.size(), 1u) << "only the copy with a token sent";
    for (TestDesktop::Program* program : {&second, &withoutToken}) {
        ASSERT_EQ(::kill(program->processIdentifier, SIGTERM), 0);
        EXPECT_EQ(desktop->waitForExit(*program, quitSeconds), 0);
    }
}

// Takes every call made to the connection and answers none, counting them.
GDBusMessage* swallowCalls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer calls) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
    ++*static_cast<std::atomic<int>*>(calls);
    g_object_unref(message);
    return nullptr;
}

TEST_F(AppTest, AKeyringThatNeverAnswersDoesNotHoldTheQuit) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    // A keyring that takes the calls and answers none, as one waiting on its unlock prompt does.
    std::atomic<int> calls = 0;
    testing::BusService keyring(desktop->sessionBusAddress(), "org.freedesktop.secrets", "<node/>",
                                [&calls](GDBusConnection* connection, GDBusNodeInfo*) {
                                    g_dbus_connection_add_filter(connection, swallowCalls, &calls, nullptr);
                                });
    writeSetUpState();
    // A key assistant reads its key from the keyring during start-up.
    TarvikState state = LocalStateStore(dataFolder / "state.json").load();
    state.preferences.assistantSourceRawValue = "key";
    LocalStateStore(dataFolder / "state.json").save(state);

    TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
    ASSERT_TRUE(eventually([&] { return calls > 0; }, 20)) << TestDesktop::readAvailable(app);
    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(app, quitSeconds), 0) << TestDesktop::readAvailable(app);
}

}  // namespace
}  // namespace tarvik
