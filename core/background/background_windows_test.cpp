#include "background/background_windows.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "foundation/text.hpp"
#include "support/capture_rig.hpp"
#include "support/fake_brain.hpp"
#include "support/fake_capture_loop.hpp"

namespace tarvik {
namespace {

using testing::CaptureRig;
using testing::FakeBrain;
using testing::FakeCaptureLoopStore;
using testing::StepLog;

const Date t0{1'700'000'000};

class FakeWindowsViewModel final : public BackgroundWindowsViewModel {
public:
    FakeWindowsViewModel() {
        current.preferences.screenAwarenessConsented = true;
        current.preferences.assistantHasWorked = true;
        snapshot = std::make_shared<CapturePolicySnapshot>(current.preferences);
    }

    TarvikState current;
    std::shared_ptr<CapturePolicySnapshot> snapshot;
    std::optional<std::string> generation = "gen-1";
    std::optional<CompanionScreenAvailability> hold;
    std::shared_ptr<FakeBrain> fakeBrain = std::make_shared<FakeBrain>();
    bool thinking = false;
    std::vector<WatchVerdictFact> verdicts;
    int reportedErrors = 0;

    void blockApplication(std::string name) {
        current.preferences.blockedApplications.push_back({.bundleIdentifier = std::nullopt, .displayName = std::move(name)});
        snapshot->update(current.preferences);
    }

    const TarvikState& state() const override { return current; }
    bool shouldCaptureObservations(Date at) override {
        const auto& pause = current.preferences.observationPausedUntil;
        return generation && !hold && (!pause || *pause <= at);
    }
    ObservationCapturePolicy observationCapturePolicy(Date at) override {
        snapshot->update(current.preferences);
        return snapshot->policy(at);
    }
    std::optional<std::string> evidenceDeliveryGeneration() const override { return generation; }
    std::shared_ptr<const CapturePolicySnapshot> capturePolicySnapshot() const override { return snapshot; }
    std::optional<CompanionScreenAvailability> screenReadingHold() const override { return hold; }
    void reportBackgroundError(std::exception_ptr) override { ++reportedErrors; }
    std::shared_ptr<BrainServing> brain() const override { return fakeBrain; }
    bool isThinking() const override { return thinking; }
    void recordWatchVerdict(const WatchVerdictFact& verdict) override { verdicts.push_back(verdict); }
};

class FakeLoop final : public BackgroundWindowsCaptureLoop {
public:
    CompanionScreenAvailability availability = CompanionScreenAvailability::ready;
    std::optional<CurrentScreenContext> context;
    std::function<void()> onReconcile;
    int reconciled = 0;

    CompanionScreenAvailability currentScreenAvailability() const override { return availability; }
    std::optional<CurrentScreenContext> currentScreenContext() const override { return context; }
    void reconcileCapturePolicy() override {
        ++reconciled;
        if (onReconcile) onReconcile();
    }
};

class BackgroundWindowsTest : public ::testing::Test {
public:
    void SetUp() override {
        rig.frontmost->application.set(mail);
        rig.reader->answer(CaptureRig::window("Inbox", "Mail text", "m1"));
        rig.running->applications.set({mail, terminal, notes});
        rig.background->answer(100, {window("m1", "Inbox", "Mail text")});
        rig.background->answer(200, {window("t1", "Shell", "$ make")});
        rig.background->answer(300, {window("n1", "Notes", "A note")});
        rig.capture(t0);
        windows = BackgroundWindows::make({
            .viewModel = viewModel,
            .observer = rig.observer,
            .memoryStore = store,
            .scheduler = nullptr,
            .clock = rig.clock,
            .main = &main,
            .runBlocking = [this](std::function<void()> job) {
                if (++jobsSeen > holdAfter) {
                    held.push_back(std::move(job));
                } else {
                    main.post(std::move(job));
                }
            },
            .makeID = {},
        });
        windows->setCaptureLoop(loop);
        loop->onReconcile = [this] { windows->forgetBackgroundWindows(); };
    }

    static AccessibilityWindowContent window(std::string identifier, std::string title, std::string text) {
        return CaptureRig::window(std::move(title), std::move(text), std::move(identifier));
    }

    // One sweep at the clock's time, run to its end.
    void sweep() {
        start();
        main.drain();
    }
    void start() {
        const Date now = rig.clock->now();
        windows->startBackgroundSweep(viewModel->observationCapturePolicy(now), now, viewModel->generation);
    }
    // From now on, jobs after the first `passing` are held until releaseHeld().
    void holdFrom(size_t passing) {
        jobsSeen = 0;
        holdAfter = passing;
    }
    void releaseHeld() {
        holdAfter = SIZE_MAX;
        for (auto& job : std::exchange(held, {})) main.post(std::move(job));
        main.drain();
    }

    // Makes a watch of the window through a task pass's proposal naming its latest change.
    Uuid watch(const std::string& windowID, std::optional<int64_t> minutes = std::nullopt) {
        const std::vector<BackgroundChangeDigestEntry> sent = windows->backgroundChangeDigest();
        const auto entry = std::find_if(sent.begin(), sent.end(), [&](const auto& e) { return e.windowID == windowID; });
        EXPECT_NE(entry, sent.end()) << windowID;
        BrainResponse response;
        response.backgroundWatchProposals = {{entry->id, windowID, "The build", "Did it finish?", minutes, std::nullopt}};
        windows->applyBackgroundActions(response, sent, rig.clock->now());
        for (const auto& [id, watch] : windows->backgroundWatches()) {
            if (watch.windowID == windowID) return id;
        }
        ADD_FAILURE() << "no watch of " << windowID;
        return {};
    }

    void changeText(int32_t pid, std::string identifier, std::string title, std::string text) {
        rig.background->answer(pid, {window(std::move(identifier), std::move(title), std::move(text))});
    }

    CaptureRig rig{false};
    FrontmostApplicationContext mail = CaptureRig::app(100, "Mail", "org.example.mail");
    FrontmostApplicationContext terminal = CaptureRig::app(200, "Terminal", "org.example.terminal");
    FrontmostApplicationContext notes = CaptureRig::app(300, "Notes", "org.example.notes");
    ManualExecutor main;
    std::shared_ptr<StepLog> log = std::make_shared<StepLog>();
    std::shared_ptr<FakeCaptureLoopStore> store = std::make_shared<FakeCaptureLoopStore>(log);
    std::shared_ptr<FakeWindowsViewModel> viewModel = std::make_shared<FakeWindowsViewModel>();
    std::shared_ptr<FakeLoop> loop = std::make_shared<FakeLoop>();
    size_t jobsSeen = 0;
    size_t holdAfter = SIZE_MAX;
    std::deque<std::function<void()>> held;
    std::shared_ptr<BackgroundWindows> windows;
};

std::set<std::string> keys(const std::map<std::string, BackgroundWindowSnapshot>& map) {
    std::set<std::string> result;
    for (const auto& [key, value] : map) result.insert(key);
    return result;
}

TEST_F(BackgroundWindowsTest, SweepStoresNewReadingsAndRecordsTheirChanges) {
    sweep();
    EXPECT_FALSE(windows->isSweeping());
    EXPECT_EQ(log->take(), (std::vector<std::string>{"store 2"}));
    EXPECT_EQ(windows->lastForegroundWindowID(), "100:m1");
    EXPECT_EQ(windows->currentBackgroundWindowIDs(), (std::set<std::string>{"200:t1", "300:n1"}));
    EXPECT_EQ(keys(windows->latestBackgroundWindowsByID()), (std::set<std::string>{"200:t1", "300:n1"}));
    EXPECT_EQ(windows->takePendingBackgroundObservations().size(), 2u);
    EXPECT_TRUE(windows->takePendingBackgroundObservations().empty());
    EXPECT_EQ(windows->backgroundChangeDigest().size(), 2u);

    // An unchanged window replaces its snapshot without a change; a changed one replaces its entry.
    const std::string firstShell = windows->changeDigest().latestEntryByWindowID().at("200:t1").id;
    rig.clock->advance(15);
    changeText(200, "t1", "Shell", "$ make\nok");
    sweep();
    EXPECT_EQ(log->take(), (std::vector<std::string>{"store 1"}));
    EXPECT_EQ(windows->latestBackgroundWindowsByID().at("300:n1").capturedAt, rig.clock->now());
    const std::vector<BackgroundChangeDigestEntry> digest = windows->backgroundChangeDigest();
    ASSERT_EQ(digest.size(), 2u);
    EXPECT_EQ(digest[0].windowID, "200:t1");
    EXPECT_NE(digest[0].id, firstShell);
    EXPECT_EQ(digest[0].changedAt, rig.clock->now());
}

TEST_F(BackgroundWindowsTest, OneSweepAtATime) {
    holdFrom(0);
    start();
    ASSERT_TRUE(windows->isSweeping());
    start();
    EXPECT_EQ(held.size(), 1u);
    releaseHeld();
    EXPECT_FALSE(windows->isSweeping());
    EXPECT_EQ(rig.background->readProcesses().size(), 3u);
    sweep();
    EXPECT_EQ(rig.background->readProcesses().size(), 6u);
}

struct StoppedReading {
    const char* name;
    void (*change)(BackgroundWindowsTest&);
    bool reconciles;
};

class DroppedBatch : public BackgroundWindowsTest, public ::testing::WithParamInterface<StoppedReading> {};

TEST_P(DroppedBatch, ABatchArrivingAfterReadingStoppedIsDroppedWhole) {
    holdFrom(0);
    start();
    GetParam().change(*this);
    releaseHeld();
    EXPECT_FALSE(windows->isSweeping());
    EXPECT_TRUE(log->take().empty());
    EXPECT_TRUE(windows->latestBackgroundWindowsByID().empty());
    EXPECT_TRUE(windows->currentBackgroundWindowIDs().empty());
    EXPECT_TRUE(windows->backgroundChangeDigest().empty());
    EXPECT_TRUE(windows->takePendingBackgroundObservations().empty());
    EXPECT_EQ(loop->reconciled, GetParam().reconciles ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    BackgroundWindowsTest, DroppedBatch,
    ::testing::Values(
        StoppedReading{"paused",
                       [](BackgroundWindowsTest& t) {
                           t.viewModel->current.preferences.observationPausedUntil = t0.addingSeconds(3600);
                       },
                       false},
        StoppedReading{"locked", [](BackgroundWindowsTest& t) { t.loop->availability = CompanionScreenAvailability::locked; },
                       false},
        StoppedReading{"newGeneration", [](BackgroundWindowsTest& t) { t.viewModel->generation = "gen-2"; }, false},
        StoppedReading{"stopped", [](BackgroundWindowsTest& t) { t.windows->stop(); }, false},
        StoppedReading{"cancelled", [](BackgroundWindowsTest& t) { t.windows->cancelBackgroundSweep(); }, false},
        StoppedReading{"policyChanged", [](BackgroundWindowsTest& t) { t.viewModel->blockApplication("Calendar"); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackgroundWindowsTest, WindowsOfBlockedApplicationsAreNeitherStoredNorKept) {
    viewModel->blockApplication("Notes");
    sweep();
    EXPECT_EQ(log->take(), (std::vector<std::string>{"store 1"}));
    EXPECT_EQ(windows->currentBackgroundWindowIDs(), (std::set<std::string>{"200:t1"}));
    EXPECT_EQ(keys(windows->latestBackgroundWindowsByID()), (std::set<std::string>{"200:t1"}));
    ASSERT_EQ(windows->backgroundChangeDigest().size(), 1u);
}

TEST_F(BackgroundWindowsTest, AFailedStoreKeepsNothing) {
    store->failures["store"] = std::make_exception_ptr(std::runtime_error("disk full"));
    sweep();
    EXPECT_EQ(viewModel->reportedErrors, 1);
    EXPECT_EQ(loop->reconciled, 0);
    EXPECT_TRUE(windows->latestBackgroundWindowsByID().empty());
    EXPECT_TRUE(windows->backgroundChangeDigest().empty());
    EXPECT_TRUE(windows->takePendingBackgroundObservations().empty());
    EXPECT_FALSE(windows->isSweeping());
}

TEST_F(BackgroundWindowsTest, TheOldestSnapshotsAreForgottenPastTwoHundred) {
    sweep();  // 200:t1 and 300:n1 at t0
    rig.clock->advance(15);
    std::vector<AccessibilityWindowContent> many;
    for (int i = 0; i < 198; ++i) many.push_back(window("x" + std::to_string(1000 + i), "Tab", "page " + std::to_string(i)));
    rig.background->answer(200, many);
    changeText(300, "n9", "Notes", "Another note");
    sweep();
    // 199 new snapshots and the two that were not seen again: of the two oldest, both taken at
    // the same time, the one with the larger id goes.
    EXPECT_EQ(windows->latestBackgroundWindowsByID().size(), 200u);
    EXPECT_EQ(windows->latestBackgroundWindowsByID().count("300:n1"), 0u);
    EXPECT_EQ(windows->latestBackgroundWindowsByID().count("200:t1"), 1u);
}

WatchCompletionResponse verdict(WatchCompletionVerdict value, std::optional<std::string> announcement = std::nullopt) {
    return WatchCompletionResponse{value, std::move(announcement)};
}

TEST_F(BackgroundWindowsTest, AWatchIsCheckedWhenItsWindowChangesAndEndsWithItsVerdict) {
    sweep();
    const Uuid id = watch("200:t1");
    EXPECT_EQ(windows->backgroundWatches().at(id).lastCheckedText, "$ make");
    EXPECT_TRUE(windows->pendingWatchChecks().empty());
    // The same text again queues nothing.
    rig.clock->advance(15);
    sweep();
    EXPECT_TRUE(viewModel->fakeBrain->checkedWatches().empty());

    viewModel->fakeBrain->answerWatchCheckWith(verdict(WatchCompletionVerdict::finished, "  The build\n  finished   cleanly. "));
    rig.clock->advance(15);
    changeText(200, "t1", "Shell \u2014 done", "$ make\nok");
    sweep();
    const auto asked = viewModel->fakeBrain->checkedWatches();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].previousText, "$ make");
    EXPECT_EQ(asked[0].currentText, "$ make\nok");
    EXPECT_EQ(asked[0].windowName, "Shell \u2014 done");
    EXPECT_TRUE(windows->backgroundWatches().empty());
    EXPECT_FALSE(windows->isCheckingWatch());
    ASSERT_EQ(viewModel->verdicts.size(), 1u);
    const WatchVerdictFact& fact = viewModel->verdicts[0];
    EXPECT_EQ(fact.watchID, id);
    EXPECT_EQ(fact.outcome, WatchVerdictOutcome::finished);
    EXPECT_EQ(fact.outcomeSentence, "The build finished cleanly.");
    EXPECT_EQ(fact.windowName, "Shell \u2014 done");
    EXPECT_EQ(fact.appName, "Terminal");
    EXPECT_EQ(fact.recordedAt, rig.clock->now());
}

TEST_F(BackgroundWindowsTest, VerdictsThatLeaveNoNewsKeepTheWatchWithTheCheckedText) {
    const struct {
        const char* name;
        std::optional<WatchCompletionResponse> answer;  // none: the call throws
        bool ends;
    } cases[] = {
        {"still running", verdict(WatchCompletionVerdict::stillRunning, "Still going."), false},
        {"can't tell", verdict(WatchCompletionVerdict::cantTell), false},
        {"call failed", std::nullopt, false},
        {"failed", verdict(WatchCompletionVerdict::failed), true},
    };
    sweep();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Uuid id = windows->backgroundWatches().empty() ? watch("200:t1") : windows->backgroundWatches().begin()->first;
        if (c.answer) {
            viewModel->fakeBrain->answerWatchCheckWith(*c.answer);
        } else {
            viewModel->fakeBrain->failWatchCheckWith(std::make_exception_ptr(std::runtime_error("offline")));
        }
        rig.clock->advance(15);
        const std::string text = std::string("output of ") + c.name;
        changeText(200, "t1", "Shell", text);
        sweep();
        EXPECT_EQ(windows->backgroundWatches().count(id), c.ends ? 0u : 1u);
        EXPECT_EQ(viewModel->verdicts.size(), c.ends ? 1u : 0u);
        if (!c.ends) {
            EXPECT_EQ(windows->backgroundWatches().at(id).lastCheckedText, text);
        }
        EXPECT_TRUE(windows->pendingWatchChecks().empty());
    }
    EXPECT_EQ(viewModel->verdicts.at(0).outcomeSentence, "The build failed.");
}

TEST_F(BackgroundWindowsTest, SynchronisationDropsWatchesWhoseTaskOrWindowIsGone) {
    sweep();
    const Uuid shell = watch("200:t1", 30);
    const Uuid note = watch("300:n1");
    const auto alive = [&] {
        std::set<Uuid> ids;
        for (const auto& [id, w] : windows->backgroundWatches()) ids.insert(id);
        return ids;
    };

    // A deadline one second later keeps the watch; one equal to the sweep's time drops it.
    rig.clock->advance(30 * 60 - 1);
    sweep();
    EXPECT_EQ(alive(), (std::set<Uuid>{shell, note}));
    rig.clock->advance(1);
    sweep();
    EXPECT_EQ(alive(), (std::set<Uuid>{note}));

    // Notes' read failed: its process was not read, so its watch stays.
    rig.background->answer(300, [](const BrowserDomainCapturePolicy&, std::stop_token) -> std::vector<AccessibilityWindowContent> {
        throw ScreenObserverError::accessibilityTimedOut();
    });
    rig.clock->advance(15);
    sweep();
    EXPECT_EQ(alive(), (std::set<Uuid>{note}));
    // Notes read again, without the watched window: it was closed.
    changeText(300, "n2", "Other", "Another note");
    rig.clock->advance(15);
    sweep();
    EXPECT_TRUE(alive().empty());
    EXPECT_TRUE(viewModel->verdicts.empty());
}

TEST_F(BackgroundWindowsTest, AWatchWhoseApplicationQuitOrIsNowBlockedIsDropped) {
    sweep();
    watch("200:t1");
    rig.running->applications.set({mail, notes});
    rig.clock->advance(15);
    sweep();
    EXPECT_TRUE(windows->backgroundWatches().empty());

    rig.running->applications.set({mail, terminal, notes});
    changeText(200, "t1", "Shell", "$ make again");
    rig.clock->advance(15);
    sweep();
    watch("200:t1");
    viewModel->blockApplication("Terminal");
    rig.clock->advance(15);
    sweep();
    EXPECT_TRUE(windows->backgroundWatches().empty());
    EXPECT_TRUE(viewModel->fakeBrain->checkedWatches().empty());
}

TEST_F(BackgroundWindowsTest, NoWatchIsMadeWhileTheScreenIsLocked) {
    sweep();
    loop->availability = CompanionScreenAvailability::locked;
    const std::vector<BackgroundChangeDigestEntry> sent = windows->backgroundChangeDigest();
    BrainResponse response;
    response.backgroundWatchProposals = {{sent.at(0).id, sent.at(0).windowID, "The build", "Did it finish?", {}, {}}};
    windows->applyBackgroundActions(response, sent, rig.clock->now());
    EXPECT_TRUE(windows->backgroundWatches().empty());
}

TEST_F(BackgroundWindowsTest, StoppingEmptiesTheQueueButKeepsTheWatches) {
    sweep();
    const Uuid shell = watch("200:t1");
    const Uuid note = watch("300:n1");
    rig.clock->advance(15);
    changeText(200, "t1", "Shell", "$ make\nok");
    changeText(300, "n1", "Notes", "A longer note");
    holdFrom(2);
    sweep();
    ASSERT_TRUE(windows->isCheckingWatch());
    windows->stop();
    EXPECT_FALSE(windows->isCheckingWatch());
    EXPECT_TRUE(windows->pendingWatchChecks().empty());
    viewModel->fakeBrain->answerWatchCheckWith(verdict(WatchCompletionVerdict::finished));
    releaseHeld();
    EXPECT_TRUE(viewModel->verdicts.empty());
    EXPECT_EQ(windows->backgroundWatches().size(), 2u);
    EXPECT_EQ(windows->backgroundWatches().count(shell) + windows->backgroundWatches().count(note), 2u);
}

TEST_F(BackgroundWindowsTest, AWatchedWindowInFrontFollowsTheForegroundReading) {
    sweep();
    const Uuid id = watch("200:t1");
    rig.frontmost->application.set(terminal);
    rig.reader->answer(window("t1", "Shell", "$ make\n[40%]"));
    rig.clock->advance(15);
    rig.capture(rig.clock->now());
    CurrentScreenContext front;
    front.capturedAt = rig.clock->now();
    front.processIdentifier = 200;
    front.appName = "Terminal";
    front.windowName = "Shell (front)";
    front.text = "$ make\n[40%]";
    loop->context = front;
    sweep();
    EXPECT_EQ(windows->lastForegroundWindowID(), "200:t1");
    EXPECT_TRUE(windows->pendingWatchChecks().empty());
    EXPECT_EQ(windows->backgroundWatches().at(id).lastCheckedText, "$ make\n[40%]");
    EXPECT_EQ(windows->backgroundWatches().at(id).windowName, "Shell (front)");

    // Behind another window again, a background reading that differs is checked.
    rig.frontmost->application.set(mail);
    rig.reader->answer(window("m1", "Inbox", "Mail text"));
    rig.clock->advance(15);
    rig.capture(rig.clock->now());
    changeText(200, "t1", "Shell", "$ make\n[80%]");
    sweep();
    ASSERT_EQ(viewModel->fakeBrain->checkedWatches().size(), 1u);
    EXPECT_EQ(viewModel->fakeBrain->checkedWatches()[0].previousText, "$ make\n[40%]");
}

TEST_F(BackgroundWindowsTest, AWindowLongerThanTheCapIsCheckedOnlyWhenItsCappedTextChanges) {
    const std::string longText = std::string(8000, 'a') + "\n" + std::string(3000, 'b');
    changeText(200, "t1", "Log", longText);
    sweep();
    watch("200:t1");
    rig.clock->advance(15);
    // Text past the cap changes: still no check.
    changeText(200, "t1", "Log", longText + "c");
    sweep();
    EXPECT_TRUE(viewModel->fakeBrain->checkedWatches().empty());
    EXPECT_TRUE(windows->pendingWatchChecks().empty());
    rig.clock->advance(15);
    changeText(200, "t1", "Log", "z" + longText);
    sweep();
    ASSERT_EQ(viewModel->fakeBrain->checkedWatches().size(), 1u);
    EXPECT_EQ(text::graphemeCount(viewModel->fakeBrain->checkedWatches()[0].currentText), 8000u);
}

TEST_F(BackgroundWindowsTest, ChecksRunOneAtATimeOldestWatchFirst) {
    sweep();
    const Uuid shell = watch("200:t1");
    rig.clock->advance(1);
    const Uuid note = watch("300:n1");
    rig.clock->advance(15);
    changeText(200, "t1", "Shell", "$ make\nok");
    changeText(300, "n1", "Notes", "A longer note");
    holdFrom(2);  // the read and the store run; the checks wait
    sweep();
    ASSERT_TRUE(windows->isCheckingWatch());
    EXPECT_EQ(windows->pendingWatchChecks().count(note), 1u);
    EXPECT_EQ(windows->pendingWatchChecks().count(shell), 0u);
    // Stopping the watch under check cancels it and starts the next one.
    const std::optional<BackgroundTaskWatch> stopped = windows->stopBackgroundWatch(shell);
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(windows->isCheckingWatch());
    EXPECT_TRUE(windows->pendingWatchChecks().empty());
    viewModel->fakeBrain->answerWatchCheckWith(verdict(WatchCompletionVerdict::finished));
    viewModel->fakeBrain->answerWatchCheckWith(verdict(WatchCompletionVerdict::finished));
    releaseHeld();
    // The stopped watch's late answer is dropped; the note's ends its watch.
    ASSERT_EQ(viewModel->verdicts.size(), 1u);
    EXPECT_EQ(viewModel->verdicts[0].watchID, note);
    EXPECT_TRUE(windows->backgroundWatches().empty());
    EXPECT_TRUE(windows->pendingWatchChecks().empty());
    EXPECT_FALSE(windows->stopBackgroundWatch(shell));
}

TEST_F(BackgroundWindowsTest, NoCheckStartsWhileThePersonsRequestIsAnswered) {
    sweep();
    watch("200:t1");
    viewModel->thinking = true;
    rig.clock->advance(15);
    changeText(200, "t1", "Shell", "$ make\nok");
    sweep();
    EXPECT_TRUE(viewModel->fakeBrain->checkedWatches().empty());
    EXPECT_EQ(windows->pendingWatchChecks().size(), 1u);
    viewModel->thinking = false;
    rig.clock->advance(15);
    sweep();
    EXPECT_EQ(viewModel->fakeBrain->checkedWatches().size(), 1u);
}

TEST_F(BackgroundWindowsTest, SuspendedChecksGoBackInTheQueue) {
    sweep();
    const Uuid id = watch("200:t1");
    rig.clock->advance(15);
    changeText(200, "t1", "Shell", "$ make\nok");
    holdFrom(2);
    sweep();
    ASSERT_TRUE(windows->isCheckingWatch());
    windows->suspendWatchChecks();
    EXPECT_FALSE(windows->isCheckingWatch());
    EXPECT_EQ(windows->pendingWatchChecks().count(id), 1u);
    viewModel->fakeBrain->answerWatchCheckWith(verdict(WatchCompletionVerdict::finished));
    releaseHeld();
    EXPECT_TRUE(viewModel->verdicts.empty());
    EXPECT_EQ(windows->backgroundWatches().count(id), 1u);
}

TEST_F(BackgroundWindowsTest, AStoppedWatchComesBackOnlyWhileItsWindowIsThere) {
    sweep();
    const Uuid id = watch("200:t1");
    const BackgroundTaskWatch stopped = *windows->stopBackgroundWatch(id);
    EXPECT_FALSE(windows->stopBackgroundWatch(id));
    EXPECT_TRUE(windows->restoreBackgroundWatch(stopped));
    EXPECT_EQ(windows->backgroundWatches().at(id), stopped);
    EXPECT_FALSE(windows->restoreBackgroundWatch(stopped)) << "its window has a watch";

    windows->stopBackgroundWatch(id);
    viewModel->current.preferences.observationPausedUntil = rig.clock->now().addingSeconds(60);
    EXPECT_FALSE(windows->restoreBackgroundWatch(stopped));
    viewModel->current.preferences.observationPausedUntil.reset();
    viewModel->blockApplication("Terminal");
    EXPECT_FALSE(windows->restoreBackgroundWatch(stopped));
    viewModel->current.preferences.blockedApplications.clear();
    changeText(200, "t2", "Other", "x");
    rig.clock->advance(15);
    sweep();
    EXPECT_FALSE(windows->restoreBackgroundWatch(stopped)) << "its window was closed";
    EXPECT_TRUE(windows->backgroundWatches().empty());
}

}  // namespace
}  // namespace tarvik
