// The task window in the running application, driven as a person would: through the tray, a
// second launch, xdotool and the accessibility bus, on a private desktop.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "agent_protocol/agent_socket.hpp"
#include "model/local_state_store.hpp"
#include "platform/linux/atspi_tree_client.hpp"
#include "platform/linux/atspi_vocabulary.hpp"
#include "brain/brain_response_schema.hpp"
#include "support/accessible_reader.hpp"
#include "support/fake_codex.hpp"
#include "support/schema_samples.hpp"
#include "support/state_samples.hpp"
#include "support/temp_data_folder.hpp"
#include "support/test_desktop.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using testing::TempDataFolder;
using testing::TestDesktop;

constexpr const char* typedTitle = "Renew the studio lease";
constexpr const char* secondTitle = "Send the Orion budget";

bool within(double seconds, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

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

// Every accessible name under the application's windows, buttons marked with a leading "[b]".
void names(AtspiTreeClient& client, const AccessibilityElement& element, std::vector<std::string>& found, int depth) {
    if (depth > 40) return;
    const std::optional<uint32_t> role = client.role(element);
    const AccessibilityElementText text = client.text(element);
    const std::string mark = role == static_cast<uint32_t>(atspi::Role::pushButton) ? "[b]" : "";
    for (const auto& value : {text.title, text.value}) {
        if (value && !value->empty()) found.push_back(mark + *value);
    }
    for (const AccessibilityElement& child : client.children(element, 400)) names(client, child, found, depth + 1);
}

bool shows(const std::vector<std::string>& found, const std::string& prefix) {
    return std::any_of(found.begin(), found.end(), [&](const std::string& name) { return name.rfind(prefix, 0) == 0; });
}

// Every name, for a failure's message.
std::string all(const std::vector<std::string>& found) {
    std::string text;
    for (const std::string& name : found) text += name + " | ";
    return text;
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

    std::map<std::string, std::string> environment() const {
        return {{"TARVIK_DATA_DIRECTORY", dataFolder.string()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                {"TARVIK_CODEX_PATH", "/nonexistent"},
                {"HOME", (temp / "home").string()},
                {"XDG_CONFIG_HOME", (temp / "config").string()}};
    }

    // A second launch brings the task window forward; answers its X window id. A launch that
    // comes while the first copy still starts up is answered once it has, so ask again.
    std::string openBySecondLaunch(TestDesktop& desktop) {
        std::string id;
        for (int attempt = 0; attempt < 4 && id.empty(); ++attempt) {
            TestDesktop::Program second = desktop.launchWithErrors({TARVIK_APP_PROGRAM}, environment());
            EXPECT_EQ(desktop.waitForExit(second, 20), 0);
            within(8, [&] { return !(id = windowID("Home")).empty(); });
        }
        EXPECT_FALSE(id.empty()) << "the task window shows on its home page";
        return id;
    }

    std::vector<std::string> accessibleNames(pid_t application) {
        AtspiTreeClient client;
        std::vector<std::string> found;
        try {
            for (const AccessibilityElement& window : client.windows(application)) names(client, window, found, 0);
        } catch (const std::exception&) {
            // The tree is still being built; the caller asks again.
        }
        return found;
    }

    TempDataFolder temp;
    fs::path dataFolder;
};

TEST_F(TasksWindowAppTest, OpensWithItsRowsShowsThePauseAndKeepsItsFrameAcrossARestart) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    std::unique_ptr<TestDesktop::TrayHost> tray = desktop->startTrayHost();
    TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
    const std::optional<std::string> item = tray->waitForItem();
    ASSERT_TRUE(item) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(within(30, [&] { return fs::is_socket(AgentSocket::path(dataFolder)); }));

    // Opened, the window lists the state's rows by their accessible names.
    std::string id = openBySecondLaunch(*desktop);
    ASSERT_FALSE(id.empty()) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));
    std::vector<std::string> found;
    EXPECT_TRUE(within(20, [&] {
        found = accessibleNames(app.processIdentifier);
        return shows(found, std::string("[b]") + typedTitle) && shows(found, std::string("[b]") + secondTitle);
    })) << ::testing::PrintToString(found);
    EXPECT_TRUE(shows(found, "To-do list \u00b7 1")) << ::testing::PrintToString(found);
    EXPECT_TRUE(shows(found, "Recents"));

    // A pause from the tray shows the paused line with its Resume button.
    std::vector<MenuEntry> menu = tray->menu(*item);
    const std::optional<MenuEntry> forAnHour = TestDesktop::TrayHost::find(menu, "For 1 Hour");
    ASSERT_TRUE(forAnHour);
    ASSERT_TRUE(tray->click(*item, forAnHour->id));
    EXPECT_TRUE(within(20, [&] {
        found = accessibleNames(app.processIdentifier);
        return shows(found, "Screen Reading paused until ") && shows(found, "[b]Resume");
    })) << ::testing::PrintToString(found);
    menu = tray->menu(*item);
    const std::optional<MenuEntry> resume = TestDesktop::TrayHost::find(menu, "Resume Now");
    ASSERT_TRUE(resume);
    ASSERT_TRUE(tray->click(*item, resume->id));
    EXPECT_TRUE(within(20, [&] {
        return !LocalStateStore(dataFolder / "state.json").load().preferences.observationPausedUntil.has_value();
    }));

    // Moved and resized.
    ASSERT_EQ(desktop->run({"xdotool", "windowsize", id, "1000", "700", "windowmove", id, "50", "60"}), 0);
    std::string placed;
    EXPECT_TRUE(within(10, [&] { return (placed = geometry(id)).find("WIDTH=1000") != std::string::npos; })) << placed;
    // The frame is kept once a move has settled.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(::kill(app.processIdentifier, 0), 0) << "the application runs on";

    // After a restart the window opens where it was left.
    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(app, 10), 0) << TestDesktop::readAvailable(app);
    TestDesktop::Program again = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
    // Started once its agent socket listens.
    ASSERT_TRUE(within(30, [&] { return fs::is_socket(AgentSocket::path(dataFolder)); })) << TestDesktop::readAvailable(again);
    id = openBySecondLaunch(*desktop);
    ASSERT_FALSE(id.empty()) << TestDesktop::readAvailable(again);
    EXPECT_TRUE(within(10, [&] {
        placed = geometry(id);
        return placed.find("WIDTH=1000") != std::string::npos && placed.find("HEIGHT=700") != std::string::npos &&
               placed.find("X=50") != std::string::npos && placed.find("Y=60") != std::string::npos;
    })) << placed;
    ASSERT_EQ(::kill(again.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(again, 10), 0);
}

TEST_F(TasksWindowAppTest, OpensFromTheTrayAndClosesIntoTheTray) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    std::unique_ptr<TestDesktop::TrayHost> tray = desktop->startTrayHost();
    TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
    const std::optional<std::string> item = tray->waitForItem();
    ASSERT_TRUE(item) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(within(30, [&] { return fs::is_socket(AgentSocket::path(dataFolder)); }));

    // "Tasks…" opens the window on its home page, with the state's rows by their names.
    const auto openFromTray = [&] {
        const std::optional<MenuEntry> tasks = TestDesktop::TrayHost::find(tray->menu(*item), "Tasks\u2026");
        EXPECT_TRUE(tasks) << "the tray offers the task window";
        if (!tasks || !tray->click(*item, tasks->id)) return std::string();
        std::string id;
        within(20, [&] { return !(id = windowID("Home")).empty(); });
        return id;
    };
    const std::string id = openFromTray();
    ASSERT_FALSE(id.empty()) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));
    std::vector<std::string> found;
    EXPECT_TRUE(within(20, [&] {
        found = accessibleNames(app.processIdentifier);
        return shows(found, std::string("[b]") + typedTitle) && shows(found, std::string("[b]") + secondTitle);
    })) << all(found);

    // Closed with its close button, the window goes and the application stays in the tray.
    desktop->closeWindow(static_cast<uint32_t>(std::stoul(id)));
    EXPECT_TRUE(within(10, [&] { return windowID("Home").empty(); })) << "the window closes";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(::kill(app.processIdentifier, 0), 0) << "the application runs on";
    // The tray opens it again.
    EXPECT_FALSE(openFromTray().empty()) << TestDesktop::readAvailable(app);

    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(app, 30), 0) << TestDesktop::readAvailable(app);
}

// The application with the Codex stand-in as its assistant, on a state of the test's making.
class TasksWindowWithAssistantTest : public TasksWindowAppTest {
protected:
    std::map<std::string, std::string> assistantEnvironment() const {
        std::map<std::string, std::string> values = environment();
        values["TARVIK_CODEX_PATH"] = codex.executable().string();
        return values;
    }
    void save(const TarvikState& state) const { LocalStateStore(dataFolder / "state.json").save(state); }

    // The window's first showing asks once for contact details; "Not now" (Escape) answers it.
    void answerTheContactSheet(TestDesktop& desktop, pid_t application) {
        std::vector<std::string> found;
        ASSERT_TRUE(within(20, [&] {
            found = accessibleNames(application);
            return shows(found, "Email me about updates");
        })) << all(found);
        ASSERT_TRUE(desktop.activate(application));
        ASSERT_EQ(desktop.run({"xdotool", "key", "Escape"}), 0);
        EXPECT_TRUE(within(10, [&] { return !shows(accessibleNames(application), "Email me about updates"); }));
    }

    // The window's X id, once it shows.
    std::string shownWindow(const std::string& title) {
        std::string id;
        within(10, [&] { return !(id = windowID(title)).empty(); });
        return id;
    }

    // Ends the application with the window hidden first: while its own window has the focus,
    // its screen reading asks the application's own accessibility tree, and a quit then waits
    // for those calls to time out.
    void quit(TestDesktop& desktop, TestDesktop::Program& app, const std::string& window) {
        desktop.run({"xdotool", "windowunmap", "--sync", window});
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
        EXPECT_EQ(desktop.waitForExit(app, 30), 0) << TestDesktop::readAvailable(app);
    }

    testing::FakeCodex codex{temp.path() / "bin"};
};

bool mentions(const std::vector<std::string>& found, const std::string& text) {
    return std::any_of(found.begin(), found.end(), [&](const std::string& name) { return name.find(text) != std::string::npos; });
}

TEST_F(TasksWindowWithAssistantTest, TalkToTarvikOpensTheChatColumnAndAMessageGetsItsReplyAndItsUndo) {
    // The reply puts the second row on the To-do list.
    const std::string second = LocalStateStore(dataFolder / "state.json").load().pendingThreads.at(1).id.text();
    Json answer = testing::sampleAnswer(parseJson(BrainResponseSchema::forPurpose(BrainPurpose::chat)));
    answer["reply"] = "Your afternoon is free.";
    answer["todoChanges"] = Json::array({Json{{"action", "add"}, {"id", second}}});
    codex.behave({{"exec", {{"answer", answer}}}});
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    std::unique_ptr<TestDesktop::TrayHost> tray = desktop->startTrayHost();
    TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, assistantEnvironment());
    const std::optional<std::string> item = tray->waitForItem();
    ASSERT_TRUE(item) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(within(30, [&] { return fs::is_socket(AgentSocket::path(dataFolder)); })) << TestDesktop::readAvailable(app);

    // "Talk to Tarvik" brings the window with its chat column open.
    const auto talk = [&]() -> std::optional<int32_t> {
        for (const auto& entry : tray->menu(*item)) {
            if (entry.label == "Talk to Tarvik") return entry.id;
        }
        return std::nullopt;
    };
    const std::optional<int32_t> talkID = talk();
    ASSERT_TRUE(talkID);
    ASSERT_TRUE(tray->click(*item, *talkID));
    const std::string id = shownWindow("Home");
    ASSERT_FALSE(id.empty()) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));
    std::vector<std::string> found;
    // The column and its tool bar items: the pet mark and the conversation search.
    EXPECT_TRUE(within(20, [&] {
        found = accessibleNames(app.processIdentifier);
        return shows(found, "Chat") && shows(found, "Search") && shows(found, "Tarvik is ") && shows(found, "[b]Send message");
    })) << ::testing::PrintToString(found);
    // Opened, the window is wider by the column, as far as the screen allows.
    std::string placed;
    EXPECT_TRUE(within(10, [&] {
        placed = geometry(id);
        return placed.find("WIDTH=1336") != std::string::npos || placed.find("WIDTH=1280") != std::string::npos;
    })) << placed;

    // Typed into the composer at the column's foot and sent with Enter.
    answerTheContactSheet(*desktop, app.processIdentifier);
    ASSERT_EQ(desktop->run({"xdotool", "mousemove", "--window", id, "1100", "630", "click", "1"}), 0);
    ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "20", "What is left for today?"}), 0);
    ASSERT_EQ(desktop->run({"xdotool", "key", "Return"}), 0);
    EXPECT_TRUE(within(30, [&] {
        found = accessibleNames(app.processIdentifier);
        return mentions(found, "What is left for today?") && mentions(found, "Your afternoon is free.");
    })) << all(found);
    ASSERT_TRUE(codex.ranExec());
    EXPECT_NE(codex.lastExec()["prompt"].get<std::string>().find("What is left for today?"), std::string::npos);

    // Under the reply, its change and Undo (hidden buttons stay in the toolkit's tree, so only
    // what shows is read); Undo takes the row off the list again.
    const std::string chip = std::string("Added to To-do: ") + secondTitle;
    testing::AccessibleReader reader(app.processIdentifier, true);
    EXPECT_TRUE(within(10, [&] {
        found = reader.names();
        return shows(found, chip) && std::count(found.begin(), found.end(), "Undo") == 1 && shows(found, "To-do list \u00b7 2");
    })) << all(found);
    EXPECT_TRUE(reader.press("Undo", true));
    EXPECT_TRUE(within(10, [&] {
        found = reader.names();
        return std::count(found.begin(), found.end(), "Undo") == 0 && shows(found, "To-do list \u00b7 1");
    })) << all(found);
    quit(*desktop, app, id);
}

TEST_F(TasksWindowWithAssistantTest, AFirstRunShowsTheGuideUntilTheFirstRealRow) {
    TarvikState state;
    state.preferences.screenAwarenessConsented = true;
    state.preferences.onboardingCompletedVersion = 4;
    state.preferences.firstRunGuideStartedAt = Date{static_cast<double>(std::time(nullptr))};
    save(state);
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, assistantEnvironment());
    ASSERT_TRUE(within(30, [&] { return fs::is_socket(AgentSocket::path(dataFolder)); })) << TestDesktop::readAvailable(app);

    // Opened, home is the first-run page: the guide's steps and the example rows.
    std::string id = openBySecondLaunch(*desktop);
    ASSERT_FALSE(id.empty()) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));
    std::vector<std::string> found;
    EXPECT_TRUE(within(20, [&] {
        found = accessibleNames(app.processIdentifier);
        return shows(found, "Example: Book a passport renewal appointment") && shows(found, "Set up, Done");
    })) << ::testing::PrintToString(found);

    // The first task typed into the page's field is the first real row: the ordinary home page.
    answerTheContactSheet(*desktop, app.processIdentifier);
    ASSERT_EQ(desktop->run({"xdotool", "mousemove", "--window", id, "500", "400"}), 0);
    ASSERT_EQ(desktop->run({"xdotool", "key", "ctrl+n"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "20", typedTitle}), 0);
    ASSERT_EQ(desktop->run({"xdotool", "key", "Return"}), 0);
    EXPECT_TRUE(within(20, [&] {
        found = accessibleNames(app.processIdentifier);
        return shows(found, std::string("[b]") + typedTitle) && !shows(found, "Example: ") && !shows(found, "Set up, Done");
    })) << all(found);
    EXPECT_TRUE(shows(found, "To-do list \u00b7 1")) << ::testing::PrintToString(found);
    quit(*desktop, app, id);
}

}  // namespace
}  // namespace tarvik
