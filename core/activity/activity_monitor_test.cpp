#include "activity/activity_monitor.hpp"

#include <gtest/gtest.h>

#include "capture/screen_observer_error.hpp"
#include "support/capture_rig.hpp"
#include "support/fake_capture_loop.hpp"
#include "support/observation_samples.hpp"

namespace tarvik {
namespace {

using namespace tarvik::testing;
using Steps = std::vector<std::string>;

constexpr double start = 1'700'000'000;

// A monitor over fakes that log every call; the whole poll runs when the executor drains.
struct MonitorRig {
    ManualExecutor executor;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{start});
    std::shared_ptr<ManualLoopTimer> timer = std::make_shared<ManualLoopTimer>(clock);
    std::shared_ptr<StepLog> log = std::make_shared<StepLog>();
    std::shared_ptr<FakeCaptureLoopViewModel> viewModel = std::make_shared<FakeCaptureLoopViewModel>(log);
    std::shared_ptr<ScriptedObserver> observer = std::make_shared<ScriptedObserver>(log);
    std::shared_ptr<FakeCaptureLoopStore> store = std::make_shared<FakeCaptureLoopStore>(log);
    std::shared_ptr<FakeBackgroundWork> background = std::make_shared<FakeBackgroundWork>(log);
    std::shared_ptr<ActivityMonitor> monitor;
    int ids = 0;

    explicit MonitorRig(double pollInterval = 15) {
        monitor = ActivityMonitor::make({.viewModel = viewModel,
                                         .observer = observer,
                                         .memoryStore = store,
                                         .backgroundWork = background,
                                         .main = &executor,
                                         .runBlocking = runOn(executor),
                                         .timer = timer,
                                         .clock = clock,
                                         .makeID = [this] { return "id-" + std::to_string(++ids); }},
                                        pollInterval);
    }
    ~MonitorRig() {
        monitor->stop();
        executor.drain();
    }

    void poll() {
        monitor->poll().detach();
        executor.drain();
    }
    // A capture of the front window at the current time, which the observer then reports.
    Observation capture(const std::string& id, const std::string& window = "Inbox", const std::string& app = "Mail") {
        Observation observation = sampleObservation(id, clock->now().secondsSince1970, app, window, "text of " + id);
        observer->context = CurrentScreenContext::fromObservation(observation, 42);
        return observation;
    }
    ObservationStatus status() const { return viewModel->observationStatus(); }
};

template <class E>
std::exception_ptr failure(E error) {
    return std::make_exception_ptr(std::move(error));
}

MainTask<void> readRuntimeState(std::shared_ptr<ActivityMonitor> monitor, std::optional<ScreenRuntimeState>& into) {
    into = co_await monitor->screenRuntimeState();
}

TEST(ActivityMonitor, OnePollRunsItsStepsInAFixedOrder) {
    const struct {
        const char* name;
        std::function<void(MonitorRig&)> arrange;
        Steps steps;
    } cases[] = {
        {"a new capture is stored, published, derived, swept and handed over",
         [](MonitorRig& rig) {
             rig.viewModel->demotionWindowStart = Date{start - 3600};
             rig.observer->reads = {std::vector{rig.capture("o1")}};
         },
         {"activate gen-1", "policy", "retryDiscovery", "prune", "reconcileProvenance", "demotionWindow", "buckets",
          "demote", "shouldCapture", "latestByContext", "restore", "policy", "read", "shouldCapture", "store 1",
          "didStore", "screenContext", "outcome", "observerAvailability", "availability: ready", "status: connected",
          "closeOpenEpisodes", "events", "derive", "policy", "sweep", "handOver capturing"}},
        {"a running pause publishes paused and reads nothing",
         [](MonitorRig& rig) { rig.viewModel->mutableState().preferences.observationPausedUntil = Date{start + 600}; },
         {"activate gen-1", "policy", "retryDiscovery", "prune", "reconcileProvenance", "demotionWindow",
          "shouldCapture", "suspendWatchChecks", "cancelSweep", "status: paused", "availability: paused",
          "handOver idle"}},
        {"a hold publishes paused with the hold as availability",
         [](MonitorRig& rig) { rig.viewModel->mutableState().preferences.assistantHasWorked = false; },
         {"activate gen-1", "policy", "retryDiscovery", "prune", "reconcileProvenance", "demotionWindow",
          "shouldCapture", "suspendWatchChecks", "cancelSweep", "status: paused", "availability: noAssistantYet",
          "handOver idle"}},
        {"without a generation the status stays checking and nothing is read",
         [](MonitorRig& rig) { rig.viewModel->generation.reset(); },
         {"policy", "retryDiscovery", "prune", "reconcileProvenance", "demotionWindow", "shouldCapture",
          "suspendWatchChecks", "cancelSweep", "availability: temporarilyUnavailable", "handOver idle"}},
        {"a locked screen suspends watch checks and skips the sweep",
         [](MonitorRig& rig) { rig.observer->reads = {std::make_exception_ptr(ScreenObserverError::screenLocked())}; },
         {"activate gen-1", "policy", "retryDiscovery", "prune", "reconcileProvenance", "demotionWindow",
          "shouldCapture", "latestByContext", "restore", "policy", "read", "suspendWatchChecks", "availability: locked",
          "status: locked", "closeOpenEpisodes", "events", "handOver capturing"}},
    };
    for (const auto& c : cases) {
        MonitorRig rig;
        c.arrange(rig);
        rig.poll();
        EXPECT_EQ(rig.log->take(), c.steps) << c.name;
        EXPECT_FALSE(rig.monitor->isPolling()) << c.name;
    }
}

TEST(ActivityMonitor, RequestsDuringAPollCostOneMorePoll) {
    MonitorRig rig;
    rig.observer->reads = {std::vector<Observation>{}};
    int duringFirstRead = 0;
    rig.observer->duringRead = [&] {
        if (duringFirstRead++ > 0) return;
        for (int i = 0; i < 3; ++i) rig.monitor->poll().detach();
    };
    rig.poll();
    EXPECT_EQ(rig.observer->readCount, 2u);
    EXPECT_FALSE(rig.monitor->isPolling());
}

TEST(ActivityMonitor, PollIntervalComesFromTheSettingWithinBounds) {
    const struct {
        const char* setting;
        double interval;
    } cases[] = {{"10", 15}, {"45", 30}, {"20.5", 20.5}, {"soon", 15}, {"", 15}, {nullptr, 15}, {"nan", 15}};
    for (const auto& [setting, interval] : cases) {
        EXPECT_EQ(ActivityMonitor::clampedPollInterval(ActivityMonitor::pollIntervalSetting(setting)), interval)
            << (setting ? setting : "<unset>");
    }
}

TEST(ActivityMonitor, LoopPollsSleepsTicksAndStops) {
    MonitorRig rig(20.5);
    int ticks = 0;
    rig.monitor->setOnPeriodicTick([&] { ++ticks; });
    rig.monitor->start();
    rig.monitor->start();
    rig.executor.drain();
    EXPECT_EQ(rig.observer->readCount, 1u);
    EXPECT_EQ(rig.timer->nextIn(), 20.5);

    // An extra poll does not move the sleep.
    rig.clock->advance(5);
    rig.poll();
    EXPECT_EQ(rig.observer->readCount, 2u);
    EXPECT_EQ(rig.timer->nextIn(), 15.5);

    rig.timer->advance(15.5);
    rig.executor.drain();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(rig.observer->readCount, 3u);

    rig.monitor->stop();
    rig.executor.drain();
    EXPECT_EQ(rig.timer->waiting(), 0u);
    EXPECT_EQ(rig.background->stops, 1);
    rig.poll();
    EXPECT_EQ(rig.observer->readCount, 3u);

    rig.monitor->start();
    rig.executor.drain();
    EXPECT_EQ(rig.observer->readCount, 4u);
    EXPECT_TRUE(rig.monitor->isRunning());
}

TEST(ActivityMonitor, ReadFailuresSetAvailabilityAndStatus) {
    const struct {
        ScreenObserverError error;
        CompanionScreenAvailability availability;
    } cases[] = {
        {ScreenObserverError::noAccessibleWindow(), CompanionScreenAvailability::noReadableWindow},
        {ScreenObserverError::frontmostApplicationUnavailable(), CompanionScreenAvailability::noReadableWindow},
        {ScreenObserverError::accessibilityAppUnresponsive(), CompanionScreenAvailability::noReadableWindow},
        {ScreenObserverError::accessibilityUnsupported(), CompanionScreenAvailability::noReadableWindow},
        {ScreenObserverError::accessibilityInvalidData(), CompanionScreenAvailability::noReadableWindow},
        {ScreenObserverError::accessibilityElementInvalidated(), CompanionScreenAvailability::temporarilyUnavailable},
        {ScreenObserverError::accessibilityTimedOut(), CompanionScreenAvailability::temporarilyUnavailable},
        {ScreenObserverError::accessibilityReadFailed("gone"), CompanionScreenAvailability::temporarilyUnavailable},
    };
    for (const auto& c : cases) {
        MonitorRig rig;
        rig.observer->reads = {std::vector{rig.capture("o1")}, std::make_exception_ptr(c.error)};
        rig.poll();
        rig.clock->advance(15);
        rig.poll();
        EXPECT_EQ(rig.monitor->currentScreenAvailability(), c.availability) << c.error.what();
        EXPECT_EQ(rig.status(), ObservationStatus::waitingForReadableContent(Date{start})) << c.error.what();
        EXPECT_FALSE(rig.monitor->currentScreenContext()) << c.error.what();
    }
}

TEST(ActivityMonitor, ADeniedPermissionIsConfirmedTwoSecondsLater) {
    for (const bool grantedAfterAll : {false, true}) {
        MonitorRig rig;
        rig.viewModel->accessGranted = grantedAfterAll;
        rig.observer->reads = {std::vector{rig.capture("o1")},
                               std::make_exception_ptr(ScreenObserverError::accessibilityPermissionDenied()),
                               std::vector<Observation>{}};
        rig.poll();
        rig.clock->advance(15);
        rig.monitor->poll().detach();
        rig.executor.drain();
        EXPECT_EQ(rig.monitor->currentScreenAvailability(), CompanionScreenAvailability::permissionRequired);
        EXPECT_EQ(rig.status(), ObservationStatus::connected(Date{start}));  // not yet said
        EXPECT_TRUE(rig.monitor->isPolling());
        rig.timer->advance(2);
        rig.executor.drain();
        EXPECT_FALSE(rig.monitor->isPolling());
        if (grantedAfterAll) {
            // Said to work, and read again at once.
            EXPECT_EQ(rig.observer->readCount, 3u);
        } else {
            EXPECT_EQ(rig.status(), ObservationStatus::permissionRequired());
            EXPECT_EQ(rig.observer->readCount, 2u);
        }
    }
}

// A read that throws something unforeseen ends neither the poll nor the loop, and the status
// does not claim that reading works although the observer still reports the window readable.
TEST(ActivityMonitor, AThrowingReadLeavesTheLoopRunningAndTheStatusTruthful) {
    MonitorRig rig;
    rig.observer->reads = {std::vector{rig.capture("o1")}, failure(std::runtime_error("reader crashed")),
                           std::vector<Observation>{}};
    rig.monitor->start();
    rig.executor.drain();
    EXPECT_EQ(rig.status(), ObservationStatus::connected(Date{start}));

    rig.timer->advance(15);
    rig.executor.drain();
    EXPECT_FALSE(rig.monitor->isPolling());
    EXPECT_EQ(rig.viewModel->reportedErrors, std::vector<std::string>{"reader crashed"});
    EXPECT_EQ(rig.status(), ObservationStatus::waitingForReadableContent(Date{start}));
    EXPECT_EQ(rig.monitor->currentScreenAvailability(), CompanionScreenAvailability::temporarilyUnavailable);

    rig.timer->advance(15);
    rig.executor.drain();
    EXPECT_EQ(rig.observer->readCount, 3u);
    EXPECT_EQ(rig.status(), ObservationStatus::connected(Date{start}));
}

// Even a failure outside the read (here the view model's own hook) cannot wedge the loop.
TEST(ActivityMonitor, AFailingStepElsewhereStillEndsThePoll) {
    MonitorRig rig;
    rig.viewModel->onShouldCapture = [] { throw std::logic_error("hook failed"); };
    rig.monitor->start();
    rig.executor.drain();
    EXPECT_FALSE(rig.monitor->isPolling());
    rig.viewModel->onShouldCapture = nullptr;
    rig.timer->advance(15);
    rig.executor.drain();
    EXPECT_EQ(rig.observer->readCount, 1u);
}

TEST(ActivityMonitor, AFailedStoreIsReportedAndTheObserverToldSoTheNextPollStoresAgain) {
    MonitorRig rig;
    rig.observer->reads = {std::vector{rig.capture("o1")}};
    rig.poll();
    rig.log->take();

    rig.clock->advance(15);
    const Observation second = rig.capture("o2");
    rig.observer->reads = {std::vector{second}};
    rig.observer->readCount = 0;
    rig.store->failures["store"] = failure(std::runtime_error("disk full"));
    rig.poll();
    const Steps steps = rig.log->take();
    EXPECT_NE(std::find(steps.begin(), steps.end(), "didFailToStore"), steps.end());
    EXPECT_EQ(std::find(steps.begin(), steps.end(), "didStore"), steps.end());
    EXPECT_EQ(rig.viewModel->reportedErrors, std::vector<std::string>{"disk full"});
    EXPECT_EQ(rig.status(), ObservationStatus::waitingForReadableContent(Date{start}));
    EXPECT_NE(rig.monitor->currentScreenAvailability(), CompanionScreenAvailability::ready);

    rig.store->failures.clear();
    rig.clock->advance(15);
    rig.observer->readCount = 0;
    rig.poll();
    ASSERT_EQ(rig.store->observations.size(), 2u);
    EXPECT_EQ(rig.store->observations[1].id, "o2");
    EXPECT_EQ(rig.status(), ObservationStatus::connected(Date{start + 15}));
}

// With the real screen observer: the window whose capture could not be stored is stored by the
// next poll although its text has not changed since.
TEST(ActivityMonitor, AWindowWhoseStoreFailedIsStoredByTheNextPoll) {
    CaptureRig capture;
    capture.frontmost->application.set(CaptureRig::app(100, "Editor", "org.example.editor"));
    capture.reader->answer(CaptureRig::window("Plan", "Quarterly plan\nSecond line"));
    ManualExecutor executor;
    auto log = std::make_shared<StepLog>();
    auto viewModel = std::make_shared<FakeCaptureLoopViewModel>(log);
    auto store = std::make_shared<FakeCaptureLoopStore>(log);
    const auto monitor = ActivityMonitor::make({.viewModel = viewModel,
                                                .observer = capture.observer,
                                                .memoryStore = store,
                                                .main = &executor,
                                                .runBlocking = runOn(executor),
                                                .timer = std::make_shared<ManualLoopTimer>(capture.clock),
                                                .clock = capture.clock},
                                               15);
    store->failures["store"] = failure(std::runtime_error("disk full"));
    monitor->poll().detach();
    executor.drain();
    EXPECT_TRUE(store->observations.empty());
    EXPECT_EQ(viewModel->reportedErrors, std::vector<std::string>{"disk full"});
    EXPECT_FALSE(viewModel->observationStatus().is<ObservationStatus::Connected>());

    store->failures.clear();
    capture.clock->advance(15);
    monitor->poll().detach();
    executor.drain();
    ASSERT_EQ(store->observations.size(), 1u);
    EXPECT_EQ(store->observations[0].windowName, "Plan");
    EXPECT_TRUE(viewModel->observationStatus().is<ObservationStatus::Connected>());
    monitor->stop();
    executor.drain();
}

TEST(ActivityMonitor, ChangesDuringTheReadDropWhatWasRead) {
    const struct {
        const char* name;
        std::function<void(MonitorRig&)> duringRead;
        bool observerTold;
    } cases[] = {
        {"an application blocked while reading", [](MonitorRig& rig) { rig.viewModel->blockApplication("Slack"); }, true},
        {"a pause begun while reading",
         [](MonitorRig& rig) { rig.viewModel->mutableState().preferences.observationPausedUntil = Date{start + 900}; },
         true},
        {"a new evidence generation", [](MonitorRig& rig) { rig.viewModel->generation = "gen-2"; }, false},
    };
    for (const auto& c : cases) {
        MonitorRig rig;
        rig.observer->reads = {std::vector{rig.capture("o1")}};
        rig.observer->duringRead = [&] { c.duringRead(rig); };
        rig.poll();
        const Steps steps = rig.log->take();
        EXPECT_TRUE(rig.store->observations.empty()) << c.name;
        EXPECT_EQ(std::find(steps.begin(), steps.end(), "didFailToStore") != steps.end(), c.observerTold) << c.name;
        EXPECT_TRUE(rig.viewModel->publishedStatuses.empty()) << c.name;
        EXPECT_EQ(std::find(steps.begin(), steps.end(), "sweep"), steps.end()) << c.name;
    }
}

TEST(ActivityMonitor, APolicyChangeAtTheStoreIsARejection) {
    MonitorRig rig;
    rig.observer->reads = {std::vector{rig.capture("o1")}};
    // Passes the checks before the store, then changes before the store's own check.
    rig.viewModel->onShouldCapture = [&, calls = 0]() mutable {
        if (++calls == 2) rig.viewModel->blockApplication("Slack");
    };
    rig.poll();
    EXPECT_TRUE(rig.store->observations.empty());
    EXPECT_TRUE(rig.viewModel->publishedStatuses.empty());
    EXPECT_EQ(rig.monitor->currentScreenAvailability(), CompanionScreenAvailability::temporarilyUnavailable);
    EXPECT_TRUE(rig.viewModel->reportedErrors.empty());
}

TEST(ActivityMonitor, AnUnchangedReadCommitsTheReportedWindow) {
    MonitorRig rig;
    rig.observer->reads = {std::vector<Observation>{}};
    rig.capture("earlier");
    rig.observer->availability.reset();
    rig.poll();
    EXPECT_EQ(rig.monitor->currentScreenAvailability(), CompanionScreenAvailability::ready);
    EXPECT_EQ(rig.status(), ObservationStatus::connected(Date{start}));
    EXPECT_EQ(rig.monitor->lastSuccessfulCaptureAt(), Date{start});
    ASSERT_EQ(rig.store->derivations.size(), 1u);
    EXPECT_EQ(rig.store->derivations[0].segments.at(0).observationCount, 0);
}

TEST(ActivityMonitor, ACaptureIsHandedToTheDerivationOnce) {
    MonitorRig rig;
    const Observation first = rig.capture("o1");
    rig.observer->reads = {std::vector{first}};
    rig.poll();
    rig.clock->advance(15);
    rig.poll();
    size_t links = 0;
    for (const auto& change : rig.store->derivations) {
        for (const auto& link : change.observationLinks) links += link.observationID == "o1";
    }
    EXPECT_EQ(links, 1u);
}

TEST(ActivityMonitor, DerivationTakesBoundariesPresenceCapturesAndBackgroundCaptures) {
    MonitorRig rig;
    rig.observer->reads = {std::vector{rig.capture("o0")}};
    rig.poll();  // settles earlier runs and opens a segment
    rig.log->take();
    rig.store->events = {
        ActivityEvent{.id = "e1", .timestamp = Date{start + 5}, .kind = ActivityEventKind::sessionLocked},
        ActivityEvent{.id = "e2", .timestamp = Date{start + 6}, .kind = ActivityEventKind::mouseClick},
        ActivityEvent{.id = "e3", .timestamp = Date{start + 7}, .kind = ActivityEventKind::sessionUnlocked},
    };
    rig.clock->advance(15);
    rig.observer->reads = {std::vector{rig.capture("o1", "Draft")}};
    rig.background->pending = {sampleObservation("b1", start + 15, "Slack", "general", "hi")};
    rig.poll();
    const Steps steps = rig.log->take();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "closeOpenEpisodes"), 0);
    const ActivityDerivationChange& change = rig.store->derivations.back();
    ASSERT_FALSE(change.segments.empty());
    EXPECT_EQ(change.segments.back().context.windowName, "Draft");
    EXPECT_EQ(change.segments.back().observationCount, 1);
    EXPECT_EQ(change.observationLinks.size(), 2u);
    // The earlier segment was closed at the lock.
    bool closedAtLock = false;
    for (const auto& episode : change.episodes) closedAtLock |= episode.boundary == ActivityEpisodeBoundary::sessionLocked;
    EXPECT_TRUE(closedAtLock);
}

TEST(ActivityMonitor, DerivationFailuresAreLoggedAndThePollGoesOn) {
    MonitorRig rig;
    rig.store->failures["closeOpenEpisodes"] = failure(std::runtime_error("busy"));
    rig.observer->reads = {std::vector{rig.capture("o1")}};
    rig.poll();
    Steps steps = rig.log->take();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "events"), 0);
    EXPECT_EQ(steps.back(), "handOver capturing");
    // Settling is not tried again; the next derivation goes ahead.
    rig.clock->advance(15);
    rig.poll();
    steps = rig.log->take();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "closeOpenEpisodes"), 0);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "derive"), 1);
}

TEST(ActivityMonitor, PublishingRespectsAPauseAndSkipsRepeats) {
    MonitorRig rig;
    rig.observer->reads = {std::vector<Observation>{}};
    rig.capture("o1");
    rig.poll();
    rig.clock->advance(15);
    rig.poll();
    EXPECT_EQ(rig.viewModel->publishedStatuses.size(), 1u);

    // A pause begun while a refused permission is being confirmed wins over "connected".
    rig.viewModel->accessGranted = true;
    rig.observer->reads = {std::make_exception_ptr(ScreenObserverError::accessibilityPermissionDenied())};
    rig.clock->advance(15);
    rig.poll();
    rig.viewModel->mutableState().preferences.observationPausedUntil = Date{start + 900};
    rig.viewModel->publishedStatuses.clear();
    rig.timer->advance(2);
    rig.executor.drain();
    ASSERT_FALSE(rig.viewModel->publishedStatuses.empty());
    EXPECT_EQ(rig.viewModel->publishedStatuses.front(), ObservationStatus::paused(Date{start + 900}));
    EXPECT_EQ(rig.status(), ObservationStatus::paused(Date{start + 900}));
}

TEST(ActivityMonitor, HousekeepingRunsOnItsOwnSchedules) {
    MonitorRig rig;
    rig.viewModel->demotionWindowStart = Date{start - 3600};
    const auto count = [&](const Steps& steps, const char* step) { return std::count(steps.begin(), steps.end(), step); };
    rig.store->failures["prune"] = failure(std::runtime_error("locked"));
    rig.store->failures["latestByContext"] = failure(std::runtime_error("busy"));
    rig.poll();
    Steps steps = rig.log->take();
    EXPECT_EQ(count(steps, "prune"), 1);
    EXPECT_EQ(count(steps, "reconcileProvenance"), 0);
    EXPECT_EQ(count(steps, "latestByContext"), 2);  // two attempts, then given up
    EXPECT_EQ(count(steps, "restore"), 0);
    EXPECT_EQ(count(steps, "demote"), 1);
    EXPECT_EQ(rig.viewModel->reportedErrors, std::vector<std::string>{"locked"});

    rig.store->failures.clear();
    rig.clock->advance(60);
    rig.poll();
    steps = rig.log->take();
    EXPECT_EQ(count(steps, "prune"), 1);  // the failed pruning is tried again
    EXPECT_EQ(count(steps, "latestByContext"), 0);
    EXPECT_EQ(count(steps, "demote"), 0);  // not yet 900 seconds

    rig.clock->advance(900);
    rig.poll();
    steps = rig.log->take();
    EXPECT_EQ(count(steps, "prune"), 0);  // once a day
    EXPECT_EQ(count(steps, "demote"), 1);
}

TEST(ActivityMonitor, SilentApplicationsAreReadAfresh) {
    MonitorRig rig;
    rig.observer->reads = {std::vector<Observation>{}};
    for (int i = 0; i < 20; ++i) {
        rig.monitor->captureSilenceWatch().noteInteraction("Figma", Date{start - 700 + i * 35.0});
    }
    rig.poll();
    EXPECT_EQ(rig.observer->forgotten, std::vector<std::string>{"figma"});
}

TEST(ActivityMonitor, ScreenRuntimeStatePrefersTheMonitorsViewAfterAPolicyChange) {
    MonitorRig rig;
    rig.observer->reads = {std::vector{rig.capture("o1")}};
    rig.poll();
    rig.background->watches = {BackgroundWatchRuntimeItem{.appName = "Terminal"}};
    const auto runtime = [&] {
        std::optional<ScreenRuntimeState> state;
        readRuntimeState(rig.monitor, state).detach();
        rig.executor.drain();
        return *state;
    };
    ScreenRuntimeState state = runtime();
    EXPECT_EQ(state.availability, CompanionScreenAvailability::ready);
    EXPECT_EQ(state.lastSuccessfulCaptureAt, Date{start});
    EXPECT_EQ(state.activeWatches.size(), 1u);

    rig.viewModel->blockApplication("Slack");
    state = runtime();
    EXPECT_EQ(state.availability, CompanionScreenAvailability::temporarilyUnavailable);
    state = runtime();  // still no read under the new settings
    EXPECT_EQ(state.availability, CompanionScreenAvailability::temporarilyUnavailable);

    // The own window in front: the monitor's last capture, not the status's time.
    rig.clock->advance(15);
    rig.capture("o2");
    rig.observer->availability = CompanionScreenAvailability::ownWindow;
    rig.observer->reads = {std::vector<Observation>{}};
    rig.poll();
    EXPECT_EQ(rig.status(), ObservationStatus::ownWindow(std::nullopt));
    EXPECT_EQ(runtime().lastSuccessfulCaptureAt, Date{start});
}

TEST(ActivityMonitor, PolledClockFollowsThePolls) {
    MonitorRig rig;
    rig.clock->advance(42);
    rig.poll();
    EXPECT_EQ(rig.monitor->polledClock(), Date{start + 42});
}

}  // namespace
}  // namespace tarvik
