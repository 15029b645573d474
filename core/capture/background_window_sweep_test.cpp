#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "capture/accessibility_content_readers.hpp"
#include "capture/observation_text.hpp"
#include "support/capture_rig.hpp"
#include "support/fake_accessibility_tree.hpp"

namespace tarvik {
namespace {

using testing::CaptureRig;
using testing::Gate;
using Coverage = CompanionScreenCoverage;
using Outcome = CaptureTerminalOutcome;

const Date t0{1'700'000'000};

AccessibilityWindowContent window(std::string identifier, std::string title, std::string text) {
    return CaptureRig::window(std::move(title), std::move(text), std::move(identifier));
}

class BackgroundSweep : public ::testing::Test {
protected:
    void SetUp() override {
        rig.frontmost->application.set(mail);
        rig.reader->answer(CaptureRig::window("Inbox", "Mail text", "m1"));
        rig.running->applications.set({mail, notes, terminal, self, blocked});
        rig.changePolicy([](auto& p) { p.blockedApplications.push_back({"org.example.vault", "Vault"}); });
        rig.background->answer(100, {window("m1", "Inbox", "Mail text"), window("m2", "Drafts", "A draft")});
        rig.background->answer(200, {window("n1", "Notes", "A note")});
        rig.background->answer(300, {window("t1", "Shell", "$ make")});
    }

    BackgroundObservationBatch sweep(Date at = t0) { return rig.observer->backgroundObservations(rig.policy(), at, {}); }

    std::vector<std::string> ids(const BackgroundObservationBatch& batch) {
        std::vector<std::string> result;
        for (const auto& snapshot : batch.windows) result.push_back(snapshot.id);
        return result;
    }

    CaptureRig rig;
    FrontmostApplicationContext mail = CaptureRig::app(100, "Mail", "org.example.mail");
    FrontmostApplicationContext notes = CaptureRig::app(200, "Notes", "org.example.notes");
    FrontmostApplicationContext terminal = CaptureRig::app(300, "Terminal", "org.example.terminal");
    FrontmostApplicationContext self = CaptureRig::app(50, "Tarvik", "com.vostrand.tarvik");
    FrontmostApplicationContext blocked = CaptureRig::app(60, "Vault", "org.example.vault");
};

TEST_F(BackgroundSweep, ReadsEveryEligibleWindow) {
    rig.capture(t0);  // Mail's m1 is the current screen
    const BackgroundObservationBatch batch = sweep();
    EXPECT_TRUE(batch.hasProcessInventory);
    EXPECT_EQ(batch.foregroundWindowID, "100:m1");
    EXPECT_EQ(batch.eligibleProcessIdentifiers, (std::set<int32_t>{100, 200, 300}));
    EXPECT_EQ(batch.successfullyReadProcessIdentifiers, (std::set<int32_t>{100, 200, 300}));
    EXPECT_EQ(batch.enumeratedEligibleWindowIDs, (std::set<std::string>{"100:m1", "100:m2", "200:n1", "300:t1"}));
    EXPECT_EQ(ids(batch), (std::vector<std::string>{"100:m2", "200:n1", "300:t1"}));
    const std::vector<Observation> observations = batch.observations();
    ASSERT_EQ(observations.size(), 3u);
    EXPECT_EQ(observations[0].source, "accessibility-background");
    EXPECT_EQ(observations[0].appName, "Mail");
    EXPECT_EQ(observations[0].windowName, "Drafts");
    EXPECT_EQ(observations[0].sourceMetadata.sourceIdentity.windowIdentifier, "m2");
    EXPECT_EQ(batch.windows[0].bundleIdentifier, "org.example.mail");
    EXPECT_EQ(batch.windows[0].capturedAt, t0);
    const auto read = rig.background->readProcesses();
    EXPECT_EQ(std::set<int32_t>(read.begin(), read.end()), (std::set<int32_t>{100, 200, 300}));
    EXPECT_EQ(rig.observer->currentCaptureCoverage(), Coverage::complete);
}

TEST_F(BackgroundSweep, TheForegroundWindowIsNamedToItsApplicationsReadOnly) {
    rig.capture(t0);
    AccessibilityWindowContent named = window("m1", "Inbox", "");
    named.ownedByForeground = true;
    rig.background->answer(100, {named, window("m2", "Drafts", "A draft")});
    const BackgroundObservationBatch batch = sweep();
    EXPECT_EQ(rig.background->foregroundWindowsTold(),
              (std::map<int32_t, std::optional<std::string>>{{100, "m1"}, {200, std::nullopt}, {300, std::nullopt}}));
    EXPECT_TRUE(batch.enumeratedEligibleWindowIDs.contains("100:m1"));
    EXPECT_EQ(ids(batch), (std::vector<std::string>{"100:m2", "200:n1", "300:t1"}));
    EXPECT_EQ(rig.observer->currentCaptureCoverage(), Coverage::complete);

    // The foreground moved on between the read and its processing: the window named for it was
    // not read, so it has no snapshot and the sweep is incomplete.
    rig.frontmost->application.set(notes);
    rig.reader->answer(CaptureRig::window("Notes", "A note", "n1"));
    rig.capture(t0);
    const BackgroundObservationBatch moved = sweep();
    EXPECT_EQ(moved.foregroundWindowID, "200:n1");
    EXPECT_TRUE(moved.enumeratedEligibleWindowIDs.contains("100:m1"));
    EXPECT_EQ(ids(moved), (std::vector<std::string>{"100:m2", "300:t1"}));
    EXPECT_EQ(rig.observer->currentCaptureCoverage(), Coverage::partial);
}

TEST_F(BackgroundSweep, NothingToReadLeavesTheCoverage) {
    rig.running->applications.set({self, blocked});
    rig.capture(t0);
    const BackgroundObservationBatch batch = sweep();
    EXPECT_TRUE(batch.hasProcessInventory);
    EXPECT_TRUE(batch.windows.empty());
    EXPECT_TRUE(batch.eligibleProcessIdentifiers.empty());
    EXPECT_TRUE(batch.enumeratedEligibleWindowIDs.empty());
    EXPECT_EQ(batch.foregroundWindowID, "100:m1");
    EXPECT_EQ(rig.observer->currentCaptureCoverage(), Coverage::complete);
}

TEST_F(BackgroundSweep, EntryRefusals) {
    rig.capture(t0);
    const ObservationCapturePolicy stale = rig.policy();
    rig.changePolicy([](auto&) {});
    EXPECT_EQ(rig.observer->backgroundObservations(stale, t0, {}), BackgroundObservationBatch::empty());
    EXPECT_EQ(rig.observer->currentCaptureCoverage(), Coverage::complete);

    ObservationCapturePolicy paused = rig.policy();
    paused.isEnabled = false;
    EXPECT_EQ(rig.observer->backgroundObservations(paused, t0, {}), BackgroundObservationBatch::empty());
    EXPECT_EQ(rig.observer->currentCaptureCoverage(), Coverage::unavailable);
    EXPECT_TRUE(rig.observer->captureDiagnostics(t0).empty());

    rig.secureInput->active.set(true);
    EXPECT_EQ(sweep(), BackgroundObservationBatch::empty());
    EXPECT_EQ(rig.observer->captureDiagnostics(t0).back().outcome, Outcome::privacyHold);
    rig.secureInput->active.set(false);

    rig.permission->granted.set(false);
    EXPECT_THROW(sweep(), ScreenObserverError);
    rig.permission->granted.set(true);

    rig.lockState->locked.set(true);
    try {
        sweep();
        ADD_FAILURE();
    } catch (const ScreenObserverError& error) {
        EXPECT_EQ(error, ScreenObserverError::screenLocked());
    }
    EXPECT_TRUE(rig.background->readProcesses().empty());
}

TEST_F(BackgroundSweep, DuplicateWindowIdsKeepTheFirst) {
    rig.background->answer(200, {window("n1", "Notes", "First"), window("n1", "Notes", "Second")});
    const BackgroundObservationBatch batch = sweep();
    EXPECT_EQ(ids(batch), (std::vector<std::string>{"100:m1", "100:m2", "200:n1", "300:t1"}));
    EXPECT_EQ(batch.windows[2].text, "First");
}

TEST_F(BackgroundSweep, WindowsWithoutIdentifierAreKeyedByNames) {
    rig.background->answer(200, {window("", "Notes", "First")});
    auto content = window("", "  My   Notes ", "Text");
    content.windowIdentifier.reset();
    rig.background->answer(200, {content});
    const BackgroundObservationBatch batch = sweep();
    EXPECT_TRUE(batch.enumeratedEligibleWindowIDs.contains("200:" + ObservationText::contextKey("Notes", "My Notes")));
}

TEST_F(BackgroundSweep, WhatTheForegroundStoredIsUnchangedAndViceVersa) {
    rig.frontmost->application.set(notes);
    rig.reader->answer(CaptureRig::window("Notes", "A note", "other-id"));
    rig.observer->didStore(rig.capture(t0));
    rig.observer->handle(ScreenObserverEvent::activeApplicationChanged);  // the note is no longer in front

    // The sweep's window has the foreground's text and provenance except its identifier, which
    // is part of the provenance: give it the same one.
    rig.background->answer(200, {window("other-id", "Notes", "A note")});
    BackgroundObservationBatch batch = sweep();
    const auto& note = *std::find_if(batch.windows.begin(), batch.windows.end(),
                                     [](const auto& w) { return w.processIdentifier == 200; });
    EXPECT_EQ(note.observation, std::nullopt);
    const auto records = rig.observer->captureDiagnostics(t0);
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const CaptureDiagnostic& r) {
        return r.identity && r.identity->windowIdentifier == "other-id" && r.outcome == Outcome::unchangedReadableContent;
    }));

    // A stored background capture makes the next foreground read of that window unchanged.
    rig.frontmost->application.set(terminal);
    rig.observer->didStoreBackground(batch.observations(), t0);
    rig.reader->answer(CaptureRig::window("Shell", "$ make", "t1"));
    EXPECT_TRUE(rig.capture(t0).empty());
    EXPECT_EQ(rig.observer->latestForegroundCaptureOutcome("Terminal"), Outcome::unchangedReadableContent);
}

TEST_F(BackgroundSweep, UnreportedCapturesAreReplaced) {
    const BackgroundObservationBatch first = sweep();
    const BackgroundObservationBatch second = sweep();
    ASSERT_EQ(first.observations().size(), 4u);
    ASSERT_EQ(second.observations().size(), 4u);
    EXPECT_NE(first.observations()[0].id, second.observations()[0].id);
    rig.observer->didStoreBackground(first.observations());  // superseded: remembered nothing
    EXPECT_EQ(sweep().observations().size(), 4u);
    const BackgroundObservationBatch fourth = sweep();
    rig.observer->didStoreBackground(fourth.observations(), t0);
    const BackgroundObservationBatch fifth = sweep();
    EXPECT_EQ(fifth.windows.size(), 4u);
    EXPECT_TRUE(fifth.observations().empty());
}

TEST_F(BackgroundSweep, PrivacyRefusalsPerWindow) {
    rig.capture(t0);
    rig.observer->didStore(rig.capture(t0));  // some diagnostics and a pending identity to drop
    AccessibilityWindowContent refusedPage;
    refusedPage.domainRejection = BrowserDomainRejection::Case::blockedOrUnknown;
    rig.background->answer(200, {window("n1", "Private Browsing", "secret"), window("n2", "Card", "checkout\n4111 1111 1111 1111"),
                                 window("n3", "Notes", "Fine")});
    rig.background->answer(300, {refusedPage, window("t1", "Shell", "$ make")});
    const BackgroundObservationBatch batch = sweep();
    EXPECT_FALSE(batch.enumeratedEligibleWindowIDs.contains("200:n1"));
    EXPECT_TRUE(batch.enumeratedEligibleWindowIDs.contains("200:n2"));
    EXPECT_EQ(ids(batch), (std::vector<std::string>{"100:m2", "200:n3", "300:t1"}));
    // The refused page dropped every earlier record, whatever its source, and every pending
    // identity (the foreground's too): only its hold and the window after it remain.
    const auto records = rig.observer->captureDiagnostics(t0);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].identity, std::nullopt);
    EXPECT_EQ(records[0].outcome, Outcome::privacyHold);
    EXPECT_EQ(records[1].identity->windowIdentifier, "t1");
    rig.observer->didStore(batch.observations(), t0);
    // Only t1, captured after the hold, still had an identity to note as stored.
    EXPECT_EQ(rig.observer->captureDiagnostics(t0).size(), 3u);
    EXPECT_EQ(rig.observer->currentCaptureCoverage(), Coverage::partial);
}

TEST_F(BackgroundSweep, FoldedAndEmptyWindows) {
    rig.background->answer(200, {window("n1", "Notes", "Notes\nnotes")});
    rig.background->answer(300, std::vector<AccessibilityWindowContent>{});
    const BackgroundObservationBatch batch = sweep();
    EXPECT_TRUE(batch.successfullyReadProcessIdentifiers.contains(300));
    EXPECT_TRUE(batch.enumeratedEligibleWindowIDs.contains("200:n1"));
    const auto records = rig.observer->captureDiagnostics(t0);
    const auto has = [&](int32_t pid, Outcome outcome) {
        return std::any_of(records.begin(), records.end(), [&](const CaptureDiagnostic& r) {
            return r.identity && r.identity->processIdentifier == pid && r.outcome == outcome;
        });
    };
    EXPECT_TRUE(has(200, Outcome::foldedTree));
    EXPECT_TRUE(has(300, Outcome::noWindow));
    EXPECT_EQ(rig.observer->currentCaptureCoverage(), Coverage::partial);
}

TEST_F(BackgroundSweep, ReadErrorsBecomeOutcomes) {
    const auto failing = [](auto error) {
        return [error](const BrowserDomainCapturePolicy&, std::stop_token) -> std::vector<AccessibilityWindowContent> {
            throw error;
        };
    };
    rig.background->answer(200, failing(ScreenObserverError::accessibilityUnsupported()));
    rig.background->answer(300, failing(std::runtime_error("gone")));
    const BackgroundObservationBatch batch = sweep();
    EXPECT_EQ(batch.successfullyReadProcessIdentifiers, std::set<int32_t>{100});
    const auto records = rig.observer->captureDiagnostics(t0);
    EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                            [](const auto& r) { return r.outcome == Outcome::unsupportedOperation; }));
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const auto& r) { return r.outcome == Outcome::readFailed; }));
}

TEST_F(BackgroundSweep, ApplicationsInOrder) {
    const auto twin = CaptureRig::app(200, "alpha", "org.example.alpha");
    rig.running->applications.set({terminal, notes, twin, mail});
    rig.background->answer(200, {window("z", "Notes", "Zed"), window("a", "Notes", "Ay")});
    const BackgroundObservationBatch batch = sweep();
    EXPECT_EQ(ids(batch), (std::vector<std::string>{"100:m1", "100:m2", "200:a", "200:z", "300:t1"}));
}

TEST_F(BackgroundSweep, ASlowApplicationTimesOut) {
    // Only the slow application is read: a quick one could still be on its way when the limit
    // passes on a loaded machine, and its windows are covered by the other tests.
    rig.running->applications.set({notes, self});
    // Shared with the abandoned read, which ends only after this test's body.
    auto gate = std::make_shared<Gate>();
    Gate& stuck = *gate;
    rig.background->answer(200, [gate](const BrowserDomainCapturePolicy&, std::stop_token) {
        gate->wait();
        return std::vector<AccessibilityWindowContent>{};
    });
    auto running = std::async(std::launch::async, [&] { return sweep(); });
    stuck.waitForArrivals(1);
    rig.timers->waitForScheduled(2);  // the round's bound and the read's own limit
    rig.timers->advance(2.0);
    const BackgroundObservationBatch batch = running.get();
    stuck.open();
    EXPECT_FALSE(batch.successfullyReadProcessIdentifiers.contains(200));
    EXPECT_TRUE(batch.observations().empty());
    const auto records = rig.observer->captureDiagnostics(t0);
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const auto& r) {
        return r.identity && r.identity->processIdentifier == 200 && r.outcome == Outcome::timedOut;
    }));
    // Nothing was read, so the sweep covered nothing.
    EXPECT_EQ(rig.observer->currentCaptureCoverage(), Coverage::unavailable);
}

// The poll that starts a sweep may have waited on a front window that stopped answering: what the
// sweep reads is dated when it was read, never when the poll began.
TEST_F(BackgroundSweep, ACaptureIsDatedWhenItsTextWasRead) {
    rig.running->applications.set({notes});
    rig.background->answer(200, [&](const BrowserDomainCapturePolicy&, std::stop_token) {
        rig.clock->advance(11);
        return std::vector<AccessibilityWindowContent>{window("n1", "Notes", "Written while the poll waited")};
    });
    const BackgroundObservationBatch batch = sweep(t0);
    ASSERT_EQ(batch.windows.size(), 1u);
    EXPECT_EQ(batch.windows[0].capturedAt, t0.addingSeconds(11));
    ASSERT_TRUE(batch.windows[0].observation);
    EXPECT_EQ(batch.windows[0].observation->timestamp, t0.addingSeconds(11));
}

TEST_F(BackgroundSweep, AnEventDuringTheReadsDiscardsThem) {
    rig.background->answer(200, [&](const BrowserDomainCapturePolicy&, std::stop_token) {
        rig.observer->handle(ScreenObserverEvent::activeSpaceChanged);
        return std::vector<AccessibilityWindowContent>{window("n1", "Notes", "A note")};
    });
    EXPECT_EQ(sweep(), BackgroundObservationBatch::empty());
    // Only the holds of the applications never read (this one and the blocked one) are noted.
    for (const CaptureDiagnostic& record : rig.observer->captureDiagnostics(t0)) {
        EXPECT_EQ(record.outcome, Outcome::privacyHold);
    }

    rig.background->answer(200, [&](const BrowserDomainCapturePolicy&, std::stop_token) {
        rig.lockState->locked.set(true);
        return std::vector<AccessibilityWindowContent>{};
    });
    EXPECT_THROW(sweep(), ScreenObserverError);

    rig.lockState->locked.set(false);
    rig.background->answer(200, [&](const BrowserDomainCapturePolicy&, std::stop_token) {
        rig.changePolicy([](auto&) {});
        return std::vector<AccessibilityWindowContent>{};
    });
    const ObservationCapturePolicy before = rig.policy();
    EXPECT_EQ(rig.observer->backgroundObservations(before, t0, {}), BackgroundObservationBatch::empty());
}

// Ten applications whose reads take 0.9 s each, four at a time: the last two start at 1.8 s,
// after a single limit for the whole round would have passed. Each gets its own 2 s from when
// its read starts, so every one is read.
TEST(BackgroundSweepPool, QueuedReadsGetTheirOwnLimit) {
    CaptureRig rig(true, /*concurrentBackgroundReads=*/4);
    std::vector<FrontmostApplicationContext> apps;
    std::set<int32_t> everyProcess;
    for (int32_t pid = 101; pid <= 110; ++pid) {
        apps.push_back(CaptureRig::app(pid, "App", "app." + std::to_string(pid)));
        everyProcess.insert(pid);
        rig.background->answer(pid, [&rig, pid](const BrowserDomainCapturePolicy&, std::stop_token stop) {
            if (!rig.timers->sleep(0.9, stop)) throw CaptureCancelled();
            return std::vector<AccessibilityWindowContent>{window("w", "Window", "Text of " + std::to_string(pid))};
        });
    }
    rig.running->applications.set(apps);
    auto sweeping = std::async(std::launch::async, [&] { return rig.observer->backgroundObservations(rig.policy(), t0, {}); });
    // The round's bound, then a limit and a 0.9 s read for each application started.
    for (const size_t scheduled : {1 + 4 * 2, 1 + 8 * 2, 1 + 10 * 2}) {
        rig.timers->waitForScheduled(scheduled);
        rig.timers->advance(0.9);
    }
    const BackgroundObservationBatch batch = sweeping.get();
    EXPECT_EQ(batch.successfullyReadProcessIdentifiers, everyProcess);
    EXPECT_EQ(batch.windows.size(), 10u);
    const std::vector<double> delays = rig.timers->scheduledDelays();
    EXPECT_EQ(delays.front(), 3 * 2.0);  // three turns of the pool
    EXPECT_EQ(std::count(delays.begin(), delays.end(), 2.0), 10);
}

// Reads that overrun their limit hold their thread; the round ends at its bound and the reads
// still queued are dropped. The next sweep starts its queue one application further, so the
// same applications are not always the ones left over.
TEST(BackgroundSweepPool, OverrunningReadsDropTheQueueButNotAlwaysTheSameApplications) {
    auto gate = std::make_shared<Gate>();
    std::mutex gateMutex;
    CaptureRig rig(true, /*concurrentBackgroundReads=*/1);
    std::vector<FrontmostApplicationContext> apps;
    for (int32_t pid = 101; pid <= 103; ++pid) {
        apps.push_back(CaptureRig::app(pid, "App", "app." + std::to_string(pid)));
        rig.background->answer(pid, [&](const BrowserDomainCapturePolicy&, std::stop_token) {
            std::shared_ptr<Gate> current;
            {
                std::lock_guard lock(gateMutex);
                current = gate;
            }
            current->wait();  // deaf to its stop, as a read stuck in a call can be
            return std::vector<AccessibilityWindowContent>{};
        });
    }
    rig.running->applications.set(apps);
    std::vector<int32_t> firstReads;
    for (size_t sweepNumber = 0; sweepNumber < 3; ++sweepNumber) {
        const size_t readsBefore = rig.background->readProcesses().size();
        std::shared_ptr<Gate> current;
        {
            std::lock_guard lock(gateMutex);
            current = gate;
        }
        auto sweeping = std::async(std::launch::async, [&] { return rig.observer->backgroundObservations(rig.policy(), t0, {}); });
        current->waitForArrivals(1);  // the first read is stuck, with its limit running
        rig.timers->advance(3 * 2.0);
        const BackgroundObservationBatch batch = sweeping.get();
        EXPECT_TRUE(batch.successfullyReadProcessIdentifiers.empty());
        EXPECT_EQ(rig.observer->currentCaptureCoverage(), Coverage::unavailable);
        {
            std::lock_guard lock(gateMutex);
            gate->open();  // frees the thread; the dropped reads never start
            gate = std::make_shared<Gate>();
        }
        const std::vector<int32_t> reads = rig.background->readProcesses();
        ASSERT_EQ(reads.size(), readsBefore + 1);
        firstReads.push_back(reads.back());
    }
    EXPECT_EQ(firstReads, (std::vector<int32_t>{101, 102, 103}));
    std::lock_guard lock(gateMutex);
    gate->open();
}

// An observer over `rig`'s probes, clock and timers whose sweep reads `tree` through the reader the
// application uses, `reads` at a time, a 2 s limit each; Notes (process 200) is running.
std::shared_ptr<ScreenObserver> observerOverTree(CaptureRig& rig, testing::FakeAccessibilityTree& tree, size_t reads) {
    auto reader = std::make_shared<NativeBackgroundAccessibilityContentReader>(AccessibilityReadLimits{}, 1.5F,
                                                                               tree.clientFactory());
    rig.running->applications.set({CaptureRig::app(200, "Notes", "org.example.notes")});
    return ScreenObserver::make(ScreenObserverProviders{rig.permission, rig.secureInput, rig.lockState, rig.frontmost,
                                                        rig.reader, rig.running, reader},
                                ScreenObserverOptions{.backgroundApplicationTimeout = 2,
                                                      .excludedBundleIdentifier = std::nullopt,
                                                      .makeID = {},
                                                      .captureSessionIdentifier = "s",
                                                      .currentCapturePolicy = {},
                                                      .clock = rig.clock,
                                                      .timers = rig.timers,
                                                      .maximumConcurrentBackgroundReads = reads});
}

// A window whose walk takes longer than its application's limit (a large window on a loaded
// machine): the sweep whose limit cut the walk reports the application timed out, and the next
// sweep walks on from where it stopped, so the window is captured and none of its elements is
// asked for twice. Walked from the start at every sweep, it would never be captured.
TEST(BackgroundSweepOverATree, AWalkCutByTheLimitGoesOnAtTheNextSweep) {
    constexpr int lines = 30;
    auto tree = testing::FakeAccessibilityTree::make(1);
    tree->addWindow(200, "n", "Notes");
    tree->addTextChildren("n", lines, "line");
    tree->application(200).announcedChanges = 3;
    tree->application(200).glance = "Notes";
    CaptureRig rig;
    // One read at a time, so that a sweep's read starts once the last one has stopped.
    const std::shared_ptr<ScreenObserver> observer = observerOverTree(rig, *tree, 1);
    // Each element's text takes a tenth of a second: a limit passes after twenty of them.
    tree->setHook([&](const testing::FakeAccessibilityTree::Call& call) {
        if (call.operation == "text") rig.timers->advance(0.1);
    });
    std::string expected = "line 0";
    for (int line = 1; line < lines; ++line) expected += "\nline " + std::to_string(line);

    const BackgroundObservationBatch cut = observer->backgroundObservations({}, t0, {});
    EXPECT_TRUE(cut.windows.empty());
    const auto records = observer->captureDiagnostics(t0);
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const auto& r) { return r.outcome == Outcome::timedOut; }));

    std::optional<BackgroundObservationBatch> captured;
    for (int sweep = 0; sweep < 3 && !captured; ++sweep) {
        BackgroundObservationBatch batch = observer->backgroundObservations({}, t0, {});
        if (!batch.windows.empty()) captured = std::move(batch);
    }
    ASSERT_TRUE(captured) << "the window was never captured; text calls: " << tree->count("text");
    ASSERT_EQ(captured->windows.size(), 1u);
    EXPECT_EQ(captured->windows[0].text, expected);
    // The window itself and each of its lines, once.
    EXPECT_EQ(tree->count("text"), static_cast<size_t>(lines + 1));

    // Unchanged, it is answered from what was read.
    tree->clearCalls();
    const BackgroundObservationBatch again = observer->backgroundObservations({}, t0, {});
    ASSERT_EQ(again.windows.size(), 1u);
    EXPECT_EQ(again.windows[0].text, expected);
    EXPECT_EQ(tree->count("text"), 0u);
}

TEST(BackgroundSweepOverATree, LockedInTheMiddleOfAWindow) {
    auto tree = testing::FakeAccessibilityTree::make(1);
    tree->addWindow(200, "n", "Notes");
    tree->addTextChildren("n", 3, "line");
    CaptureRig rig;
    const std::shared_ptr<ScreenObserver> observer = observerOverTree(rig, *tree, 2);
    const BackgroundObservationBatch unlocked = observer->backgroundObservations({}, t0, {});
    ASSERT_EQ(unlocked.windows.size(), 1u);
    EXPECT_EQ(unlocked.windows[0].text, "line 0\nline 1\nline 2");

    tree->setHook([&](const testing::FakeAccessibilityTree::Call& call) {
        if (call.operation == "text" && call.reference == "n.1") {
            rig.lockState->locked.set(true);
            observer->handle(ScreenObserverEvent::screenLocked);
        }
    });
    EXPECT_THROW(observer->backgroundObservations({}, t0, {}), ScreenObserverError);
    EXPECT_EQ(observer->currentSessionState(), CompanionSessionState::locked);
}

}  // namespace
}  // namespace tarvik
