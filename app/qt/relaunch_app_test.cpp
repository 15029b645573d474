// A restore from the settings window, as a person makes it: the application stages the backup,
// quits, starts again by itself, completes the restore and brings back the task window that was
// open, now showing the restored rows; or, when setup was still under way, setup again.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

#include "agent_protocol/agent_socket.hpp"
#include "backup/backup_catalog.hpp"
#include "backup/backup_reader.hpp"
#include "backup/backup_writer.hpp"
#include "foundation/calendar.hpp"
#include "memory/memory_store.hpp"
#include "model/local_state_store.hpp"
#include "support/accessible_reader.hpp"
#include "support/application_quit.hpp"
#include "support/fake_codex.hpp"
#include "support/state_samples.hpp"
#include "support/temp_data_folder.hpp"
#include "support/test_desktop.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using testing::AccessibleReader;
using testing::ended;
using testing::eventually;
using testing::TempDataFolder;
using testing::TestDesktop;

constexpr const char* restoredTitle = "Renew the studio lease";
constexpr const char* laterTitle = "Send the Orion budget";

std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
        ::pclose(pipe);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The process showing the visible window of that title; none when there is no such window.
// Every name, for a failure's message.
std::string joined(const std::vector<std::string>& names) {
    std::string all;
    for (const std::string& name : names) all += name + " | ";
    return all;
}

// The visible window of that title, or "".
std::string windowID(const std::string& title) {
    return output("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -1");
}

std::optional<pid_t> windowOwner(const std::string& title) {
    const std::string id = windowID(title);
    if (id.empty()) return std::nullopt;
    const std::string pid = output("xdotool getwindowpid " + id + " 2>/dev/null");
    if (pid.empty()) return std::nullopt;
    return static_cast<pid_t>(std::stol(pid));
}

// The variables a process was started with.
std::vector<std::string> startingEnvironment(pid_t process) {
    std::ifstream file("/proc/" + std::to_string(process) + "/environ", std::ios::binary);
    std::vector<std::string> variables;
    for (std::string variable; std::getline(file, variable, '\0');) variables.push_back(variable);
    return variables;
}

constexpr const char* tasksWindow = "Home";
constexpr const char* settingsWindow = "Tarvik Settings";

// Which of the task and settings windows the window manager stacks in front; "" while either is
// not shown. Its stacking list names the windows it manages from the back to the front.
std::string inFront() {
    const std::string tasks = windowID(tasksWindow), settings = windowID(settingsWindow);
    if (tasks.empty() || settings.empty()) return "";
    const std::string list = output("xprop -root _NET_CLIENT_LIST_STACKING");
    std::vector<unsigned long> backToFront;
    for (size_t at = list.find("0x"); at != std::string::npos; at = list.find("0x", at + 2))
        backToFront.push_back(std::stoul(list.substr(at), nullptr, 16));
    const auto place = [&](const std::string& id) { return std::find(backToFront.begin(), backToFront.end(), std::stoul(id)); };
    if (place(tasks) == backToFront.end() || place(settings) == backToFront.end()) return "";
    return place(tasks) > place(settings) ? tasksWindow : settingsWindow;
}

class RelaunchAppTest : public ::testing::Test {
protected:
    // A data folder whose backup holds the first row only; the live data then gains another.
    void stage(bool setupCompleted) {
        dataFolder = temp / "Tarvik";
        fs::create_directories(dataFolder);
        const Date now{static_cast<double>(std::time(nullptr))};
        TarvikState state;
        state.preferences.screenAwarenessConsented = setupCompleted;
        state.preferences.assistantHasWorked = setupCompleted;
        if (setupCompleted) {
            state.preferences.onboardingCompletedVersion = 4;
        } else {
            state.preferences.onboardingLastStep = "choose";
        }
        state.pendingThreads = {testing::sampleTypedTask(restoredTitle, now)};
        LocalStateStore(dataFolder / "state.json").save(state);
        {
            MemoryStore memory(dataFolder / "memory.sqlite");
            BackupWriter::Request request;
            request.stateURL = dataFolder / "state.json";
            request.appVersion = "1.0";
            request.appBuild = "1";
            request.createdAt = Date{now.secondsSince1970 - 3600};
            backup = BackupWriter::write(request, memory).fileURL;
        }
        state.pendingThreads.push_back(testing::sampleTypedTask(laterTitle, now));
        LocalStateStore(dataFolder / "state.json").save(state);
    }

    // Asks for a restore of the staged backup through the settings window, as a person does, up
    // to the question whether to restore; `reader` reads the application's windows.
    void askToRestore(AccessibleReader& reader) {
        ASSERT_TRUE(eventually([&] { return windowOwner("Tarvik Settings").has_value(); }, 20));
        // It opens on the tab that needs attention (Codex is not ready here).
        ASSERT_TRUE(reader.clickWhenShown("General", 20, true)) << joined(reader.names());
        ASSERT_TRUE(reader.pressWhenShown("Restore from a backup\u2026", 20)) << joined(reader.names());
        const std::vector<BackupListing> listed = BackupCatalog::list(BackupLocation::directory(dataFolder));
        const auto ours = std::find_if(listed.begin(), listed.end(), [&](const BackupListing& listing) { return listing.fileURL == backup; });
        ASSERT_NE(ours, listed.end());
        const std::string label = ours->restoreLabel(calendar::currentTimeZone());
        ASSERT_TRUE(reader.clickWhenShown(label, 10)) << label << joined(reader.names());
    }

    // Restores the staged backup through the settings window, as a person does.
    void restoreFromSettings(AccessibleReader& reader) {
        askToRestore(reader);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(reader.clickWhenShown("Restore", 10, true)) << joined(reader.names());
    }

    // Opens the task window of the running application by a second launch, as a person does;
    // false when it did not show. A launch that comes while the first copy still starts up is
    // answered once it has, so it is asked again.
    bool openTaskWindow(TestDesktop& desktop) {
        std::optional<pid_t> owner;
        for (int attempt = 0; attempt < 4 && !owner; ++attempt) {
            TestDesktop::Program second = desktop.launchWithErrors({TARVIK_APP_PROGRAM}, environment());
            EXPECT_EQ(desktop.waitForExit(second, 20), 0);
            eventually([&] { return (owner = windowOwner("Home")).has_value(); }, 8);
        }
        return owner == std::optional<pid_t>(app.processIdentifier);
    }

    // Starts the application under a tray host and opens its task window by a second launch.
    void startWithTaskWindow(TestDesktop& desktop) {
        tray = desktop.startTrayHost();
        app = desktop.launchWithErrors({TARVIK_APP_PROGRAM}, environment());
        item = tray->waitForItem();
        ASSERT_TRUE(item) << TestDesktop::readAvailable(app);
        ASSERT_TRUE(eventually([&] { return fs::is_socket(AgentSocket::path(dataFolder)); }, 30));
        ASSERT_TRUE(openTaskWindow(desktop)) << TestDesktop::readAvailable(app);
        ASSERT_TRUE(desktop.waitForAccessibleApplication(app.processIdentifier));
    }

    // The tray's Settings… opens the settings window.
    void openSettingsFromTray() {
        const std::vector<TestDesktop::TrayHost::MenuEntry> menu = tray->menu(*item);
        const auto settings = std::find_if(menu.begin(), menu.end(), [](const auto& entry) { return entry.label == "Settings\u2026"; });
        ASSERT_NE(settings, menu.end());
        ASSERT_TRUE(tray->click(*item, settings->id));
    }

    // The copy the application started again in its place, found by the window it shows.
    std::optional<pid_t> relaunchedCopy(const std::string& window, pid_t first) {
        std::optional<pid_t> relaunched;
        eventually([&] {
            relaunched = windowOwner(window);
            return relaunched && *relaunched != first;
        }, 60);
        return relaunched && *relaunched != first ? relaunched : std::nullopt;
    }

    // The relaunched copy is not this test's child: it is stopped by its process id.
    static void stop(pid_t relaunched) {
        ASSERT_EQ(::kill(relaunched, SIGTERM), 0);
        // Generous: a quit that comes while the new copy still finishes its start-up waits for it.
        EXPECT_TRUE(eventually([&] { return ended(relaunched); }, 60));
        if (!ended(relaunched)) ::kill(relaunched, SIGKILL);
    }

    std::map<std::string, std::string> environment(const std::string& codexPath = "/nonexistent") const {
        return {{"TARVIK_DATA_DIRECTORY", dataFolder.string()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                {"TARVIK_CODEX_PATH", codexPath},
                {"HOME", (temp / "home").string()},
                {"XDG_CONFIG_HOME", (temp / "config").string()}};
    }

    TempDataFolder temp;
    fs::path dataFolder;
    fs::path backup;
    std::unique_ptr<TestDesktop::TrayHost> tray;
    std::optional<std::string> item;
    TestDesktop::Program app;
};

TEST_F(RelaunchAppTest, ARestoreRelaunchesTheApplicationWithItsTaskWindowOpen) {
    stage(true);
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    // The task window, opened by a second launch, shows both rows.
    ASSERT_NO_FATAL_FAILURE(startWithTaskWindow(*desktop));
    AccessibleReader first(app.processIdentifier);
    ASSERT_TRUE(eventually([&] { return first.shows(restoredTitle) && first.shows(laterTitle); }, 20))
        << joined(first.names());

    // The tray's Settings… opens the settings window; its General tab restores the backup. The
    // pointer clicks where Qt's own buttons do not take an assistive press.
    ASSERT_NO_FATAL_FAILURE(openSettingsFromTray());
    ASSERT_NO_FATAL_FAILURE(restoreFromSettings(first));

    // The running copy quits on its own; a new one brings the task window back with the backup's rows.
    ASSERT_EQ(desktop->waitForExit(app, 60), 0) << TestDesktop::readAvailable(app);
    const std::optional<pid_t> relaunched = relaunchedCopy("Home", app.processIdentifier);
    ASSERT_TRUE(relaunched) << "the task window is back";
    // The render loop the first copy chose for itself is not handed on as if the person had chosen it.
    const std::vector<std::string> inherited = startingEnvironment(*relaunched);
    const auto renderLoop = std::find_if(inherited.begin(), inherited.end(),
                                         [](const std::string& variable) { return variable.starts_with("QSG_RENDER_LOOP="); });
    EXPECT_EQ(renderLoop, inherited.end()) << *renderLoop;
    ASSERT_TRUE(desktop->waitForAccessibleApplication(*relaunched));
    AccessibleReader again(*relaunched);
    EXPECT_TRUE(eventually([&] { return again.shows(restoredTitle); }, 20)) << joined(again.names());
    EXPECT_FALSE(again.shows(laterTitle)) << "the row added after the backup is gone";
    const TarvikState restored = LocalStateStore(dataFolder / "state.json").load();
    ASSERT_EQ(restored.pendingThreads.size(), 1u);
    EXPECT_EQ(restored.pendingThreads[0].title, restoredTitle);
    stop(*relaunched);
}

// How the task and settings windows stand when a restore is confirmed.
struct StandingOrder {
    const char* name;
    // The window raised over the other just before, while the settings window keeps the keys;
    // none: as the restore leaves them, the settings window in front.
    std::optional<std::string> raised;
    std::string front;
    friend void PrintTo(const StandingOrder& order, std::ostream* stream) { *stream << order.name; }
};

class RelaunchOrderTest : public RelaunchAppTest, public ::testing::WithParamInterface<StandingOrder> {};

// Both windows come back after the relaunch, the one that stood in front in front again: the
// order is the window manager's stacking, not which window had the keys.
TEST_P(RelaunchOrderTest, TheTwoOpenWindowsComeBackInTheOrderTheyStood) {
    const StandingOrder& order = GetParam();
    stage(true);
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    ASSERT_TRUE(desktop->startWindowManager());
    ASSERT_NO_FATAL_FAILURE(startWithTaskWindow(*desktop));
    AccessibleReader reader(app.processIdentifier);
    ASSERT_NO_FATAL_FAILURE(openSettingsFromTray());
    ASSERT_NO_FATAL_FAILURE(askToRestore(reader));

    // Raised, a window takes the keys from the window manager; they are given back without a raise.
    if (order.raised) {
        ASSERT_EQ(desktop->run({"xdotool", "windowraise", windowID(*order.raised)}), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(desktop->run({"xdotool", "windowfocus", "--sync", windowID(settingsWindow)}), 0);
    }
    std::string front;
    ASSERT_TRUE(eventually([&] { return (front = inFront()) == order.front; }, 10)) << front;
    ASSERT_EQ(output("xdotool getwindowfocus"), windowID(settingsWindow)) << "the settings window has the keys";
    // Restore is pressed through the accessibility bus: a click would bring its window forward.
    ASSERT_TRUE(reader.pressWhenShown("Restore", 10, true)) << joined(reader.names());

    ASSERT_EQ(desktop->waitForExit(app, 60), 0) << TestDesktop::readAvailable(app);
    const std::optional<pid_t> relaunched = relaunchedCopy(tasksWindow, app.processIdentifier);
    ASSERT_TRUE(relaunched) << "the task window is back";
    EXPECT_TRUE(eventually([&] { return windowOwner(settingsWindow) == relaunched; }, 30)) << "the settings window is back";
    // Settled: both shown and brought forward in their turn.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(inFront(), order.front);
    stop(*relaunched);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, RelaunchOrderTest,
    ::testing::Values(StandingOrder{"SettingsInFront", std::nullopt, settingsWindow},
                      StandingOrder{"TasksRaisedOverTheFocusedSettings", tasksWindow, tasksWindow}),
    [](const ::testing::TestParamInfo<StandingOrder>& info) { return std::string(info.param.name); });

// A restore chosen while setup still asks after the assistant: the quit that relaunches lets go
// of everything while that check runs on; the check's task, resumed afterwards, hands its next
// step to workers that have stopped, and the application still ends and starts again.
TEST_F(RelaunchAppTest, ARestoreDuringSetupRelaunchesWhileTheAssistantCheckRuns) {
    stage(false);
    // Each check of the assistant takes about nine seconds: the sign-in answer comes late and
    // the account question is never answered.
    testing::FakeCodex codex{temp / "codex-bin"};
    codex.behave({{"loginDelay", 4}, {"appServer", {{"silent", true}}}});
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment(codex.executable().string()));
    ASSERT_TRUE(desktop->waitForWindow("^Set up Tarvik$")) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));
    AccessibleReader setup(app.processIdentifier);
    ASSERT_TRUE(eventually([&] { return setup.shows("How should Tarvik think?"); }, 30)) << joined(setup.names());

    // Settings… from setup, then the restore, while the check runs. The quit waits for the
    // pending saves (at most 5 seconds) and for the check, which ends at its own limits.
    ASSERT_EQ(desktop->run({"xdotool", "key", "ctrl+comma"}), 0);
    ASSERT_NO_FATAL_FAILURE(restoreFromSettings(setup));
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(desktop->waitForExit(app, 30), 0) << TestDesktop::readAvailable(app);
    RecordProperty("relaunchingQuitSeconds",
                   std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count()));
    const std::optional<pid_t> relaunched = relaunchedCopy("Set up Tarvik", app.processIdentifier);
    ASSERT_TRUE(relaunched) << "setup is back in a new copy\n" << TestDesktop::readAvailable(app);
    const TarvikState restored = LocalStateStore(dataFolder / "state.json").load();
    ASSERT_EQ(restored.pendingThreads.size(), 1u);
    EXPECT_EQ(restored.pendingThreads[0].title, restoredTitle);
    EXPECT_FALSE(restored.preferences.onboardingCompletedVersion);
    stop(*relaunched);
}

}  // namespace
}  // namespace tarvik
