// Setup on a fresh data folder, as a person goes through it: the setup window opens at the first
// launch, is walked through its buttons on the accessibility bus, resumes where it was left after
// a quit, and leaves consent and completion in state.json. Once more through every page with the
// real Codex tool, on a Wayland-like desktop with no tray and with accessibility switched off.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "foundation/files.hpp"
#include "model/local_state_store.hpp"
#include "support/accessible_person.hpp"
#include "support/accessible_reader.hpp"
#include "support/fake_codex.hpp"
#include "support/http_stand_in.hpp"
#include "support/memory_reads.hpp"
#include "support/real_codex.hpp"
#include "support/temp_data_folder.hpp"
#include "support/test_desktop.hpp"

namespace tarvik {
namespace {

using testing::AccessibleReader;
using testing::eventually;
using testing::TempDataFolder;
using testing::TestDesktop;
namespace fs = std::filesystem;

constexpr const char* knownWindow = "Tarvik GTK test window";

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

// The whole window on the screen, the window manager's frame included: left, top, right,
// bottom. Empty while the window manager has not framed it yet.
std::optional<std::array<int, 4>> outerFrame(const std::string& id) {
    int x = 0, y = 0, width = 0, height = 0;
    const std::string info = output("xwininfo -id " + id);
    const size_t at = info.find("Absolute upper-left X:");
    if (at == std::string::npos ||
        std::sscanf(info.c_str() + at, "Absolute upper-left X: %d Absolute upper-left Y: %d %*[^W]Width: %d Height: %d", &x, &y,
                    &width, &height) != 4)
        return std::nullopt;
    int left = 0, right = 0, top = 0, bottom = 0;
    const std::string extents = output("xprop -id " + id + " _NET_FRAME_EXTENTS");
    const size_t equals = extents.find('=');
    if (equals == std::string::npos ||
        std::sscanf(extents.c_str() + equals + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom) != 4)
        return std::nullopt;
    return std::array<int, 4>{x - left, y - top, x + width + right, y + height + bottom};
}

class OnboardingAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        dataFolder = temp / "Tarvik";
        fs::create_directories(dataFolder);
        // A Codex that is installed and signed in, and proposes the test window's work.
        codex.behave({{"exec", {{"mode", "answer"}, {"answer", {{"windowIndex", 1}, {"title", "Send the Orion milestone notes"}}}}}});
        // An installed messaging application, which the private-apps page suggests blocking.
        fs::create_directories(temp / "data" / "applications");
        writeFileAtomically(temp / "data" / "applications" / "signal-desktop.desktop",
                            "[Desktop Entry]\nType=Application\nName=Signal\nExec=signal-desktop\n");
    }

    std::map<std::string, std::string> environment() const {
        return {{"TARVIK_DATA_DIRECTORY", dataFolder.string()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                {"QT_ACCESSIBILITY", "1"},
                {"TARVIK_CODEX_PATH", codex.executable().string()},
                {"TARVIK_POLL_INTERVAL_SECONDS", "2"},
                {"XDG_SESSION_ID", "7"},
                // Settings, the autostart entry and installed applications stay in the test's folder.
                {"HOME", (temp / "home").string()},
                {"XDG_CONFIG_HOME", (temp / "config").string()},
                {"XDG_DATA_HOME", (temp / "data").string()}};
    }

    TestDesktop::Program launch(TestDesktop& desktop) {
        TestDesktop::Program app = desktop.launchWithErrors({TARVIK_APP_PROGRAM}, environment());
        EXPECT_TRUE(desktop.waitForWindow("^Set up Tarvik$"));
        EXPECT_TRUE(desktop.waitForAccessibleApplication(app.processIdentifier));
        return app;
    }

    TarvikState saved() const { return LocalStateStore(dataFolder / "state.json").load(); }

    TempDataFolder temp;
    fs::path dataFolder;
    testing::FakeCodex codex{temp / "codex-bin"};
};

TEST_F(OnboardingAppTest, AFirstLaunchIsLedThroughSetupAndResumesWhereItWasLeft) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    TestDesktop::Program window = desktop->launch({TARVIK_GTK_TEST_WINDOW, "--title", knownWindow});
    ASSERT_TRUE(TestDesktop::waitForLine(window, "ready"));

    // The first launch opens setup on its welcome page; leave it on the choice of assistant.
    TestDesktop::Program app = launch(*desktop);
    {
        AccessibleReader setup(app.processIdentifier);
        ASSERT_TRUE(eventually([&] { return setup.shows("All your open work in one list"); }, 30))
            << ::testing::PrintToString(setup.names()) << TestDesktop::readAvailable(app);
        ASSERT_TRUE(setup.press("Get Started", true));
        ASSERT_TRUE(eventually([&] { return setup.shows("How should Tarvik think?"); }, 10)) << ::testing::PrintToString(setup.names());
        EXPECT_TRUE(eventually([&] { return saved().preferences.onboardingLastStep == std::optional<std::string>("choose"); }, 10));
    }
    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    ASSERT_EQ(desktop->waitForExit(app, 20), 0) << TestDesktop::readAvailable(app);
    EXPECT_FALSE(saved().preferences.onboardingCompletedVersion);

    // Setup resumes at the saved page and goes on to the end.
    app = launch(*desktop);
    AccessibleReader setup(app.processIdentifier);
    ASSERT_TRUE(eventually([&] { return setup.shows("How should Tarvik think?"); }, 30)) << ::testing::PrintToString(setup.names());
    ASSERT_TRUE(setup.press("With my ChatGPT. Uses your ChatGPT plan. No extra cost."));
    // Codex is signed in and the desktop's accessibility is on: those pages are left out. On a
    // loaded machine the checks may not have ended as the assistant was chosen: the pages then
    // stay in this run, show both done once the checks end, and Continue goes on.
    ASSERT_TRUE(eventually([&] {
        if (setup.shows("Keep private apps private")) return true;
        if (setup.shows("Two steps to connect") || setup.shows("Tarvik needs to read your apps")) setup.press("Continue", true);
        return false;
    }, 40)) << ::testing::PrintToString(setup.names());
    // The installed messaging application is suggested once the scan is done, read by its name as
    // the still empty blocked list's line is; blocked, it moves to the blocked list.
    EXPECT_TRUE(eventually([&] {
        const std::vector<std::string> names = setup.names();
        const auto has = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); };
        return has("Signal") && has("None yet");
    }, 20)) << ::testing::PrintToString(setup.names());
    ASSERT_TRUE(setup.pressWhenShown("Block Signal", 20)) << ::testing::PrintToString(setup.names());
    EXPECT_TRUE(eventually([&] { return setup.shows("Remove Signal from blocked apps"); }, 10)) << ::testing::PrintToString(setup.names());
    const std::vector<BlockedApplication> blocked = saved().preferences.blockedApplications;
    ASSERT_EQ(blocked.size(), 1u);
    EXPECT_EQ(blocked[0].displayName, "Signal");
    EXPECT_EQ(blocked[0].bundleIdentifier, std::optional<std::string>("signal-desktop"));
    ASSERT_TRUE(setup.press("Continue", true));
    ASSERT_TRUE(eventually([&] { return setup.shows("Here is what I see"); }, 60)) << ::testing::PrintToString(setup.names());
    EXPECT_TRUE(setup.shows("Send the Orion milestone notes, Tarvik GTK test window, Now") ||
                eventually([&] {
                    const std::vector<std::string> names = setup.names();
                    return std::any_of(names.begin(), names.end(),
                                       [](const std::string& name) { return name.find("Send the Orion milestone notes") == 0; });
                }, 5))
        << ::testing::PrintToString(setup.names());
    ASSERT_TRUE(setup.press("Continue", true));
    ASSERT_TRUE(eventually([&] { return setup.shows("Find Tarvik here"); }, 20)) << ::testing::PrintToString(setup.names());
    ASSERT_TRUE(setup.press("Open Tarvik", true));

    ASSERT_TRUE(eventually([&] { return saved().preferences.onboardingCompletedVersion == std::optional<int64_t>(4); }, 20));
    // Setup gives way to the task window; the proposed row only showed what the list will do.
    EXPECT_TRUE(eventually([&] { return desktop->run({"xdotool", "search", "--onlyvisible", "--name", "^Home$"}) == 0; }, 20));
    const TarvikState state = saved();
    EXPECT_TRUE(state.preferences.screenAwarenessConsented);
    EXPECT_FALSE(state.preferences.onboardingLastStep);
    EXPECT_EQ(state.preferences.assistantSourceRawValue, "chatgpt");
    EXPECT_TRUE(state.preferences.firstRunGuideStartedAt);
    // With consent, screen reading runs: the test window, brought to the front, is read.
    // Through the desktop's own window-manager part: with no window manager, xdotool's wait for
    // the focus to move can miss it under load.
    EXPECT_TRUE(eventually([&] { return desktop->activate(window.processIdentifier); }, 10));
    EXPECT_TRUE(eventually([&] { return testing::observationsOf(dataFolder / "memory.sqlite", knownWindow, "Orion milestone") > 0; }, 60))
        << TestDesktop::readAvailable(app);
    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(app, 20), 0) << TestDesktop::readAvailable(app);
}

// A Codex that takes seconds to say it is signed in holds nothing up: the setup window is on
// screen while it is still asked, and the one discovery that start-up and setup share brings the
// assistant while the welcome page is read.
TEST_F(OnboardingAppTest, TheSetupWindowOpensAtOnceWhileTheOneDiscoveryRuns) {
    // Inside discovery's own 5-second limit for the sign-in check, with room for the start.
    codex.behave({{"loginDelay", 4}, {"exec", {{"mode", "answer"}, {"answer", {{"windowIndex", nullptr}, {"title", nullptr}}}}}});
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const auto started = std::chrono::steady_clock::now();
    TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
    ASSERT_TRUE(desktop->waitForWindow("^Set up Tarvik$")) << TestDesktop::readAvailable(app);
    const double opened = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    RecordProperty("launchToSetupWindowSeconds", std::to_string(opened));
    std::cout << "launch to setup window: " << opened << " s\n";
    // The window did not wait for the discovery: its account question, which ends it, is still to come.
    EXPECT_EQ(codex.starts("app-server"), 0) << "the setup window waited for the Codex tool's answer";

    ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));
    AccessibleReader setup(app.processIdentifier);
    ASSERT_TRUE(eventually([&] { return setup.shows("All your open work in one list"); }, 30)) << ::testing::PrintToString(setup.names());
    ASSERT_TRUE(setup.press("Get Started", true));
    ASSERT_TRUE(eventually([&] { return setup.shows("How should Tarvik think?"); }, 10)) << ::testing::PrintToString(setup.names());
    // The check ends with the account question; the window has taken its answer by then.
    ASSERT_TRUE(eventually([&] { return codex.starts("app-server") >= 1; }, 30))
        << readFile(codex.executable().string() + ".calls") << TestDesktop::readAvailable(app);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(setup.press("With my ChatGPT. Uses your ChatGPT plan. No extra cost."));
    EXPECT_TRUE(eventually([&] { return setup.shows("Keep private apps private"); }, 30))
        << "signed in, so the Codex page is left out: " << ::testing::PrintToString(setup.names());
    EXPECT_EQ(codex.starts("login status"), 1) << "one discovery for start-up and setup";
    EXPECT_EQ(codex.starts("app-server"), 1);

    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(app, 20), 0) << TestDesktop::readAvailable(app);
}

// A Codex that is signed in but reaches no service: the first look says the assistant could not
// be reached, with the tool's reason, and looks again on Try Again and on coming back to the page.
TEST_F(OnboardingAppTest, AFirstLookWhoseCallFailedSaysSoAndLooksAgain) {
    const std::string said = "stream disconnected before completion: error sending request for url (http://127.0.0.1:9/v1/responses)";
    codex.behave({{"exec", {{"mode", "fail"}, {"exitCode", 1}, {"stderr", "Reading prompt from stdin...\nERROR: " + said + "\n"}}}});
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    TestDesktop::Program window = desktop->launch({TARVIK_GTK_TEST_WINDOW, "--title", knownWindow});
    ASSERT_TRUE(TestDesktop::waitForLine(window, "ready"));
    TestDesktop::Program app = launch(*desktop);
    AccessibleReader setup(app.processIdentifier);
    ASSERT_TRUE(eventually([&] { return setup.shows("All your open work in one list"); }, 30)) << ::testing::PrintToString(setup.names());
    ASSERT_TRUE(setup.press("Get Started", true));
    ASSERT_TRUE(eventually([&] { return setup.shows("How should Tarvik think?"); }, 10));
    ASSERT_TRUE(eventually([&] { return codex.starts("app-server") >= 1; }, 30))
        << readFile(codex.executable().string() + ".calls") << TestDesktop::readAvailable(app);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(setup.press("With my ChatGPT. Uses your ChatGPT plan. No extra cost."));
    ASSERT_TRUE(eventually([&] { return setup.shows("Keep private apps private"); }, 30)) << ::testing::PrintToString(setup.names());
    ASSERT_TRUE(setup.press("Continue", true));

    ASSERT_TRUE(eventually([&] { return setup.shows("Tarvik could not reach the assistant"); }, 60))
        << ::testing::PrintToString(setup.names()) << TestDesktop::readAvailable(app);
    // Its own line, ended as a sentence.
    EXPECT_TRUE(setup.shows("Codex said: ERROR: " + said + ".")) << ::testing::PrintToString(setup.names());
    EXPECT_FALSE(setup.shows("Tarvik is reading now"));
    const int looks = codex.starts("exec");
    EXPECT_GE(looks, 1);

    // Back and Continue look again.
    ASSERT_TRUE(setup.press("Back", true));
    ASSERT_TRUE(eventually([&] { return setup.shows("Keep private apps private"); }, 10));
    ASSERT_TRUE(setup.press("Continue", true));
    EXPECT_TRUE(eventually([&] { return codex.starts("exec") > looks; }, 60));
    ASSERT_TRUE(eventually([&] { return setup.shows("Tarvik could not reach the assistant"); }, 60)) << ::testing::PrintToString(setup.names());

    // Once the service answers, Try Again shows the row.
    codex.behave({{"exec", {{"mode", "answer"}, {"answer", {{"windowIndex", 1}, {"title", "Send the Orion milestone notes"}}}}}});
    ASSERT_TRUE(setup.press("Try Again", true));
    EXPECT_TRUE(eventually([&] { return setup.shows("Here is what I see"); }, 60)) << ::testing::PrintToString(setup.names());

    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(app, 20), 0) << TestDesktop::readAvailable(app);
}

// What a command prints on the test's desktop.
std::string printed(const TestDesktop& desktop, const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(("DISPLAY=" + desktop.display() + " " + command + " 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
        ::pclose(pipe);
    }
    return text;
}

// Setup's window, as the window manager offers it: titled and closable, never minimised or
// maximised; 640 by 520 is its frame, so its content is that less the title bar.
TEST_F(OnboardingAppTest, TheSetupWindowIsTitledAndClosableOnly) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    ASSERT_TRUE(desktop->startWindowManager());
    TestDesktop::Program app = launch(*desktop);
    std::string id;
    ASSERT_TRUE(eventually([&] {
        id = printed(*desktop, "xdotool search --onlyvisible --name '^Set up Tarvik$' | head -1");
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
        return !id.empty();
    }, 20));
    std::string actions;
    ASSERT_TRUE(eventually([&] {
        actions = printed(*desktop, "xprop -id " + id + " _NET_WM_ALLOWED_ACTIONS");
        return actions.find("_NET_WM_ACTION_CLOSE") != std::string::npos;
    }, 20)) << actions;
    EXPECT_EQ(actions.find("_NET_WM_ACTION_MINIMIZE"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << actions;
    const std::string geometry = printed(*desktop, "xdotool getwindowgeometry --shell " + id);
    EXPECT_NE(geometry.find("WIDTH=640\nHEIGHT=492\n"), std::string::npos) << geometry;

    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(app, 20), 0) << TestDesktop::readAvailable(app);
}

// The window that has the keyboard focus, as xdotool reads it; 0 when it cannot be read.
uint32_t focusedWindow(const TestDesktop& desktop) {
    const std::string command = "DISPLAY=" + desktop.display() + " xdotool getwindowfocus 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return 0;
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    return read ? static_cast<uint32_t>(std::strtoul(line, nullptr, 10)) : 0;
}

TEST_F(OnboardingAppTest, SetupAskedForAgainComesForwardAtASecondLaunchAndAnswersTheSettingsKey) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    TestDesktop::Program window = desktop->launch({TARVIK_GTK_TEST_WINDOW, "--title", knownWindow});
    ASSERT_TRUE(TestDesktop::waitForLine(window, "ready"));
    // Setup was completed by an earlier version; this one asks for it again.
    TarvikState state;
    state.preferences.onboardingCompletedVersion = 3;
    LocalStateStore(dataFolder / "state.json").save(state);
    TestDesktop::Program app = launch(*desktop);
    std::optional<uint32_t> setup;
    ASSERT_TRUE(eventually([&] { return (setup = desktop->topLevelWindow(app.processIdentifier)).has_value(); }, 10));

    // Another program in front, then Tarvik opened again: setup comes forward, not the task window.
    ASSERT_TRUE(eventually([&] { return desktop->activate(window.processIdentifier); }, 10));
    ASSERT_TRUE(eventually([&] { return focusedWindow(*desktop) != *setup; }, 10));
    TestDesktop::Program second = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
    EXPECT_EQ(desktop->waitForExit(second, 20), 0) << TestDesktop::readAvailable(second);
    EXPECT_TRUE(eventually([&] { return focusedWindow(*desktop) == *setup; }, 10)) << TestDesktop::readAvailable(app);
    EXPECT_NE(desktop->run({"xdotool", "search", "--onlyvisible", "--name", "^Home$"}), 0) << "no task window";

    // The setup window answers the application's "Settings…" key.
    ASSERT_EQ(desktop->run({"xdotool", "key", "ctrl+comma"}), 0);
    EXPECT_TRUE(desktop->waitForWindow("^Tarvik Settings$")) << TestDesktop::readAvailable(app);

    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(app, 20), 0) << TestDesktop::readAvailable(app);
}

// "Open Tarvik" on setup's last page, under a window manager, opens the task window with its chat
// column wholly on the screen, its frame included: on a screen the window with its column fits,
// near its edges, and on one narrower than that. Its frame once stood past the right edge.
TEST_F(OnboardingAppTest, TheTaskWindowAfterSetupOpensWhollyOnTheScreen) {
    for (const auto& [screen, width, height] :
         {std::tuple{"1600x1000", 1600, 1000}, std::tuple{"1280x800", 1280, 800}}) {
        SCOPED_TRACE(screen);
        // Setup left on its last page, and no frame kept from an earlier run.
        TarvikState state;
        state.preferences.screenAwarenessConsented = true;
        state.preferences.assistantSourceRawValue = "chatgpt";
        state.preferences.onboardingLastStep = "finish";
        LocalStateStore(dataFolder / "state.json").save(state);
        fs::remove(temp / "config" / "Tarvik" / "Tarvik.conf");
        TARVIK_START_TEST_DESKTOP(desktop, (TestDesktop::Options{.screen = screen}));
        ASSERT_TRUE(desktop->startWindowManager());
        TestDesktop::Program app = launch(*desktop);
        testing::AccessiblePerson setup(app.processIdentifier);
        ASSERT_TRUE(eventually([&] { return setup.click("[b]Open Tarvik"); }, 30)) << setup.describe() << TestDesktop::readAvailable(app);

        std::string id;
        ASSERT_TRUE(eventually([&] {
            id = output("xdotool search --onlyvisible --name '^Home$' 2>/dev/null | head -1");
            while (!id.empty() && id.back() == '\n') id.pop_back();
            return !id.empty();
        }, 20)) << TestDesktop::readAvailable(app);
        // Once the column has opened and the window stands still.
        std::optional<std::array<int, 4>> frame;
        EXPECT_TRUE(eventually([&] {
            const auto earlier = outerFrame(id);
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            frame = outerFrame(id);
            return frame && frame == earlier && (*frame)[2] - (*frame)[0] > 1100;
        }, 20)) << output("xwininfo -id " + id);
        ASSERT_TRUE(frame);
        EXPECT_GE((*frame)[0], 0) << "left " << (*frame)[0];
        EXPECT_GE((*frame)[1], 0) << "top " << (*frame)[1];
        EXPECT_LE((*frame)[2], width) << "the window passes the screen's right edge: " << (*frame)[2];
        EXPECT_LE((*frame)[3], height) << "the window passes the screen's foot: " << (*frame)[3];
        ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
        EXPECT_EQ(desktop->waitForExit(app, 20), 0) << TestDesktop::readAvailable(app);
    }
}

// The model pop-up of setup's key page pressed twice at the same spot under a window manager, as
// a person presses a control again to close what it opened: its list opens, then closes, and the
// model stays the one it showed. Its list once opened over it and the second press chose another.
TEST_F(OnboardingAppTest, TheKeyPagesModelPopUpPressedTwiceAtTheSameSpotKeepsItsModel) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    ASSERT_TRUE(desktop->startWindowManager());
    TestDesktop::Program app = launch(*desktop);
    testing::AccessiblePerson setup(app.processIdentifier);
    ASSERT_TRUE(eventually([&] { return setup.click("[b]Get Started", 1, true); }, 30)) << setup.describe();
    ASSERT_TRUE(eventually([&] { return setup.click("[b]With an OpenRouter key"); }, 20)) << setup.describe();
    std::optional<std::pair<int, int>> at;
    ASSERT_TRUE(eventually([&] {
        const auto earlier = setup.centre("[b]Model");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        at = setup.centre("[b]Model");
        return at && at == earlier;
    }, 20)) << setup.describe();
    // Without --sync, which waits for a move that never comes when the pointer is there already.
    const std::vector<std::string> press = {"xdotool", "mousemove", std::to_string(at->first), std::to_string(at->second), "click", "1"};
    // The second model chosen first: a list opened over the box has the first under the pointer.
    ASSERT_EQ(desktop->run(press), 0);
    ASSERT_TRUE(eventually([&] { return setup.click("Claude Haiku 5.5", 1, true); }, 10)) << "the list opens: " << setup.describe();
    ASSERT_TRUE(eventually([&] { return setup.shows("[b]Model: Claude Haiku 5.5"); }, 10)) << setup.describe();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(desktop->run(press), 0);
    ASSERT_TRUE(eventually([&] { return setup.shows("GPT-6 Luna"); }, 10)) << "the list opens: " << setup.describe();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(desktop->run(press), 0);
    EXPECT_TRUE(eventually([&] { return !setup.shows("GPT-6 Luna"); }, 10)) << "the list stays open: " << setup.describe();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(setup.shows("[b]Model: Claude Haiku 5.5")) << "the second press chose: " << setup.describe();
    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(app, 20), 0) << TestDesktop::readAvailable(app);
}

// Every page, the Codex sign-in and screen reading included, as a person on stock GNOME meets
// them: the real Codex tool signed out (its model calls go to a loopback service), the desktop's
// accessibility off, no tray host and a Wayland session. Setup says only what works there and
// ends with the window open.
TEST_F(OnboardingAppTest, EveryPageWithTheRealCodexOnADesktopWithoutTrayOrKeyGrab) {
    const std::optional<fs::path> tool = testing::installedCodex();
    if (!tool) GTEST_SKIP() << "the Codex command-line tool is not installed (npm install -g @openai/codex)";
    testing::HttpStandIn service;
    // The first look's call names a window; any other call (a model check) is answered as fine.
    service.respond("POST", "/v1/responses", [](const testing::HttpStandIn::Request& request) {
        const std::string answer = request.body.find("windowIndex") != std::string::npos
                                       ? R"({"windowIndex":1,"title":"Send the Orion milestone notes"})"
                                       : R"({"ok":true})";
        return testing::HttpStandIn::Answer{.body = testing::streamedAnswer(answer), .contentType = "text/event-stream"};
    });
    const fs::path person = temp / "person-codex";
    createPrivateDirectories(person);
    std::map<std::string, std::string> values = environment();
    values["TARVIK_CODEX_PATH"] = testing::loopbackCodex(*tool, temp / "real-codex-bin" / "codex", service.origin()).string();
    values["CODEX_HOME"] = person.string();
    values["XDG_SESSION_TYPE"] = "wayland";

    TestDesktop::Options options;
    options.accessibilitySwitchedOn = false;
    TARVIK_START_TEST_DESKTOP(desktop, options);
    TestDesktop::Program window = desktop->launch({TARVIK_GTK_TEST_WINDOW, "--title", knownWindow});
    ASSERT_TRUE(TestDesktop::waitForLine(window, "ready"));
    TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, values);
    ASSERT_TRUE(desktop->waitForWindow("^Set up Tarvik$"));
    ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));
    AccessibleReader setup(app.processIdentifier);
    AccessibleReader shown(app.processIdentifier, true);
    const auto page = [&](const std::string& title, double seconds) {
        return eventually([&] { return shown.shows(title); }, seconds);
    };

    ASSERT_TRUE(page("All your open work in one list", 30)) << ::testing::PrintToString(setup.names()) << TestDesktop::readAvailable(app);
    ASSERT_TRUE(setup.press("Get Started", true));
    ASSERT_TRUE(page("How should Tarvik think?", 10)) << ::testing::PrintToString(setup.names());
    ASSERT_TRUE(setup.press("With my ChatGPT. Uses your ChatGPT plan. No extra cost."));

    // The tool is found and signed out: the page waits for its sign-in, then lets the person on.
    ASSERT_TRUE(page("Two steps to connect", 30)) << ::testing::PrintToString(shown.names());
    // Each step is read by its title, not only by its badge and its state.
    EXPECT_TRUE(eventually([&] {
        const std::vector<std::string> names = shown.names();
        const auto has = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); };
        return has("Codex on this computer") && has("Sign in");
    }, 10)) << ::testing::PrintToString(shown.names());
    EXPECT_TRUE(eventually([&] { return shown.shows("Found") && shown.shows("Not yet"); }, 60))
        << ::testing::PrintToString(shown.names()) << TestDesktop::readAvailable(app);
    EXPECT_TRUE(eventually([&] { return shown.shows("codex login"); }, 10)) << ::testing::PrintToString(shown.names());
    writePrivateFile(person / "auth.json", R"({"auth_mode":"apikey","OPENAI_API_KEY":"sk-loopback"})");
    ASSERT_TRUE(eventually([&] { return shown.shows("Signed in"); }, 60)) << ::testing::PrintToString(shown.names());
    ASSERT_TRUE(setup.press("Continue", true));

    // Screen reading: Tarvik switches the desktop's accessibility on itself and moves on, without
    // the still-off page between.
    ASSERT_TRUE(page("Tarvik needs to read your apps", 20)) << ::testing::PrintToString(shown.names());
    EXPECT_TRUE(eventually([&] { return shown.shows("Apps opened before you allow this may need a restart"); }, 10))
        << ::testing::PrintToString(shown.names());
    ASSERT_TRUE(setup.press("Allow Access", true));
    bool sawStillOff = false;
    EXPECT_TRUE(eventually([&] {
        sawStillOff = sawStillOff || shown.shows("Screen Reading is still off");
        return shown.shows("Keep private apps private");
    }, 30)) << ::testing::PrintToString(shown.names());
    EXPECT_FALSE(sawStillOff);

    ASSERT_TRUE(setup.press("Continue", true));
    ASSERT_TRUE(page("Here is what I see", 90)) << ::testing::PrintToString(shown.names()) << TestDesktop::readAvailable(app);
    EXPECT_TRUE(eventually([&] {
        const std::vector<std::string> names = shown.names();
        return std::any_of(names.begin(), names.end(),
                           [](const std::string& name) { return name.find("Send the Orion milestone notes") == 0; });
    }, 10)) << ::testing::PrintToString(shown.names());
    EXPECT_GE(service.requests("/v1/responses").size(), 1u);
    ASSERT_TRUE(setup.press("Continue", true));

    // Only the ways in that work here: no tray tile without a host, no shortcut under Wayland;
    // the launcher always, and one plain sentence on what is missing.
    ASSERT_TRUE(page("Find Tarvik here", 30)) << ::testing::PrintToString(shown.names());
    EXPECT_TRUE(shown.shows("App launcher: open Tarvik again to bring its window forward"));
    EXPECT_FALSE(shown.shows("Tray: "));
    EXPECT_FALSE(shown.shows("Shortcut: "));
    EXPECT_TRUE(shown.shows("This desktop shows no tray, so Tarvik opens its window when it starts.")) << ::testing::PrintToString(shown.names());
    // A panel that comes now brings its tray: the page offers it and drops the sentence.
    std::unique_ptr<TestDesktop::TrayHost> tray = desktop->startTrayHost();
    EXPECT_TRUE(eventually([&] {
        return shown.shows("Tray: Tarvik's head, beside the clock") && !shown.shows("This desktop shows no tray");
    }, 10)) << ::testing::PrintToString(shown.names());
    ASSERT_TRUE(setup.press("Open Tarvik", true));

    ASSERT_TRUE(eventually([&] { return saved().preferences.onboardingCompletedVersion == std::optional<int64_t>(4); }, 20));
    EXPECT_TRUE(eventually([&] { return desktop->run({"xdotool", "search", "--onlyvisible", "--name", "^Home$"}) == 0; }, 20));
    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(app, 20), 0) << TestDesktop::readAvailable(app);
}

}  // namespace
}  // namespace tarvik
