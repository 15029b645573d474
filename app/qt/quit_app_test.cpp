// Every way a quit starts (the quit signals, Ctrl+Q in a window, Quit Tarvik in the tray) ends the
// application promptly and keeps what it had saved: during first-run setup while its check of the
// assistant still runs (whose work folder goes with it), while screen reading records (the last
// typing before the quit included), and while a call of the assistant runs (whose tool and work
// folder go with it); and within half a second in the set-ups people have (a keyring, a signed-in
// Codex, a panel, a quit that comes right after the launch).

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "memory/memory_store.hpp"
#include "model/local_state_store.hpp"
#include "support/accessible_reader.hpp"
#include "support/application_quit.hpp"
#include "support/fake_codex.hpp"
#include "support/memory_reads.hpp"
#include "support/observation_samples.hpp"
#include "support/state_samples.hpp"
#include "support/temp_data_folder.hpp"
#include "support/test_desktop.hpp"

namespace tarvik {
namespace {

using testing::AccessibleReader;
using testing::eventually;
using testing::quitSeconds;
using testing::TempDataFolder;
using testing::TestDesktop;
namespace fs = std::filesystem;

constexpr const char* knownWindow = "Tarvik GTK test window";
constexpr const char* keptTitle = "Renew the studio lease";

struct QuitWay {
    const char* name;
    // Asks the application to quit; false when the request could not be made.
    std::function<bool(TestDesktop&, TestDesktop::TrayHost&, const std::string& trayItem, const TestDesktop::Program&)> ask;
};

bool signalled(const TestDesktop::Program& app, int signal) { return ::kill(app.processIdentifier, signal) == 0; }

const std::vector<QuitWay>& quitWays() {
    static const std::vector<QuitWay> ways{
        {"SIGTERM", [](TestDesktop&, TestDesktop::TrayHost&, const std::string&, const TestDesktop::Program& app) {
             return signalled(app, SIGTERM);
         }},
        {"SIGINT", [](TestDesktop&, TestDesktop::TrayHost&, const std::string&, const TestDesktop::Program& app) {
             return signalled(app, SIGINT);
         }},
        {"Ctrl+Q in its window", [](TestDesktop& desktop, TestDesktop::TrayHost&, const std::string&, const TestDesktop::Program& app) {
             return eventually([&] { return desktop.activate(app.processIdentifier); }, 10) &&
                    desktop.run({"xdotool", "key", "ctrl+q"}) == 0;
         }},
        {"Quit Tarvik in the tray", [](TestDesktop&, TestDesktop::TrayHost& tray, const std::string& item, const TestDesktop::Program&) {
             const std::optional<TestDesktop::TrayHost::MenuEntry> quit = tray.waitForEntry(item, "Quit Tarvik");
             EXPECT_TRUE(quit) << "the tray's menu never held Quit Tarvik";
             return quit && tray.click(item, quit->id);
         }},
    };
    return ways;
}

class QuitAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        dataFolder = temp / "Tarvik";
        fs::create_directories(dataFolder);
        fs::create_directories(temporaryFolder());
    }

    // The temporary folder the application's assistant runs keep their work folders in.
    fs::path temporaryFolder() const { return temp / "tmp"; }

    std::vector<std::string> workFolders() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(temporaryFolder())) {
            if (entry.path().filename().string().starts_with("Tarvik-Codex-")) names.push_back(entry.path().filename());
        }
        return names;
    }

    std::map<std::string, std::string> environment() const {
        return {{"TARVIK_DATA_DIRECTORY", dataFolder.string()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                {"QT_ACCESSIBILITY", "1"},
                {"TARVIK_CODEX_PATH", codex.executable().string()},
                {"TARVIK_POLL_INTERVAL_SECONDS", "2"},
                {"HOME", (temp / "home").string()},
                {"XDG_CONFIG_HOME", (temp / "config").string()},
                {"XDG_DATA_HOME", (temp / "data").string()},
                {"TMPDIR", temporaryFolder().string()}};
    }

    // Asks the running application to quit `way`'s way and waits for its end, which must come
    // within the bound and be a clean one.
    void quit(TestDesktop& desktop, TestDesktop::TrayHost& tray, const std::string& item, const TestDesktop::Program& app,
              const QuitWay& way) {
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(way.ask(desktop, tray, item, app)) << way.name;
        const std::optional<int> status = desktop.waitForExit(app, quitSeconds);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        RecordProperty(std::string(way.name) + " seconds", std::to_string(seconds));
        if (!status) desktop.kill(app);
        EXPECT_EQ(status, std::optional<int>(0)) << way.name << " ended it after " << seconds << " s\n"
                                                 << TestDesktop::readAvailable(app);
    }

    TarvikState saved() const { return LocalStateStore(dataFolder / "state.json").load(); }

    // A person who has set Tarvik up, with one task of their own that every quit must keep.
    static TarvikState setUpKeepingATask(Date now) {
        TarvikState state;
        state.preferences.screenAwarenessConsented = true;
        state.preferences.assistantHasWorked = true;
        state.preferences.onboardingCompletedVersion = 4;
        state.pendingThreads = {testing::sampleTypedTask(keptTitle, now)};
        return state;
    }

    // The processes of this test's Codex stand-in that still run (a zombie's arguments are gone).
    std::vector<pid_t> toolProcesses() const {
        std::vector<pid_t> found;
        for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::string program;
            std::getline(std::ifstream(entry.path() / "cmdline"), program, '\0');
            if (program == codex.executable().string()) found.push_back(std::stoi(name));
        }
        return found;
    }

    TempDataFolder temp;
    fs::path dataFolder;
    testing::FakeCodex codex{temp / "codex-bin"};
};

TEST_F(QuitAppTest, EachWayOfQuittingEndsSetupWhileItsAssistantCheckRuns) {
    // Each check of the assistant takes seconds: the quit comes while one runs.
    codex.behave({{"loginDelay", 4}, {"appServer", {{"silent", true}}}});
    // Setup was left on the choice of assistant.
    TarvikState state;
    state.preferences.onboardingLastStep = "choose";
    LocalStateStore(dataFolder / "state.json").save(state);
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    for (const QuitWay& way : quitWays()) {
        SCOPED_TRACE(way.name);
        // What an earlier run left is not this run's.
        fs::remove_all(temporaryFolder());
        fs::create_directories(temporaryFolder());
        // A panel of its own for each run: the host answers the first item that registered.
        std::unique_ptr<TestDesktop::TrayHost> tray = desktop->startTrayHost();
        TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
        const std::optional<std::string> item = tray->waitForItem();
        ASSERT_TRUE(item) << TestDesktop::readAvailable(app);
        ASSERT_TRUE(desktop->waitForWindow("^Set up Tarvik$")) << TestDesktop::readAvailable(app);
        ASSERT_TRUE(eventually([&] { return !workFolders().empty(); }, 30)) << TestDesktop::readAvailable(app);
        quit(*desktop, *tray, *item, app, way);
        // The check's work folder goes with the application, though the check was not waited for.
        EXPECT_THAT(workFolders(), ::testing::IsEmpty());
        const TarvikState kept = saved();
        EXPECT_EQ(kept.preferences.onboardingLastStep, std::optional<std::string>("choose"));
        EXPECT_FALSE(kept.preferences.onboardingCompletedVersion);
    }
}

TEST_F(QuitAppTest, EachWayOfQuittingEndsTheApplicationWhileItRecords) {
    const Date now{static_cast<double>(std::time(nullptr))};
    LocalStateStore(dataFolder / "state.json").save(setUpKeepingATask(now));
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const fs::path database = dataFolder / "memory.sqlite";
    for (const QuitWay& way : quitWays()) {
        SCOPED_TRACE(way.name);
        // A panel of its own for each run: the host answers the first item that registered.
        std::unique_ptr<TestDesktop::TrayHost> tray = desktop->startTrayHost();
        // A window of its own for each run, so its reading is this run's.
        const std::string title = std::string(knownWindow) + " for " + way.name;
        TestDesktop::Program window = desktop->launch({TARVIK_GTK_TEST_WINDOW, "--title", title});
        ASSERT_TRUE(TestDesktop::waitForLine(window, "ready"));
        TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
        const std::optional<std::string> item = tray->waitForItem();
        ASSERT_TRUE(item) << TestDesktop::readAvailable(app);
        // A launch from the desktop entry opens the task window; the test window, brought to the
        // front, is read.
        ASSERT_TRUE(desktop->waitForWindow("^Home$")) << TestDesktop::readAvailable(app);
        ASSERT_TRUE(eventually([&] { return desktop->activate(window.processIdentifier); }, 10));
        ASSERT_TRUE(eventually([&] { return testing::observationsOf(database, title, "Orion milestone") > 0; }, 60))
            << TestDesktop::readAvailable(app);
        // The person types in the window and quits a little later: the burst is still open, as
        // no input came after it.
        ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "50", "lease terms"}), 0);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const char* typing = "SELECT count(*) FROM activity_events WHERE kind = 'keyboard.text_input' AND window_title = ?";
        ASSERT_EQ(testing::count(database, typing, {title}), 0);
        quit(*desktop, *tray, *item, app, way);
        const TarvikState kept = saved();
        ASSERT_EQ(kept.pendingThreads.size(), 1u);
        EXPECT_EQ(kept.pendingThreads[0].title, keptTitle);
        EXPECT_EQ(testing::count(database, typing, {title}), 1) << "the last typing before the quit was lost";
        desktop->kill(window);
    }
}

TEST_F(QuitAppTest, EachWayOfQuittingEndsTheAssistantsCallThatRuns) {
    // The call runs until it is killed: the tool takes no notice of SIGTERM.
    codex.behave({{"exec", {{"mode", "ignoreTerm"}}}});
    const Date now{static_cast<double>(std::time(nullptr))};
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    for (const QuitWay& way : quitWays()) {
        SCOPED_TRACE(way.name);
        // What an earlier run left is not this run's.
        fs::remove_all(temporaryFolder());
        fs::create_directories(temporaryFolder());
        fs::remove(codex.executable().string() + ".calls");
        fs::remove(dataFolder / "memory.sqlite");
        // Half an hour ago a window of work was read and not yet written up: its account is due,
        // and the background pass asks the assistant for it at once.
        TarvikState state = setUpKeepingATask(now);
        state.accountBackfillCompletedAt = now;
        state.accountedWindowEnd = now.addingSeconds(-1800);
        LocalStateStore(dataFolder / "state.json").save(state);
        MemoryStore(dataFolder / "memory.sqlite")
            .storeObservations(std::vector<Observation>{testing::sampleObservation(
                "earlier", now.secondsSince1970 - 1700, "Text Editor", "Orion notes", "The Orion milestone notes.")});
        std::unique_ptr<TestDesktop::TrayHost> tray = desktop->startTrayHost();
        const std::string title = std::string(knownWindow) + " for " + way.name;
        TestDesktop::Program window = desktop->launch({TARVIK_GTK_TEST_WINDOW, "--title", title});
        ASSERT_TRUE(TestDesktop::waitForLine(window, "ready"));
        TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
        const std::optional<std::string> item = tray->waitForItem();
        ASSERT_TRUE(item) << TestDesktop::readAvailable(app);
        // The task window, which a launch from the desktop entry opens, asks at its first showing
        // for contact details in a modal sheet: Ctrl+Q quits from under it too.
        ASSERT_TRUE(desktop->waitForWindow("^Home$")) << TestDesktop::readAvailable(app);
        ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));
        ASSERT_TRUE(eventually([&] { return desktop->activate(window.processIdentifier); }, 10));
        // The call runs: the tool was started for it and its work folder is there.
        ASSERT_TRUE(eventually([&] { return codex.starts("exec") > 0; }, 90)) << TestDesktop::readAvailable(app);
        ASSERT_FALSE(toolProcesses().empty());
        ASSERT_FALSE(workFolders().empty());
        quit(*desktop, *tray, *item, app, way);
        EXPECT_THAT(toolProcesses(), ::testing::IsEmpty());
        EXPECT_THAT(workFolders(), ::testing::IsEmpty());
        EXPECT_EQ(saved().pendingThreads.size(), 1u);
        // A tool left behind does not outlive the test.
        for (const pid_t left : toolProcesses()) ::kill(left, SIGKILL);
        desktop->kill(window);
    }
}

// The set-ups a person has: each quit by SIGTERM, once the application runs with its task window
// open and has read the window in front, and half a second and a second after its launch, while
// start-up opens the database and builds the task window. Nothing in any of
// them may make the quit wait for a keyring, the assistant's tool or a bus: the goal is half a
// second, checked here with room for a loaded machine.
TEST_F(QuitAppTest, EverySetUpAPersonHasQuitsPromptly) {
    constexpr double bound = 1.0;
    struct SetUp {
        const char* name;
        bool keyring;
        bool tray;
        bool signedInCodex;
    };
    const Date now{static_cast<double>(std::time(nullptr))};
    for (const SetUp& setUp : {SetUp{"a keyring, a signed-in Codex and a panel", true, true, true},
                               SetUp{"a keyring and a signed-in Codex without a panel", true, false, true},
                               SetUp{"a panel without a keyring or Codex", false, true, false}}) {
        SCOPED_TRACE(setUp.name);
        TestDesktop::Options options;
        options.keyring = setUp.keyring;
        TARVIK_START_TEST_DESKTOP(desktop, options);
        std::unique_ptr<TestDesktop::TrayHost> tray = setUp.tray ? desktop->startTrayHost() : nullptr;
        std::map<std::string, std::string> environment = this->environment();
        if (!setUp.signedInCodex) environment["TARVIK_CODEX_PATH"] = (temp / "no-codex").string();
        TestDesktop::Program window = desktop->launch({TARVIK_GTK_TEST_WINDOW, "--title", knownWindow});
        ASSERT_TRUE(TestDesktop::waitForLine(window, "ready"));
        for (const double after : {0.0, 0.5, 1.0}) {
            const std::string when = after ? ", " + std::to_string(after).substr(0, 3) + " s after the launch" : "";
            SCOPED_TRACE(when);
            LocalStateStore(dataFolder / "state.json").save(setUpKeepingATask(now));
            TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment);
            if (after) {
                std::this_thread::sleep_for(std::chrono::duration<double>(after));
            } else {
                ASSERT_TRUE(desktop->waitForWindow("^Home$")) << TestDesktop::readAvailable(app);
                ASSERT_TRUE(eventually([&] { return desktop->activate(window.processIdentifier); }, 10));
                ASSERT_TRUE(eventually([&] { return testing::observationsOf(dataFolder / "memory.sqlite", knownWindow, "Orion milestone") > 0; },
                                       60))
                    << TestDesktop::readAvailable(app);
            }
            const auto asked = std::chrono::steady_clock::now();
            ASSERT_TRUE(signalled(app, SIGTERM));
            const std::optional<int> status = desktop->waitForExit(app, quitSeconds);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
            if (!status) desktop->kill(app);
            EXPECT_EQ(status, std::optional<int>(0)) << TestDesktop::readAvailable(app);
            EXPECT_LT(seconds, bound) << "the quit took " << seconds << " s";
            RecordProperty(setUp.name + when, std::to_string(seconds));
            std::fprintf(stderr, "%s%s: quit in %.3f s\n", setUp.name, when.c_str(), seconds);
            ASSERT_EQ(saved().pendingThreads.size(), 1u);
        }
        desktop->kill(window);
    }
}

TEST_F(QuitAppTest, AQuitIsHonouredAtEveryStageOfLoadingAHugeState) {
    // A task whose title is one string of 70 MB: reading it, and laying it out in the task window,
    // holds the main thread for tens of seconds.
    const Date now{static_cast<double>(std::time(nullptr))};
    TarvikState state = setUpKeepingATask(now);
    state.pendingThreads[0].title = std::string(70 * 1024 * 1024, 'x');
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    std::unique_ptr<TestDesktop::TrayHost> tray = desktop->startTrayHost();
    for (const double after : {0.5, 3.0, 6.0, 10.0}) {
        SCOPED_TRACE(::testing::PrintToString(after) + " s after the launch");
        LocalStateStore(dataFolder / "state.json").save(state);
        TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
        std::this_thread::sleep_for(std::chrono::duration<double>(after));
        ASSERT_TRUE(signalled(app, SIGTERM));
        const auto asked = std::chrono::steady_clock::now();
        const std::optional<int> status = desktop->waitForExit(app, quitSeconds);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        if (!status) desktop->kill(app);
        EXPECT_EQ(status, std::optional<int>(0)) << "ended after " << seconds << " s\n" << TestDesktop::readAvailable(app);
        // Nothing the person had is lost to the quit.
        const TarvikState kept = saved();
        ASSERT_EQ(kept.pendingThreads.size(), 1u);
        EXPECT_EQ(kept.pendingThreads[0].title.size(), state.pendingThreads[0].title.size());
    }
}

}  // namespace
}  // namespace tarvik
