// Reads real toolkit windows on a private desktop (Xvfb, a session bus, the accessibility bus)
// through the capture engine's readers and the platform probes.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "capture/accessibility_content_readers.hpp"
#include "capture/accessibility_error.hpp"
#include "capture/screen_observer.hpp"
#include "foundation/clock.hpp"
#include "foundation/text.hpp"
#include "foundation/timer_service.hpp"
#include "platform/linux/atspi_change_watch.hpp"
#include "platform/linux/atspi_tree_client.hpp"
#include "platform/linux/atspi_vocabulary.hpp"
#include "platform/linux/linux_platform_probes.hpp"
#include "platform/linux/x11_windows.hpp"
#include "support/accessible_reader.hpp"
#include "support/counted_tree_clients.hpp"
#include "support/login_session_stand_in.hpp"
#include "support/test_desktop.hpp"
#include "support/writer_window.hpp"

namespace tarvik {
namespace {

using testing::CountedClients;
using testing::TestDesktop;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct ToolkitWindow {
    const char* toolkit;
    const char* program;
    const char* title;
    const char* knownText;
    const char* secret;
    std::optional<std::string> linkAddress;
};

std::vector<ToolkitWindow> toolkitWindows() {
    std::vector<ToolkitWindow> windows;
#ifdef TARVIK_GTK_TEST_WINDOW
    windows.push_back({"GTK 3", TARVIK_GTK_TEST_WINDOW, "Tarvik GTK test window", "The second line names the Orion milestone",
                       "hunter2-gtk-secret", "https://example.com/gtk-runbook"});
#endif
#ifdef TARVIK_QT_TEST_WINDOW
    // Qt 6.4's bridge has no Hyperlink interface: a Qt link shows its text, never its address.
    windows.push_back({"Qt Widgets", TARVIK_QT_TEST_WINDOW, "Tarvik Qt test window", "The second line names the Vega milestone",
                       "hunter2-qt-secret", std::nullopt});
#endif
    return windows;
}

// The toolkit windows with the Qt Quick and Java Swing ones, which have no link or secret: each
// changes its status line at SIGUSR1.
std::vector<ToolkitWindow> changingToolkitWindows() {
    std::vector<ToolkitWindow> windows = toolkitWindows();
#ifdef TARVIK_QT_QUICK_TEST_WINDOW
    windows.push_back({"Qt Quick", TARVIK_QT_QUICK_TEST_WINDOW, "Tarvik Qt Quick test window",
                       "The field names the Lyra milestone", "", std::nullopt});
#endif
#ifdef TARVIK_SWING_TEST_WINDOW
    windows.push_back({"Java Swing", TARVIK_SWING_TEST_WINDOW, "Tarvik Swing test window",
                       "The second line names the Draco milestone", "", std::nullopt});
#endif
    return windows;
}

std::string programName(const char* path) {
    const std::string text = path;
    return text.substr(text.rfind('/') + 1);
}

class AtspiDesktopTest : public ::testing::Test {
protected:
    // Starts a toolkit window and waits until it can be read: Qt joins the accessibility bus a
    // little after its window shows, and Java's ATK wrapper lists the window a little after it
    // joins. None when it never does.
    static std::optional<TestDesktop::Program> readableWindow(TestDesktop& desktop, const char* program,
                                                              std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), program);
        TestDesktop::Program started = desktop.launch(arguments);
        if (!TestDesktop::waitForLine(started, "ready") || !desktop.waitForAccessibleApplication(started.processIdentifier))
            return std::nullopt;
        for (int attempt = 0; attempt < 100; ++attempt) {
            try {
                if (!AtspiTreeClient().windows(started.processIdentifier).empty()) return started;
            } catch (const AccessibilityError&) {
                // Not listed yet.
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::nullopt;
    }
    std::unique_ptr<NativeAccessibilityContentReader> foregroundReader(double timeout = 4.0) {
        auto reader = std::make_unique<NativeAccessibilityContentReader>(
            timeout, AccessibilityReadLimits{}, AtspiTreeClient::factory(), std::make_shared<SystemTimerService>());
        reader->setRetrySleeper([](double, std::stop_token) {});
        return reader;
    }
    NativeBackgroundAccessibilityContentReader backgroundReader() {
        return NativeBackgroundAccessibilityContentReader(AccessibilityReadLimits{}, 1.5F, AtspiTreeClient::factory());
    }
};

TEST_F(AtspiDesktopTest, ForegroundAndBackgroundReadsOfToolkitWindows) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    for (const ToolkitWindow& window : toolkitWindows()) {
        SCOPED_TRACE(window.toolkit);
        const std::optional<TestDesktop::Program> shown = readableWindow(*desktop, window.program);
        ASSERT_TRUE(shown);
        const TestDesktop::Program& program = *shown;
        const AccessibilityWindowContent foreground =
            foregroundReader()->readContent(program.processIdentifier, BrowserDomainCapturePolicy{}, std::stop_token{});
        EXPECT_EQ(foreground.windowName, window.title);
        EXPECT_TRUE(contains(foreground.text, "Quarterly planning notes")) << foreground.text;
        EXPECT_TRUE(contains(foreground.text, window.knownText)) << foreground.text;
        EXPECT_TRUE(contains(foreground.text, "Team runbook")) << foreground.text;
        EXPECT_TRUE(contains(foreground.text, "Status: all systems normal")) << foreground.text;
        EXPECT_FALSE(contains(foreground.text, window.secret));
        EXPECT_FALSE(contains(foreground.text, window.title)) << "the window's title is its name, not content";
        ASSERT_TRUE(foreground.windowIdentifier);
        ASSERT_TRUE(foreground.readStatistics);
        EXPECT_FALSE(foreground.readStatistics->reachedNodeLimit);
        EXPECT_EQ(foreground.readStatistics->failureSummary.count, 0)
            << foreground.readStatistics->failureSummary.attribute.value_or("") << " "
            << foreground.readStatistics->failureSummary.code.value_or(0);
        if (window.linkAddress) {
            ASSERT_EQ(foreground.links.size(), 1U);
            EXPECT_EQ(foreground.links[0].url, *window.linkAddress);
        } else {
            EXPECT_TRUE(foreground.links.empty());
        }
        for (const ObservationTextBlock& block : foreground.textBlocks) EXPECT_FALSE(contains(block.label.value_or(""), window.secret));

        const std::vector<AccessibilityWindowContent> background =
            backgroundReader().readContents(program.processIdentifier, BrowserDomainCapturePolicy{}, std::nullopt, std::stop_token{});
        ASSERT_EQ(background.size(), 1U);
        EXPECT_EQ(background[0].text, foreground.text);
        EXPECT_EQ(background[0].windowIdentifier, foreground.windowIdentifier);
        EXPECT_EQ(background[0].links, foreground.links);
        // The window the foreground read is named, not read again.
        const std::vector<AccessibilityWindowContent> named = backgroundReader().readContents(
            program.processIdentifier, BrowserDomainCapturePolicy{}, foreground.windowIdentifier, std::stop_token{});
        ASSERT_EQ(named.size(), 1U);
        EXPECT_TRUE(named[0].ownedByForeground);
        EXPECT_EQ(named[0].windowIdentifier, foreground.windowIdentifier);
        EXPECT_EQ(named[0].windowName, window.title);
        EXPECT_EQ(named[0].text, "");

        // The application as the probes name it: no desktop entry here, so the window class or
        // the executable, and the process's start.
        const std::vector<FrontmostApplicationContext> running = LinuxRunningApplicationsProvider().runningApplications();
        const auto found = std::find_if(running.begin(), running.end(), [&](const FrontmostApplicationContext& context) {
            return context.processIdentifier == program.processIdentifier;
        });
        ASSERT_NE(found, running.end());
        EXPECT_EQ(found->bundleIdentifier, programName(window.program));
        EXPECT_TRUE(found->processStartedAt);
        desktop->kill(program);
    }
}

// Reads the window in front as the capture's polls do, one after another: a window that changed
// since the last read is read anew, one whose application announced no change is not walked.
TEST_F(AtspiDesktopTest, AChangedWindowIsReadAnewAndAnUnchangedOneIsNotWalkedAgain) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const std::vector<ToolkitWindow> windows = changingToolkitWindows();
    for (const ToolkitWindow& window : windows) {
        SCOPED_TRACE(window.toolkit);
        const std::optional<TestDesktop::Program> shown = readableWindow(*desktop, window.program);
        ASSERT_TRUE(shown);
        const TestDesktop::Program& program = *shown;
        // The calls every client of one read made.
        std::vector<std::shared_ptr<AtspiTreeClient>> clients;
        const AccessibilityTreeClientFactory counting = [&clients] {
            clients.push_back(std::make_shared<AtspiTreeClient>());
            return clients.back();
        };
        NativeAccessibilityContentReader reader(4.0, AccessibilityReadLimits{}, counting, std::make_shared<SystemTimerService>());
        const auto read = [&](int64_t& calls) {
            clients.clear();
            AccessibilityWindowContent content =
                reader.readContent(program.processIdentifier, BrowserDomainCapturePolicy{}, std::stop_token{});
            calls = 0;
            for (const std::shared_ptr<AtspiTreeClient>& client : clients) calls += client->statistics().calls;
            return content;
        };
        int64_t walked = 0;
        int64_t calls = 0;
        // The first read begins to watch the application; the second is the first it vouches for.
        const AccessibilityWindowContent first = read(walked);
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        EXPECT_EQ(read(walked), first);
        EXPECT_EQ(read(calls), first);
        EXPECT_LT(calls * 4, walked) << "an unchanged window was walked again";

        ASSERT_EQ(::kill(program.processIdentifier, SIGUSR1), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const AccessibilityWindowContent changed = read(walked);
        EXPECT_TRUE(contains(changed.text, "Status: changed 1")) << changed.text;
        EXPECT_FALSE(contains(changed.text, "Status: all systems normal")) << changed.text;
        EXPECT_TRUE(contains(changed.text, window.knownText)) << changed.text;
        EXPECT_EQ(read(calls), changed);
        EXPECT_LT(calls * 4, walked);
        desktop->kill(program);
    }
}

// The capture's polls as the application makes them: the engine over the platform's probes and
// readers, each capture stored.
class CapturePolls {
public:
    explicit CapturePolls(AccessibilityTreeClientFactory makeClient = AtspiTreeClient::factory())
        : observer_(ScreenObserver::makeWithReaders(
              std::make_shared<LinuxAccessibilityPermission>(), std::make_shared<LinuxSecureInputDetector>(probes_),
              std::make_shared<LinuxScreenLockState>(probes_), std::make_shared<LinuxFrontmostApplicationProvider>(probes_),
              std::make_shared<LinuxRunningApplicationsProvider>(probes_), std::move(makeClient), std::nullopt, nullptr,
              std::make_shared<SystemTimerService>())) {}

    // The text a poll captured, or none when it captured nothing new.
    std::optional<std::string> poll() {
        const Date now = SystemWallClock().now();
        try {
            const std::vector<Observation> captured = observer_->observations(ObservationCapturePolicy{}, now, std::stop_token{});
            observer_->didStore(captured, now);
            if (captured.empty()) return std::nullopt;
            return captured.front().text;
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the poll failed: " << error.what();
            return std::nullopt;
        }
    }
    // Polls a second apart until one finds nothing new: the window is then held as read, and the
    // watch of its application vouches for it. False when it kept changing.
    bool pollUntilUnchanged() {
        for (int attempt = 0; attempt < 6; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            if (!poll()) return true;
        }
        return false;
    }
    // A sweep of the applications behind, each capture stored: what it captured of the process's
    // windows, none when it captured nothing new.
    std::optional<std::string> sweep(pid_t processIdentifier) {
        const Date now = SystemWallClock().now();
        const BackgroundObservationBatch swept =
            observer_->backgroundObservations(ObservationCapturePolicy{}, now, std::stop_token{});
        std::vector<Observation> captured;
        std::optional<std::string> text;
        for (const BackgroundWindowSnapshot& window : swept.windows) {
            if (!window.observation) continue;
            captured.push_back(*window.observation);
            if (window.processIdentifier == processIdentifier) text = window.observation->text;
        }
        observer_->didStoreBackground(captured, now);
        return text;
    }
    ScreenObserver& observer() { return *observer_; }

private:
    std::shared_ptr<LinuxProbeClients> probes_ = std::make_shared<LinuxProbeClients>();
    std::shared_ptr<ScreenObserver> observer_;
};

struct TypedWindow {
    const char* kind;
    const char* program;
    std::vector<std::string> arguments;
    // Text the window shows before anything is typed.
    const char* shownText;
};

std::vector<TypedWindow> typedWindows() {
    std::vector<TypedWindow> windows;
#ifdef TARVIK_QT_QUICK_TEST_WINDOW
    // Qt 6.4's Quick text controls announce typing only by moving the caret.
    windows.push_back({"Qt Quick TextField", TARVIK_QT_QUICK_TEST_WINDOW, {}, "The field names the Lyra milestone"});
    windows.push_back({"Qt Quick TextArea", TARVIK_QT_QUICK_TEST_WINDOW, {"--focus", "area"}, "The area names the Carina milestone"});
#endif
#ifdef TARVIK_QT_TEST_WINDOW
    windows.push_back({"Qt Widgets text edit", TARVIK_QT_TEST_WINDOW, {}, "The second line names the Vega milestone"});
#endif
#ifdef TARVIK_GTK_TEST_WINDOW
    windows.push_back({"GTK 3 text view", TARVIK_GTK_TEST_WINDOW, {}, "The second line names the Orion milestone"});
#endif
#ifdef TARVIK_TERMINAL_TEST_WINDOW
    windows.push_back({"VTE terminal", TARVIK_TERMINAL_TEST_WINDOW, {}, "$"});
#endif
    return windows;
}

// A person types into the window in front between two polls: the next poll captures what they
// typed, however the toolkit announced it, and never answers the window as it was before.
TEST_F(AtspiDesktopTest, TypingIsCapturedAtTheNextPoll) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    for (const TypedWindow& window : typedWindows()) {
        SCOPED_TRACE(window.kind);
        std::vector<std::string> command{window.program};
        command.insert(command.end(), window.arguments.begin(), window.arguments.end());
        const TestDesktop::Program program = desktop->launch(command);
        ASSERT_TRUE(TestDesktop::waitForLine(program, "ready"));
        ASSERT_TRUE(desktop->waitForAccessibleApplication(program.processIdentifier));
        ASSERT_TRUE(desktop->activate(program.processIdentifier));
        CapturePolls polls;
        std::optional<std::string> first = polls.poll();
        ASSERT_TRUE(first);
        // A window just opened may not have told its accessible text yet (a terminal's shell
        // prompt comes after the window is up): it is read again until it shows.
        for (int attempt = 0; attempt < 10 && !contains(*first, window.shownText); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (std::optional<std::string> again = polls.poll()) first = again;
        }
        EXPECT_TRUE(contains(*first, window.shownText)) << *first;
        ASSERT_TRUE(polls.pollUntilUnchanged());

        ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "30", "zephyrtyped"}), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::optional<std::string> typed = polls.poll();
        EXPECT_TRUE(typed && contains(*typed, "zephyrtyped")) << (typed ? *typed : "the typing was not captured");
        desktop->kill(program);
    }
}

// A window behind, swept at each poll as the capture does: it is walked again only once its
// application announced a change, and what changed is captured by the next sweep after it.
TEST_F(AtspiDesktopTest, ABackgroundWindowIsReadAgainOnlyOnceItChanged) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const std::vector<ToolkitWindow> windows = changingToolkitWindows();
    // A small window in front, which the polls read.
    const TestDesktop::Program front = desktop->launch({TARVIK_GTK_TEST_WINDOW, "--title", "Front window"});
    ASSERT_TRUE(TestDesktop::waitForLine(front, "ready"));
    ASSERT_TRUE(desktop->waitForAccessibleApplication(front.processIdentifier));
    for (const ToolkitWindow& window : windows) {
        SCOPED_TRACE(window.toolkit);
        const std::optional<TestDesktop::Program> shown = readableWindow(*desktop, window.program);
        ASSERT_TRUE(shown);
        const TestDesktop::Program& behind = *shown;
        ASSERT_TRUE(desktop->activate(front.processIdentifier));
        CountedClients clients;
        CapturePolls polls(clients.factory());
        const auto sweep = [&](int64_t& calls) {
            clients.takeCalls();
            std::optional<std::string> captured = polls.sweep(behind.processIdentifier);
            calls = clients.takeCalls();
            return captured;
        };
        ASSERT_TRUE(polls.poll());
        int64_t walked = 0;
        int64_t calls = 0;
        // The first sweep begins to watch the application; the second is the first it vouches for.
        const std::optional<std::string> first = sweep(walked);
        ASSERT_TRUE(first);
        EXPECT_TRUE(contains(*first, window.knownText)) << *first;
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        EXPECT_FALSE(sweep(walked));
        EXPECT_FALSE(sweep(calls));
        EXPECT_LT(calls * 4, walked) << "an unchanged window behind was walked again";

        ASSERT_EQ(::kill(behind.processIdentifier, SIGUSR1), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::optional<std::string> changed = sweep(walked);
        ASSERT_TRUE(changed) << "the change was not captured";
        EXPECT_TRUE(contains(*changed, "Status: changed 1")) << *changed;
        EXPECT_TRUE(contains(*changed, window.knownText)) << *changed;
        EXPECT_FALSE(sweep(calls));
        EXPECT_LT(calls * 4, walked);
        desktop->kill(behind);
    }
}

#ifdef TARVIK_QT_TEST_WINDOW
// A large Qt window (5,000 elements) behind whose walk takes longer than the sweep's limit for its
// application (a limit of 0.3 s here stands for a loaded machine): each sweep walks on from where
// the last one's limit stopped, so the window is captured after a few sweeps, with the text one
// whole walk finds, and the sweeps ask little more of it than that walk does.
TEST_F(AtspiDesktopTest, ALargeWindowWhoseWalkTheLimitCutsIsCapturedByTheSweepsThatFollow) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const std::optional<TestDesktop::Program> shown =
        readableWindow(*desktop, TARVIK_QT_TEST_WINDOW, {"--elements", "5000", "--characters", "50000"});
    ASSERT_TRUE(shown);
    CountedClients clients;
    const auto probes = std::make_shared<LinuxProbeClients>();
    const std::shared_ptr<NativeAccessibilityContentReader> front = foregroundReader();
    ScreenObserverOptions options;
    options.backgroundApplicationTimeout = 0.3;
    options.timers = std::make_shared<SystemTimerService>();
    const std::shared_ptr<ScreenObserver> observer = ScreenObserver::make(
        ScreenObserverProviders{std::make_shared<LinuxAccessibilityPermission>(), std::make_shared<LinuxSecureInputDetector>(probes),
                                std::make_shared<LinuxScreenLockState>(probes),
                                std::make_shared<LinuxFrontmostApplicationProvider>(probes), front,
                                std::make_shared<LinuxRunningApplicationsProvider>(probes),
                                std::make_shared<NativeBackgroundAccessibilityContentReader>(
                                    ScreenObserverDefaults::backgroundLimits, ScreenObserverDefaults::backgroundMessagingTimeout,
                                    clients.factory(), front->keptContents())},
        options);
    std::optional<std::string> captured;
    int sweeps = 0;
    const auto sweep = [&] {
        ++sweeps;
        const BackgroundObservationBatch batch =
            observer->backgroundObservations(ObservationCapturePolicy{}, SystemWallClock().now(), std::stop_token{});
        for (const BackgroundWindowSnapshot& window : batch.windows) {
            if (window.processIdentifier == shown->processIdentifier) captured = window.text;
        }
        // A read its limit cut short stops at its next element.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    };
    // The first sweep begins to watch the application, whose count vouches for nothing until the
    // watch has settled: a walk cut before then is walked again from the start, so its calls are
    // not counted (how many sweeps fall in that second depends on the machine's speed).
    sweep();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    clients.takeCalls();
    int64_t calls = 0;
    while (!captured && sweeps < 100) {
        sweep();
        calls += clients.takeCalls();
    }
    ASSERT_TRUE(captured) << "not captured in " << sweeps << " sweeps, " << calls << " calls";
    EXPECT_GT(sweeps, 1) << "the walk was not cut: the limit stands for no load";

    AtspiTreeClient client;
    const std::vector<AccessibilityElement> windows = client.windows(shown->processIdentifier);
    ASSERT_EQ(windows.size(), 1u);
    const AccessibilityWindowContent whole = AccessibilityTreeTraversal::readWindow(
        windows.front(), windows.front().identifierText(), ScreenObserverDefaults::backgroundLimits, client, {},
        [] { return true; }, {});
    EXPECT_EQ(*captured, text::trimmingWhiteSpaceAndNewlines(whole.text));
    EXPECT_LT(calls, 2 * client.statistics().calls) << sweeps << " sweeps";
}
#endif

// A window with a menu bar: the bar's titles are read as the window's surrounding interface, while
// the items of its closed menus (which GTK and Qt keep in the tree) are not on screen and are not
// read.
TEST_F(AtspiDesktopTest, AMenuBarsClosedMenusAreNotRead) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    for (const ToolkitWindow& window : toolkitWindows()) {
        SCOPED_TRACE(window.toolkit);
        const std::optional<TestDesktop::Program> shown = readableWindow(*desktop, window.program, {"--menus"});
        ASSERT_TRUE(shown);
        const TestDesktop::Program& program = *shown;
        const AccessibilityWindowContent front =
            foregroundReader()->readContent(program.processIdentifier, BrowserDomainCapturePolicy{}, std::stop_token{});
        EXPECT_TRUE(contains(front.text, window.knownText)) << front.text;
        for (const char* title : {"File", "Edit"}) EXPECT_TRUE(contains(front.text, title)) << front.text;
        for (const char* item : {"Andromeda", "Cassiopeia"}) EXPECT_FALSE(contains(front.text, item)) << front.text;
        const std::vector<AccessibilityWindowContent> behind =
            backgroundReader().readContents(program.processIdentifier, BrowserDomainCapturePolicy{}, std::nullopt, std::stop_token{});
        ASSERT_EQ(behind.size(), 1U);
        EXPECT_TRUE(contains(behind[0].text, window.knownText)) << behind[0].text;
        for (const char* item : {"Andromeda", "Cassiopeia"}) EXPECT_FALSE(contains(behind[0].text, item)) << behind[0].text;
        desktop->kill(program);
    }
}

// A GTK 4 window laid out as GTK 4 applications lay theirs out. GTK 4 calls every element showing
// and lists what does not show: the page its stack shows is read, while the stack's other pages
// (one shown at first and left, one never shown), an unrevealed bar and the class names GTK 4 gives
// unlabelled elements are not the window's text, in front or behind. Its popover menu is read
// while it is open, as GTK 3's and Qt's open menus are, and not once it has closed. The focus in its
// password field is found, and holds the capture.
TEST_F(AtspiDesktopTest, AGtk4WindowsHiddenPagesAndClassNamesAreNotRead) {
#ifndef TARVIK_GTK4_TEST_WINDOW
    GTEST_SKIP() << "no GTK 4 test window: Python's bindings of GTK 4 are not installed "
                    "(scripts/install-deps installs gir1.2-gtk-4.0 and python3-gi)";
#else
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const std::optional<TestDesktop::Program> shown = readableWindow(*desktop, TARVIK_GTK4_TEST_WINDOW);
    ASSERT_TRUE(shown);
    const TestDesktop::Program& program = *shown;
    ASSERT_TRUE(desktop->activate(program.processIdentifier));
    const char* notShown[] = {"Start or Open a Document", "Press Ctrl+O to browse for a document", "Could Not Open File",
                              "You do not have permission to open the file.", "Document Restored",
                              "Unsaved document has been restored."};
    const char* menuItems[] = {"Andromeda", "Cassiopeia"};
    const auto expectWhatShowsOnly = [&](const std::string& text, bool menuOpen) {
        for (const char* line : {"Quarterly planning notes", "The second line names the Carina milestone",
                                 "Status: all systems normal", "Notes kept in the text view"})
            EXPECT_TRUE(contains(text, line)) << line << " in:\n" << text;
        for (const char* line : notShown) EXPECT_FALSE(contains(text, line)) << line << " in:\n" << text;
        for (const char* item : menuItems) EXPECT_EQ(contains(text, item), menuOpen) << item << " in:\n" << text;
        // GTK 4's names of classes: "GtkMenuButton", "GtkScrollbar", "GtkStackPage", "GtkTextView"...
        EXPECT_FALSE(contains(text, "Gtk")) << text;
        EXPECT_FALSE(contains(text, "hunter2-gtk4-secret")) << text;
    };
    const auto readInFront = [&] {
        return foregroundReader()->readContent(program.processIdentifier, BrowserDomainCapturePolicy{}, std::stop_token{}).text;
    };
    {
        SCOPED_TRACE("in front");
        expectWhatShowsOnly(readInFront(), false);
    }
    {
        SCOPED_TRACE("behind");
        const std::vector<AccessibilityWindowContent> behind =
            backgroundReader().readContents(program.processIdentifier, BrowserDomainCapturePolicy{}, std::nullopt, std::stop_token{});
        ASSERT_EQ(behind.size(), 1U);
        expectWhatShowsOnly(behind[0].text, false);
    }
    // The popover joins the tree a moment after it opens, and leaves it as it closes.
    ASSERT_EQ(::kill(program.processIdentifier, SIGUSR1), 0);
    std::string opened;
    for (int attempt = 0; attempt < 50 && !contains(opened, menuItems[0]); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        opened = readInFront();
    }
    {
        SCOPED_TRACE("the menu open");
        expectWhatShowsOnly(opened, true);
    }
    ASSERT_EQ(::kill(program.processIdentifier, SIGUSR1), 0);
    std::string closed = opened;
    for (int attempt = 0; attempt < 50 && contains(closed, menuItems[0]); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        closed = readInFront();
    }
    {
        SCOPED_TRACE("the menu closed again");
        expectWhatShowsOnly(closed, false);
    }
    // The focus is found below the window's first level, though GTK 4 calls nothing there showing:
    // in the text view, then in the password field, which holds the capture.
    EXPECT_FALSE(LinuxSecureInputDetector().isSecureInputActive());
    ASSERT_EQ(::kill(program.processIdentifier, SIGUSR2), 0);
    EXPECT_TRUE(testing::eventually([] { return LinuxSecureInputDetector().isSecureInputActive(); }, 5))
        << "the focus in the GTK 4 password field was not found";
    desktop->kill(program);
#endif
}

// A WebKitGTK view's page lives in a web process of its own, plugged into the window's tree
// through an embedding socket. The page is read there, in front and behind; a script changing its
// text, which WebKit does not announce, and typing are captured at the next poll; its password
// field stays out. A long page that does not change is not walked again at each poll: a glance at
// what shows of it does.
TEST_F(AtspiDesktopTest, AWebKitPageIsCapturedAtTheNextPollAfterItChanges) {
#ifndef TARVIK_WEBKIT_TEST_WINDOW
    GTEST_SKIP() << "no WebKitGTK test window: Python's bindings of GTK 3 and WebKit2GTK 4.1 are not installed "
                    "(scripts/install-deps installs gir1.2-webkit2-4.1 and python3-gi)";
#else
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const char* secret = "hunter2-webkit-secret";
    const TestDesktop::Program program = desktop->launch({TARVIK_WEBKIT_TEST_WINDOW, "--paragraphs", "400"});
    ASSERT_TRUE(TestDesktop::waitForLine(program, "ready"));
    ASSERT_TRUE(desktop->waitForAccessibleApplication(program.processIdentifier));
    ASSERT_TRUE(desktop->activate(program.processIdentifier));
    CountedClients clients;
    CapturePolls polls(clients.factory());
    const auto calls = [&] { return clients.takeCalls(); };
    const std::optional<std::string> first = polls.poll();
    ASSERT_TRUE(first) << "the page was not captured";
    EXPECT_TRUE(contains(*first, "Quarterly planning notes")) << *first;
    EXPECT_TRUE(contains(*first, "The second paragraph names the Orion milestone")) << *first;
    EXPECT_TRUE(contains(*first, "Status: all systems normal")) << *first;
    EXPECT_TRUE(contains(*first, "Paragraph 400 of the long notes")) << *first;
    EXPECT_FALSE(contains(*first, secret)) << *first;
    const int64_t walked = calls();
    ASSERT_TRUE(polls.pollUntilUnchanged());
    // The watch of the web process, which began once a read found the page, vouches a moment
    // later: the read then is kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_FALSE(polls.poll());
    calls();
    EXPECT_FALSE(polls.poll());
    const int64_t glanced = calls();
    EXPECT_LT(glanced * 4, walked) << "an unchanged page was walked again";

    const std::vector<AccessibilityWindowContent> behind =
        backgroundReader().readContents(program.processIdentifier, BrowserDomainCapturePolicy{}, std::nullopt, std::stop_token{});
    ASSERT_EQ(behind.size(), 1U);
    EXPECT_TRUE(contains(behind[0].text, "The second paragraph names the Orion milestone")) << behind[0].text;
    EXPECT_FALSE(contains(behind[0].text, secret)) << behind[0].text;
    EXPECT_EQ(behind[0].documentURL, "https://example.com/webkit-notes");

    ASSERT_EQ(::kill(program.processIdentifier, SIGUSR1), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::optional<std::string> changed = polls.poll();
    ASSERT_TRUE(changed) << "the script's change was not captured";
    EXPECT_TRUE(contains(*changed, "Status: changed 1")) << *changed;
    EXPECT_FALSE(contains(*changed, "Status: all systems normal")) << *changed;

    ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "30", "zephyrtyped"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::optional<std::string> typed = polls.poll();
    ASSERT_TRUE(typed) << "the typing was not captured";
    EXPECT_TRUE(contains(*typed, "zephyrtyped")) << *typed;
    EXPECT_FALSE(contains(*typed, secret)) << *typed;

    // On into the page's password field: the focus there holds the capture, as in any window.
    EXPECT_FALSE(LinuxSecureInputDetector().isSecureInputActive());
    ASSERT_EQ(desktop->run({"xdotool", "key", "Tab", "type", "--delay", "30", "quartztyped"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(LinuxSecureInputDetector().isSecureInputActive());
    const std::optional<std::string> held = polls.poll();
    EXPECT_FALSE(held && contains(*held, "quartztyped")) << *held;
    desktop->kill(program);
#endif
}

// The focus in a WebKitGTK page is looked for in the web process, through the whole page; each poll
// asks for it several times (whether a password field has it, before and after each read). While
// the page announces nothing, the focus found is not looked for again; a script moving it into the
// password field is announced, and holds the capture at the next question.
TEST_F(AtspiDesktopTest, TheFocusInAnUnchangedWebKitPageIsNotLookedForAgain) {
#ifndef TARVIK_WEBKIT_TEST_WINDOW
    GTEST_SKIP() << "no WebKitGTK test window: Python's bindings of GTK 3 and WebKit2GTK 4.1 are not installed "
                    "(scripts/install-deps installs gir1.2-webkit2-4.1 and python3-gi)";
#else
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const TestDesktop::Program program = desktop->launch({TARVIK_WEBKIT_TEST_WINDOW, "--paragraphs", "2000"});
    ASSERT_TRUE(TestDesktop::waitForLine(program, "ready"));
    ASSERT_TRUE(desktop->waitForAccessibleApplication(program.processIdentifier));
    ASSERT_TRUE(desktop->activate(program.processIdentifier));
    // A read finds the page plugged into the window; the watch of its process, begun at the next
    // question, vouches a moment later.
    const AccessibilityWindowContent read =
        foregroundReader()->readContent(program.processIdentifier, BrowserDomainCapturePolicy{}, std::stop_token{});
    ASSERT_TRUE(contains(read.text, "Quarterly planning notes")) << read.text;
    AtspiTreeClient().announcedChanges(program.processIdentifier);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // The calls one question for the focused element makes, through a client of its own as the
    // probes make, and the focused element's role.
    const auto lookForFocus = [&] {
        AtspiTreeClient client;
        const std::optional<AccessibilityElement> window = client.focusedWindow(program.processIdentifier);
        EXPECT_TRUE(window);
        if (!window) return std::pair<int64_t, std::optional<uint32_t>>{0, std::nullopt};
        const int64_t before = client.statistics().calls;
        const std::optional<AccessibilityElement> focused = client.focusedElement(*window);
        const int64_t made = client.statistics().calls - before;
        return std::pair{made, focused ? client.role(*focused) : std::nullopt};
    };
    const auto [searched, typedInto] = lookForFocus();
    ASSERT_TRUE(typedInto) << "the text area's focus was not found";
    EXPECT_NE(*typedInto, static_cast<uint32_t>(atspi::Role::passwordText));
    EXPECT_FALSE(LinuxSecureInputDetector().isSecureInputActive());
    for (int question = 0; question < 3; ++question) {
        const auto [asked, role] = lookForFocus();
        EXPECT_LT(asked, searched) << "the unchanged page was searched for its focus again";
        EXPECT_EQ(role, typedInto);
    }

    ASSERT_EQ(::kill(program.processIdentifier, SIGUSR2), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(lookForFocus().second, static_cast<uint32_t>(atspi::Role::passwordText));
    EXPECT_TRUE(LinuxSecureInputDetector().isSecureInputActive());
    desktop->kill(program);
#endif
}

// A person types into a form near the top of a page of 5,000 elements whose text fills the
// character budget long before the walk reaches the form: what they type is captured at the next
// poll all the same, after the page's text.
TEST_F(AtspiDesktopTest, WhatIsTypedIntoAFormOnALongWebKitPageIsCaptured) {
#ifndef TARVIK_WEBKIT_TEST_WINDOW
    GTEST_SKIP() << "no WebKitGTK test window: Python's bindings of GTK 3 and WebKit2GTK 4.1 are not installed "
                    "(scripts/install-deps installs gir1.2-webkit2-4.1 and python3-gi)";
#else
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const std::optional<TestDesktop::Program> shown = readableWindow(*desktop, TARVIK_WEBKIT_TEST_WINDOW, {"--long-form"});
    ASSERT_TRUE(shown);
    const TestDesktop::Program& program = *shown;
    ASSERT_TRUE(desktop->activate(program.processIdentifier));
    CapturePolls polls;
    const std::optional<std::string> first = polls.poll();
    ASSERT_TRUE(first) << "the page was not captured";
    EXPECT_TRUE(contains(*first, "Paragraph 0 of the large page")) << first->substr(0, 2000);

    ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "30", "zephyrtyped"}), 0);
    std::optional<std::string> typed;
    for (int poll = 0; poll < 5 && !(typed && contains(*typed, "zephyrtyped")); ++poll) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        if (std::optional<std::string> captured = polls.poll()) typed = captured;
    }
    ASSERT_TRUE(typed) << "nothing was captured after the typing";
    EXPECT_TRUE(contains(*typed, "zephyrtyped")) << typed->substr(typed->size() - std::min<size_t>(typed->size(), 2000));
    // The page's own text keeps its order ahead of it.
    EXPECT_LT(typed->find("Paragraph 0 of the large page"), typed->find("zephyrtyped"));
    desktop->kill(program);
#endif
}

// A person fills a form at the top of a page of 5,000 elements, then a field at its foot, one field
// after another within one poll interval: everything typed is in the next capture wherever the
// field stands, but the password field's text. Typing on into a field of the page, which otherwise
// holds still, is read from that field at the next poll: the page is not walked again.
TEST_F(AtspiDesktopTest, EveryFieldTypedIntoOnALongWebKitPageIsCaptured) {
#ifndef TARVIK_WEBKIT_TEST_WINDOW
    GTEST_SKIP() << "no WebKitGTK test window: Python's bindings of GTK 3 and WebKit2GTK 4.1 are not installed "
                    "(scripts/install-deps installs gir1.2-webkit2-4.1 and python3-gi)";
#else
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const std::optional<TestDesktop::Program> shown = readableWindow(*desktop, TARVIK_WEBKIT_TEST_WINDOW, {"--fields"});
    ASSERT_TRUE(shown);
    const TestDesktop::Program& program = *shown;
    ASSERT_TRUE(desktop->activate(program.processIdentifier));
    CountedClients clients;
    CapturePolls polls(clients.factory());
    const std::optional<std::string> first = polls.poll();
    ASSERT_TRUE(first) << "the page was not captured";
    ASSERT_TRUE(contains(*first, "Paragraph 0 of the large page")) << first->substr(0, 2000);
    ASSERT_TRUE(polls.pollUntilUnchanged());

    const auto type = [&](const char* text) { return desktop->run({"xdotool", "type", "--delay", "30", text}) == 0; };
    const auto tab = [&] { return desktop->run({"xdotool", "key", "Tab"}) == 0; };
    ASSERT_TRUE(type("searchtyped") && tab() && type("nametyped") && tab() && type("notestyped") && tab() &&
                type("hunter2typed") && tab() && type("storytyped") && tab() && type("closingtyped"));
    // The capture that holds the last field's text holds every field's.
    std::optional<std::string> filled;
    for (int poll = 0; poll < 5 && !(filled && contains(*filled, "closingtyped")); ++poll) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        if (std::optional<std::string> captured = polls.poll()) filled = captured;
    }
    ASSERT_TRUE(filled) << "nothing was captured after the typing";
    const std::string end = filled->substr(filled->size() - std::min<size_t>(filled->size(), 2000));
    for (const char* typed : {"searchtyped", "nametyped", "notestyped", "storytyped", "closingtyped"})
        EXPECT_TRUE(contains(*filled, typed)) << typed << "\n" << end;
    EXPECT_FALSE(contains(*filled, "hunter2typed")) << end;
    EXPECT_TRUE(contains(*filled, "Paragraph 0 of the large page"));

    polls.pollUntilUnchanged();
    clients.takeCalls();
    ASSERT_TRUE(type(" moretyped"));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const std::optional<std::string> more = polls.poll();
    const int64_t calls = clients.takeCalls();
    ASSERT_TRUE(more) << "the typing was not captured";
    EXPECT_TRUE(contains(*more, "closingtyped moretyped")) << more->substr(more->size() - std::min<size_t>(more->size(), 2000));
    EXPECT_FALSE(contains(*more, "hunter2typed"));
    // A walk of the page takes thousands of calls.
    EXPECT_LT(calls, 1000) << "the page was walked again for typing into one of its fields";
    // What each field held is kept from its last read: a poll after nothing typed reads none of
    // them again, where the poll after typing read the one typed into.
    polls.poll();
    EXPECT_LT(clients.takeCalls(), calls) << "a poll after nothing typed read the fields again";
    desktop->kill(program);
#endif
}

// A panel or dock, the desktop background or a notification bubble in front is the desktop's, not
// work: no poll stores its text, and no sweep of the other applications reads it.
TEST_F(AtspiDesktopTest, TheDesktopsOwnWindowsAreNotCaptured) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    for (const char* type : {"dock", "desktop", "notification"}) {
        SCOPED_TRACE(type);
        const TestDesktop::Program program = desktop->launch({TARVIK_GTK_TEST_WINDOW, "--type", type});
        ASSERT_TRUE(TestDesktop::waitForLine(program, "ready"));
        ASSERT_TRUE(desktop->waitForAccessibleApplication(program.processIdentifier));
        ASSERT_TRUE(desktop->activate(program.processIdentifier));
        CapturePolls polls;
        const std::optional<std::string> captured = polls.poll();
        EXPECT_FALSE(captured) << *captured;
        EXPECT_EQ(polls.observer().currentCaptureAvailability(), CompanionScreenAvailability::noReadableWindow);
        EXPECT_THROW(LinuxFrontmostApplicationProvider().frontmostApplication(), ScreenObserverError);
        const BackgroundObservationBatch swept =
            polls.observer().backgroundObservations(ObservationCapturePolicy{}, SystemWallClock().now(), std::stop_token{});
        for (const BackgroundWindowSnapshot& window : swept.windows) {
            EXPECT_NE(window.processIdentifier, program.processIdentifier) << window.text;
        }
        EXPECT_TRUE(backgroundReader()
                        .readContents(program.processIdentifier, BrowserDomainCapturePolicy{}, std::nullopt, std::stop_token{})
                        .empty());
        desktop->kill(program);
    }
}

// Xfce's panel as it starts for a new person (its default panels: an applications menu, a clock,
// a dock of launchers), with no window manager to wait for.
TEST_F(AtspiDesktopTest, ARealPanelInFrontIsNotCaptured) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    if (::access("/usr/bin/xfce4-panel", X_OK) != 0) GTEST_SKIP() << "no xfce4-panel to start";
    const TestDesktop::Program panel = desktop->launch({"/usr/bin/xfce4-panel", "--disable-wm-check"});
    ASSERT_TRUE(desktop->waitForAccessibleApplication(panel.processIdentifier));
    // Its panels show, and a moment later hold their plugins.
    ASSERT_TRUE(testing::eventually([&] { return !X11Windows::desktopParts(panel.processIdentifier).empty(); }, 60));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(desktop->activate(panel.processIdentifier));
    CapturePolls polls;
    const std::optional<std::string> captured = polls.poll();
    EXPECT_FALSE(captured) << *captured;
    const BackgroundObservationBatch swept =
        polls.observer().backgroundObservations(ObservationCapturePolicy{}, SystemWallClock().now(), std::stop_token{});
    for (const BackgroundWindowSnapshot& window : swept.windows) {
        if (window.processIdentifier != panel.processIdentifier) continue;
        EXPECT_EQ(window.text, "") << window.windowName;
        EXPECT_FALSE(window.observation) << window.text;
    }
}

// The real panel's Applications menu, opened with a click as a person opens it while working in
// another window: the menu is the panel's, and neither the poll nor the sweep stores its text.
TEST_F(AtspiDesktopTest, TheRealPanelsMenuIsNotCaptured) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    if (::access("/usr/bin/xfce4-panel", X_OK) != 0) GTEST_SKIP() << "no xfce4-panel to start";
    // The window worked in first, so that the panel, shown after it, lies above it.
    const std::optional<TestDesktop::Program> work = readableWindow(*desktop, TARVIK_GTK_TEST_WINDOW);
    ASSERT_TRUE(work);
    ASSERT_TRUE(desktop->activate(work->processIdentifier));
    const TestDesktop::Program panel = desktop->launch({"/usr/bin/xfce4-panel", "--disable-wm-check"});
    ASSERT_TRUE(desktop->waitForAccessibleApplication(panel.processIdentifier));
    ASSERT_TRUE(testing::eventually([&] { return !X11Windows::desktopParts(panel.processIdentifier).empty(); }, 60));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    CapturePolls polls;
    ASSERT_TRUE(polls.poll());
    // The new panel's Applications button is its first, at the top left corner of the screen.
    const auto menuShown = [&] {
        return !desktop->shownWindows(panel.processIdentifier, "_NET_WM_WINDOW_TYPE_POPUP_MENU").empty();
    };
    ASSERT_FALSE(menuShown());
    ASSERT_TRUE(desktop->clickUntilMenuShows(panel.processIdentifier, 12, 12)) << "the Applications menu did not open";
    // The menu joins the accessibility tree a moment after it shows.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::optional<std::string> captured = polls.poll();
    EXPECT_FALSE(captured) << *captured;
    EXPECT_FALSE(polls.sweep(panel.processIdentifier)) << "the panel's menu was captured";
    EXPECT_TRUE(backgroundReader()
                    .readContents(panel.processIdentifier, BrowserDomainCapturePolicy{}, std::nullopt, std::stop_token{})
                    .empty());
    ASSERT_TRUE(menuShown());
}

// The office programs a person keeps open all day: LibreOffice Writer with a fifty-page document
// and a Java Swing window (through the Java ATK wrapper). Unchanged, neither is walked again at
// each poll, in front or behind; what a person types into it is captured at the next poll.
struct OfficeWindow {
    const char* kind;
    std::function<std::optional<TestDesktop::Program>(TestDesktop&)> start;
    const char* title;
    const char* knownText;
};

// What the desktop and the observer say is in front, for a failure's message.
std::string frontState(const TestDesktop::Program& expected, CapturePolls& polls) {
    std::string said = "expected process " + std::to_string(expected.processIdentifier);
    const std::optional<X11Windows::ActiveWindow> active = X11Windows::activeWindow();
    said += ", the window manager's active window ";
    if (active && active->processIdentifier) {
        said += "is process " + std::to_string(*active->processIdentifier);
        std::ifstream command("/proc/" + std::to_string(*active->processIdentifier) + "/cmdline");
        std::string line;
        std::getline(command, line);
        std::replace(line.begin(), line.end(), '\0', ' ');
        said += " (" + line + ")";
    } else {
        said += "names none";
    }
    if (const std::optional<CompanionScreenAvailability> availability = polls.observer().currentCaptureAvailability())
        said += ", the observer says " + std::string(rawValue(*availability));
    return said;
}

// Brings the shown window whose title matches `title` to the front through the window manager, as
// a person's click does.
bool activateByTitle(TestDesktop& desktop, const std::string& title) {
    return desktop.run({"xdotool", "search", "--onlyvisible", "--name", title, "windowactivate", "--sync"}) == 0;
}

// Whether the window manager's active window is the process's.
bool isActive(pid_t processIdentifier) {
    const std::optional<X11Windows::ActiveWindow> window = X11Windows::activeWindow();
    return window && window->processIdentifier == processIdentifier;
}

std::vector<OfficeWindow> officeWindows(std::string& missing) {
    std::vector<OfficeWindow> windows;
    if (testing::writerInstalled()) {
        windows.push_back({"LibreOffice Writer",
                           [](TestDesktop& desktop) {
                               const std::filesystem::path document = desktop.folder() / "report.fodt";
                               testing::writeLongDocument(document, testing::fiftyPages);
                               return testing::launchWriter(desktop, document);
                           },
                           "report.fodt - LibreOffice Writer", testing::writerKnownText});
    } else {
        missing += " LibreOffice Writer (libreoffice-writer, libreoffice-gtk3)";
    }
#ifdef TARVIK_SWING_TEST_WINDOW
    windows.push_back({"Java Swing",
                       [](TestDesktop& desktop) -> std::optional<TestDesktop::Program> {
                           TestDesktop::Program started = desktop.launch({TARVIK_SWING_TEST_WINDOW, "--lines", "500"});
                           if (!TestDesktop::waitForLine(started, "ready") ||
                               !desktop.waitForAccessibleApplication(started.processIdentifier))
                               return std::nullopt;
                           return started;
                       },
                       "Tarvik Swing test window", "The second line names the Draco milestone"});
#else
    missing += " a Java Swing window (default-jdk-headless, default-jre, libatk-wrapper-java-jni)";
#endif
    return windows;
}

TEST_F(AtspiDesktopTest, AnUnchangedOfficeWindowIsNotWalkedAgainAndTypingIsCapturedAtTheNextPoll) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    std::string missing;
    const std::vector<OfficeWindow> windows = officeWindows(missing);
    if (windows.empty()) GTEST_SKIP() << "nothing to start:" << missing;
    // Java takes the keyboard focus only from a window manager.
    ASSERT_TRUE(desktop->startWindowManager());
    const TestDesktop::Program front = desktop->launch({TARVIK_GTK_TEST_WINDOW, "--title", "Front window"});
    ASSERT_TRUE(TestDesktop::waitForLine(front, "ready"));
    ASSERT_TRUE(desktop->waitForAccessibleApplication(front.processIdentifier));
    for (const OfficeWindow& window : windows) {
        SCOPED_TRACE(window.kind);
        const std::optional<TestDesktop::Program> shown = window.start(*desktop);
        ASSERT_TRUE(shown) << "the window did not open";
        const TestDesktop::Program& program = *shown;
        ASSERT_TRUE(activateByTitle(*desktop, window.title));
        CountedClients clients;
        CapturePolls polls(clients.factory());
        const auto calls = [&] { return clients.takeCalls(); };
        // The document may still be coming when the window shows: it is read again until it has.
        std::optional<std::string> first = polls.poll();
        for (int attempt = 0; attempt < 20 && !(first && contains(*first, window.knownText)); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (std::optional<std::string> again = polls.poll()) first = again;
        }
        ASSERT_TRUE(first && contains(*first, window.knownText)) << (first ? *first : "nothing was captured");
        calls();
        ASSERT_TRUE(polls.pollUntilUnchanged()) << "the unchanged window kept being captured";
        const int64_t walked = calls();
        EXPECT_FALSE(polls.poll());
        const int64_t unchanged = calls();
        std::fprintf(stderr, "%s in front: %lld calls until it held still, %lld for a poll of it unchanged\n", window.kind,
                     static_cast<long long>(walked), static_cast<long long>(unchanged));
        EXPECT_LT(unchanged * 4, walked) << "an unchanged window in front was walked again";

        ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "30", "zephyrtyped"}), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::optional<std::string> typed = polls.poll();
        EXPECT_TRUE(typed && contains(*typed, "zephyrtyped")) << (typed ? *typed : "the typing was not captured");

        // Behind the small window: swept at each poll, walked only the first time.
        ASSERT_TRUE(activateByTitle(*desktop, "Front window"));
        // The accessibility bus tells the new front window a moment after the window manager
        // does: under load, the first polls may still find the office window in front, unchanged,
        // for several seconds while the office programs beside it are busy. Java, answering late
        // the window manager's earlier offer of the focus, may take it back: a person would click
        // the small window again.
        bool frontCaptured = polls.poll().has_value();
        for (int attempt = 0; attempt < 60 && !frontCaptured; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            if (attempt % 4 == 3 && !isActive(front.processIdentifier)) {
                ASSERT_TRUE(activateByTitle(*desktop, "Front window"));
            }
            frontCaptured = polls.poll().has_value();
        }
        ASSERT_TRUE(frontCaptured) << "the small window was never captured in front: " << frontState(front, polls);
        calls();
        // The first sweep walks the window (what it finds was stored from the front already).
        polls.sweep(program.processIdentifier);
        const int64_t sweptCalls = calls();
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        EXPECT_FALSE(polls.sweep(program.processIdentifier));
        calls();
        EXPECT_FALSE(polls.sweep(program.processIdentifier));
        const int64_t unchangedBehind = calls();
        std::fprintf(stderr, "%s behind: %lld calls for the first sweep, %lld for a sweep of it unchanged\n", window.kind,
                     static_cast<long long>(sweptCalls), static_cast<long long>(unchangedBehind));
        EXPECT_LT(unchangedBehind * 4, sweptCalls) << "an unchanged window behind was walked again";
        desktop->kill(program);
    }
}

// A Java Swing window with a form of 1,000 labels and a password field, shown first without a
// window manager, under which Java gives none of its components the keyboard focus: Java's ATK
// wrapper answers a look for the focused element by walking the whole window inside Java. While the
// application announces no change, a check asks the window nothing; once the focus moves into the
// password field, out of it or back, the next check says so.
TEST_F(AtspiDesktopTest, AJavaWindowWithNothingFocusedIsNotSearchedAgainAndItsPasswordFieldHoldsAtOnce) {
#ifndef TARVIK_SWING_TEST_WINDOW
    GTEST_SKIP() << "no Java Swing test window (default-jdk-headless, default-jre, libatk-wrapper-java-jni)";
#else
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const std::optional<TestDesktop::Program> shown =
        readableWindow(*desktop, TARVIK_SWING_TEST_WINDOW, {"--elements", "1000", "--password"});
    ASSERT_TRUE(shown);
    const pid_t process = shown->processIdentifier;
    // In front as the X server names it, which the probes ask first.
    ASSERT_TRUE(desktop->activate(process));
    const std::optional<AccessibilityElement> window = AtspiTreeClient().focusedWindow(process);
    ASSERT_TRUE(window);
    // What a check found, and the calls it made on the application through its client.
    struct Checked {
        std::optional<AccessibilityElement> focused;
        int64_t calls = 0;
    };
    const auto check = [&] {
        AtspiTreeClient client;
        Checked checked{client.focusedElement(*window), 0};
        checked.calls = client.statistics().calls;
        return checked;
    };
    // Once the window holds still (the toolkit may still be announcing what came before), a check
    // asks it nothing.
    const auto asksNothingOnceStill = [&] {
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (check().calls == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    };
    // Asked of a client that nothing else holds: where the focus is now, in the window.
    const auto passwordFieldFocused = [&] {
        AtspiTreeClient client;
        const std::optional<AccessibilityElement> editable = client.focusedEditableElement(*window);
        return editable && client.role(*editable) == static_cast<uint32_t>(atspi::Role::passwordText);
    };
    LinuxSecureInputDetector detector;
    EXPECT_FALSE(detector.isSecureInputActive());
    // The watch of the application's announcements begun by the first check settles.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_FALSE(check().focused);
    EXPECT_TRUE(asksNothingOnceStill()) << "the window with nothing focused was searched at every check";
    EXPECT_FALSE(check().focused);
    EXPECT_FALSE(detector.isSecureInputActive());

    // A window manager gives the window's focus to its password field.
    ASSERT_TRUE(desktop->startWindowManager());
    ASSERT_TRUE(activateByTitle(*desktop, "Tarvik Swing test window"));
    bool focused = false;
    for (int attempt = 0; attempt < 100 && !focused; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        focused = passwordFieldFocused();
    }
    ASSERT_TRUE(focused) << "the password field did not take the focus";
    // The toolkit announces the move just after its state shows it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(detector.isSecureInputActive()) << "the password field's focus was missed";
    EXPECT_TRUE(asksNothingOnceStill()) << "the window whose focus stood was searched at every check";
    EXPECT_TRUE(check().focused);
    EXPECT_TRUE(detector.isSecureInputActive());

    // On to the text area, and back.
    for (const auto& [keys, inPasswordField] : {std::pair{"Tab", false}, std::pair{"ctrl+shift+Tab", true}}) {
        SCOPED_TRACE(keys);
        ASSERT_EQ(desktop->run({"xdotool", "key", keys}), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(passwordFieldFocused(), inPasswordField);
        EXPECT_EQ(detector.isSecureInputActive(), inPasswordField);
    }
    desktop->kill(*shown);
#endif
}

// An application behind that announced no change is not asked again which windows it has or its
// name, nor, heard from lately, for the round trip that makes its count current: a sweep asks the
// registry which applications run, and nothing of the application. A window it opens, and one it
// closes (Qt Quick announces no close), show at the next sweep all the same.
TEST_F(AtspiDesktopTest, AnUnchangedApplicationBehindIsNotAskedItsWindowsOrNameAgain) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    for (const ToolkitWindow& window : changingToolkitWindows()) {
        SCOPED_TRACE(window.toolkit);
        const std::optional<TestDesktop::Program> shown = readableWindow(*desktop, window.program);
        ASSERT_TRUE(shown);
        const pid_t process = shown->processIdentifier;
        CountedClients clients;
        NativeBackgroundAccessibilityContentReader reader(AccessibilityReadLimits{}, 1.5F, clients.factory());
        const auto probes = std::make_shared<LinuxProbeClients>();
        LinuxRunningApplicationsProvider running(probes);
        // A sweep's two questions of the bus: the windows behind, and the running applications with
        // their names. Answers the windows' texts, with the calls each question made.
        struct Swept {
            std::vector<std::string> texts;
            std::string name;
            int64_t readCalls = 0;
            int64_t namingCalls = 0;
            uint64_t roundTrips = 0;
        };
        const auto sweep = [&] {
            Swept swept;
            const uint64_t roundTripsBefore = atspi::ChangeWatch::shared().roundTrips();
            clients.takeCalls();
            for (const AccessibilityWindowContent& content :
                 reader.readContents(process, BrowserDomainCapturePolicy{}, std::nullopt, std::stop_token{}))
                swept.texts.push_back(content.text);
            swept.readCalls = clients.takeCalls();
            probes->startAfresh();
            for (const FrontmostApplicationContext& application : running.runningApplications()) {
                if (application.processIdentifier == process) swept.name = application.appName;
            }
            swept.namingCalls = probes->client()->statistics().calls;
            swept.roundTrips = atspi::ChangeWatch::shared().roundTrips() - roundTripsBefore;
            return swept;
        };
        const auto anyHolds = [](const std::vector<std::string>& texts, const std::string& part) {
            return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) { return contains(text, part); });
        };
        // The first sweep begins to watch the application; the second is the first it vouches for.
        const Swept first = sweep();
        ASSERT_EQ(first.texts.size(), 1U);
        EXPECT_FALSE(first.name.empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        sweep();
        const Swept unchanged = sweep();
        EXPECT_EQ(unchanged.texts, first.texts);
        EXPECT_EQ(unchanged.name, first.name);
        // The registry's list of the applications is all either asks.
        EXPECT_LE(unchanged.readCalls, 1) << "the windows of an unchanged application behind were asked again";
        EXPECT_LE(unchanged.namingCalls, 1) << "the name of an unchanged application behind was asked again";
        EXPECT_EQ(unchanged.roundTrips, 0U) << "an application behind heard from lately was asked for a round trip";

        // A second window opened, then closed again: each shows at the next sweep.
        for (const bool open : {true, false}) {
            SCOPED_TRACE(open ? "the second window opened" : "the second window closed");
            ASSERT_EQ(::kill(process, SIGUSR2), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const Swept swept = sweep();
            EXPECT_EQ(swept.texts.size(), open ? 2U : 1U);
            EXPECT_EQ(anyHolds(swept.texts, "names the Sirius milestone"), open);
            EXPECT_TRUE(anyHolds(swept.texts, window.knownText));
        }
        desktop->kill(*shown);
    }
}

TEST_F(AtspiDesktopTest, StoppedApplicationIsUnresponsiveWithinTheLimit) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const TestDesktop::Program program = desktop->launch({TARVIK_GTK_TEST_WINDOW});
    ASSERT_TRUE(TestDesktop::waitForLine(program, "ready"));
    ASSERT_EQ(kill(program.processIdentifier, SIGSTOP), 0);
    try {
        foregroundReader(1.0)->readContent(program.processIdentifier, BrowserDomainCapturePolicy{}, std::stop_token{});
        ADD_FAILURE() << "a stopped application was read";
    } catch (const ScreenObserverError& error) {
        EXPECT_EQ(error.kind(), ScreenObserverError::Case::accessibilityAppUnresponsive) << error.what();
    }
    kill(program.processIdentifier, SIGCONT);
}

TEST_F(AtspiDesktopTest, ClosedWindowIsInvalidated) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const TestDesktop::Program program = desktop->launch({TARVIK_GTK_TEST_WINDOW});
    ASSERT_TRUE(TestDesktop::waitForLine(program, "ready"));
    std::optional<AccessibilityElement> window = AtspiTreeClient().focusedWindow(program.processIdentifier);
    ASSERT_TRUE(window);
    desktop->kill(program);

    AtspiTreeClient client;
    try {
        client.metadata(*window);
        ADD_FAILURE() << "a closed window answered";
    } catch (const AccessibilityError& error) {
        EXPECT_TRUE(error.is(AccessibilityErrorCode::invalidElement)) << error.code();
    }
    try {
        backgroundReader().readContents(program.processIdentifier, BrowserDomainCapturePolicy{}, std::nullopt, std::stop_token{});
        ADD_FAILURE() << "a closed application was read";
    } catch (const ScreenObserverError& error) {
        EXPECT_EQ(error.kind(), ScreenObserverError::Case::accessibilityElementInvalidated);
    }
}

TEST_F(AtspiDesktopTest, LoopsAndEndlessChildListsEnd) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const TestDesktop::Program program = desktop->launch({TARVIK_LOOPING_ACCESSIBLE_APPLICATION});
    ASSERT_TRUE(TestDesktop::waitForLine(program, "ready"));
    const AccessibilityReadLimits limits{.maximumNodeCount = 300, .maximumCharacterCount = 50000, .maximumDepth = 50};
    // The node limit is what ends the walk here; the time limit only stands guard, and is wide
    // enough for a loaded sanitizer run, where 300 elements once took longer than 4 s.
    NativeAccessibilityContentReader reader(20.0, limits, AtspiTreeClient::factory(), std::make_shared<SystemTimerService>());
    const AccessibilityWindowContent content =
        reader.readContent(program.processIdentifier, BrowserDomainCapturePolicy{}, std::stop_token{});
    EXPECT_EQ(content.windowName, "Looping window");
    EXPECT_TRUE(contains(content.text, "Inside the loop")) << content.text;
    EXPECT_TRUE(contains(content.text, "Row 0")) << content.text;
    ASSERT_TRUE(content.readStatistics);
    EXPECT_TRUE(content.readStatistics->reachedNodeLimit);
    EXPECT_LE(content.readStatistics->visitedNodeCount, 300);
}

// The looping application's window is the active one and its password field holds the focus; no
// window manager runs here, so the answer comes from the accessibility bus alone.
TEST_F(AtspiDesktopTest, FrontmostApplicationAndSecureEntry) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    EXPECT_THROW(LinuxFrontmostApplicationProvider().frontmostApplication(), ScreenObserverError);
    EXPECT_FALSE(LinuxSecureInputDetector().isSecureInputActive());
    const TestDesktop::Program program = desktop->launch({TARVIK_LOOPING_ACCESSIBLE_APPLICATION});
    ASSERT_TRUE(TestDesktop::waitForLine(program, "ready"));
    // Asked afresh, and as the capture's gates ask: one after another with what they asked shared.
    for (const std::shared_ptr<LinuxProbeClients>& shared : {std::shared_ptr<LinuxProbeClients>(), std::make_shared<LinuxProbeClients>()}) {
        SCOPED_TRACE(shared ? "shared" : "afresh");
        const FrontmostApplicationContext frontmost = LinuxFrontmostApplicationProvider(shared).frontmostApplication();
        EXPECT_EQ(frontmost.processIdentifier, program.processIdentifier);
        EXPECT_EQ(frontmost.appName, "looping_accessible_application");
        EXPECT_EQ(frontmost.bundleIdentifier, "tarvik_looping_accessible_application");
        EXPECT_TRUE(frontmost.processStartedAt);
        EXPECT_TRUE(LinuxSecureInputDetector(shared).isSecureInputActive());
        const std::vector<FrontmostApplicationContext> running = LinuxRunningApplicationsProvider(shared).runningApplications();
        EXPECT_TRUE(std::any_of(running.begin(), running.end(), [&](const FrontmostApplicationContext& application) {
            return application.processIdentifier == program.processIdentifier && application.appName == frontmost.appName;
        }));
    }
}

TEST_F(AtspiDesktopTest, PermissionFollowsTheAccessibilitySwitch) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    LinuxAccessibilityPermission permission;
    EXPECT_TRUE(permission.hasAccessibilityAccess());
    ASSERT_EQ(desktop->run({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                            "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled",
                            "<false>"}),
              0);
    EXPECT_FALSE(permission.hasAccessibilityAccess());
    EXPECT_TRUE(permission.requestAccessibilityAccess());
    EXPECT_TRUE(permission.hasAccessibilityAccess());
}

TEST_F(AtspiDesktopTest, ScreenLockFromTheLoginSession) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    LinuxScreenLockState lock;
    EXPECT_EQ(lock.currentLockState(), std::nullopt) << "neither logind nor a screen saver tells";
    testing::LoginSessionStandIn logind(desktop->sessionBusAddress());
    EXPECT_EQ(lock.currentLockState(), false);
    logind.setLocked(true);
    EXPECT_EQ(lock.currentLockState(), true);
    logind.setLocked(false);
    logind.setActive(false);
    EXPECT_EQ(lock.currentLockState(), true) << "a session that is not the active one";
}

TEST(AtspiWithoutDesktopTest, NoAccessibilityBusIsApiDisabled) {
    const char* saved = std::getenv("AT_SPI_BUS_ADDRESS");
    const std::string previous = saved ? saved : "";
    setenv("AT_SPI_BUS_ADDRESS", "unix:path=/nonexistent/tarvik-no-bus", 1);
    AtspiTreeClient client;
    try {
        client.windows(1);
        ADD_FAILURE() << "read without a bus";
    } catch (const AccessibilityError& error) {
        EXPECT_TRUE(error.is(AccessibilityErrorCode::apiDisabled)) << error.code();
    }
    if (saved) setenv("AT_SPI_BUS_ADDRESS", previous.c_str(), 1);
    else unsetenv("AT_SPI_BUS_ADDRESS");
}

}  // namespace
}  // namespace tarvik
