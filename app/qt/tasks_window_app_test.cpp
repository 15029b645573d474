// The task window in the running application, driven as a person would: through the tray, a
// second launch, xdotool and the accessibility bus, on a private desktop.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agent_protocol/agent_socket.hpp"
#include "brain/brain_response_schema.hpp"
#include "memory/memory_store.hpp"
#include "model/local_state_store.hpp"
#include "platform/linux/xdg_autostart_login_item.hpp"
#include "support/accessible_person.hpp"
#include "support/accessible_reader.hpp"
#include "support/application_quit.hpp"
#include "support/appearance_portal.hpp"
#include "support/desktop_entry.hpp"
#include "support/fake_codex.hpp"
#include "support/observation_samples.hpp"
#include "support/schema_samples.hpp"
#include "support/state_samples.hpp"
#include "support/temp_data_folder.hpp"
#include "support/test_desktop.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using testing::AccessiblePerson;
using testing::eventually;
using testing::quitSeconds;
using testing::TempDataFolder;
using testing::TestDesktop;

constexpr const char* typedTitle = "Renew the studio lease";
constexpr const char* secondTitle = "Send the Orion budget";
// The window is read whole, hidden elements too: what a check finds gone is gone from the tree.
constexpr bool hiddenToo = true;

// What a command run on the test's desktop prints.
std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
        ::pclose(pipe);
    }
    return text;
}

// The visible window of that title, or "".
std::string windowID(const std::string& title) {
    std::string id = output("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -1");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
}

std::string geometry(const std::string& id) { return output("xdotool getwindowgeometry --shell " + id + " | grep -v SCREEN"); }

// A window's place and size on the screen, from the window manager: x, y, width, height.
std::array<int, 4> frameOf(const std::string& id) {
    std::array<int, 4> box{-1, -1, 0, 0};
    std::sscanf(geometry(id).c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &box[0], &box[1], &box[2], &box[3]);
    return box;
}

// The screen as it shows; an empty image, with the failure added, when it cannot be read.
TestDesktop::Image grab(TestDesktop& desktop) {
    std::string whyNot;
    std::optional<TestDesktop::Image> image = desktop.grab(whyNot);
    EXPECT_TRUE(image) << whyNot;
    return image ? std::move(*image) : TestDesktop::Image{};
}

using MenuEntry = TestDesktop::TrayHost::MenuEntry;

class TasksWindowAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        dataFolder = temp / "Tarvik";
        fs::create_directories(dataFolder);
        TarvikState state;
        state.preferences.screenAwarenessConsented = true;
        state.preferences.assistantHasWorked = true;
        state.preferences.onboardingCompletedVersion = 4;
        const Date now{static_cast<double>(std::time(nullptr))};
        state.pendingThreads = {testing::sampleTypedTask(typedTitle, now), testing::sampleTypedTask(secondTitle, now)};
        state.todoEntries = {{.threadID = state.pendingThreads[0].id, .addedAt = now}};
        LocalStateStore(dataFolder / "state.json").save(state);
    }

    virtual std::map<std::string, std::string> environment() const {
        return {{"TARVIK_DATA_DIRECTORY", dataFolder.string()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                {"TARVIK_CODEX_PATH", "/nonexistent"},
                {"HOME", (temp / "home").string()},
                {"XDG_CONFIG_HOME", (temp / "config").string()}};
    }

    // Every run of the application wrote no QML warning: each is a view that shows something
    // wrong or nothing.
    void TearDown() override {
        earlierLogs += TestDesktop::writtenSoFar(app);
        EXPECT_EQ(testing::qmlWarnings(earlierLogs), std::vector<std::string>{});
    }

    // Starts the application with `arguments`, keeping what an earlier run wrote.
    void start(TestDesktop& desktop, const std::vector<std::string>& arguments) {
        earlierLogs += TestDesktop::writtenSoFar(app);
        app = desktop.launchWithErrors(arguments, environment());
    }

    // Starts the application and waits until it listens on its agent socket, which it does once
    // started; false when it did not within the start limit.
    bool launch(TestDesktop& desktop) {
        start(desktop, {TARVIK_APP_PROGRAM});
        return eventually([&] { return fs::is_socket(AgentSocket::path(dataFolder)); }, 30);
    }

    // Starts the application under a tray host, as on a desktop with a panel: its tray item in
    // `item`; false when the item or the start did not come.
    bool startUnderTray(TestDesktop& desktop) {
        tray = desktop.startTrayHost();
        start(desktop, {TARVIK_APP_PROGRAM});
        item = tray->waitForItem();
        return item && eventually([&] { return fs::is_socket(AgentSocket::path(dataFolder)); }, 30);
    }

    // The first entry of the tray menu so labelled, at any depth; none when it has none.
    std::optional<MenuEntry> trayEntry(const std::string& label) const { return tray->waitForEntry(*item, label); }

    // A second launch brings the task window forward; answers its X window id. A launch that
    // comes while the first copy still starts up is answered once it has, so ask again.
    std::string openBySecondLaunch(TestDesktop& desktop) {
        std::string id;
        for (int attempt = 0; attempt < 4 && id.empty(); ++attempt) {
            TestDesktop::Program second = desktop.launchWithErrors({TARVIK_APP_PROGRAM}, environment());
            EXPECT_EQ(desktop.waitForExit(second, 20), 0);
            eventually([&] { return !(id = windowID("Home")).empty(); }, 8);
        }
        EXPECT_FALSE(id.empty()) << "the task window shows on its home page";
        return id;
    }

    TempDataFolder temp;
    fs::path dataFolder;
    std::unique_ptr<TestDesktop::TrayHost> tray;
    std::optional<std::string> item;
    TestDesktop::Program app;
    std::string earlierLogs;
};

TEST_F(TasksWindowAppTest, OpensWithItsRowsShowsThePauseAndKeepsItsFrameAcrossARestart) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    ASSERT_TRUE(startUnderTray(*desktop)) << TestDesktop::readAvailable(app);

    // Opened, the window lists the state's rows by their accessible names.
    std::string id = openBySecondLaunch(*desktop);
    ASSERT_FALSE(id.empty()) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));
    AccessiblePerson person(app.processIdentifier, hiddenToo);
    EXPECT_TRUE(eventually([&] {
        return person.shows(std::string("[b]") + typedTitle) && person.shows(std::string("[b]") + secondTitle);
    }, 20)) << person.describe();
    EXPECT_TRUE(person.shows("To-do list \u00b7 1")) << person.describe();
    EXPECT_TRUE(person.shows("Recents"));

    // A pause from the tray shows the paused line with its Resume button.
    const std::optional<MenuEntry> forAnHour = trayEntry("For 1 Hour");
    ASSERT_TRUE(forAnHour);
    ASSERT_TRUE(tray->click(*item, forAnHour->id));
    EXPECT_TRUE(eventually([&] { return person.shows("Screen Reading paused until ") && person.shows("[b]Resume"); }, 20))
        << person.describe();
    const std::optional<MenuEntry> resume = trayEntry("Resume Now");
    ASSERT_TRUE(resume);
    ASSERT_TRUE(tray->click(*item, resume->id));
    EXPECT_TRUE(eventually([&] {
        return !LocalStateStore(dataFolder / "state.json").load().preferences.observationPausedUntil.has_value();
    }, 20));

    // Moved and resized.
    ASSERT_EQ(desktop->run({"xdotool", "windowsize", id, "1000", "700", "windowmove", id, "50", "60"}), 0);
    std::string placed;
    EXPECT_TRUE(eventually([&] { return (placed = geometry(id)).find("WIDTH=1000") != std::string::npos; }, 10)) << placed;
    // The frame is kept once a move has settled.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(::kill(app.processIdentifier, 0), 0) << "the application runs on";

    // After a restart the window opens where it was left.
    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(app, quitSeconds), 0) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(launch(*desktop)) << TestDesktop::readAvailable(app);
    id = openBySecondLaunch(*desktop);
    ASSERT_FALSE(id.empty()) << TestDesktop::readAvailable(app);
    EXPECT_TRUE(eventually([&] {
        placed = geometry(id);
        return placed.find("WIDTH=1000") != std::string::npos && placed.find("HEIGHT=700") != std::string::npos &&
               placed.find("X=50") != std::string::npos && placed.find("Y=60") != std::string::npos;
    }, 10)) << placed;
    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(app, quitSeconds), 0);
}

TEST_F(TasksWindowAppTest, OpensFromTheTrayAndClosesIntoTheTray) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    ASSERT_TRUE(startUnderTray(*desktop)) << TestDesktop::readAvailable(app);

    // "Tasks…" opens the window on its home page, with the state's rows by their names.
    const auto openFromTray = [&] {
        const std::optional<MenuEntry> tasks = trayEntry("Tasks\u2026");
        EXPECT_TRUE(tasks) << "the tray offers the task window";
        if (!tasks || !tray->click(*item, tasks->id)) return std::string();
        std::string id;
        eventually([&] { return !(id = windowID("Home")).empty(); }, 20);
        return id;
    };
    const std::string id = openFromTray();
    ASSERT_FALSE(id.empty()) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));
    AccessiblePerson person(app.processIdentifier, hiddenToo);
    EXPECT_TRUE(eventually([&] {
        return person.shows(std::string("[b]") + typedTitle) && person.shows(std::string("[b]") + secondTitle);
    }, 20)) << person.describe();

    // Closed with its close button, the window goes and the application stays in the tray.
    desktop->closeWindow(static_cast<uint32_t>(std::stoul(id)));
    EXPECT_TRUE(eventually([&] { return windowID("Home").empty(); }, 10)) << "the window closes";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(::kill(app.processIdentifier, 0), 0) << "the application runs on";
    // The tray opens it again.
    EXPECT_FALSE(openFromTray().empty()) << TestDesktop::readAvailable(app);

    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(app, 30), 0) << TestDesktop::readAvailable(app);
}

// The application on the desktops people run, with and without a tray, launched from the desktop
// entry or at login: a person can always open it, find its window whole, and quit it.
class TasksWindowOnTheDesktopTest : public TasksWindowAppTest {
protected:
    void SetUp() override {
        TasksWindowAppTest::SetUp();
        // The window's one-time ask for contact details was answered.
        TarvikState state = LocalStateStore(dataFolder / "state.json").load();
        state.preferences.contactAsk = ContactAskState{.declined = true};
        LocalStateStore(dataFolder / "state.json").save(state);
    }
    std::map<std::string, std::string> environment() const override {
        std::map<std::string, std::string> values = TasksWindowAppTest::environment();
        values["PATH"] = (temp / "bin").string() + ":/usr/bin:/bin";
        return values;
    }

    // Starts `arguments` and waits for the task window, looking often so the wait can be timed;
    // its X id, or "" when none showed.
    std::string launchToWindow(TestDesktop& desktop, const std::vector<std::string>& arguments) {
        start(desktop, arguments);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string id;
        while ((id = windowID("Home")).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return id;
    }

    // Waits for the application to end on its own; true when it ended with 0.
    bool endsCleanly(TestDesktop& desktop) {
        const std::optional<int> status = desktop.waitForExit(app, 15);
        if (!status) {
            ::kill(app.processIdentifier, SIGKILL);
            desktop.waitForExit(app, 5);
        }
        return status == 0;
    }
};

TEST_F(TasksWindowOnTheDesktopTest, WithoutATrayTheTaskWindowOpensWhollyOnScreenCarriesTarviksIdentityAndQuitsFromItself) {
    // No tray host on this desktop, and a screen as narrow as the one the window once passed.
    TARVIK_START_TEST_DESKTOP(desktop, (TestDesktop::Options{.screen = "1600x1000"}));
    // A frame kept from a wider screen: its centre on this one, its right part past the edge.
    fs::create_directories(temp / "config" / "Tarvik");
    std::ofstream(temp / "config" / "Tarvik" / "Tarvik.conf") << "[General]\nTarvikTasks=@Rect(1000 170 996 660)\n";

    std::string window = launchToWindow(*desktop, {TARVIK_APP_PROGRAM});
    ASSERT_FALSE(window.empty()) << "without a tray the task window opens\n" << TestDesktop::readAvailable(app);
    int x = -1, y = -1, width = 0, height = 0;
    const std::string placed = geometry(window);
    ASSERT_EQ(std::sscanf(placed.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &x, &y, &width, &height), 4) << placed;
    EXPECT_TRUE(x >= 0 && y >= 0 && x + width <= 1600 && y + height <= 1000) << "wholly on the screen: " << placed;
    EXPECT_EQ(width, 996) << "moved, not shrunk";

    // A taskbar finds the application's icon and desktop entry on the window.
    const std::string identity = output("xprop -id " + window + " WM_CLASS _KDE_NET_WM_DESKTOP_FILE _NET_WM_ICON | cut -c1-120");
    EXPECT_NE(identity.find("WM_CLASS(STRING) = \"tarvik\", \"Tarvik\""), std::string::npos) << identity;
    EXPECT_NE(identity.find("_KDE_NET_WM_DESKTOP_FILE(UTF8_STRING) = \"com.vostrand.tarvik\""), std::string::npos) << identity;
    EXPECT_NE(identity.find("_NET_WM_ICON(CARDINAL) = "), std::string::npos) << identity;

    // Ctrl+Q in the window quits.
    ASSERT_TRUE(desktop->activate(app.processIdentifier));
    ASSERT_EQ(desktop->run({"xdotool", "key", "--clearmodifiers", "ctrl+q"}), 0);
    EXPECT_TRUE(endsCleanly(*desktop)) << TestDesktop::readAvailable(app);

    // So does Quit in the window's own menu, where the tray's is missing.
    window = launchToWindow(*desktop, {TARVIK_APP_PROGRAM});
    ASSERT_FALSE(window.empty()) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));
    AccessiblePerson person(app.processIdentifier);
    ASSERT_TRUE(eventually([&] { return person.shows("[b]Main Menu"); }, 20)) << person.describe();
    ASSERT_TRUE(person.press("Main Menu"));
    ASSERT_TRUE(eventually([&] { return person.shows("[b]Quit Tarvik"); }, 10)) << person.describe();
    ASSERT_TRUE(person.press("Quit Tarvik")) << person.describe();
    EXPECT_TRUE(endsCleanly(*desktop)) << TestDesktop::readAvailable(app);
}

// A panel that starts after Tarvik, as at a login where the autostart entry races it: the item
// goes into the tray once its host is there, and the task window stops saying there is no tray
// and leaves Quit to the tray's menu.
TEST_F(TasksWindowOnTheDesktopTest, ATrayHostThatAppearsAfterTheStartGetsTheItemAndTheWindowFollowsIt) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const std::string window = launchToWindow(*desktop, {TARVIK_APP_PROGRAM});
    ASSERT_FALSE(window.empty()) << "without a tray the task window opens\n" << TestDesktop::readAvailable(app);
    ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));
    AccessiblePerson person(app.processIdentifier);
    // The chat column's status line says there is no tray.
    const std::string noTray = "There is no tray on this desktop";
    ASSERT_TRUE(eventually([&] { return person.shows("[b]Main Menu"); }, 20)) << person.describe();
    ASSERT_TRUE(person.click("[b]Chat")) << person.describe();
    ASSERT_TRUE(eventually([&] { return person.mentions(noTray); }, 20)) << person.describe();

    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::unique_ptr<TestDesktop::TrayHost> tray = desktop->startTrayHost();
    const std::optional<std::string> item = tray->waitForItem();
    ASSERT_TRUE(item) << "the item goes into the tray that came\n" << TestDesktop::readAvailable(app);
    EXPECT_TRUE(TestDesktop::TrayHost::find(tray->menu(*item), "Quit Tarvik"));
    EXPECT_TRUE(eventually([&] { return !person.shows("[b]Main Menu") && !person.mentions(noTray); }, 10)) << person.describe();

    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_TRUE(endsCleanly(*desktop)) << TestDesktop::readAvailable(app);
}

TEST_F(TasksWindowOnTheDesktopTest, ALaunchFromTheDesktopEntryShowsTheTaskWindowALoginLaunchStaysQuietAndTheTrayItemOpensItsMenu) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    std::unique_ptr<TestDesktop::TrayHost> tray = desktop->startTrayHost();

    // At login, as the autostart entry that open at login writes starts it: no window.
    XdgAutostartLoginItem autostart({.program = TARVIK_APP_PROGRAM, .configHome = temp / "config", .configDirs = {{}}});
    autostart.setEnabled(true);
    const std::vector<std::string> atLogin = testing::desktopEntryExec(autostart.entryPath());
    ASSERT_EQ(atLogin.back(), "--autostart");
    start(*desktop, atLogin);
    const std::optional<std::string> item = tray->waitForItem();
    ASSERT_TRUE(item) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(eventually([&] { return fs::is_socket(AgentSocket::path(dataFolder)); }, 30)) << TestDesktop::readAvailable(app);
    EXPECT_FALSE(eventually([&] { return !windowID("Home").empty(); }, 5)) << "a start at login stays quiet";

    // A click on the tray item opens its menu: a pop-up window at the pointer.
    const auto shownPopups = [&] {
        return output("for w in $(xdotool search --onlyvisible --pid " + std::to_string(app.processIdentifier) +
                      " 2>/dev/null); do xwininfo -id $w; done | grep -c 'Override Redirect State: yes'");
    };
    EXPECT_EQ(shownPopups(), "0\n");
    ASSERT_TRUE(tray->activate(*item, 600, 10));
    EXPECT_TRUE(eventually([&] { return shownPopups() == "1\n"; }, 10)) << "the menu shows";
    desktop->run({"xdotool", "key", "Escape"});
    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_TRUE(endsCleanly(*desktop)) << TestDesktop::readAvailable(app);

    // From the application launcher: the packaged desktop entry's command, found on the path.
    const std::vector<std::string> fromLauncher =
        testing::desktopEntryExec(fs::path(TARVIK_SOURCE_DIR) / "packaging" / "com.vostrand.tarvik.desktop");
    ASSERT_EQ(fromLauncher, std::vector<std::string>{"tarvik"});
    fs::create_directories(temp / "bin");
    fs::create_symlink(TARVIK_APP_PROGRAM, temp / "bin" / "tarvik");
    const auto started = std::chrono::steady_clock::now();
    const std::string window = launchToWindow(*desktop, {(temp / "bin" / "tarvik").string()});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_FALSE(window.empty()) << "the task window shows\n" << TestDesktop::readAvailable(app);
    RecordProperty("launch_to_task_window_seconds", std::to_string(seconds));
    std::printf("launch to task window: %.2f s\n", seconds);
    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_TRUE(endsCleanly(*desktop)) << TestDesktop::readAvailable(app);
}

// The application with the Codex stand-in as its assistant, on a state of the test's making.
class TasksWindowWithAssistantTest : public TasksWindowAppTest {
protected:
    std::map<std::string, std::string> environment() const override {
        std::map<std::string, std::string> values = TasksWindowAppTest::environment();
        values["TARVIK_CODEX_PATH"] = codex.executable().string();
        return values;
    }
    void save(const TarvikState& state) const { LocalStateStore(dataFolder / "state.json").save(state); }

    // The window's first showing asks once for contact details; "Not now" (Escape) answers it.
    void answerTheContactSheet(TestDesktop& desktop, AccessiblePerson& person) {
        ASSERT_TRUE(eventually([&] { return person.shows("[b]Email me about updates"); }, 20)) << person.describe();
        ASSERT_TRUE(desktop.activate(app.processIdentifier));
        ASSERT_EQ(desktop.run({"xdotool", "key", "Escape"}), 0);
        EXPECT_TRUE(eventually([&] { return !person.shows("[b]Email me about updates"); }, 10));
    }

    // The window's X id, once it shows.
    std::string shownWindow(const std::string& title) {
        std::string id;
        eventually([&] { return !(id = windowID(title)).empty(); }, 10);
        return id;
    }

    // Ends the application with the window hidden first: while its own window has the focus,
    // its screen reading asks the application's own accessibility tree, and a quit then waits
    // for those calls to time out.
    void quit(TestDesktop& desktop, const std::string& window) {
        desktop.run({"xdotool", "windowunmap", "--sync", window});
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
        EXPECT_EQ(desktop.waitForExit(app, 30), 0) << TestDesktop::readAvailable(app);
    }

    testing::FakeCodex codex{temp.path() / "bin"};
};

TEST_F(TasksWindowWithAssistantTest, TalkToTarvikOpensTheChatColumnAndAMessageGetsItsReplyAndItsUndo) {
    // The reply puts the second row on the To-do list.
    const std::string second = LocalStateStore(dataFolder / "state.json").load().pendingThreads.at(1).id.text();
    Json answer = testing::sampleAnswer(parseJson(BrainResponseSchema::forPurpose(BrainPurpose::chat)));
    answer["reply"] = "Your afternoon is free.";
    answer["todoChanges"] = Json::array({Json{{"action", "add"}, {"id", second}}});
    codex.behave({{"exec", {{"answer", answer}}}});
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    ASSERT_TRUE(startUnderTray(*desktop)) << TestDesktop::readAvailable(app);

    // "Talk to Tarvik" brings the window with its chat column open.
    const std::optional<MenuEntry> talk = trayEntry("Talk to Tarvik");
    ASSERT_TRUE(talk);
    ASSERT_TRUE(tray->click(*item, talk->id));
    const std::string id = shownWindow("Home");
    ASSERT_FALSE(id.empty()) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));
    AccessiblePerson person(app.processIdentifier, hiddenToo);
    // The column and its tool bar items: the pet mark and the conversation search.
    EXPECT_TRUE(eventually([&] {
        return person.shows("Chat") && person.shows("Search") && person.shows("Tarvik is ") && person.shows("[b]Send message");
    }, 20)) << person.describe();
    // Opened, the window is wider by the column, as far as the screen allows.
    std::string placed;
    EXPECT_TRUE(eventually([&] {
        placed = geometry(id);
        return placed.find("WIDTH=1336") != std::string::npos || placed.find("WIDTH=1280") != std::string::npos;
    }, 10)) << placed;

    // Typed into the composer at the column's foot and sent with Enter.
    answerTheContactSheet(*desktop, person);
    ASSERT_EQ(desktop->run({"xdotool", "mousemove", "--window", id, "1100", "630", "click", "1"}), 0);
    ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "20", "What is left for today?"}), 0);
    ASSERT_EQ(desktop->run({"xdotool", "key", "Return"}), 0);
    EXPECT_TRUE(eventually([&] {
        return person.mentions("What is left for today?") && person.mentions("Your afternoon is free.");
    }, 30)) << person.describe();
    ASSERT_TRUE(codex.ranExec());
    EXPECT_NE(codex.lastExec()["prompt"].get<std::string>().find("What is left for today?"), std::string::npos);

    // Under the reply, its change and Undo (hidden buttons stay in the toolkit's tree, so only
    // what shows is read); Undo takes the row off the list again.
    const std::string chip = std::string("Added to To-do: ") + secondTitle;
    testing::AccessibleReader reader(app.processIdentifier, true);
    std::vector<std::string> found;
    EXPECT_TRUE(eventually([&] {
        found = reader.names();
        return reader.shows(chip) && std::count(found.begin(), found.end(), "Undo") == 1 && reader.shows("To-do list \u00b7 2");
    }, 10)) << ::testing::PrintToString(found);
    EXPECT_TRUE(reader.press("Undo", true));
    EXPECT_TRUE(eventually([&] {
        found = reader.names();
        return std::count(found.begin(), found.end(), "Undo") == 0 && reader.shows("To-do list \u00b7 1");
    }, 10)) << ::testing::PrintToString(found);
    quit(*desktop, id);
}

TEST_F(TasksWindowWithAssistantTest, AFirstRunShowsTheGuideUntilTheFirstRealRow) {
    TarvikState state;
    state.preferences.screenAwarenessConsented = true;
    state.preferences.onboardingCompletedVersion = 4;
    state.preferences.firstRunGuideStartedAt = Date{static_cast<double>(std::time(nullptr))};
    save(state);
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    ASSERT_TRUE(launch(*desktop)) << TestDesktop::readAvailable(app);

    // Opened, home is the first-run page: the guide's steps and the example rows.
    std::string id = openBySecondLaunch(*desktop);
    ASSERT_FALSE(id.empty()) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));
    AccessiblePerson person(app.processIdentifier, hiddenToo);
    EXPECT_TRUE(eventually([&] {
        return person.shows("Example: Book a passport renewal appointment") && person.shows("Set up, Done");
    }, 20)) << person.describe();
    // A screen reader reads the page's lines and the contact sheet's heading and note as they show.
    for (const char* line : {"Nothing to do. Keep working, and rows come here.",
                             "Tarvik reads the text on your screen as you work, and lists what you left unfinished.",
                             "Hi, I'm Tovan", "I never see your screen. I store only what you type here."})
        EXPECT_TRUE(eventually([&] { return person.shows(line); }, 10)) << line << "\n" << person.describe();

    // The first task typed into the page's field is the first real row: the ordinary home page.
    answerTheContactSheet(*desktop, person);
    ASSERT_EQ(desktop->run({"xdotool", "mousemove", "--window", id, "500", "400"}), 0);
    ASSERT_EQ(desktop->run({"xdotool", "key", "ctrl+n"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "20", typedTitle}), 0);
    ASSERT_EQ(desktop->run({"xdotool", "key", "Return"}), 0);
    EXPECT_TRUE(eventually([&] {
        return person.shows(std::string("[b]") + typedTitle) && !person.shows("Example: ") && !person.shows("Set up, Done");
    }, 20)) << person.describe();
    EXPECT_TRUE(person.shows("To-do list \u00b7 1")) << person.describe();
    quit(*desktop, id);
}

// A row the task pass made from a capture of a page: the capture is in the memory database and
// the row names the page as where its work reopens, and the application of the capture only by
// its name. The desktop's browser is the test's own, which writes down what it was asked to open.
class TasksWindowWithCaptureTest : public TasksWindowWithAssistantTest {
protected:
    static constexpr const char* rowTitle = "Review the launch plan";
    static constexpr const char* page = "https://docs.example.com/launch-plan";

    void SetUp() override {
        TasksWindowWithAssistantTest::SetUp();
        const Date now{static_cast<double>(std::time(nullptr))};
        Observation capture = testing::sampleObservation("capture-1", now.secondsSince1970 - 120, "Web Browser",
                                                         "Launch plan", "The launch plan, second draft.");
        capture.sourceMetadata.bundleIdentifier = "test-browser";
        capture.sourceMetadata.documentURL = page;
        MemoryStore(dataFolder / "memory.sqlite").storeObservations(std::vector<Observation>{capture});

        PendingThread row = testing::sampleRow(rowTitle, ThreadStatus::pending, now.addingSeconds(-120));
        WorkPresentation presentation;
        presentation.summary = "The second draft waits for your review.";
        row.workPresentation = presentation;
        row.sourceApp = "Web Browser";
        row.sourceObservationIDs = {"capture-1"};
        row.destination = WorkDestination{.url = page, .route = WorkDestinationRoute::browserHTTPS,
                                          .sourceObservationID = "capture-1", .observedAt = capture.timestamp,
                                          .selectedAt = capture.timestamp};
        TarvikState state = LocalStateStore(dataFolder / "state.json").load();
        state.pendingThreads = {row};
        state.todoEntries = {{.threadID = row.id, .addedAt = now}};
        LocalStateStore(dataFolder / "state.json").save(state);

        // The browser: a desktop entry that records its address, with an icon of its own, as
        // the default for web pages.
        const fs::path applications = temp / "data" / "applications";
        fs::create_directories(applications);
        fs::create_directories(temp / "config");
        std::ofstream(temp / "browser.xpm") << "/* XPM */\nstatic char *b[] = {\"2 2 1 1\", \"x c #3366cc\", \"xx\", \"xx\"};\n";
        std::ofstream(applications / "test-browser.desktop")
            << "[Desktop Entry]\nType=Application\nName=Web Browser\nIcon=" << (temp / "browser.xpm").string()
            << "\nExec=sh -c 'printf %%s \"$1\" > " << opened().string() << "' sh %u\nMimeType=x-scheme-handler/https;\n";
        std::ofstream(temp / "config" / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/https=test-browser.desktop\n";
    }

    std::map<std::string, std::string> environment() const override {
        std::map<std::string, std::string> values = TasksWindowWithAssistantTest::environment();
        values["XDG_DATA_HOME"] = (temp / "data").string();
        return values;
    }

    fs::path opened() const { return temp / "opened.txt"; }
};

TEST_F(TasksWindowWithCaptureTest, ARowFromACaptureOffersOpenAndShowsItsApplication) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    ASSERT_TRUE(launch(*desktop)) << TestDesktop::readAvailable(app);
    const std::string id = openBySecondLaunch(*desktop);
    ASSERT_FALSE(id.empty()) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));

    // Shown, the row learns where its work reopens and which application the capture was of.
    AccessiblePerson person(app.processIdentifier);
    const std::string open = std::string("[b]Open ") + rowTitle;
    EXPECT_TRUE(eventually([&] { return person.shows(open) && person.shows("Web Browser"); }, 20)) << person.describe();
    // Its summary line under the title is read too.
    EXPECT_TRUE(person.shows("The second draft waits for your review.")) << person.describe();
    EXPECT_TRUE(eventually([&] {
        const TarvikState saved = LocalStateStore(dataFolder / "state.json").load();
        return !saved.pendingThreads.empty() && saved.pendingThreads[0].sourceBundleIdentifier == "test-browser";
    }, 10));

    // Open hands the page to the browser.
    answerTheContactSheet(*desktop, person);
    ASSERT_TRUE(person.press(std::string("Open ") + rowTitle)) << person.describe();
    std::string address;
    EXPECT_TRUE(eventually([&] {
        std::ifstream in(opened());
        address.assign(std::istreambuf_iterator<char>(in), {});
        return address == page;
    }, 20)) << address;
    quit(*desktop, id);
}

// The task window on a desktop with a window manager, looked at on the screen itself: where the
// lifted copy of a dragged row goes, the colours of its tooltips, and where the window goes as
// its chat column opens.
class TasksWindowOnScreenTest : public TasksWindowOnTheDesktopTest {
protected:
    // Starts the window manager and the application, and waits for the task window and its
    // accessibility tree; false when either did not come.
    bool open(TestDesktop& desktop) {
        if (!desktop.startWindowManager()) return false;
        window = launchToWindow(desktop, {TARVIK_APP_PROGRAM});
        if (window.empty() || !desktop.waitForAccessibleApplication(app.processIdentifier)) return false;
        person.emplace(app.processIdentifier);
        return eventually([&] { return person->shows(std::string("[b]") + typedTitle); }, 20);
    }

    // What the application logged so far; a QML warning there is a fault of the window.
    void expectNoQmlWarning() {
        log += TestDesktop::readAvailable(app);
        EXPECT_EQ(log.find(".qml:"), std::string::npos) << log;
    }

    void quit(TestDesktop& desktop) {
        expectNoQmlWarning();
        ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
        EXPECT_TRUE(endsCleanly(desktop)) << TestDesktop::readAvailable(app);
    }

    std::string window;
    std::optional<AccessiblePerson> person;
    std::string log;
};

// Lightness of a pixel, 0 to 255.
int lightness(const uint8_t* pixel) { return (pixel[0] * 30 + pixel[1] * 59 + pixel[2] * 11) / 100; }

// Where the part `box` (x, y, width, height) of `before` shows in `after`, searched within
// `reach` pixels left and up and `reach` plus `far` right and down: the offset at which the two
// differ least.
std::pair<int, int> foundAt(const TestDesktop::Image& before, const TestDesktop::Image& after, std::array<int, 4> box,
                            int reach, std::pair<int, int> far) {
    long best = -1;
    std::pair<int, int> offset{0, 0};
    for (int dy = -reach; dy <= reach + far.second; ++dy) {
        for (int dx = -reach; dx <= reach + far.first; ++dx) {
            if (box[0] + dx < 0 || box[1] + dy < 0 || box[0] + box[2] + dx > after.width || box[1] + box[3] + dy > after.height)
                continue;
            long difference = 0;
            for (int y = box[1]; y < box[1] + box[3] && (best < 0 || difference < best); ++y)
                for (int x = box[0]; x < box[0] + box[2]; ++x)
                    difference += std::abs(lightness(before.at(x, y)) - lightness(after.at(x + dx, y + dy)));
            if (best < 0 || difference < best) {
                best = difference;
                offset = {dx, dy};
            }
        }
    }
    return offset;
}

// Presses the row whose title is named `row` and carries it 20 points right and 20 down, then on,
// in small steps as a hand moves: its lifted copy is found on the screen where the row was,
// moved by as much as the pointer, each time. Then lets it go. The copy is found by how the
// title looks, so the row's title starts unlike those of the rows around it.
void expectTheLiftedCopyFollowsThePointer(TestDesktop& desktop, AccessiblePerson& person, const std::string& row) {
    std::optional<std::array<int, 4>> title;
    // Where it stays once the window has settled.
    ASSERT_TRUE(eventually([&] {
        const auto earlier = person.extents(row);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        title = person.extents(row);
        return title && title == earlier;
    }, 20)) << person.describe();
    // Pointer away, so the row shows as it rests.
    ASSERT_EQ(desktop.run({"xdotool", "mousemove", "--sync", "5", "5"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const TestDesktop::Image before = grab(desktop);
    // The title's first 160 points: the copy is 2 % larger about its middle, which moves them by
    // a few points at most.
    const auto [x, y, width, height] = *title;
    const std::array<int, 4> face{x, y + 2, std::min(width, 160), std::max(4, height - 4)};
    const int pressX = x + std::min(width, 160) / 2;
    const int pressY = y + height / 2;
    ASSERT_EQ(desktop.run({"xdotool", "mousemove", "--sync", std::to_string(pressX), std::to_string(pressY), "mousedown", "1"}), 0);
    // In small steps, as a hand moves.
    std::pair<int, int> at{0, 0};
    const auto carryTo = [&](int dx, int dy) {
        for (int step = 1; step <= 5; ++step) {
            desktop.run({"xdotool", "mousemove", "--sync", std::to_string(pressX + at.first + (dx - at.first) * step / 5),
                         std::to_string(pressY + at.second + (dy - at.second) * step / 5)});
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        at = {dx, dy};
        // The lift grows in over 0.15 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    };
    for (const std::pair<int, int>& carried : {std::pair{20, 20}, std::pair{60, 90}}) {
        SCOPED_TRACE(::testing::PrintToString(carried));
        carryTo(carried.first, carried.second);
        const std::pair<int, int> found = foundAt(before, grab(desktop), face, 30, {320, 200});
        EXPECT_LE(std::abs(found.first - carried.first), 5) << "the copy is at " << ::testing::PrintToString(found);
        EXPECT_LE(std::abs(found.second - carried.second), 3) << "the copy is at " << ::testing::PrintToString(found);
    }
    ASSERT_EQ(desktop.run({"xdotool", "mouseup", "1"}), 0);
}

// A row pressed and carried 20 points right and 20 down: its lifted copy is found on the screen
// where the row was, moved by as much as the pointer, and it keeps following the pointer.
TEST_F(TasksWindowOnScreenTest, ADraggedRowsLiftedCopyStartsOverTheRowAndFollowsThePointer) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    ASSERT_TRUE(open(*desktop)) << TestDesktop::readAvailable(app);
    expectTheLiftedCopyFollowsThePointer(*desktop, *person, std::string("[b]") + typedTitle);
    quit(*desktop);
}

// Opens the chat column of the task window `window`, which stands so near the right edge of the
// screen, `screenWidth` wide, that the column would pass it: the window grows by the column and
// stays wholly on its screen at the same height (it moves left by as much as it would pass).
void expectTheChatColumnOpensOnTheScreen(AccessiblePerson& person, const std::string& window, int screenWidth) {
    constexpr int column = 340;
    const std::array<int, 4> closed = frameOf(window);
    ASSERT_GT(closed[0] + closed[2] + column, screenWidth) << "the window starts near the right edge: " << geometry(window);
    ASSERT_TRUE(person.click("[b]Chat")) << person.describe();
    std::array<int, 4> opened{};
    EXPECT_TRUE(eventually([&] { return (opened = frameOf(window))[2] == closed[2] + column; }, 10)) << geometry(window);
    // Settled: the window manager has placed it where it was asked to be.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    opened = frameOf(window);
    EXPECT_GE(opened[0], 0) << geometry(window);
    EXPECT_LE(opened[0] + opened[2], screenWidth) << "the window passes the screen's right edge: " << geometry(window);
    EXPECT_EQ(opened[1], closed[1]) << geometry(window);
}

// Placed near the screen's right edge, the window grows by the chat column as it opens and stays
// wholly on its screen: it moves left by as much as it would pass the edge.
TEST_F(TasksWindowOnScreenTest, OpeningTheChatColumnNearTheScreensRightEdgeKeepsTheWindowOnTheScreen) {
    TARVIK_START_TEST_DESKTOP(desktop, (TestDesktop::Options{.screen = "1600x1000"}));
    fs::create_directories(temp / "config" / "Tarvik");
    std::ofstream(temp / "config" / "Tarvik" / "Tarvik.conf") << "[General]\nTarvikTasks=@Rect(560 120 996 660)\n";
    ASSERT_TRUE(open(*desktop)) << TestDesktop::readAvailable(app);
    ASSERT_EQ(frameOf(window)[2], 996) << geometry(window);
    expectTheChatColumnOpensOnTheScreen(*person, window, 1600);
    quit(*desktop);
}

// Rests the pointer on the control `name` until its tooltip, which says `tip`, shows, and answers
// the tooltip's ground and text as lightness: the commonest and the farthest from it inside the
// box the tooltip has on the accessibility bus, its frame left out. Read inside the tooltip
// itself: a tooltip as dark as the column it opens over changes only its text and frame, and the
// control and its row change under the pointer. None when no tooltip showed.
std::optional<std::pair<int, int>> tooltipLightness(TestDesktop& desktop, AccessiblePerson& person, const std::string& name,
                                                    const std::string& tip) {
    const std::optional<std::pair<int, int>> control = person.centre(name);
    if (!control) return std::nullopt;
    desktop.run({"xdotool", "mousemove", "--sync", std::to_string(control->first), std::to_string(control->second)});
    // The tooltip comes last in the tree, over the window; the longest delay of a tooltip is 0.7 s.
    // Read once it holds still: the one tooltip of the window takes its place and size for a new
    // text after it shows.
    std::optional<std::array<int, 4>> box;
    std::optional<TestDesktop::Image> image;
    std::string whyNot;
    const bool shown = eventually([&] {
        const std::optional<std::array<int, 4>> first = person.extents(tip, true);
        if (!first || person.centre(tip, true) == control) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        image = desktop.grab(whyNot);
        box = person.extents(tip, true);
        return image && box == first;
    }, 6);
    desktop.run({"xdotool", "mousemove", "--sync", "2", "2"});
    if (!shown) return std::nullopt;
    const auto [x, y, width, height] = *box;
    std::map<int, int> counts;
    for (int row = std::max(0, y + 3); row < std::min(image->height, y + height - 3); ++row)
        for (int column = std::max(0, x + 3); column < std::min(image->width, x + width - 3); ++column)
            ++counts[lightness(image->at(column, row))];
    if (counts.empty()) return std::nullopt;
    const int ground = std::max_element(counts.begin(), counts.end(), [](auto a, auto b) { return a.second < b.second; })->first;
    int text = ground;
    for (const auto& [value, count] : counts)
        if (count >= 3 && std::abs(value - ground) > std::abs(text - ground)) text = value;
    return std::pair{ground, text};
}

// The application draws dark whatever the desktop prefers, and so do its tooltips: however the
// desktop says what it prefers, and when it changes its mind while the application runs. The
// controls are the sidebar's, the toolbar's and the chat column's, whose tooltip opens over a
// ground as dark as its own.
TEST_F(TasksWindowOnScreenTest, TooltipsAreDarkInTheDarkWindowWhateverTheDesktopPrefers) {
    fs::create_directories(temp / "config" / "Tarvik");
    std::ofstream(temp / "config" / "Tarvik" / "Tarvik.conf") << "[General]\nTarvikTasksChatColumnOpen=true\n";
    {
        TarvikState state = LocalStateStore(dataFolder / "state.json").load();
        state.tracks.push_back(testing::sampleTrack("Orion launch", {state.pendingThreads[1].id}));
        LocalStateStore(dataFolder / "state.json").save(state);
    }
    struct Desktop {
        const char* name;
        // The portal's color-scheme; none: no portal, and the toolkit's own light palette decides.
        std::optional<uint32_t> scheme;
        std::optional<uint32_t> switchedTo;
    };
    const Desktop desktops[] = {
        {"without a portal", std::nullopt, std::nullopt},
        {"preferring light", 2, std::nullopt},
        {"preferring dark", 1, std::nullopt},
        {"switching to light", 1, 2},
        {"switching to dark", 2, 1},
    };
    for (const Desktop& preference : desktops) {
        SCOPED_TRACE(preference.name);
        TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
        std::optional<testing::AppearancePortal> portal;
        if (preference.scheme) portal.emplace(desktop->sessionBusAddress(), *preference.scheme);
        ASSERT_TRUE(open(*desktop)) << TestDesktop::readAvailable(app);
        ASSERT_TRUE(eventually([&] { return person->shows("[b]Send message") && person->shows("[b]Show Orion launch"); }, 20))
            << person->describe();
        if (preference.switchedTo) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            portal->change(*preference.switchedTo);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        // Each control and what its tooltip says.
        const std::pair<const char*, const char*> controls[] = {{"[b]Send message", "Send message"},
                                                                {"[b]Hide Sidebar", "Hide Sidebar"},
                                                                {"[b]Show Orion launch", "Show Orion launch"},
                                                                {"Search", "Search conversation"}};
        for (const auto& [control, says] : controls) {
            SCOPED_TRACE(control);
            const std::optional<std::pair<int, int>> tip = tooltipLightness(*desktop, *person, control, says);
            ASSERT_TRUE(tip) << "no tooltip showed: " << person->describe();
            EXPECT_LT(tip->first, 90) << "the tooltip's ground is light";
            EXPECT_GT(tip->second, 150) << "its text does not read on it";
        }
        quit(*desktop);
        person.reset();
    }
}

// Every control of the task window that has a tooltip, in the dark appearance: each tooltip is
// dark, the "Updates every 10 min" pill's too, also right after its card closes; and the sidebar
// toggle's tooltip says what a press does now, "Show Sidebar" once the sidebar is hidden.
TEST_F(TasksWindowOnScreenTest, EveryTooltipOfTheTaskWindowIsDarkInTheDarkAppearance) {
    fs::create_directories(temp / "config" / "Tarvik");
    std::ofstream(temp / "config" / "Tarvik" / "Tarvik.conf") << "[General]\nTarvikTasksChatColumnOpen=true\n";
    {
        TarvikState state = LocalStateStore(dataFolder / "state.json").load();
        state.tracks.push_back(testing::sampleTrack("Orion launch", {state.pendingThreads[1].id}));
        LocalStateStore(dataFolder / "state.json").save(state);
    }
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    testing::AppearancePortal portal(desktop->sessionBusAddress(), 1);
    ASSERT_TRUE(open(*desktop)) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(eventually([&] { return person->shows("[b]Send message") && person->shows("[b]Show Orion launch"); }, 20))
        << person->describe();
    const auto rest = [&](const std::string& on) {
        const std::optional<std::pair<int, int>> at = person->centre(on);
        return at && desktop->run({"xdotool", "mousemove", "--sync", std::to_string(at->first), std::to_string(at->second)}) == 0;
    };
    const std::string row = std::string("[b]") + typedTitle;
    struct Control {
        std::string name;
        std::string says;
        // Done first: what brings the control out or into the state looked at.
        std::function<bool()> before;
    };
    const Control controls[] = {
        {"[b]Updates every 10 min", "Tarvik waits to see the whole picture", nullptr},
        // Its card opened and closed again by the pill itself.
        {"[b]Updates every 10 min", "Tarvik waits to see the whole picture", [&] {
             const std::optional<std::pair<int, int>> at = person->centre("[b]Updates every 10 min");
             if (!at) return false;
             const std::vector<std::string> press = {"xdotool", "mousemove", std::to_string(at->first), std::to_string(at->second), "click", "1"};
             if (desktop->run(press) != 0 || !eventually([&] { return person->mentions("You get better tasks"); }, 10)) return false;
             std::this_thread::sleep_for(std::chrono::milliseconds(300));
             return desktop->run(press) == 0;
         }},
        {"[b]Settings", "Open settings", nullptr},
        {"[b]Send message", "Send message", nullptr},
        {"Search", "Search conversation", nullptr},
        {"[b]Show Orion launch", "Show Orion launch", nullptr},
        // A row's own buttons show while the pointer is on the row.
        {"[b]Remove from To-do list", "Remove from To-do list", [&] { return rest(row); }},
        {"[b]Mark " + std::string(typedTitle) + " done", "Mark done", [&] { return rest(row); }},
        {"[b]Hide Sidebar", "Hide Sidebar", nullptr},
        // Pressed, the toggle hides the sidebar and its tooltip says what the next press does.
        // Pressed as the pointer comes to it, before its tooltip shows, the toggle hides the
        // sidebar; the tooltip that then shows says what the next press does.
        {"[b]Show Sidebar", "Show Sidebar", [&] {
             const std::optional<std::pair<int, int>> at = person->centre("[b]Hide Sidebar");
             return at &&
                    desktop->run({"xdotool", "mousemove", "--sync", std::to_string(at->first), std::to_string(at->second), "click", "1"}) == 0 &&
                    eventually([&] { return person->shows("[b]Show Sidebar"); }, 10);
         }},
    };
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name + (control.before ? ", after its step" : ""));
        if (control.before) {
            ASSERT_TRUE(control.before()) << person->describe();
        }
        const std::optional<std::pair<int, int>> tip = tooltipLightness(*desktop, *person, control.name, control.says);
        ASSERT_TRUE(tip) << "no tooltip saying " << control.says << " showed: " << person->describe();
        EXPECT_LT(tip->first, 90) << "the tooltip's ground is light";
        EXPECT_GT(tip->second, 150) << "its text does not read on it";
    }
    quit(*desktop);
}

// The task window with a To-do list of five rows and two more rows in Recents, under a window
// manager, for what the copy key copies: the row under the pointer.
class TasksWindowCopyTest : public TasksWindowOnScreenTest {
protected:
    static inline const std::vector<std::string> todo = {"Alder fence repair", "Birch table order", "Cedar roof quote",
                                                         "Damson jam labels", "Elm tree survey"};
    static inline const std::vector<std::string> recents = {"Fig harvest plan", "Gorse clearing walk"};

    void SetUp() override {
        TasksWindowOnScreenTest::SetUp();
        TarvikState state = LocalStateStore(dataFolder / "state.json").load();
        const Date now{static_cast<double>(std::time(nullptr))};
        state.pendingThreads.clear();
        state.todoEntries.clear();
        // The first is the oldest; Recents lists the newest first.
        double age = 3600;
        for (const std::vector<std::string>* titles : {&todo, &recents}) {
            for (const std::string& title : *titles) {
                state.pendingThreads.push_back(testing::sampleTypedTask(title, Date{now.secondsSince1970 - (age -= 60)}));
                if (titles == &todo) state.todoEntries.push_back({.threadID = state.pendingThreads.back().id, .addedAt = now});
            }
        }
        LocalStateStore(dataFolder / "state.json").save(state);
    }

    bool openList(TestDesktop& desktop) {
        if (!desktop.startWindowManager()) return false;
        window = launchToWindow(desktop, {TARVIK_APP_PROGRAM});
        if (window.empty() || !desktop.waitForAccessibleApplication(app.processIdentifier)) return false;
        person.emplace(app.processIdentifier);
        return eventually([&] { return person->shows("[b]" + todo.back()) && person->shows("[b]" + recents.back()); }, 20);
    }

    bool activateWindow(TestDesktop& desktop) { return desktop.run({"xdotool", "windowactivate", "--sync", window}) == 0; }

    // The row whose head holds the pointer, once the rows stand still; "" over none.
    std::string rowUnderThePointer() {
        int x = -1, y = -1;
        std::sscanf(output("xdotool getmouselocation --shell").c_str(), "X=%d Y=%d", &x, &y);
        std::string found;
        std::vector<std::array<int, 4>> earlier;
        eventually([&] {
            std::vector<std::array<int, 4>> boxes;
            found.clear();
            for (const std::vector<std::string>* titles : {&todo, &recents}) {
                for (const std::string& title : *titles) {
                    const std::optional<std::array<int, 4>> box = person->extents("[b]" + title);
                    boxes.push_back(box.value_or(std::array<int, 4>{}));
                    if (box && x >= (*box)[0] && x < (*box)[0] + (*box)[2] && y >= (*box)[1] && y < (*box)[1] + (*box)[3]) found = title;
                }
            }
            const bool still = boxes == earlier;
            earlier = boxes;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return still;
        }, 10);
        return found;
    }

    // Ctrl+C, then what the clipboard holds.
    std::string copied(TestDesktop& desktop) {
        // The clipboard first holds a text of no row's.
        ::system("printf 'nothing copied' | xclip -selection clipboard >/dev/null 2>&1 &");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        desktop.run({"xdotool", "key", "--clearmodifiers", "ctrl+c"});
        std::string pasted;
        eventually([&] { return (pasted = output("xclip -o -selection clipboard 2>/dev/null")).find("nothing copied") == std::string::npos; }, 5);
        return pasted;
    }
};

// A To-do row dragged down the list and dropped, and a row marked done then put back with Undo:
// each time the pointer rests where the person left it, and Ctrl+C copies the row under it, not
// the row that slid into the place the drag started from, nor nothing.
TEST_F(TasksWindowCopyTest, AfterADropAndAfterUndoCtrlCCopiesTheRowUnderThePointer) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    ASSERT_TRUE(openList(*desktop)) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(activateWindow(*desktop));

    ASSERT_TRUE(person->drag("[b]" + todo[0], "[b]" + todo[3], 1)) << person->describe();
    std::string under = rowUnderThePointer();
    ASSERT_NE(under, "") << "the pointer rests on a row after the drop: " << person->describe();
    std::string pasted = copied(*desktop);
    EXPECT_NE(pasted.find(under), std::string::npos) << "after the drop, with the pointer on " << under << ", Ctrl+C copied: " << pasted;

    // A row marked done from its own button closes in place; Undo brings it back under the pointer.
    const std::string closed = todo[2];
    const std::optional<std::pair<int, int>> row = person->centre("[b]" + closed);
    ASSERT_TRUE(row) << person->describe();
    ASSERT_EQ(desktop->run({"xdotool", "mousemove", "--sync", std::to_string(row->first), std::to_string(row->second)}), 0);
    ASSERT_TRUE(eventually([&] { return person->click("[b]Mark " + closed + " done"); }, 10)) << person->describe();
    ASSERT_TRUE(eventually([&] { return person->click("[b]Undo"); }, 10)) << person->describe();
    ASSERT_TRUE(eventually([&] { return person->shows("[b]" + closed) && !person->shows("[b]Undo"); }, 10)) << person->describe();
    under = rowUnderThePointer();
    ASSERT_NE(under, "") << "the pointer rests on a row after Undo: " << person->describe();
    pasted = copied(*desktop);
    EXPECT_NE(pasted.find(under), std::string::npos) << "after Undo, with the pointer on " << under << ", Ctrl+C copied: " << pasted;
    quit(*desktop);
}

// A Recents row put on the To-do list by a screen reader's press, with the pointer at rest on a
// To-do row and nothing else moving in the window: the row that slides under the pointer is the
// hovered one, and Ctrl+C copies it, not the row that slid away from under it.
TEST_F(TasksWindowCopyTest, ARowThatSlidesUnderAPointerAtRestIsTheOneCtrlCCopies) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    ASSERT_TRUE(openList(*desktop)) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(activateWindow(*desktop));
    const std::optional<std::pair<int, int>> at = person->centre("[b]" + todo[1]);
    ASSERT_TRUE(at) << person->describe();
    ASSERT_EQ(desktop->run({"xdotool", "mousemove", "--sync", std::to_string(at->first), std::to_string(at->second)}), 0);
    // Before the change nothing else redraws the window: a redraw would have Qt hover the rows
    // again by itself and hide a missing re-hover. Five equal pictures 300 ms apart outlast a
    // caret's blink.
    std::optional<TestDesktop::Image> earlier;
    int still = 0;
    ASSERT_TRUE(eventually([&] {
        std::string whyNot;
        std::optional<TestDesktop::Image> now = desktop->grab(whyNot);
        still = now && earlier && now->rgb == earlier->rgb ? still + 1 : 0;
        earlier = std::move(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return still >= 5;
    }, 15)) << "the window keeps redrawing";
    ASSERT_TRUE(person->pressByAction("[b]Add to To-do list")) << person->describe();
    ASSERT_TRUE(eventually([&] { return person->shows("To-do list · " + std::to_string(todo.size() + 1)); }, 10)) << person->describe();
    const std::string under = rowUnderThePointer();
    ASSERT_NE(under, "") << "the pointer rests on a row after the change: " << person->describe();
    ASSERT_NE(under, todo[1]) << "the rows did not move under the pointer: " << person->describe();
    const std::string pasted = copied(*desktop);
    EXPECT_NE(pasted.find(under), std::string::npos) << "with the pointer on " << under << ", Ctrl+C copied: " << pasted;
    quit(*desktop);
}

// With the add field still holding the keys and no text selected (after Return, after a click
// into it, after Escape), Ctrl+C over a row copies that row: the window answers the key before
// the field, which has nothing of its own to copy.
TEST_F(TasksWindowCopyTest, CtrlCWithTheAddFieldFocusedAndNothingSelectedCopiesTheHoveredRow) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    ASSERT_TRUE(openList(*desktop)) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(activateWindow(*desktop));
    struct Case {
        const char* what;
        std::function<void()> leave;
        std::string row;
    };
    const auto clickInto = [&] { person->click("Add a task"); };
    const Case cases[] = {
        {"after Return", [&] { desktop->run({"xdotool", "type", "--delay", "20", "Hazel hedge"}), desktop->run({"xdotool", "key", "Return"}); }, todo[1]},
        {"after a click into it", clickInto, recents[0]},
        {"after Escape", [&] { desktop->run({"xdotool", "type", "--delay", "20", "Ivy"}), desktop->run({"xdotool", "key", "Escape"}); }, todo[4]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(desktop->run({"xdotool", "key", "--clearmodifiers", "ctrl+n"}), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        c.leave();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::optional<std::pair<int, int>> at = person->centre("[b]" + c.row);
        ASSERT_TRUE(at) << person->describe();
        ASSERT_EQ(desktop->run({"xdotool", "mousemove", "--sync", std::to_string(at->first), std::to_string(at->second)}), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::string pasted = copied(*desktop);
        EXPECT_NE(pasted.find(c.row), std::string::npos) << "with the pointer on " << c.row << ", Ctrl+C copied: " << pasted;
    }
    quit(*desktop);
}

// The task window in a person's hands, under a window manager, on a state that has grown: four
// tracks of 15 open rows and 2 done ones, 300 rows in no track (in motion, waiting on someone,
// kept for later) and 200 closed over the last two days. Each step is one thing a person does;
// after each, the window still answers and the application's own memory stays bounded.
class TasksWindowInAPersonsHandsTest : public TasksWindowAppTest {
protected:
    static constexpr int trackCount = 4;
    // Over what the window open on its home page holds: a page that makes its rows again and
    // again grows by about 100 MB a second. AddressSanitizer keeps up to 256 MB of freed memory
    // aside on purpose (its quarantine), which a sanitizer build's bound takes in.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr double memoryBoundMegabytes = 150 + 256;
#else
    static constexpr double memoryBoundMegabytes = 150;
#endif

    static std::string trackTitle(int track) { return "Planning track " + std::to_string(track + 1); }

    void SetUp() override {
        TasksWindowAppTest::SetUp();
        const double now = static_cast<double>(std::time(nullptr));
        TarvikState state = LocalStateStore(dataFolder / "state.json").load();
        state.preferences.contactAsk = ContactAskState{.declined = true};
        state.pendingThreads.clear();
        state.todoEntries.clear();
        const auto row = [&](const std::string& title, int number, ThreadStatus status) {
            PendingThread made = testing::sampleRow(title, status, Date{now - 600 - number * 600.0});
            made.sourceApp = "Firefox";
            const WorkState work = number % 3 == 0 ? WorkState::waiting : WorkState::active;
            made.workPresentation = WorkPresentation({.summary = "Send the revised figures to the finance team",
                                                     .state = work,
                                                     .placement = number % 3 == 1 ? WorkPlacement::later : WorkPlacement::current,
                                                     .whoseMove = work == WorkState::waiting ? std::optional(WhoseMove::someoneElse) : std::nullopt,
                                                     .blocker = work == WorkState::waiting
                                                                    ? std::optional(WorkBlocker{.kind = WorkBlockerKind::person, .subject = "Finance team"})
                                                                    : std::nullopt});
            if (status == ThreadStatus::resolved) made.closedBy = RowCloseSource::tarvik;
            state.pendingThreads.push_back(std::move(made));
            return state.pendingThreads.back().id;
        };
        int number = 0;
        for (int track = 0; track < trackCount; ++track) {
            std::vector<Uuid> members;
            for (int open = 0; open < 15; ++open) members.push_back(row(trackTitle(track) + ", item " + std::to_string(open + 1), number++, ThreadStatus::pending));
            for (int done = 0; done < 2; ++done) members.push_back(row(trackTitle(track) + ", done " + std::to_string(done + 1), number++, ThreadStatus::resolved));
            state.tracks.push_back(testing::sampleTrack(trackTitle(track), members));
        }
        for (int loose = 0; loose < 300; ++loose) row("Loose item " + std::to_string(loose + 1), number++, ThreadStatus::pending);
        for (int closed = 0; closed < 200; ++closed) row("Closed item " + std::to_string(closed + 1), number++, ThreadStatus::resolved);
        for (int entry = 0; entry < 40; ++entry) state.todoEntries.push_back({.threadID = state.pendingThreads[entry].id, .addedAt = Date{now}});
        LocalStateStore(dataFolder / "state.json").save(state);
    }

    // The application's own (anonymous) memory in MB.
    double ownMemory() const {
        std::ifstream status("/proc/" + std::to_string(app.processIdentifier) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("RssAnon:", 0) == 0) return std::stod(line.substr(8)) / 1024;
        }
        return 0;
    }

    // Starts a window manager and the application, opens the task window on its home page and
    // reads it; false when one of them did not come.
    bool openUnderAWindowManager(TestDesktop& desktop) {
        if (!desktop.startWindowManager() || !launch(desktop)) return false;
        window = openBySecondLaunch(desktop);
        if (window.empty() || !desktop.waitForAccessibleApplication(app.processIdentifier)) return false;
        person.emplace(app.processIdentifier);
        return eventually([&] { return person->shows(trackTitle(0)); }, 30);
    }

    // The point at the middle of the page column, on the screen.
    std::pair<int, int> pageMiddle() const {
        const auto [x, y, width, height] = frameOf(window);
        return {x + 252 + (width - 252) / 2, y + height / 2};
    }

    // Whether the application is well after a step: its memory within the bound over `baseline`,
    // not growing while it sits, and its window answering a read of its tree.
    ::testing::AssertionResult well(double baseline, const std::string& step) {
        const double before = ownMemory();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double after = ownMemory();
        if (after - baseline > memoryBoundMegabytes || after - before > 20) {
            return ::testing::AssertionFailure() << step << ": own memory " << before << " then " << after << " MB, "
                                                 << baseline << " MB at the start";
        }
        if (!eventually([&] { return person->shows("Sidebar") || person->shows(trackTitle(0)); }, 10)) {
            return ::testing::AssertionFailure() << step << ": the window does not answer";
        }
        return ::testing::AssertionSuccess();
    }

    // The ways a person moves through a page: the wheel over its rows, the keys, and the
    // scroll bar at its right edge dragged to its foot and back.
    enum class Scroll { wheel, keys, scrollBar };
    void scrollToTheEndAndBack(TestDesktop& desktop, Scroll how) {
        const auto [x, y] = pageMiddle();
        const std::string atX = std::to_string(x), atY = std::to_string(y);
        switch (how) {
        case Scroll::wheel:
            desktop.run({"xdotool", "mousemove", "--sync", atX, atY, "click", "--repeat", "60", "--delay", "50", "5"});
            desktop.run({"xdotool", "click", "--repeat", "60", "--delay", "50", "4"});
            break;
        case Scroll::keys:
            // A click on the page, clear of any row's controls, then the keys a list takes.
            desktop.run({"xdotool", "mousemove", "--sync", atX, atY, "click", "1"});
            for (const char* key : {"End", "Home", "Next", "Next", "Next", "Prior", "Prior", "Prior"}) {
                desktop.run({"xdotool", "key", "--delay", "50", key});
            }
            for (int step = 0; step < 30; ++step) desktop.run({"xdotool", "key", "Down"});
            for (int step = 0; step < 30; ++step) desktop.run({"xdotool", "key", "Up"});
            break;
        case Scroll::scrollBar: {
            const auto [left, top, width, height] = frameOf(window);
            const std::string edge = std::to_string(left + width - 5);
            desktop.run({"xdotool", "mousemove", "--sync", edge, std::to_string(top + 90), "mousedown", "1"});
            for (int step = 1; step <= 12; ++step) {
                desktop.run({"xdotool", "mousemove", edge, std::to_string(top + 90 + step * (height - 100) / 12)});
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
            for (int step = 11; step >= 0; --step) {
                desktop.run({"xdotool", "mousemove", edge, std::to_string(top + 90 + step * (height - 100) / 12)});
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
            desktop.run({"xdotool", "mouseup", "1"});
            break;
        }
        }
    }

    // Opens the sidebar's page of that name (none: the page shown), waits until some name on the
    // window holds `shows`, and scrolls the page to its end and back in each way; false (with the
    // failure added) when the page did not open or the application fell ill.
    bool walkPage(TestDesktop& desktop, const std::string& page, const std::string& shows, double baseline) {
        if (!page.empty() && !person->pressByAction(page)) {
            ADD_FAILURE() << "the sidebar offers " << page << "\n" << person->describe();
            return false;
        }
        if (!eventually([&] { return person->mentions(shows); }, 10)) {
            ADD_FAILURE() << page << " shows " << shows << "\n" << person->describe();
            return false;
        }
        for (const auto& [how, name] : {std::pair{Scroll::wheel, "wheel"}, std::pair{Scroll::keys, "keys"},
                                        std::pair{Scroll::scrollBar, "scroll bar"}}) {
            scrollToTheEndAndBack(desktop, how);
            const ::testing::AssertionResult result = well(baseline, page + " scrolled by " + name);
            if (!result) {
                ADD_FAILURE() << result.message();
                // A page that runs away is stopped before it takes the machine's memory.
                desktop.kill(app);
                return false;
            }
        }
        return true;
    }

    // Whether the application is well after `step` (see well()); false, with the failure added,
    // when it is not or the step added a failure of its own.
    bool stillWell(double baseline, const std::string& step) {
        const ::testing::AssertionResult result = well(baseline, step);
        if (!result) ADD_FAILURE() << result.message();
        return result && !HasFailure();
    }

    // Presses the menu button `button` with the pointer: its menu opens, showing `entry`; a second
    // press at the same place closes it, and it stays closed.
    bool pressedTwice(TestDesktop& desktop, const std::string& button, const std::string& entry) {
        const std::optional<std::pair<int, int>> at = person->centre("[b]" + button);
        if (!at) {
            ADD_FAILURE() << "the window shows " << button << "\n" << person->describe();
            return false;
        }
        // Without --sync, which waits for a move that never comes when the pointer is there already.
        const auto press = [&] {
            return desktop.run({"xdotool", "mousemove", std::to_string(at->first), std::to_string(at->second), "click", "1"}) == 0;
        };
        if (!press() || !eventually([&] { return person->mentions(entry); }, 10)) {
            ADD_FAILURE() << button << " opens its menu\n" << person->describe();
            return false;
        }
        // A menu closed by the press and opened again by the click is back by the first look.
        const bool pressedAgain = press();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (!pressedAgain || !eventually([&] { return !person->mentions(entry); }, 10)) {
            ADD_FAILURE() << "a second press on " << button << " closes its menu\n" << person->describe();
            return false;
        }
        return true;
    }

    // Brings the window to the front through the window manager, as a click on it would.
    bool activateWindow(TestDesktop& desktop) { return desktop.run({"xdotool", "windowactivate", "--sync", window}) == 0; }

    // Types two tasks into the add field one after the other, as right after the window opened.
    void addTwoTasks(TestDesktop& desktop, const std::string& first, const std::string& second) {
        ASSERT_TRUE(activateWindow(desktop));
        ASSERT_EQ(desktop.run({"xdotool", "key", "--clearmodifiers", "ctrl+n"}), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const std::string& title : {first, second}) {
            ASSERT_EQ(desktop.run({"xdotool", "type", "--delay", "20", title}), 0);
            ASSERT_EQ(desktop.run({"xdotool", "key", "Return"}), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

    // The titles of the typed tasks the state file holds.
    std::vector<std::string> typedTitles() const {
        std::vector<std::string> titles;
        for (const PendingThread& row : LocalStateStore(dataFolder / "state.json").load().pendingThreads) {
            if (row.isTypedTask()) titles.push_back(row.title);
        }
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    // Ends the application the way a person's logout does.
    void quit(TestDesktop& desktop) {
        if (::kill(app.processIdentifier, SIGTERM) == 0) desktop.waitForExit(app, quitSeconds);
    }

    std::string window;
    std::optional<AccessiblePerson> person;
};

// A track page with a Logged section, wheeled to its end with the pointer over its rows, once
// made its lines over and over until the machine ran out of memory.
TEST_F(TasksWindowInAPersonsHandsTest, ATrackPageWithALoggedSectionScrollsToItsEndAndBack) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    ASSERT_TRUE(openUnderAWindowManager(*desktop)) << TestDesktop::readAvailable(app);
    const double baseline = ownMemory();
    EXPECT_TRUE(walkPage(*desktop, trackTitle(0), "In motion", baseline));
    quit(*desktop);
}

// Two tasks typed one after the other right after the window opened on its home page are both
// kept: the window's list, made afresh as it shows, once lost the second.
TEST_F(TasksWindowInAPersonsHandsTest, TwoTasksTypedRightAfterTheWindowOpensAreBothKept) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    ASSERT_TRUE(openUnderAWindowManager(*desktop)) << TestDesktop::readAvailable(app);
    addTwoTasks(*desktop, "alpha", "beta");
    std::vector<std::string> titles;
    EXPECT_TRUE(eventually([&] { return (titles = typedTitles()).size() == 2; }, 10)) << ::testing::PrintToString(titles);
    EXPECT_EQ(titles, (std::vector<std::string>{"alpha", "beta"}));
    quit(*desktop);
}

// After an add the field has the keys; a click on the page ends its editing, and Ctrl+C then
// copies the row under the pointer.
TEST_F(TasksWindowInAPersonsHandsTest, AClickOnThePageAfterAnAddLetsCtrlCCopyTheHoveredRow) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    ASSERT_TRUE(openUnderAWindowManager(*desktop)) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(activateWindow(*desktop));
    ASSERT_EQ(desktop->run({"xdotool", "key", "--clearmodifiers", "ctrl+n"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "20", "alpha"}), 0);
    ASSERT_EQ(desktop->run({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(eventually([&] { return typedTitles() == std::vector<std::string>{"alpha"}; }, 10));

    // A click beside the To-do list's heading, then the pointer onto a To-do row.
    const std::optional<std::array<int, 4>> heading = person->extents("To-do list");
    ASSERT_TRUE(heading) << person->describe();
    const std::string copied = "Planning track 1, item 2";
    ASSERT_TRUE(person->shows("[b]" + copied)) << person->describe();
    ASSERT_EQ(desktop->run({"xdotool", "mousemove", "--sync", std::to_string((*heading)[0] + (*heading)[2] + 40),
                            std::to_string((*heading)[1] + (*heading)[3] / 2), "click", "1"}),
              0);
    const std::optional<std::pair<int, int>> row = person->centre("[b]" + copied);
    ASSERT_TRUE(row);
    ASSERT_EQ(desktop->run({"xdotool", "mousemove", "--sync", std::to_string(row->first), std::to_string(row->second)}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(desktop->run({"xdotool", "key", "--clearmodifiers", "ctrl+c"}), 0);
    std::string pasted;
    EXPECT_TRUE(eventually([&] { return (pasted = output("xclip -o -selection clipboard 2>/dev/null")).find(copied) != std::string::npos; }, 10))
        << pasted;
    quit(*desktop);
}

// The whole window walked as a person does right after a launch: two tasks added; every sidebar
// page opened and scrolled to its end and back by wheel, keys and scroll bar; on the home page a
// row dragged, each menu button pressed twice and a tooltip shown; the chat opened with the
// window near the screen's right edge. Memory stays bounded, the window answers, and the log
// holds no QML warning (the fixture's check). A new step goes into `steps`.
TEST_F(TasksWindowInAPersonsHandsTest, APersonWalksEveryPageRightAfterALaunch) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    ASSERT_TRUE(openUnderAWindowManager(*desktop)) << TestDesktop::readAvailable(app);
    const double baseline = ownMemory();
    std::vector<std::pair<std::string, std::function<bool()>>> steps = {
        {"two tasks added", [&] {
             addTwoTasks(*desktop, typedTitle, secondTitle);
             return eventually([&] { return typedTitles().size() == 2; }, 10);
         }},
        {"Home", [&] { return walkPage(*desktop, "", "Recents", baseline); }},
        {"a row dragged", [&] {
             // A typed task: the titles of the state's rows start alike.
             expectTheLiftedCopyFollowsThePointer(*desktop, *person, std::string("[b]") + typedTitle);
             return stillWell(baseline, "a row dragged");
         }},
        {"each menu button pressed twice", [&] {
             return pressedTwice(*desktop, "Main Menu", "Quit Tarvik") &&
                    pressedTwice(*desktop, "Updates every 10 min", "Tarvik waits to see the whole picture") &&
                    stillWell(baseline, "each menu button pressed twice");
         }},
        {"a tooltip shown", [&] {
             // Rested on until its tooltip shows on the screen, which a screen reader reads too.
             EXPECT_FALSE(person->shows("Open settings")) << "the tooltip shows before the pointer rests on Settings";
             if (!tooltipLightness(*desktop, *person, "[b]Settings", "Open settings"))
                 ADD_FAILURE() << "no tooltip saying \"Open settings\" showed over Settings";
             return stillWell(baseline, "a tooltip shown");
         }},
        {"the chat opened at the screen's right edge", [&] {
             // Narrow enough for the column to fit the screen, and so near its right edge that
             // the column would pass it.
             int screenWidth = 0, screenHeight = 0;
             std::sscanf(output("xdotool getdisplaygeometry").c_str(), "%d %d", &screenWidth, &screenHeight);
             const std::array<int, 4> frame = frameOf(window);
             desktop->run({"xdotool", "windowsize", "--sync", window, "860", std::to_string(frame[3]), "windowmove", "--sync",
                           window, std::to_string(screenWidth - 860 - 100), std::to_string(frame[1])});
             expectTheChatColumnOpensOnTheScreen(*person, window, screenWidth);
             // Closed again, the window narrows back by the column.
             EXPECT_TRUE(person->click("[b]Chat")) << person->describe();
             EXPECT_TRUE(eventually([&] { return frameOf(window)[2] == 860; }, 10)) << geometry(window);
             return stillWell(baseline, "the chat opened at the screen's right edge");
         }},
        {"Waiting", [&] { return walkPage(*desktop, "Waiting", " waiting", baseline); }},
        {"Kept for later", [&] { return walkPage(*desktop, "Kept for later", " kept for later", baseline); }},
        {"Logbook", [&] { return walkPage(*desktop, "Logbook", "Planning track 1, done", baseline); }},
        {"Loose items", [&] { return walkPage(*desktop, "Loose items", "Loose items · ", baseline); }},
    };
    for (int track = 0; track < trackCount; ++track) {
        steps.emplace_back(trackTitle(track), [&, track] { return walkPage(*desktop, trackTitle(track), "In motion", baseline); });
    }
    for (const auto& [name, step] : steps) {
        if (!step()) {
            ADD_FAILURE() << "the walk stopped at: " << name;
            break;
        }
    }
    EXPECT_EQ(typedTitles(), (std::vector<std::string>{typedTitle, secondTitle}));
    quit(*desktop);
}

}  // namespace
}  // namespace tarvik
