// The capture engine end to end over an in-memory accessibility tree: the real readers and
// walk under the observer, with events arriving in the middle of a read.

#include <gtest/gtest.h>

#include <future>

#include "capture/accessibility_content_readers.hpp"
#include "support/capture_rig.hpp"
#include "support/fake_accessibility_tree.hpp"

namespace tarvik {
namespace {

using testing::CaptureRig;
using testing::FakeAccessibilityTree;
using testing::Gate;

const Date t0{1'700'000'000};

class CaptureOverTree : public ::testing::Test {
protected:
    void SetUp() override {
        tree->addWindow(100, "w", "Inbox");
        tree->addTextChildren("w", 3, "message");
        rig.frontmost->application.set(CaptureRig::app(100, "Mail", "org.example.mail"));
        reader = std::make_shared<NativeAccessibilityContentReader>(4.0, AccessibilityReadLimits{}, tree->clientFactory(),
                                                                    rig.timers);
        ScreenObserverOptions options;
        options.captureSessionIdentifier = "session";
        options.currentCapturePolicy = [this](Date) { return rig.policy(); };
        options.clock = rig.clock;
        options.timers = rig.timers;
        observer = ScreenObserver::make(ScreenObserverProviders{rig.permission, rig.secureInput, rig.lockState,
                                                                rig.frontmost, reader, rig.running, rig.background},
                                        std::move(options));
    }

    void onRead(const std::string& reference, std::function<void()> action) {
        tree->setHook([reference, action](const FakeAccessibilityTree::Call& call) {
            if (call.operation == "text" && call.reference == reference) action();
        });
    }

    std::vector<Observation> capture() { return observer->observations(rig.policy(), t0, {}); }

    std::shared_ptr<FakeAccessibilityTree> tree = FakeAccessibilityTree::make(1);
    CaptureRig rig;
    std::shared_ptr<NativeAccessibilityContentReader> reader;
    std::shared_ptr<ScreenObserver> observer;
};

TEST_F(CaptureOverTree, ReadsTheFocusedWindow) {
    const auto observations = capture();
    ASSERT_EQ(observations.size(), 1u);
    EXPECT_EQ(observations[0].text, "message 0\nmessage 1\nmessage 2");
    EXPECT_EQ(observations[0].windowName, "Inbox");
    EXPECT_EQ(observations[0].sourceMetadata.sourceIdentity.windowIdentifier, tree->element("w").identifierText());
    EXPECT_EQ(observations[0].sourceMetadata.textBlocks.size(), 3u);
    EXPECT_EQ(observer->currentCaptureAvailability(), CompanionScreenAvailability::ready);
}

TEST_F(CaptureOverTree, ALockInTheMiddleOfTheReadRefusesIt) {
    onRead("w.1", [this] {
        rig.lockState->locked.set(true);
        observer->handle(ScreenObserverEvent::screenLocked);
    });
    try {
        capture();
        ADD_FAILURE();
    } catch (const ScreenObserverError& error) {
        EXPECT_EQ(error, ScreenObserverError::screenLocked());
    }
    EXPECT_EQ(observer->currentScreenContext(), std::nullopt);
    EXPECT_EQ(observer->currentCaptureAvailability(), CompanionScreenAvailability::locked);
}

TEST_F(CaptureOverTree, AnApplicationSwitchInTheMiddleOfTheReadDiscardsIt) {
    onRead("w.1", [this] { observer->handle(ScreenObserverEvent::activeApplicationChanged); });
    EXPECT_TRUE(capture().empty());
    EXPECT_EQ(observer->currentScreenContext(), std::nullopt);
    EXPECT_EQ(observer->lastOtherAppRead(), std::nullopt);
}

TEST_F(CaptureOverTree, ASettingsChangeInTheMiddleOfABrowserReadHoldsIt) {
    rig.frontmost->application.set(CaptureRig::app(100, "Firefox", "org.mozilla.firefox"));
    rig.changePolicy([](auto& p) { p.blockedDomains = {"blocked.example"}; });
    tree->node("w").url = "https://news.example/";
    tree->node("w").children.clear();
    tree->addChild("w", "web", "AXWebArea").url = "https://news.example/";
    tree->addTextChildren("web", 2, "story");
    EXPECT_EQ(capture().size(), 1u);

    onRead("web.1", [this] { rig.changePolicy([](auto& p) { p.blockedDomains.push_back("other.example"); }); });
    const ObservationCapturePolicy before = rig.policy();
    EXPECT_TRUE(observer->observations(before, t0, {}).empty());
    EXPECT_EQ(observer->currentCaptureAvailability(), CompanionScreenAvailability::privacyHold);
    EXPECT_EQ(observer->captureDiagnostics(t0).back().outcome, CaptureTerminalOutcome::privacyHold);
}

TEST_F(CaptureOverTree, ABlockedPageIsNeverKept) {
    rig.frontmost->application.set(CaptureRig::app(100, "Firefox", "org.mozilla.firefox"));
    rig.changePolicy([](auto& p) { p.blockedDomains = {"news.example"}; });
    tree->node("w").url = "https://www.news.example/today";
    EXPECT_TRUE(capture().empty());
    EXPECT_EQ(tree->count("text"), 0u);
    EXPECT_EQ(observer->currentCaptureAvailability(), CompanionScreenAvailability::privacyHold);
}

TEST_F(CaptureOverTree, TwoTimedOutAttemptsAreAbandonedSafely) {
    // Shared with the abandoned reads, which outlive this test's body.
    auto gate = std::make_shared<Gate>();
    Gate& stuck = *gate;
    onRead("w.1", [gate] { gate->wait(); });
    auto capturing = std::async(std::launch::async, [this] { return capture(); });
    stuck.waitForArrivals(1);
    rig.timers->waitForScheduled(1);
    rig.timers->advance(4.0);  // first attempt's limit
    rig.timers->waitForScheduled(2);
    rig.timers->advance(0.5);  // the pause before the retry
    stuck.waitForArrivals(2);
    rig.timers->waitForScheduled(3);
    rig.timers->advance(4.0);  // second attempt's limit
    try {
        capturing.get();
        ADD_FAILURE();
    } catch (const ScreenObserverError& error) {
        EXPECT_EQ(error, ScreenObserverError::accessibilityTimedOut());
    }
    const auto records = observer->captureDiagnostics(t0);
    EXPECT_EQ(records.back().outcome, CaptureTerminalOutcome::timedOut);
    EXPECT_EQ(records.back().retryResult, CaptureRetryResult::failed);
    EXPECT_EQ(observer->currentCaptureAvailability(), CompanionScreenAvailability::temporarilyUnavailable);

    // The abandoned reads finish late, into state they share; the reader's end waits for them,
    // so nothing of it runs afterwards.
    stuck.open();
    observer.reset();
    reader.reset();
}

TEST_F(CaptureOverTree, TheRetryChecksTheGatesAgain) {
    auto gate = std::make_shared<Gate>();
    Gate& stuck = *gate;
    onRead("w.1", [gate] { gate->wait(); });
    auto capturing = std::async(std::launch::async, [this] { return capture(); });
    stuck.waitForArrivals(1);
    rig.timers->waitForScheduled(1);
    rig.frontmost->application.set(CaptureRig::app(200, "Notes", "org.example.notes"));
    rig.timers->advance(4.0);
    rig.timers->waitForScheduled(2);
    rig.timers->advance(0.5);
    EXPECT_TRUE(capturing.get().empty());
    EXPECT_EQ(observer->currentCaptureAvailability(), CompanionScreenAvailability::temporarilyUnavailable);
    EXPECT_EQ(stuck.arrivals(), 1);  // no second attempt
    stuck.open();
}

TEST(CaptureWithApplicationLimits, ReadsThroughTheReadersItBuilds) {
    auto tree = FakeAccessibilityTree::make(1);
    tree->addWindow(100, "w", "Inbox");
    tree->addTextChildren("w", 2, "message");
    tree->addWindow(200, "n", "Notes");
    tree->addTextChildren("n", 1, "note");
    CaptureRig rig;
    rig.frontmost->application.set(CaptureRig::app(100, "Mail", "org.example.mail"));
    rig.running->applications.set({CaptureRig::app(200, "Notes", "org.example.notes"),
                                   CaptureRig::app(1, "Tarvik", "com.vostrand.tarvik")});
    const auto observer = ScreenObserver::makeWithReaders(rig.permission, rig.secureInput, rig.lockState, rig.frontmost,
                                                          rig.running, tree->clientFactory(), "com.vostrand.tarvik",
                                                          [&rig](Date) { return rig.policy(); },
                                                          std::make_shared<SystemTimerService>());
    EXPECT_EQ(observer->observations(rig.policy(), t0, {}).front().text, "message 0\nmessage 1");
    EXPECT_FLOAT_EQ(*tree->messagingTimeout(100), 3.9F);
    const BackgroundObservationBatch batch = observer->backgroundObservations(rig.policy(), t0, {});
    ASSERT_EQ(batch.windows.size(), 1u);
    EXPECT_EQ(batch.windows[0].text, "note 0");
    EXPECT_FLOAT_EQ(*tree->messagingTimeout(200), 1.5F);
}

}  // namespace
}  // namespace tarvik
