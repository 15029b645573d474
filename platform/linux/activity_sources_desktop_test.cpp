// The three activity-event sources on a private desktop (Xvfb, a session bus standing in for the
// system bus with a logind stand-in, the accessibility bus), feeding the real recorder from real
// GTK and Qt Quick windows driven by xdotool.

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>

#include "activity/activity_event_recorder.hpp"
#include "activity/focused_window_activity_event_source.hpp"
#include "activity/input_activity_event_source.hpp"
#include "activity/lifecycle_activity_event_source.hpp"
#include "activity/screen_observation_lifecycle.hpp"
#include "platform/linux/atspi_bus.hpp"
#include "platform/linux/atspi_focused_window_observer.hpp"
#include "platform/linux/atspi_input_attribution.hpp"
#include "platform/linux/atspi_tree_client.hpp"
#include "platform/linux/linux_platform_probes.hpp"
#include "platform/linux/linux_workspace_notifications.hpp"
#include "platform/linux/x11_windows.hpp"
#include "platform/linux/xinput_input_tap.hpp"
#include "support/accessible_person.hpp"
#include "support/fake_activity_sources.hpp"
#include "support/fake_capture_loop.hpp"
#include "support/http_stand_in.hpp"
#include "support/login_session_stand_in.hpp"
#include "support/manual_timer_service.hpp"
#include "support/test_browser.hpp"
#include "support/test_desktop.hpp"

namespace tarvik {
namespace {

using testing::TestDesktop;
using enum ActivityEventKind;

// Generous: the peers are real programs on a loaded machine.
constexpr auto eventLimit = std::chrono::seconds(20);
constexpr const char* ownIdentifier = "tarvik";

// What the recorder published, waited for by condition.
class PublishedEvents {
public:
    explicit PublishedEvents(ActivityEventRecorder& recorder)
        : subscription_(recorder.recordedEvents([this](const ActivityEvent& event) {
              std::lock_guard lock(mutex_);
              events_.push_back(event);
              changed_.notify_all();
          })) {}

    // The first event that matches, once it is there; fails the test when it does not come.
    ActivityEvent waitFor(const std::function<bool(const ActivityEvent&)>& matches, const char* what) {
        std::unique_lock lock(mutex_);
        std::optional<ActivityEvent> found;
        changed_.wait_for(lock, eventLimit, [&] {
            for (const ActivityEvent& event : events_) {
                if (matches(event)) {
                    found = event;
                    return true;
                }
            }
            return false;
        });
        if (!found) {
            ADD_FAILURE() << "no " << what << " among " << describe();
            return ActivityEvent{};
        }
        return *found;
    }
    ActivityEvent waitFor(ActivityEventKind kind) {
        return waitFor([kind](const ActivityEvent& event) { return event.kind == kind; }, std::string(rawValue(kind)).c_str());
    }
    // Waits until `count` events of the kind are there.
    void waitForCount(ActivityEventKind kind, size_t count) {
        std::unique_lock lock(mutex_);
        const bool reached = changed_.wait_for(lock, eventLimit, [&] {
            return static_cast<size_t>(std::count_if(events_.begin(), events_.end(),
                                                     [kind](const ActivityEvent& event) { return event.kind == kind; })) >= count;
        });
        if (!reached) ADD_FAILURE() << count << " of " << std::string(rawValue(kind)) << " did not come: " << describe();
    }
    std::vector<ActivityEvent> all() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<ActivityEventKind> kinds() const {
        std::vector<ActivityEventKind> result;
        for (const ActivityEvent& event : all()) result.push_back(event.kind);
        return result;
    }

private:
    std::string describe() const {
        std::string text;
        for (const ActivityEvent& event : events_) {
            text += std::string(rawValue(event.kind)) + "(" + event.windowTitle.value_or("") + "|" + event.detail.value_or("") + ") ";
        }
        return text;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ActivityEvent> events_;
    RecordedEventSubscription subscription_;
};

// Passes a source's raw events on to the recorder and keeps a copy: the recorder keeps no detail
// of a typing burst, while the source says where it was typed.
class RawEventsOf final : public ActivityEventSource {
public:
    explicit RawEventsOf(std::shared_ptr<ActivityEventSource> source) : source_(std::move(source)) {}
    void events(std::function<void(RawActivityEvent)> consumer) override {
        source_->events([this, consumer = std::move(consumer)](RawActivityEvent event) {
            {
                std::lock_guard lock(mutex_);
                seen_.push_back(event);
            }
            consumer(std::move(event));
        });
    }
    void start() override { source_->start(); }
    void stop() override { source_->stop(); }
    std::vector<RawActivityEvent> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    std::shared_ptr<ActivityEventSource> source_;
    mutable std::mutex mutex_;
    std::vector<RawActivityEvent> seen_;
};

ObservationCapturePolicy openPolicy() { return ObservationCapturePolicy{}; }

// The timer service the input taps of a test share, as the application's share its one.
std::shared_ptr<TimerService> sharedTimers() {
    static const std::shared_ptr<TimerService> timers = std::make_shared<SystemTimerService>();
    return timers;
}

XInputInputTap::Dependencies tapDependencies(const std::string& display, std::shared_ptr<WorkspaceNotificationCenter> workspace,
                                             std::optional<int32_t> ownProcess = std::nullopt,
                                             std::shared_ptr<TimerService> timers = sharedTimers()) {
    XInputInputTap::Dependencies dependencies{.display = display,
                                              .capturePolicy = openPolicy,
                                              .workspace = std::move(workspace),
                                              .ownBundleIdentifier = ownIdentifier,
                                              .timers = std::move(timers)};
    if (ownProcess) dependencies.ownProcessIdentifier = *ownProcess;
    return dependencies;
}

// Whether the workspace names the process as the front application. Input is attributed to the
// application it names, which it learns a moment after the window came to the front.
bool namedInFront(LinuxWorkspaceNotifications& workspace, pid_t process) {
    return workspace.frontmostApplication().value_or(FrontmostApplicationContext{}).processIdentifier == process;
}

std::shared_ptr<CaptureEligibilityEventGate> openGate() {
    return std::make_shared<CaptureEligibilityEventGate>(openPolicy, [] { return false; }, [] { return false; });
}

ActivityEventRecorder::GenerationProvider noGeneration() {
    return [] { return std::optional<EvidenceCaptureGeneration>{}; };
}

// The three sources feeding a recorder over an open policy, as the application wires them.
struct RecordedDesktop {
    explicit RecordedDesktop(TestDesktop& desktop, std::shared_ptr<ActivityEventRecordingGate> gate = openGate())
        : workspace(std::make_shared<LinuxWorkspaceNotifications>(LinuxWorkspaceNotifications::Peers{
              nullptr, atspi::privateBus(desktop.accessibilityBusAddress()), desktop.display()})),
          accessibility(atspi::privateBus(desktop.accessibilityBusAddress())),
          input(std::make_shared<InputActivityEventSource>([this, display = desktop.display()] {
              return std::make_unique<XInputInputTap>(tapDependencies(display, workspace));
          })),
          rawInput(std::make_shared<RawEventsOf>(input)),
          recorder({std::make_shared<LifecycleActivityEventSource>(workspace, std::make_shared<SystemWallClock>()),
                    std::make_shared<FocusedWindowActivityEventSource>([this] {
                        return std::make_unique<AtspiFocusedWindowObserver>(
                            AtspiFocusedWindowObserver::Dependencies{openPolicy, workspace, accessibility, ownIdentifier});
                    }),
                    rawInput},
                   std::move(gate), store, {}, noGeneration()),
          published(recorder) {}

    std::shared_ptr<LinuxWorkspaceNotifications> workspace;
    std::shared_ptr<GDBusConnection> accessibility;
    std::shared_ptr<InputActivityEventSource> input;
    std::shared_ptr<RawEventsOf> rawInput;
    std::shared_ptr<testing::RecordingActivityEventStore> store = std::make_shared<testing::RecordingActivityEventStore>();
    ActivityEventRecorder recorder;
    PublishedEvents published;
};

TEST(ActivitySourcesDesktopTest, SessionNotificationsReachTheRecorderAndTheObserver) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    testing::LoginSessionStandIn logind(desktop->sessionBusAddress());
    auto workspace = std::make_shared<LinuxWorkspaceNotifications>(LinuxWorkspaceNotifications::Peers{
        atspi::privateBus(desktop->sessionBusAddress()), atspi::privateBus(desktop->accessibilityBusAddress()),
        desktop->display()});

    ManualExecutor main;
    auto observer = std::make_shared<testing::ScriptedObserver>(std::make_shared<testing::StepLog>());
    int polls = 0;
    const std::shared_ptr<ScreenObservationLifecycle> lifecycle =
        ScreenObservationLifecycle::make(observer, [&polls] { ++polls; }, *workspace, main);
    auto source = std::make_shared<LifecycleActivityEventSource>(workspace, std::make_shared<SystemWallClock>());
    auto store = std::make_shared<testing::RecordingActivityEventStore>();
    ActivityEventRecorder recorder({source}, openGate(), store, {}, noGeneration());
    PublishedEvents published(recorder);
    recorder.start();
    published.waitFor(captureSessionStarted);

    logind.sleepAndWake();
    published.waitFor(sessionWoke);
    logind.sendLock();
    logind.setLocked(true);
    published.waitFor(sessionLocked);
    logind.sendUnlock();
    logind.setLocked(false);
    published.waitFor(sessionUnlocked);
    logind.setActive(false);
    published.waitForCount(sessionLocked, 2);
    logind.setActive(true);
    published.waitForCount(sessionUnlocked, 2);
    desktop->setCurrentDesktop(1);
    published.waitFor(spaceChanged);
    recorder.waitUntilDrained();

    EXPECT_EQ(published.kinds(), (std::vector{captureSessionStarted, sessionWoke, sessionLocked, sessionUnlocked,
                                              sessionLocked, sessionUnlocked, spaceChanged}))
        << "a lock told both by the signal and by LockedHint is one event";
    EXPECT_EQ(store->stored().size(), 7U);

    using Event = ScreenObserverEvent;
    const std::vector<Event> expected{Event::didWake,       Event::screenLocked,   Event::screenLocked,
                                      Event::screenUnlocked, Event::screenUnlocked, Event::screenLocked,
                                      Event::screenUnlocked, Event::activeSpaceChanged};
    const auto deadline = std::chrono::steady_clock::now() + eventLimit;
    while (observer->handled.size() < expected.size() && std::chrono::steady_clock::now() < deadline) main.drainWaiting(1);
    EXPECT_EQ(observer->handled, expected);
    EXPECT_EQ(polls, 5) << "wake, two unlocks, the session becoming active and the workspace change";
    recorder.stop();
}

TEST(ActivitySourcesDesktopTest, FocusAndInputOfRealWindowsReachTheRecorder) {
#ifndef TARVIK_GTK_TEST_WINDOW
    GTEST_SKIP() << "the GTK test window was not built (no GTK 3 development files)";
#else
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const TestDesktop::Program first = desktop->launch({TARVIK_GTK_TEST_WINDOW, "--title", "Tarvik window A"});
    const TestDesktop::Program second = desktop->launch({TARVIK_GTK_TEST_WINDOW, "--title", "Tarvik window B"});
    for (const TestDesktop::Program& program : {first, second}) {
        ASSERT_TRUE(TestDesktop::waitForLine(program, "ready"));
        ASSERT_TRUE(desktop->waitForAccessibleApplication(program.processIdentifier));
    }

    RecordedDesktop recorded(*desktop);
    const std::shared_ptr<InputActivityEventSource>& inputSource = recorded.input;
    const std::shared_ptr<RawEventsOf>& rawInput = recorded.rawInput;
    ActivityEventRecorder& recorder = recorded.recorder;
    PublishedEvents& published = recorded.published;
    recorder.start();
    ASSERT_TRUE(inputSource->isAvailable());
    EXPECT_EQ(inputSource->inputActivityStatus(), CompanionInputActivityStatus::recording);

    ASSERT_TRUE(desktop->activate(first.processIdentifier));
    const ActivityEvent activated = published.waitFor(appActivated);
    EXPECT_EQ(activated.bundleIdentifier, "tarvik_gtk_test_window");
    EXPECT_EQ(activated.appName, "tarvik_gtk_test_window");
    const ActivityEvent window =
        published.waitFor([](const ActivityEvent& event) {
            return event.kind == windowChanged && event.windowTitle == "Tarvik window A";
        }, "window A");
    EXPECT_EQ(window.sourceIdentity.processIdentifier, first.processIdentifier);
    EXPECT_TRUE(window.sourceIdentity.windowIdentifier);

    ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "30", "hello world"}), 0);
    ASSERT_EQ(desktop->run({"xdotool", "key", "shift+Home"}), 0);
    const ActivityEvent selection = published.waitFor(selectionChanged);
    EXPECT_EQ(selection.windowTitle, "Tarvik window A");
    ASSERT_EQ(desktop->run({"xdotool", "key", "ctrl+s"}), 0);
    const ActivityEvent typing = published.waitFor(keyboardTextInput);
    const ActivityEvent shortcut = published.waitFor(keyboardShortcut);
    ASSERT_EQ(desktop->run({"xdotool", "key", "Return"}), 0);
    const ActivityEvent submit = published.waitFor(keyboardSubmit);
    const std::string windowNumber = std::to_string(*desktop->topLevelWindow(first.processIdentifier));
    ASSERT_EQ(desktop->run({"xdotool", "mousemove", "--window", windowNumber, "200", "120", "click", "1"}), 0);
    const ActivityEvent click = published.waitFor(mouseClick);
    ASSERT_EQ(desktop->run({"xdotool", "click", "3"}), 0);
    const ActivityEvent contextClick = published.waitFor(mouseContextMenu);
    ASSERT_EQ(desktop->run({"xdotool", "key", "Escape"}), 0);

    for (const ActivityEvent& event : {typing, shortcut, submit, click, contextClick}) {
        SCOPED_TRACE(std::string(rawValue(event.kind)));
        EXPECT_EQ(event.sourceIdentity.processIdentifier, first.processIdentifier);
        EXPECT_EQ(event.windowTitle, "Tarvik window A");
        EXPECT_EQ(event.bundleIdentifier, "tarvik_gtk_test_window");
        EXPECT_EQ(event.sourceIdentity.windowIdentifier, window.sourceIdentity.windowIdentifier);
    }
    EXPECT_FALSE(typing.detail) << "the recorder keeps no detail of a burst";
    const std::vector<RawActivityEvent> raw = rawInput->seen();
    const auto rawTyping = std::find_if(raw.begin(), raw.end(), [](const RawActivityEvent& event) {
        return event.kind == keyboardTextInput;
    });
    ASSERT_NE(rawTyping, raw.end());
    EXPECT_EQ(rawTyping->detail, "AXTextArea") << "the text view the burst was typed into";
    EXPECT_EQ(rawTyping->windowTitle, "Tarvik window A");
    EXPECT_EQ(shortcut.detail, "Ctrl-S in AXTextArea");
    EXPECT_EQ(submit.detail, "AXTextArea");
    EXPECT_LT(typing.timestamp, shortcut.timestamp) << "a burst is dated at its first key press";

    ASSERT_TRUE(desktop->activate(second.processIdentifier));
    published.waitForCount(appActivated, 2);
    published.waitFor([](const ActivityEvent& event) {
        return event.kind == windowChanged && event.windowTitle == "Tarvik window B";
    }, "window B");
    recorder.stop();

    // Nothing that was typed is kept anywhere: not in a title, a detail or an address.
    for (const ActivityEvent& event : recorded.store->stored()) {
        for (const std::optional<std::string>& field : {event.windowTitle, event.detail, event.documentURL, event.appName}) {
            const std::string text = field.value_or("");
            EXPECT_EQ(text.find("hello"), std::string::npos) << std::string(rawValue(event.kind)) << ": " << text;
            EXPECT_EQ(text.find("world"), std::string::npos) << std::string(rawValue(event.kind)) << ": " << text;
        }
    }
    EXPECT_EQ(inputSource->droppedActionCount(), 0U);
#endif
}

// Where a top-level window shown without a window manager is on the screen.
std::optional<std::pair<int, int>> topLeftCorner(const std::string& display, uint32_t window) {
    xcb_connection_t* x = xcb_connect(display.c_str(), nullptr);
    std::optional<std::pair<int, int>> corner;
    if (!xcb_connection_has_error(x)) {
        if (xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr)) {
            corner = std::pair<int, int>{geometry->x, geometry->y};
            std::free(geometry);
        }
    }
    xcb_disconnect(x);
    return corner;
}

// Moves the pointer to (x, y) and presses `button` there, as a person clicks.
void clickAt(TestDesktop& desktop, int x, int y, const char* button = "1") {
    ASSERT_EQ(desktop.run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", button}), 0);
}

// A real panel, the menu it opens, and the desktop background are the desktop's, not work: a
// click on them is no click in the application in front, keys typed into the open menu are not
// typed there, and the desktop background in front is no application activated.
TEST(ActivitySourcesDesktopTest, InputOnTheDesktopsOwnWindowsIsNotTheFrontApplications) {
#ifndef TARVIK_GTK_TEST_WINDOW
    GTEST_SKIP() << "the GTK test window was not built (no GTK 3 development files)";
#else
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    if (::access("/usr/bin/xfce4-panel", X_OK) != 0) GTEST_SKIP() << "no xfce4-panel to start";
    const TestDesktop::Program background = desktop->launch({TARVIK_GTK_TEST_WINDOW, "--type", "desktop", "--title", "Desktop"});
    const TestDesktop::Program work = desktop->launch({TARVIK_GTK_TEST_WINDOW, "--title", "Work window"});
    for (const TestDesktop::Program& program : {background, work}) {
        ASSERT_TRUE(TestDesktop::waitForLine(program, "ready"));
        ASSERT_TRUE(desktop->waitForAccessibleApplication(program.processIdentifier));
    }
    ASSERT_TRUE(desktop->activate(work.processIdentifier));
    // Xfce's panel as it starts for a new person: an applications menu at the top left corner.
    const TestDesktop::Program panel = desktop->launch({"/usr/bin/xfce4-panel", "--disable-wm-check"});
    ASSERT_TRUE(desktop->waitForAccessibleApplication(panel.processIdentifier));
    ASSERT_TRUE(testing::eventually([&] { return !X11Windows::desktopParts(panel.processIdentifier).empty(); }, 60));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const std::vector<X11Windows::Rectangle> panels = X11Windows::desktopParts(panel.processIdentifier);

    RecordedDesktop recorded(*desktop);
    recorded.recorder.start();
    ASSERT_TRUE(recorded.input->isAvailable());
    recorded.published.waitFor([](const ActivityEvent& event) {
        return event.kind == windowChanged && event.windowTitle == "Work window";
    }, "the work window");

    // The Applications button opens the panel's menu, which is clicked too, then closed.
    const std::optional<uint32_t> shownMenu = desktop->clickUntilMenuShows(panel.processIdentifier, 12, 12);
    ASSERT_TRUE(shownMenu) << "the Applications menu did not open";
    std::optional<std::pair<int, int>> menu;
    ASSERT_TRUE(testing::eventually([&] {
        menu = topLeftCorner(desktop->display(), *shownMenu);
        return menu.has_value();
    }, 10)) << "the Applications menu was not placed";
    // Keys typed while the menu is open go to it, though the work window keeps the focus.
    ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "30", "zq"}), 0);
    clickAt(*desktop, menu->first + 1, menu->second + 1, "3");
    ASSERT_EQ(desktop->run({"xdotool", "key", "Escape"}), 0);
    // A context click on the middle of each panel on the screen (one that hides itself lies
    // outside it), each menu it opens closed.
    for (const X11Windows::Rectangle& part : panels) {
        const int x = part.x + static_cast<int>(part.width / 2);
        const int y = part.y + static_cast<int>(part.height / 2);
        if (x < 0 || y < 0 || x >= 1280 || y >= 1024) continue;
        clickAt(*desktop, x, y, "3");
        ASSERT_EQ(desktop->run({"xdotool", "key", "Escape"}), 0);
    }
    // The desktop background, brought to the front and clicked.
    ASSERT_TRUE(desktop->activate(background.processIdentifier));
    clickAt(*desktop, 400, 300);
    // Back in the work window, whose clicks and typing are its own. Each click elsewhere: a move
    // to where the pointer already is never ends xdotool's wait for it.
    ASSERT_TRUE(desktop->activate(work.processIdentifier));
    clickAt(*desktop, 420, 320);
    ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "30", "ok"}), 0);
    clickAt(*desktop, 440, 340);
    recorded.published.waitForCount(mouseClick, 2);
    recorded.recorder.stop();

    std::vector<ActivityEvent> clicks;
    std::vector<ActivityEvent> typed;
    for (const ActivityEvent& event : recorded.store->stored()) {
        SCOPED_TRACE(std::string(rawValue(event.kind)) + " " + event.windowTitle.value_or("") + " " + event.detail.value_or(""));
        EXPECT_NE(event.sourceIdentity.processIdentifier, background.processIdentifier);
        EXPECT_NE(event.sourceIdentity.processIdentifier, panel.processIdentifier);
        EXPECT_NE(event.windowTitle.value_or(""), "Desktop");
        if (event.kind == mouseClick || event.kind == mouseContextMenu) clicks.push_back(event);
        if (event.kind == keyboardTextInput) typed.push_back(event);
    }
    ASSERT_EQ(typed.size(), 1U) << "the keys typed into the panel's menu were stored as the work window's";
    EXPECT_EQ(typed.front().sourceIdentity.processIdentifier, work.processIdentifier);
    std::string described;
    for (const ActivityEvent& click : clicks)
        described += std::string(rawValue(click.kind)) + " at " + std::to_string(click.timestamp.secondsSince1970) + " in " +
                     click.windowTitle.value_or("") + " on " + click.detail.value_or("") + "; ";
    ASSERT_EQ(clicks.size(), 2U) << "a click on the desktop's own windows was stored as the work window's: " << described;
    for (const ActivityEvent& click : clicks) {
        EXPECT_EQ(click.kind, mouseClick);
        EXPECT_EQ(click.sourceIdentity.processIdentifier, work.processIdentifier);
    }
#endif
}

// Starts a test window, waits until it shows and is on the accessibility bus, and brings it to
// the front.
TestDesktop::Program launchInFront(TestDesktop& desktop, const std::vector<std::string>& arguments) {
    const TestDesktop::Program program = desktop.launch(arguments);
    EXPECT_TRUE(TestDesktop::waitForLine(program, "ready"));
    EXPECT_TRUE(desktop.waitForAccessibleApplication(program.processIdentifier));
    EXPECT_TRUE(desktop.activate(program.processIdentifier));
    return program;
}

// A click belongs to the window that was under the pointer when the button went down, though the
// tap asks the server after the fact: a panel's menu closing as the button comes up took the
// click; a menu appearing over the front window just after the press did not.
TEST(ActivitySourcesDesktopTest, AClickIsTheWindowsThatWasUnderThePress) {
#ifndef TARVIK_GTK_TEST_WINDOW
    GTEST_SKIP() << "the GTK test window was not built (no GTK 3 development files)";
#else
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const TestDesktop::Program work = launchInFront(*desktop, {TARVIK_GTK_TEST_WINDOW, "--title", "Work window"});
    ASSERT_FALSE(HasFailure());
    // Over the work window's text, where the pointer rests.
    const std::unique_ptr<TestDesktop::DesktopMenu> menu = desktop->makeDesktopMenu(350, 250, 200, 100);
    ASSERT_EQ(desktop->run({"xdotool", "mousemove", "--sync", "400", "300"}), 0);

    RecordedDesktop recorded(*desktop);
    recorded.recorder.start();
    ASSERT_TRUE(recorded.input->isAvailable());
    recorded.published.waitFor([](const ActivityEvent& event) {
        return event.kind == windowChanged && event.windowTitle == "Work window";
    }, "the work window");

    // The menu showing at the press goes just after: the click was the menu's. A left click, so
    // that the work window's context click below tells the two apart.
    menu->show(true);
    menu->pressWhileShowing(1, false);
    // The menu shows only after the press: the click was the work window's.
    menu->pressWhileShowing(3, true);
    menu->show(false);
    ASSERT_EQ(desktop->run({"xdotool", "key", "Escape"}), 0);
    recorded.published.waitFor(mouseContextMenu);
    recorded.recorder.stop();

    std::vector<ActivityEvent> clicks;
    for (const ActivityEvent& event : recorded.store->stored())
        if (event.kind == mouseClick || event.kind == mouseContextMenu) clicks.push_back(event);
    std::string described;
    for (const ActivityEvent& click : clicks) described += std::string(rawValue(click.kind)) + "; ";
    ASSERT_EQ(clicks.size(), 1U) << "the click on the menu that closed was stored as the work window's: " << described;
    EXPECT_EQ(clicks.front().kind, mouseContextMenu);
    EXPECT_EQ(clicks.front().sourceIdentity.processIdentifier, work.processIdentifier);
#endif
}

// The person types into a text field, clicks into the window's password field and types there,
// and clicks back. The burst belongs to the field it was typed into (`fieldRole`) and is kept,
// though its event comes only with the click, when the password field has the focus; what is
// typed into the password field is held back, and nothing else is. `busy`, where given, is told
// when the application stops handling input (true), from the click into the password field, and
// when it takes up again (false), once the person has clicked back.
void expectTheBurstBeforeAClickIntoThePasswordFieldKept(TestDesktop& desktop, std::pair<int, int> field,
                                                        std::pair<int, int> password, const char* fieldRole,
                                                        const std::function<void(bool)>& busy = {}) {
    // The gate asks, as in the application, whether the focus is in a password field now.
    RecordedDesktop recorded(desktop, std::make_shared<CaptureEligibilityEventGate>(
                                          openPolicy, [] { return false; },
                                          [] { return LinuxSecureInputDetector().isSecureInputActive(); }));
    recorded.recorder.start();
    ASSERT_TRUE(recorded.input->isAvailable());
    const auto type = [&](const char* letters) {
        ASSERT_EQ(desktop.run({"xdotool", "type", "--delay", "80", letters}), 0);
    };
    type("notes");
    if (busy) busy(true);
    clickAt(desktop, password.first, password.second);
    type("secret");
    clickAt(desktop, field.first, field.second);
    if (busy) busy(false);
    recorded.published.waitForCount(mouseClick, 2);
    recorded.recorder.stop();

    std::vector<RawActivityEvent> typed;
    std::string seen;
    for (const RawActivityEvent& event : recorded.rawInput->seen()) {
        if (event.kind == keyboardTextInput) typed.push_back(event);
        seen += std::string(rawValue(event.kind)) + "(" + event.detail.value_or("") + " at " +
                std::to_string(event.timestamp.secondsSince1970) + ") ";
    }
    EXPECT_EQ(typed.size(), 1U) << "the password field's keys were not held back: " << seen;
    ASSERT_FALSE(typed.empty());
    EXPECT_EQ(typed.front().detail, fieldRole) << "the field the burst was typed into";
    const std::vector<ActivityEvent> stored = recorded.store->stored();
    const auto storedOf = [&](ActivityEventKind kind) {
        return std::count_if(stored.begin(), stored.end(), [kind](const ActivityEvent& event) { return event.kind == kind; });
    };
    EXPECT_EQ(storedOf(keyboardTextInput), 1) << "the burst typed before the click was lost";
    EXPECT_EQ(storedOf(mouseClick), 2);
}

TEST(ActivitySourcesDesktopTest, TypingBeforeAClickIntoAPasswordFieldIsKept) {
#ifndef TARVIK_GTK_TEST_WINDOW
    GTEST_SKIP() << "the GTK test window was not built (no GTK 3 development files)";
#else
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    // Its text view has the keyboard focus once it shows.
    const TestDesktop::Program window = launchInFront(*desktop, {TARVIK_GTK_TEST_WINDOW, "--title", "Sign-in window"});
    ASSERT_FALSE(HasFailure());
    testing::AccessiblePerson person(window.processIdentifier);
    std::optional<std::pair<int, int>> textView;
    std::optional<std::pair<int, int>> link;
    std::optional<std::pair<int, int>> status;
    ASSERT_TRUE(testing::eventually([&] {
        textView = person.centre("Quarterly planning");
        link = person.centre("See the");
        status = person.centre("Status:");
        return textView && link && status;
    }, 20)) << person.describe();
    // The password field lies between the link and the status line, across the window.
    const std::pair<int, int> password{textView->first, (link->second + status->second) / 2};
    expectTheBurstBeforeAClickIntoThePasswordFieldKept(*desktop, *textView, password, "AXTextArea");
#endif
}

// The same in a web page, shown by each engine in a process of its own: a WebKitGTK view, Firefox
// and Chromium. The fields are clicked where the accessibility bus places them on the screen.
class WebPasswordField : public ::testing::TestWithParam<const char*> {
protected:
    // The person's typing into the sign-in page as the engine shows it; with `busy`, the browser
    // is stopped from the click into the password field until the person has clicked back: busy
    // with its page, it handles that input only afterwards, all at once.
    void typeIntoTheSignInPage(bool busy);
};

constexpr const char* signInPage = R"(<!doctype html><html><head><title>Sign-in page</title></head><body>
<h1>Quarterly planning notes</h1>
<textarea id="notes" aria-label="Notes" rows="4" cols="40"></textarea>
<p><input id="secret" type="password" aria-label="Password"></p>
<script>addEventListener("load", () => document.getElementById("notes").focus());</script>
</body></html>)";

void WebPasswordField::typeIntoTheSignInPage(bool busy) {
    const std::string engine = GetParam();
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    testing::HttpStandIn server;
    server.answer("GET", "/sign-in.html",
                  testing::HttpStandIn::Answer{.status = 200, .body = signInPage, .contentType = "text/html; charset=utf-8"});
    std::unique_ptr<testing::TestBrowser> browser;
    pid_t shown = 0;
    if (engine == "WebKitGTK") {
#ifndef TARVIK_WEBKIT_TEST_WINDOW
        GTEST_SKIP() << "the WebKitGTK test window was not set up (no WebKit2 4.1 for Python)";
#else
        // Its text area has the keyboard focus once it shows.
        shown = launchInFront(*desktop, {TARVIK_WEBKIT_TEST_WINDOW, "--title", "Sign-in window"}).processIdentifier;
        ASSERT_FALSE(HasFailure());
#endif
    } else {
        const std::string origin = server.origin();
        const std::string address = "http://" + std::string(testing::TestBrowser::pagesHost) +
                                    origin.substr(origin.rfind(':')) + "/sign-in.html";
        std::string whyNot;
        browser = testing::TestBrowser::start(
            *desktop, engine == "Firefox" ? testing::TestBrowser::Engine::firefox : testing::TestBrowser::Engine::chromium,
            address, whyNot);
        if (!browser) GTEST_SKIP() << "no browser for this test: " << whyNot;
        shown = browser->processIdentifier();
        // The browser is on the accessibility bus a moment before its window is mapped.
        ASSERT_TRUE(testing::eventually([&] { return desktop->activate(shown); }, 10));
    }
    // WebKit's web process does not call the page it plugs into the view visible: its elements are
    // looked for whether they say they show or not.
    testing::AccessiblePerson person(shown, /*hiddenToo=*/engine == "WebKitGTK");
    std::optional<std::pair<int, int>> notes;
    std::optional<std::pair<int, int>> password;
    ASSERT_TRUE(testing::eventually([&] {
        notes = person.centre("Notes");
        password = person.centre("Password");
        return notes && password;
    }, 60)) << person.describe();
    // Each program started here leads a process group of its own, which holds its helpers.
    const auto stopped = [shown](bool stop) { ::kill(-shown, stop ? SIGSTOP : SIGCONT); };
    expectTheBurstBeforeAClickIntoThePasswordFieldKept(*desktop, *notes, *password, "AXTextArea",
                                                       busy ? std::function<void(bool)>(stopped) : nullptr);
}

TEST_P(WebPasswordField, TypingBeforeAClickIntoItIsKept) { typeIntoTheSignInPage(false); }

// Then the browser tells the focus moved into the password field only after the click back moved
// it on, or never, and tells it in any order with the text typed.
TEST_P(WebPasswordField, KeysTypedIntoItWhileTheBrowserIsBusyAreHeldBack) { typeIntoTheSignInPage(true); }

INSTANTIATE_TEST_SUITE_P(Engines, WebPasswordField, ::testing::Values("WebKitGTK", "Firefox", "Chromium"));

TEST(ActivitySourcesDesktopTest, WindowsOfThisProcessAreNeverObservedWhateverItsName) {
#ifndef TARVIK_GTK_TEST_WINDOW
    GTEST_SKIP() << "the GTK test window was not built (no GTK 3 development files)";
#else
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    // The first window stands for this process: known by its id, while its name is not the one
    // the sources are given (as for a copy started without a desktop entry).
    const TestDesktop::Program own = desktop->launch({TARVIK_GTK_TEST_WINDOW, "--title", "Own window"});
    const TestDesktop::Program other = desktop->launch({TARVIK_GTK_TEST_WINDOW, "--title", "Other window"});
    for (const TestDesktop::Program& program : {own, other}) {
        ASSERT_TRUE(TestDesktop::waitForLine(program, "ready"));
        ASSERT_TRUE(desktop->waitForAccessibleApplication(program.processIdentifier));
    }

    auto workspace = std::make_shared<LinuxWorkspaceNotifications>(LinuxWorkspaceNotifications::Peers{
        nullptr, atspi::privateBus(desktop->accessibilityBusAddress()), desktop->display()});
    const std::shared_ptr<GDBusConnection> accessibility = atspi::privateBus(desktop->accessibilityBusAddress());
    auto focusSource = std::make_shared<FocusedWindowActivityEventSource>([&] {
        return std::make_unique<AtspiFocusedWindowObserver>(AtspiFocusedWindowObserver::Dependencies{
            openPolicy, workspace, accessibility, ownIdentifier, own.processIdentifier});
    });
    auto inputSource = std::make_shared<InputActivityEventSource>([&] {
        return std::make_unique<XInputInputTap>(tapDependencies(desktop->display(), workspace, own.processIdentifier));
    });
    auto store = std::make_shared<testing::RecordingActivityEventStore>();
    ActivityEventRecorder recorder({focusSource, inputSource}, openGate(), store, {}, noGeneration());
    PublishedEvents published(recorder);
    recorder.start();

    ASSERT_TRUE(desktop->activate(own.processIdentifier));
    ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "30", "own text"}), 0);
    ASSERT_EQ(desktop->run({"xdotool", "key", "ctrl+s", "Return"}), 0);
    // Each source works in order: once the other window's events are there, any of the first
    // window's would be too. The other window is often in front before the first one is, and its
    // window event then stands for both times (an unchanged window is told once), so the keys wait
    // until the workspace names it again: typed before, they are taken as this process's.
    ASSERT_TRUE(desktop->activate(other.processIdentifier));
    ASSERT_TRUE(testing::eventually([&] { return namedInFront(*workspace, other.processIdentifier); }, 10));
    published.waitFor([](const ActivityEvent& event) {
        return event.kind == windowChanged && event.windowTitle == "Other window";
    }, "the other window");
    ASSERT_EQ(desktop->run({"xdotool", "key", "ctrl+s"}), 0);
    published.waitFor(keyboardShortcut);
    recorder.stop();

    for (const ActivityEvent& event : published.all()) {
        EXPECT_NE(event.sourceIdentity.processIdentifier, own.processIdentifier)
            << std::string(rawValue(event.kind)) << ": " << event.windowTitle.value_or("");
        EXPECT_NE(event.windowTitle.value_or(""), "Own window") << std::string(rawValue(event.kind));
    }
#endif
}

#if defined(TARVIK_GTK_TEST_WINDOW) && defined(TARVIK_QT_QUICK_TEST_WINDOW)
// The raw events an input source emits, waited for by kind.
class RawInputEvents {
public:
    void listenTo(InputActivityEventSource& source) {
        source.events([this](RawActivityEvent event) {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
            changed_.notify_all();
        });
    }
    // Waits until `count` events of the kind are there; answers those.
    std::vector<RawActivityEvent> waitForCount(ActivityEventKind kind, size_t count) {
        std::unique_lock lock(mutex_);
        std::vector<RawActivityEvent> found;
        changed_.wait_for(lock, eventLimit, [&] {
            found.clear();
            std::copy_if(events_.begin(), events_.end(), std::back_inserter(found),
                         [kind](const RawActivityEvent& event) { return event.kind == kind; });
            return found.size() >= count;
        });
        EXPECT_GE(found.size(), count) << std::string(rawValue(kind));
        return found;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RawActivityEvent> events_;
};

struct InputWindow {
    std::string kind;
    std::vector<std::string> command;
};

// Starts a test window and gives it the keyboard focus.
TestDesktop::Program openInFront(TestDesktop& desktop, const std::vector<std::string>& command) {
    const TestDesktop::Program program = desktop.launch(command);
    EXPECT_TRUE(TestDesktop::waitForLine(program, "ready"));
    EXPECT_TRUE(desktop.waitForAccessibleApplication(program.processIdentifier));
    EXPECT_TRUE(desktop.activate(program.processIdentifier));
    return program;
}

std::unique_ptr<InputActivityEventSource> inputSource(TestDesktop& desktop,
                                                      const std::shared_ptr<WorkspaceNotificationCenter>& workspace) {
    return std::make_unique<InputActivityEventSource>([&desktop, workspace] {
        return std::make_unique<XInputInputTap>(tapDependencies(desktop.display(), workspace));
    });
}

// While the person types in one place, what the first key's attribution found answers the keys
// after it: once the first key was read, the next five ask the applications nothing.
TEST(ActivitySourcesDesktopTest, KeysTypedWhereTheFocusIsKnownAskTheApplicationNothing) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    for (const InputWindow& window : {InputWindow{"GTK 3", {TARVIK_GTK_TEST_WINDOW, "--title", "Typed window"}},
                                      InputWindow{"Qt Quick", {TARVIK_QT_QUICK_TEST_WINDOW, "--title", "Typed window"}}}) {
        SCOPED_TRACE(window.kind);
        const TestDesktop::Program program = openInFront(*desktop, window.command);
        auto workspace = std::make_shared<LinuxWorkspaceNotifications>(LinuxWorkspaceNotifications::Peers{
            nullptr, atspi::privateBus(desktop->accessibilityBusAddress()), desktop->display()});
        ASSERT_TRUE(testing::eventually([&] { return namedInFront(*workspace, program.processIdentifier); }, 10));
        RawInputEvents events;
        const std::unique_ptr<InputActivityEventSource> source = inputSource(*desktop, workspace);
        events.listenTo(*source);
        source->start();
        ASSERT_TRUE(source->isAvailable());

        // Each key's attribution is over well within a second; the first reading lists the
        // applications and scans the desktop.
        const auto settle = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };
        ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "80", "b"}), 0);
        settle();
        const uint64_t before = atspi::AtspiCalls::sentInProcess();
        ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "80", "cdefg"}), 0);
        settle();
        const uint64_t fiveKeys = atspi::AtspiCalls::sentInProcess() - before;
        EXPECT_EQ(fiveKeys, 0U) << "each key cost " << fiveKeys / 5.0 << " calls";
        // The shortcut is attributed after the keys, and ends their burst.
        ASSERT_EQ(desktop->run({"xdotool", "key", "ctrl+s"}), 0);
        events.waitForCount(keyboardShortcut, 1);
        ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "80", "hij"}), 0);
        ASSERT_EQ(desktop->run({"xdotool", "key", "ctrl+s"}), 0);
        events.waitForCount(keyboardShortcut, 2);

        const std::vector<RawActivityEvent> typed = events.waitForCount(keyboardTextInput, 2);
        for (const RawActivityEvent& event : typed) {
            EXPECT_EQ(event.windowTitle, "Typed window");
            EXPECT_EQ(event.sourceIdentity.processIdentifier, program.processIdentifier);
            EXPECT_EQ(event.sourceIdentity.windowIdentifier, typed.front().sourceIdentity.windowIdentifier);
            EXPECT_EQ(event.detail, typed.front().detail);
        }
        source->stop();
        desktop->kill(program);
    }
}

// The same in a browser's page, until the page loads another: a key typed then goes where the new
// page put the focus. The page's script loads the next page at the key "z".
class KeysTypedIntoAWebPage : public ::testing::TestWithParam<testing::TestBrowser::Engine> {};

constexpr const char* typingPage = R"(<!doctype html><html><head><title>Typing page</title></head><body>
<textarea id="notes" aria-label="Notes" rows="4" cols="40"
  onkeydown="if (event.key === 'z') location.href = '/next.html'"></textarea>
<script>addEventListener("load", () => document.getElementById("notes").focus());</script>
</body></html>)";
constexpr const char* nextTypingPage = R"(<!doctype html><html><head><title>Typing page</title></head><body>
<p><input id="reply" aria-label="Reply"></p>
<script>addEventListener("load", () => document.getElementById("reply").focus());</script>
</body></html>)";

TEST_P(KeysTypedIntoAWebPage, AskTheBrowserNothingUntilItLoadsAnother) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    testing::HttpStandIn server;
    server.answer("GET", "/typing.html",
                  testing::HttpStandIn::Answer{.status = 200, .body = typingPage, .contentType = "text/html; charset=utf-8"});
    server.answer("GET", "/next.html",
                  testing::HttpStandIn::Answer{.status = 200, .body = nextTypingPage, .contentType = "text/html; charset=utf-8"});
    const std::string origin = server.origin();
    const std::string address =
        "http://" + std::string(testing::TestBrowser::pagesHost) + origin.substr(origin.rfind(':')) + "/typing.html";
    std::string whyNot;
    const std::unique_ptr<testing::TestBrowser> browser = testing::TestBrowser::start(*desktop, GetParam(), address, whyNot);
    if (!browser) GTEST_SKIP() << "no browser for this test: " << whyNot;
    const pid_t shown = browser->processIdentifier();
    ASSERT_TRUE(testing::eventually([&] { return desktop->activate(shown); }, 10));
    testing::AccessiblePerson person(shown);
    ASSERT_TRUE(testing::eventually([&] { return person.centre("Notes").has_value(); }, 60)) << person.describe();
    auto workspace = std::make_shared<LinuxWorkspaceNotifications>(LinuxWorkspaceNotifications::Peers{
        nullptr, atspi::privateBus(desktop->accessibilityBusAddress()), desktop->display()});
    ASSERT_TRUE(testing::eventually([&] { return namedInFront(*workspace, shown); }, 10));
    RawInputEvents events;
    const std::unique_ptr<InputActivityEventSource> source = inputSource(*desktop, workspace);
    events.listenTo(*source);
    source->start();
    ASSERT_TRUE(source->isAvailable());

    const auto type = [&](const char* letters) { ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "80", letters}), 0); };
    // Past the gap that ends a burst.
    const auto endBurst = [] { std::this_thread::sleep_for(std::chrono::milliseconds(3500)); };
    type("b");
    // The first key's questions are answered before the five are typed: under load their answers
    // come later than a second.
    uint64_t settled = atspi::AtspiCalls::sentInProcess();
    for (int waited = 0; waited < 20; ++waited) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const uint64_t now = atspi::AtspiCalls::sentInProcess();
        if (now == settled) break;
        settled = now;
    }
    const uint64_t before = atspi::AtspiCalls::sentInProcess();
    type("cdefg");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const uint64_t fiveKeys = atspi::AtspiCalls::sentInProcess() - before;
    EXPECT_EQ(fiveKeys, 0U) << "each key cost " << fiveKeys / 5.0 << " calls";
    endBurst();

    type("z");
    ASSERT_TRUE(testing::eventually([&] { return !server.requests("/next.html").empty(); }, 20));
    ASSERT_TRUE(testing::eventually([&] { return person.centre("Reply").has_value(); }, 30)) << person.describe();
    endBurst();
    type("hij");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Stopping sends the open burst.
    source->stop();
    const std::vector<RawActivityEvent> typed = events.waitForCount(keyboardTextInput, 3);
    ASSERT_GE(typed.size(), 3U);
    EXPECT_EQ(typed.front().detail, "AXTextArea");
    EXPECT_EQ(typed.back().detail, "AXTextField") << "a key typed into the page loaded since went to the page before";
    for (const RawActivityEvent& event : typed) EXPECT_EQ(event.windowTitle.value_or("").find("Typing page"), 0U);
}

INSTANTIATE_TEST_SUITE_P(Browsers, KeysTypedIntoAWebPage,
                         ::testing::Values(testing::TestBrowser::Engine::firefox, testing::TestBrowser::Engine::chromium),
                         [](const ::testing::TestParamInfo<testing::TestBrowser::Engine>& info) {
                             return info.param == testing::TestBrowser::Engine::firefox ? "FirefoxEsr" : "Chromium";
                         });

// The actions a tap reports, as it reports them.
class TappedActions {
public:
    InputTapping::Report report() {
        return [this](RawInputAction action) {
            std::lock_guard lock(mutex_);
            actions_.push_back(std::move(action));
        };
    }
    std::vector<RawInputAction> all() const {
        std::lock_guard lock(mutex_);
        return actions_;
    }
    size_t count() const { return all().size(); }
    // Those from `first` on, once `matches` holds for them; fails the test when it never does.
    std::vector<RawInputAction> waitFrom(size_t first, const std::function<bool(const std::vector<RawInputAction>&)>& matches,
                                         double seconds = 20) const {
        std::vector<RawInputAction> since;
        const bool came = testing::eventually(
            [&] {
                const std::vector<RawInputAction> actions = all();
                since.assign(actions.begin() + static_cast<ptrdiff_t>(std::min(first, actions.size())), actions.end());
                return matches(since);
            },
            seconds);
        EXPECT_TRUE(came) << since.size() << " actions came";
        return since;
    }

private:
    mutable std::mutex mutex_;
    std::vector<RawInputAction> actions_;
};

// A tap on the GTK window in front, with its text view focused; the first key typed into it read.
struct TappedGtkWindow {
    TappedGtkWindow(TestDesktop& desktop, std::shared_ptr<TimerService> timers)
        : program(openInFront(desktop, {TARVIK_GTK_TEST_WINDOW, "--title", "Tapped window"})),
          workspace(std::make_shared<LinuxWorkspaceNotifications>(LinuxWorkspaceNotifications::Peers{
              nullptr, atspi::privateBus(desktop.accessibilityBusAddress()), desktop.display()})),
          tap(tapDependencies(desktop.display(), workspace, std::nullopt, std::move(timers))) {
        EXPECT_TRUE(testing::eventually([&] { return namedInFront(*workspace, program.processIdentifier); }, 10));
        EXPECT_TRUE(tap.start(actions.report()));
        EXPECT_EQ(desktop.run({"xdotool", "type", "x"}), 0);
        actions.waitFrom(0, [](const auto& since) { return !since.empty(); });
    }

    TestDesktop::Program program;
    std::shared_ptr<LinuxWorkspaceNotifications> workspace;
    TappedActions actions;
    XInputInputTap tap;
};

// Keys pressed with modifiers held, released in between: each key is named by the modifiers held
// when it went down, the keyboard's state followed as the server changes it. A modifier alone is
// no input that may move the focus.
TEST(ActivitySourcesDesktopTest, EachKeyCountsWithTheModifiersHeldWhenItWentDown) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    TappedGtkWindow window(*desktop, sharedTimers());
    using Kind = RawInputAction::Kind;
    struct Case {
        std::vector<std::string> keys;
        std::vector<std::pair<Kind, std::string>> expected;
        // Whether the focus count stays that of the key before the case's first key.
        bool focusStays;
    };
    const Case cases[] = {
        {{"ctrl+s", "s"}, {{Kind::shortcut, "Ctrl-S"}, {Kind::character, ""}}, false},
        {{"ctrl+shift+s", "t"}, {{Kind::shortcut, "Ctrl-Shift-S"}, {Kind::character, ""}}, false},
        {{"shift+a"}, {{Kind::character, ""}}, true},
        {{"Caps_Lock", "a", "Caps_Lock", "b"}, {{Kind::character, ""}}, true},
        {{"ctrl+a", "ctrl+b", "c"}, {{Kind::shortcut, "Ctrl-A"}, {Kind::shortcut, "Ctrl-B"}, {Kind::character, ""}}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.keys.front());
        const std::vector<RawInputAction> before = window.actions.all();
        std::vector<std::string> command{"xdotool", "key", "--delay", "60"};
        command.insert(command.end(), test.keys.begin(), test.keys.end());
        ASSERT_EQ(desktop->run(command), 0);
        // Text keys waiting together are joined into one action.
        const auto counted = [](const std::vector<RawInputAction>& actions) {
            std::vector<std::pair<Kind, std::string>> result;
            for (const RawInputAction& action : actions) {
                if (action.kind == Kind::character && !result.empty() && result.back().first == Kind::character) continue;
                result.emplace_back(action.kind, action.shortcutName);
            }
            return result;
        };
        const std::vector<RawInputAction> since =
            window.actions.waitFrom(before.size(), [&](const auto& actions) { return counted(actions).size() >= test.expected.size(); });
        EXPECT_EQ(counted(since), test.expected);
        if (test.focusStays && !since.empty()) {
            EXPECT_EQ(since.back().focusMoves, before.back().focusMoves);
        }
    }
    window.tap.stop();
}

// A key typed after input that may have moved the focus waits for the application to tell where
// it went: until the application tells it (Ctrl+Tab leaves a text view for the next element), or
// until the limit, which the one timer service keeps (Right moves the caret alone, and nothing is
// told). The key is then attributed on the tap's read thread.
TEST(ActivitySourcesDesktopTest, AKeyWaitingForTheFocusGoesWhenToldOrAtTheTimerServicesLimit) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    struct Case {
        std::string move;
        bool told;
    };
    for (const Case& test : {Case{"Right", false}, Case{"ctrl+Tab", true}}) {
        SCOPED_TRACE(test.move);
        auto timers = std::make_shared<testing::ManualTimerService>();
        TappedGtkWindow window(*desktop, timers);
        const size_t before = window.actions.count();
        const auto typedKey = [](const std::vector<RawInputAction>& since) {
            return std::any_of(since.begin(), since.end(),
                               [](const RawInputAction& action) { return action.kind == RawInputAction::Kind::character; });
        };
        const auto movedAt = std::chrono::steady_clock::now();
        // At once after the move: the key is looked at before the application has told anything.
        ASSERT_EQ(desktop->run({"xdotool", "key", "--delay", "0", test.move, "y"}), 0);
        if (test.told) {
            // No time passes on the timer service: the application's word lets the key go.
            window.actions.waitFrom(before, typedKey);
        } else {
            ASSERT_TRUE(testing::eventually([&] { return timers->waiting() == 1; }, 10));
            const std::vector<double> delays = timers->scheduledDelays();
            ASSERT_EQ(delays.size(), 1U);
            EXPECT_GT(delays.front(), AtspiInputAttribution::focusSettleLimit - 1);
            EXPECT_LE(delays.front(), AtspiInputAttribution::focusSettleLimit);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_FALSE(typedKey(window.actions.waitFrom(before, [](const auto&) { return true; })));
            // Once the limit has passed, the timer lets the key go.
            std::this_thread::sleep_until(movedAt + std::chrono::duration<double>(AtspiInputAttribution::focusSettleLimit));
            ASSERT_TRUE(testing::eventually(
                [&] {
                    timers->advance(AtspiInputAttribution::focusSettleLimit);
                    return typedKey(window.actions.waitFrom(before, [](const auto&) { return true; }));
                },
                10));
            EXPECT_EQ(timers->waiting(), 0U);
        }
        window.tap.stop();
        desktop->kill(window.program);
    }
}

// The person types in a Qt Quick window; a program brings a GTK window to the front and the person
// types in its text view; a program moves the focus to the window's link and the person types;
// the person clicks back into the text view and types; a program brings the Qt Quick window back.
// Each burst is attributed to where it was typed, as a reading at each key finds it: the
// applications' events of a program's moves are followed, as the person's clicks are.
TEST(ActivitySourcesDesktopTest, TypingFollowsTheFocusToAnotherElementAndWindow) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    const TestDesktop::Program gtk = openInFront(*desktop, {TARVIK_GTK_TEST_WINDOW, "--title", "GTK window"});
    testing::AccessiblePerson gtkPerson(gtk.processIdentifier);
    std::optional<std::pair<int, int>> textView;
    ASSERT_TRUE(testing::eventually([&] { return (textView = gtkPerson.centre("Quarterly planning")).has_value(); }, 10));
    const TestDesktop::Program quick = openInFront(*desktop, {TARVIK_QT_QUICK_TEST_WINDOW, "--title", "Quick window"});
    auto workspace = std::make_shared<LinuxWorkspaceNotifications>(LinuxWorkspaceNotifications::Peers{
        nullptr, atspi::privateBus(desktop->accessibilityBusAddress()), desktop->display()});
    // The focused element's role as the application tells it, once the focus has moved.
    const auto focusedRole = [](pid_t process) {
        AtspiTreeClient client;
        const std::optional<AccessibilityElement> window = client.activeWindow(process);
        const std::optional<AccessibilityElement> focused = window ? client.focusedElement(*window) : std::nullopt;
        return focused ? client.metadata(*focused).role.value_or("") : "";
    };
    const auto bringToFront = [&](const TestDesktop::Program& program, const std::string& focusedRoleThen) {
        ASSERT_TRUE(desktop->activate(program.processIdentifier));
        ASSERT_TRUE(testing::eventually(
            [&] {
                return namedInFront(*workspace, program.processIdentifier) &&
                       focusedRole(program.processIdentifier) == focusedRoleThen;
            },
            10));
    };
    const std::string quickTarget = focusedRole(quick.processIdentifier);
    ASSERT_FALSE(quickTarget.empty());
    bringToFront(quick, quickTarget);
    RawInputEvents events;
    const std::unique_ptr<InputActivityEventSource> source = inputSource(*desktop, workspace);
    events.listenTo(*source);
    source->start();
    ASSERT_TRUE(source->isAvailable());
    const auto type = [&](const std::string& letters) {
        ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "80", letters}), 0);
    };

    type("abc");
    bringToFront(gtk, "AXTextArea");
    type("def");
    ASSERT_TRUE(gtkPerson.focus("See the"));
    ASSERT_TRUE(testing::eventually([&] { return focusedRole(gtk.processIdentifier) == "AXStaticText"; }, 10));
    type("ghi");
    ASSERT_EQ(desktop->run({"xdotool", "mousemove", "--sync", std::to_string(textView->first),
                            std::to_string(textView->second), "click", "1"}),
              0);
    ASSERT_TRUE(testing::eventually([&] { return focusedRole(gtk.processIdentifier) == "AXTextArea"; }, 10));
    type("jkl");
    bringToFront(quick, quickTarget);
    type("mno");
    ASSERT_EQ(desktop->run({"xdotool", "key", "ctrl+s"}), 0);
    events.waitForCount(keyboardShortcut, 1);
    source->stop();

    const std::vector<RawActivityEvent> typed = events.waitForCount(keyboardTextInput, 5);
    ASSERT_EQ(typed.size(), 5U);
    const std::vector<std::tuple<pid_t, std::string, std::string>> expected{
        {quick.processIdentifier, "Quick window", quickTarget},
        {gtk.processIdentifier, "GTK window", "AXTextArea"},
        {gtk.processIdentifier, "GTK window", "AXStaticText"},
        {gtk.processIdentifier, "GTK window", "AXTextArea"},
        {quick.processIdentifier, "Quick window", quickTarget}};
    for (size_t index = 0; index < typed.size(); ++index) {
        SCOPED_TRACE(index);
        const auto& [process, title, target] = expected[index];
        EXPECT_EQ(typed[index].sourceIdentity.processIdentifier, process);
        EXPECT_EQ(typed[index].windowTitle, title);
        EXPECT_EQ(typed[index].detail, target);
        EXPECT_TRUE(typed[index].sourceIdentity.windowIdentifier);
    }
    EXPECT_EQ(typed[4].sourceIdentity.windowIdentifier, typed[0].sourceIdentity.windowIdentifier);
    EXPECT_EQ(typed[2].sourceIdentity.windowIdentifier, typed[1].sourceIdentity.windowIdentifier);
    EXPECT_NE(typed[1].sourceIdentity.windowIdentifier, typed[0].sourceIdentity.windowIdentifier);
}
#endif

#if defined(TARVIK_GTK_TEST_WINDOW) && defined(TARVIK_QT_QUICK_TEST_WINDOW)
// A person's Xfce desktop (its settings daemon, xfwm4, a panel with the Applications and Whisker
// menus, xfdesktop) with two work windows side by side: a GTK window on the left, a Qt Quick
// window on the right, below the panel, the desktop showing beneath them.
struct XfceWorkDesktop {
    TestDesktop::Xfce xfce;
    TestDesktop::Program gtk;
    TestDesktop::Program quick;
};

// Moves the process's shown window to (x, y) and makes it `width` by `height` pixels.
bool placeWindow(TestDesktop& desktop, pid_t process, int x, int y, int width, int height) {
    return desktop.run({"xdotool", "search", "--sync", "--all", "--onlyvisible", "--pid", std::to_string(process), "--name", "",
                        "windowmove", std::to_string(x), std::to_string(y), "windowsize", std::to_string(width),
                        std::to_string(height)}) == 0;
}

std::optional<XfceWorkDesktop> startXfceWorkDesktop(TestDesktop& desktop, std::string& whyNot) {
    std::optional<TestDesktop::Xfce> xfce = desktop.startXfce(whyNot);
    if (!xfce) return std::nullopt;
    XfceWorkDesktop started{*xfce, desktop.launch({TARVIK_GTK_TEST_WINDOW, "--title", "GTK window"}),
                            desktop.launch({TARVIK_QT_QUICK_TEST_WINDOW, "--title", "Quick window"})};
    for (const TestDesktop::Program& program : {started.gtk, started.quick}) {
        EXPECT_TRUE(TestDesktop::waitForLine(program, "ready"));
        EXPECT_TRUE(desktop.waitForAccessibleApplication(program.processIdentifier));
    }
    EXPECT_TRUE(placeWindow(desktop, started.gtk.processIdentifier, 10, 50, 580, 640));
    EXPECT_TRUE(placeWindow(desktop, started.quick.processIdentifier, 650, 50, 600, 480));
    // The window manager has moved them once their elements tell the new places.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return started;
}

// The middle of the element named so in the process's windows, once it shows there.
std::pair<int, int> centreOf(pid_t process, const std::string& name) {
    testing::AccessiblePerson person(process);
    std::optional<std::pair<int, int>> centre;
    EXPECT_TRUE(testing::eventually([&] { return (centre = person.centre(name)).has_value(); }, 20))
        << name << ": " << person.describe();
    return centre.value_or(std::pair<int, int>{0, 0});
}

// Whether the process shows a pop-up menu (a panel's, xfdesktop's) now.
bool showsMenu(TestDesktop& desktop, pid_t process) {
    return !desktop.shownWindows(process, "_NET_WM_WINDOW_TYPE_POPUP_MENU").empty();
}

std::string describeClicks(const std::vector<ActivityEvent>& events) {
    std::string described;
    for (const ActivityEvent& event : events) {
        if (event.kind != mouseClick && event.kind != mouseContextMenu) continue;
        described += std::string(rawValue(event.kind)) + " in " + event.windowTitle.value_or("") + " on " +
                     event.detail.value_or("") + "; ";
    }
    return described;
}

// A desktop's menu open, the person clicks away over a work window to close it: the menu takes
// the click (it holds the pointer while it shows), the window under it never receives one. The
// Applications menu, the panel's own right-click menu and xfdesktop's menu, each closed so, then a
// click into the window that it does receive.
TEST(ActivitySourcesDesktopTest, ADesktopMenuClosedByAClickAwayStoresNoClick) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    std::string whyNot;
    const std::optional<XfceWorkDesktop> work = startXfceWorkDesktop(*desktop, whyNot);
    if (!work) GTEST_SKIP() << "no Xfce desktop for this test: " << whyNot;
    ASSERT_FALSE(HasFailure());
    const std::pair<int, int> textView = centreOf(work->gtk.processIdentifier, "Quarterly planning");
    clickAt(*desktop, textView.first, textView.second);
    RecordedDesktop recorded(*desktop);
    recorded.recorder.start();
    ASSERT_TRUE(recorded.input->isAvailable());
    recorded.published.waitFor([](const ActivityEvent& event) {
        return event.kind == windowChanged && event.windowTitle == "GTK window";
    }, "the GTK window");

    struct Menu {
        const char* name;
        pid_t owner;
        std::pair<int, int> opener;
        const char* button;
    };
    const std::vector<Menu> menus{
        {"the Applications menu", work->xfce.panel.processIdentifier, work->xfce.applicationsButton, "1"},
        {"the panel's right-click menu", work->xfce.panel.processIdentifier, {1000, work->xfce.applicationsButton.second}, "3"},
        {"xfdesktop's menu", work->xfce.background.processIdentifier, {1240, 990}, "3"},
    };
    size_t kept = 0;
    for (const Menu& menu : menus) {
        SCOPED_TRACE(menu.name);
        clickAt(*desktop, menu.opener.first, menu.opener.second, menu.button);
        ASSERT_TRUE(testing::eventually([&] { return showsMenu(*desktop, menu.owner); }, 10)) << "it did not open";
        // Away from the menu, over the GTK window's text.
        clickAt(*desktop, textView.first + 10, textView.second + 5);
        ASSERT_TRUE(testing::eventually([&] { return !showsMenu(*desktop, menu.owner); }, 10)) << "it did not close";
        // Now the click does reach the window.
        clickAt(*desktop, textView.first - 10, textView.second);
        recorded.published.waitForCount(mouseClick, ++kept);
    }
    recorded.recorder.stop();

    std::vector<ActivityEvent> clicks;
    for (const ActivityEvent& event : recorded.store->stored())
        if (event.kind == mouseClick || event.kind == mouseContextMenu) clicks.push_back(event);
    EXPECT_EQ(clicks.size(), menus.size()) << "a click that closed a menu was stored: " << describeClicks(clicks);
    for (const ActivityEvent& click : clicks) {
        EXPECT_EQ(click.kind, mouseClick);
        EXPECT_EQ(click.sourceIdentity.processIdentifier, work->gtk.processIdentifier);
    }
}

// The person moves between the two windows by clicking into them, twenty times, each time on
// another element: each click is the clicked window's, on the element clicked, though the window
// manager makes the window the active one only after the press.
TEST(ActivitySourcesDesktopTest, WindowSwitchingClicksBelongToTheWindowAndElementClicked) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    std::string whyNot;
    const std::optional<XfceWorkDesktop> work = startXfceWorkDesktop(*desktop, whyNot);
    if (!work) GTEST_SKIP() << "no Xfce desktop for this test: " << whyNot;
    ASSERT_FALSE(HasFailure());
    struct Place {
        pid_t process;
        const char* window;
        std::pair<int, int> point;
        // The role the click's target starts with.
        const char* role;
    };
    const pid_t gtk = work->gtk.processIdentifier;
    const pid_t quick = work->quick.processIdentifier;
    const std::vector<Place> places{
        {gtk, "GTK window", centreOf(gtk, "Quarterly planning"), "AXTextArea"},
        {quick, "Quick window", centreOf(quick, "The field names"), "AXTextField"},
        {gtk, "GTK window", centreOf(gtk, "Status:"), "AXStaticText"},
        {quick, "Quick window", centreOf(quick, "Quarterly planning notes"), "AXStaticText"},
    };
    ASSERT_FALSE(HasFailure());
    clickAt(*desktop, places.back().point.first, places.back().point.second);
    RecordedDesktop recorded(*desktop);
    recorded.recorder.start();
    ASSERT_TRUE(recorded.input->isAvailable());
    recorded.published.waitFor([](const ActivityEvent& event) {
        return event.kind == windowChanged && event.windowTitle == "Quick window";
    }, "the Qt Quick window");

    constexpr size_t clickCount = 20;
    for (size_t index = 0; index < clickCount; ++index) {
        const Place& place = places[index % places.size()];
        // A pixel aside each time: a move to where the pointer already is never ends xdotool's wait.
        clickAt(*desktop, place.point.first + static_cast<int>(index / places.size()), place.point.second);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    recorded.published.waitForCount(mouseClick, clickCount);
    recorded.recorder.stop();

    std::vector<RawActivityEvent> clicks;
    for (const RawActivityEvent& event : recorded.rawInput->seen())
        if (event.kind == mouseClick) clicks.push_back(event);
    ASSERT_EQ(clicks.size(), clickCount);
    for (size_t index = 0; index < clickCount; ++index) {
        const Place& place = places[index % places.size()];
        SCOPED_TRACE("click " + std::to_string(index) + " into " + place.window + " on " + place.role);
        EXPECT_EQ(clicks[index].sourceIdentity.processIdentifier, place.process);
        EXPECT_EQ(clicks[index].windowTitle, place.window);
        EXPECT_EQ(clicks[index].detail.value_or("").rfind(place.role, 0), 0U) << clicks[index].detail.value_or("");
    }
}

// The Whisker menu is a window of its own (type MENU, transient for nothing), shown by the process
// the panel runs the plugin in: the desktop's, not work. Opened, searched in and closed, nothing
// of it is stored, and neither the capture nor the reads take it for an application.
TEST(ActivitySourcesDesktopTest, NothingOfAPanelPluginsMenuIsStored) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    std::string whyNot;
    const std::optional<XfceWorkDesktop> work = startXfceWorkDesktop(*desktop, whyNot);
    if (!work) GTEST_SKIP() << "no Xfce desktop for this test: " << whyNot;
    ASSERT_FALSE(HasFailure());
    const std::pair<int, int> textView = centreOf(work->gtk.processIdentifier, "Quarterly planning");
    clickAt(*desktop, textView.first, textView.second);
    RecordedDesktop recorded(*desktop);
    recorded.recorder.start();
    ASSERT_TRUE(recorded.input->isAvailable());
    recorded.published.waitFor([](const ActivityEvent& event) {
        return event.kind == windowChanged && event.windowTitle == "GTK window";
    }, "the GTK window");

    const pid_t whisker = work->xfce.whiskerProcess;
    clickAt(*desktop, work->xfce.whiskerButton.first, work->xfce.whiskerButton.second);
    ASSERT_TRUE(desktop->waitForWindow("^Whisker Menu$"));
    ASSERT_TRUE(testing::eventually([&] { return X11Windows::activeWindow(desktop->display()).has_value() &&
                                                 X11Windows::activeWindow(desktop->display())->processIdentifier == whisker; },
                                    10))
        << "the Whisker menu did not take the focus";
    ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "60", "settings"}), 0);
    // What a capture asks while it shows: no application is in front, and the plugin's process
    // has no window to read.
    EXPECT_THROW(LinuxFrontmostApplicationProvider().frontmostApplication(), std::exception);
    AtspiTreeClient client;
    EXPECT_TRUE(client.windows(whisker).empty());
    // Escape clears the search, then closes the menu.
    ASSERT_TRUE(testing::eventually([&] {
        desktop->run({"xdotool", "key", "Escape"});
        return desktop->run({"xdotool", "search", "--onlyvisible", "--name", "^Whisker Menu$"}) != 0;
    }, 10)) << "the Whisker menu did not close";
    // Back in the work window, whose click is stored.
    clickAt(*desktop, textView.first + 5, textView.second);
    recorded.published.waitForCount(mouseClick, 1);
    ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "60", "ok"}), 0);
    ASSERT_EQ(desktop->run({"xdotool", "key", "ctrl+Home"}), 0);
    recorded.published.waitFor(keyboardShortcut);
    recorded.recorder.stop();

    std::vector<ActivityEvent> typed;
    for (const ActivityEvent& event : recorded.store->stored()) {
        SCOPED_TRACE(std::string(rawValue(event.kind)) + " " + event.appName.value_or("") + " " + event.windowTitle.value_or(""));
        EXPECT_NE(event.sourceIdentity.processIdentifier, whisker);
        EXPECT_NE(event.appName.value_or(""), "wrapper-2.0");
        EXPECT_NE(event.windowTitle.value_or(""), "Whisker Menu");
        if (event.kind == keyboardTextInput) typed.push_back(event);
    }
    ASSERT_EQ(typed.size(), 1U) << "the search typed into the Whisker menu was stored";
    EXPECT_EQ(typed.front().sourceIdentity.processIdentifier, work->gtk.processIdentifier);
}

// Alt+F1 is the desktop's: its settings daemon holds the key and opens the Applications menu with
// it, and the front application never receives it. It is not stored; a shortcut the application
// does receive is, under its whole name.
TEST(ActivitySourcesDesktopTest, AShortcutTheDesktopTakesIsNotTheFrontApplications) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    std::string whyNot;
    const std::optional<XfceWorkDesktop> work = startXfceWorkDesktop(*desktop, whyNot);
    if (!work) GTEST_SKIP() << "no Xfce desktop for this test: " << whyNot;
    ASSERT_FALSE(HasFailure());
    const std::pair<int, int> textView = centreOf(work->gtk.processIdentifier, "Quarterly planning");
    clickAt(*desktop, textView.first, textView.second);
    RecordedDesktop recorded(*desktop);
    recorded.recorder.start();
    ASSERT_TRUE(recorded.input->isAvailable());
    recorded.published.waitFor([](const ActivityEvent& event) {
        return event.kind == windowChanged && event.windowTitle == "GTK window";
    }, "the GTK window");

    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(desktop->run({"xdotool", "key", "alt+F1"}), 0);
        ASSERT_TRUE(testing::eventually([&] { return showsMenu(*desktop, work->xfce.panel.processIdentifier); }, 10))
            << "Alt+F1 did not open the Applications menu";
        ASSERT_EQ(desktop->run({"xdotool", "key", "Escape"}), 0);
        ASSERT_TRUE(testing::eventually([&] { return !showsMenu(*desktop, work->xfce.panel.processIdentifier); }, 10));
    }
    ASSERT_EQ(desktop->run({"xdotool", "key", "ctrl+Home"}), 0);
    recorded.published.waitFor(keyboardShortcut);
    recorded.recorder.stop();

    std::vector<std::string> shortcuts;
    for (const ActivityEvent& event : recorded.store->stored())
        if (event.kind == keyboardShortcut) shortcuts.push_back(event.detail.value_or(""));
    EXPECT_EQ(shortcuts, (std::vector<std::string>{"Ctrl-Home in AXTextArea"}));
}
#endif

#if defined(TARVIK_SWING_TEST_WINDOW)
// Java's accessibility names a program after its first window's title ("Java Application" before
// it has one): a Swing program is named as every program is, by its desktop entry or window class,
// in its events and its captures alike, from its first event on, whatever its windows are called.
TEST(ActivitySourcesDesktopTest, ASwingProgramKeepsOneNameFromItsFirstEvent) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    ASSERT_TRUE(desktop->startWindowManager());
    RecordedDesktop recorded(*desktop);
    recorded.recorder.start();
    ASSERT_TRUE(recorded.input->isAvailable());
    const TestDesktop::Program swing = desktop->launch({TARVIK_SWING_TEST_WINDOW});
    ASSERT_TRUE(TestDesktop::waitForLine(swing, "ready"));
    const pid_t process = swing.processIdentifier;
    const ActivityEvent first = recorded.published.waitFor([process](const ActivityEvent& event) {
        return event.sourceIdentity.processIdentifier == process;
    }, "an event of the Swing program");
    ASSERT_TRUE(desktop->waitForAccessibleApplication(process));
    recorded.published.waitFor([](const ActivityEvent& event) {
        return event.kind == windowChanged && event.windowTitle == "Tarvik Swing test window";
    }, "the Swing window");
    ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "60", "notes"}), 0);
    ASSERT_EQ(desktop->run({"xdotool", "key", "ctrl+Home"}), 0);
    recorded.published.waitFor(keyboardShortcut);
    // What a capture of the front window names it.
    const std::string captured = LinuxFrontmostApplicationProvider().frontmostApplication().appName;
    recorded.recorder.stop();

    const std::string name = first.appName.value_or("");
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name, "Java Application");
    EXPECT_NE(name, "Tarvik Swing test window") << "named after its window";
    EXPECT_EQ(captured, name);
    for (const ActivityEvent& event : recorded.store->stored()) {
        if (event.sourceIdentity.processIdentifier != process) continue;
        EXPECT_EQ(event.appName.value_or(""), name) << std::string(rawValue(event.kind));
    }
}
#endif

TEST(ActivitySourcesDesktopTest, InputIsUnavailableWithoutAnXServerOrUnderWayland) {
    auto workspace = std::make_shared<testing::FakeWorkspaceNotifications>();
    for (const std::string display : {"", ":9999"}) {
        InputActivityEventSource source([&] {
            return std::make_unique<XInputInputTap>(tapDependencies(display, workspace));
        });
        source.start();
        EXPECT_FALSE(source.isAvailable()) << display;
        EXPECT_EQ(source.inputActivityStatus(), CompanionInputActivityStatus::permissionRequired);
    }
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const std::optional<std::string> saved = session ? std::optional<std::string>(session) : std::nullopt;
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    EXPECT_EQ(XInputInputTap::inputDisplay(), "");
    if (saved) setenv("XDG_SESSION_TYPE", saved->c_str(), 1);
    else unsetenv("XDG_SESSION_TYPE");
}

}  // namespace
}  // namespace tarvik
