#include "activity/activity_event_recorder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "support/fake_activity_sources.hpp"

namespace tarvik {
namespace {

using testing::FakeActivityEventSource;
using testing::RecordingActivityEventStore;
using enum ActivityEventKind;

constexpr const char* chrome = "com.google.Chrome";

// The gate's providers as plain values the test changes; `onPolicyRead` runs at each policy
// reading, so a test can change the settings between the gate's two readings.
struct GateWorld {
    ObservationCapturePolicy policy;
    bool locked = false;
    bool secureInput = false;
    int policyReads = 0;
    std::function<void(GateWorld&)> onPolicyRead;

    std::shared_ptr<CaptureEligibilityEventGate> gate() {
        return std::make_shared<CaptureEligibilityEventGate>(
            [this] {
                ++policyReads;
                if (onPolicyRead) onPolicyRead(*this);
                return policy;
            },
            [this] { return locked; }, [this] { return secureInput; });
    }
};

RawActivityEvent event(ActivityEventKind kind, std::optional<std::string> title = std::nullopt,
                       std::optional<std::string> bundle = "com.apple.TextEdit") {
    RawActivityEvent raw{.timestamp = Date{1000}, .kind = kind};
    raw.bundleIdentifier = std::move(bundle);
    raw.appName = "Editor";
    raw.windowTitle = std::move(title);
    return raw;
}

RawActivityEvent withDetail(ActivityEventKind kind, std::string detail) {
    RawActivityEvent raw = event(kind);
    raw.detail = std::move(detail);
    return raw;
}

RawActivityEvent clickAt(std::string address) {
    RawActivityEvent raw = event(mouseClick);
    raw.documentURL = std::move(address);
    return raw;
}

TEST(CaptureEligibilityEventGate, AppliesTheCaptureRulesInOrder) {
    const struct {
        const char* name;
        std::function<void(GateWorld&, RawActivityEvent&)> arrange;
        bool allowed;
    } cases[] = {
        {"an ordinary click", [](GateWorld&, RawActivityEvent&) {}, true},
        {"capture paused", [](GateWorld& w, RawActivityEvent&) { w.policy.isEnabled = false; }, false},
        {"a boundary while paused, locked and in secure entry",
         [](GateWorld& w, RawActivityEvent& e) {
             w.policy.isEnabled = false, w.locked = true, w.secureInput = true;
             e.kind = sessionLocked;
         },
         true},
        {"a space change is a boundary too",
         [](GateWorld& w, RawActivityEvent& e) { w.policy.isEnabled = false, e.kind = spaceChanged; }, true},
        {"screen locked", [](GateWorld& w, RawActivityEvent&) { w.locked = true; }, false},
        {"secure entry on", [](GateWorld& w, RawActivityEvent& e) { w.secureInput = true, e.kind = windowChanged; }, false},
        {"a selection while secure entry is on",
         [](GateWorld& w, RawActivityEvent& e) { w.secureInput = true, e.kind = selectionChanged; }, false},
        // What was typed before the person moved into a password field is handed over once they
        // are there: an input action was judged when it happened, by the input source.
        {"typing handed over once secure entry is on",
         [](GateWorld& w, RawActivityEvent& e) { w.secureInput = true, e.kind = keyboardTextInput; }, true},
        {"the click into the password field", [](GateWorld& w, RawActivityEvent&) { w.secureInput = true; }, true},
        {"settings changed between the two readings",
         [](GateWorld& w, RawActivityEvent&) { w.onPolicyRead = [](GateWorld& g) { ++g.policy.revision; }; }, false},
        {"a blocked application",
         [](GateWorld& w, RawActivityEvent& e) {
             e.kind = appActivated;
             w.policy.blockedApplications = {{.bundleIdentifier = "com.apple.textedit", .displayName = "TextEdit"}};
         },
         false},
        {"looked at under an older revision",
         [](GateWorld& w, RawActivityEvent& e) { w.policy.revision = 5, e.capturePolicyRevision = 4; }, false},
        {"looked at under the current revision",
         [](GateWorld& w, RawActivityEvent& e) { w.policy.revision = 5, e.capturePolicyRevision = 5; }, true},
        {"a browser window without an address while a website is blocked",
         [](GateWorld& w, RawActivityEvent& e) {
             e = event(keyboardShortcut, "Docs", chrome);
             w.policy.blockedDomains = {"example.com"};
         },
         false},
        {"the same window with no website blocked",
         [](GateWorld&, RawActivityEvent& e) { e = event(keyboardShortcut, "Docs", chrome); }, true},
        {"a browser page on a blocked website",
         [](GateWorld& w, RawActivityEvent& e) {
             e = event(mouseClick, "Docs", chrome);
             e.documentURL = "https://docs.example.com/a";
             w.policy.blockedDomains = {"example.com"};
         },
         false},
        {"a browser page on another website",
         [](GateWorld& w, RawActivityEvent& e) {
             e = event(mouseClick, "Docs", chrome);
             e.documentURL = "https://other.test/a";
             w.policy.blockedDomains = {"example.com"};
         },
         true},
        {"a browser event without title, detail or window is not checked by address",
         [](GateWorld& w, RawActivityEvent& e) {
             e = event(mouseClick, std::nullopt, chrome);
             w.policy.blockedDomains = {"example.com"};
         },
         true},
        {"a private window",
         [](GateWorld&, RawActivityEvent& e) { e = event(keyboardShortcut, "New Incognito Tab", chrome); }, false},
    };
    for (const auto& c : cases) {
        GateWorld world;
        RawActivityEvent raw = event(mouseClick);
        c.arrange(world, raw);
        EXPECT_EQ(world.gate()->allowsRecording(raw), c.allowed) << c.name;
    }
}

TEST(CaptureEligibilityEventGate, BoundariesAskNoProvider) {
    GateWorld world;
    EXPECT_TRUE(world.gate()->allowsRecording(event(sessionWoke)));
    EXPECT_EQ(world.policyReads, 0);
}

// A recorder over a fake source and store, with a generation the test controls.
struct Rig {
    GateWorld world;
    std::shared_ptr<FakeActivityEventSource> lifecycle = std::make_shared<FakeActivityEventSource>();
    std::shared_ptr<FakeActivityEventSource> input = std::make_shared<FakeActivityEventSource>();
    std::shared_ptr<RecordingActivityEventStore> store = std::make_shared<RecordingActivityEventStore>();
    std::optional<EvidenceCaptureGeneration> generation = EvidenceCaptureGeneration{"gen-1", Date{500}};
    // Runs at every generation reading.
    std::function<void(Rig&)> onGenerationRead;
    std::atomic<int> ids = 0;
    std::unique_ptr<ActivityEventRecorder> recorder;

    Rig() {
        recorder = std::make_unique<ActivityEventRecorder>(
            std::vector<std::shared_ptr<ActivityEventSource>>{lifecycle, input}, world.gate(), store,
            [this] { return "event-" + std::to_string(++ids); },
            [this] {
                if (onGenerationRead) onGenerationRead(*this);
                return generation;
            });
    }
    std::vector<ActivityEvent> stored() const { return store->stored(); }
};

TEST(ActivityEventRecorder, WhilePausedOnlyBoundariesAreStored) {
    Rig rig;
    rig.world.policy.isEnabled = false;
    rig.recorder->record(event(mouseClick));
    rig.recorder->record(event(sessionLocked));
    const auto stored = rig.stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].kind, sessionLocked);
    EXPECT_EQ(stored[0].id, "event-1");
    EXPECT_EQ(rig.store->calls()[0].generation, "gen-1");
}

TEST(ActivityEventRecorder, GenerationRules) {
    const struct {
        const char* name;
        std::function<void(Rig&, RawActivityEvent&)> arrange;
        bool stored;
        std::optional<std::string> token;
        // An event dropped before masking uses up no id.
        int idsUsed;
    } cases[] = {
        {"dated exactly when the generation went live", [](Rig&, RawActivityEvent& e) { e.timestamp = Date{500}; },
         true, "gen-1", 1},
        {"dated an instant before", [](Rig&, RawActivityEvent& e) { e.timestamp = Date{499.999}; }, false, std::nullopt,
         0},
        {"no generation at either reading",
         [](Rig& rig, RawActivityEvent&) { rig.generation.reset(); }, true, std::nullopt, 1},
        {"a generation comes into being meanwhile",
         [](Rig& rig, RawActivityEvent&) {
             rig.generation.reset();
             rig.onGenerationRead = [n = 0](Rig& r) mutable {
                 if (++n == 2) r.generation = EvidenceCaptureGeneration{"gen-2", Date{0}};
             };
         },
         false, std::nullopt, 1},
        {"the generation is replaced meanwhile",
         [](Rig& rig, RawActivityEvent&) {
             rig.onGenerationRead = [n = 0](Rig& r) mutable {
                 if (++n == 2) r.generation->liveSince = Date{600};
             };
         },
         false, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        Rig rig;
        RawActivityEvent raw = event(mouseClick);
        c.arrange(rig, raw);
        rig.recorder->record(raw);
        const auto calls = rig.store->calls();
        ASSERT_EQ(calls.size(), c.stored ? 1u : 0u) << c.name;
        if (c.stored) {
            EXPECT_EQ(calls[0].generation, c.token) << c.name;
        }
        EXPECT_EQ(rig.ids.load(), c.idsUsed) << c.name;
    }
}

TEST(ActivityEventRecorder, MasksWhatAnEventCarries) {
    const struct {
        const char* name;
        RawActivityEvent raw;
        std::optional<ActivityEvent> expected;  // id and time filled in below
    } cases[] = {
        {"a masked title is kept masked",
         event(mouseClick, "password: hunter22"),
         ActivityEvent{.kind = mouseClick, .windowTitle = "password: [REDACTED:password_assignment]"}},
        {"a title that must not be kept drops the event", event(mouseClick, "Write down your Recovery Phrase"),
         std::nullopt},
        {"typing keeps only what comes before the first \": \"",
         withDetail(keyboardTextInput, "AXTextField: Notes"),
         ActivityEvent{.kind = keyboardTextInput, .detail = "AXTextField"}},
        {"typing without \": \" keeps no detail",
         withDetail(keyboardTextInput, "AXTextField"),
         ActivityEvent{.kind = keyboardTextInput}},
        {"another kind keeps its whole detail",
         withDetail(keyboardShortcut, "Cmd+S: Save"),
         ActivityEvent{.kind = keyboardShortcut, .detail = "Cmd+S: Save"}},
        {"an address that masking changes drops the event",
         clickAt("https://app.test/cb?code=abcdefghijklmnop&x=1"),
         std::nullopt},
        {"an address that is unchanged but invalid is removed",
         clickAt("ftp://files.test/a"),
         ActivityEvent{.kind = mouseClick}},
        {"a valid address is kept",
         clickAt("https://example.com/a/b"),
         ActivityEvent{.kind = mouseClick, .documentURL = "https://example.com/a/b"}},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.recorder->record(c.raw);
        const auto stored = rig.stored();
        if (!c.expected) {
            EXPECT_TRUE(stored.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(stored.size(), 1u) << c.name;
        ActivityEvent expected = *c.expected;
        expected.id = "event-1";
        expected.timestamp = c.raw.timestamp;
        expected.bundleIdentifier = c.raw.bundleIdentifier;
        expected.appName = c.raw.appName;
        expected.sourceIdentity = c.raw.sourceIdentity;
        EXPECT_EQ(stored[0], expected) << c.name;
    }
}

TEST(ActivityEventRecorder, AFailedStoreIsRememberedAndNotPublished) {
    Rig rig;
    std::vector<std::string> published;
    auto subscription = rig.recorder->recordedEvents([&](const ActivityEvent& e) { published.push_back(e.id); });
    rig.store->failWith("the memory is being deleted");
    rig.recorder->record(event(mouseClick));
    EXPECT_EQ(rig.recorder->lastStoreError(), "the memory is being deleted");
    EXPECT_TRUE(published.empty());
    rig.store->failWith(std::nullopt);
    rig.recorder->record(event(mouseClick));
    EXPECT_EQ(rig.recorder->lastStoreError(), std::nullopt);
    EXPECT_EQ(published, std::vector<std::string>{"event-2"});
}

TEST(ActivityEventRecorder, DrainsStartedSourcesAndPublishesToSubscribers) {
    Rig rig;
    std::mutex mutex;
    std::vector<ActivityEventKind> published;
    auto subscription = rig.recorder->recordedEvents([&](const ActivityEvent& e) {
        std::lock_guard lock(mutex);
        published.push_back(e.kind);
    });
    EXPECT_FALSE(rig.input->emit(event(mouseClick)));  // nothing listens before start

    rig.recorder->start();
    rig.recorder->start();
    EXPECT_EQ(rig.lifecycle->startCalls(), 1);
    EXPECT_EQ(rig.input->startCalls(), 1);
    rig.lifecycle->emit(event(captureSessionStarted));
    rig.input->emit(event(keyboardSubmit));
    rig.input->emit(event(mouseClick));
    rig.recorder->waitUntilDrained();
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(published, (std::vector<ActivityEventKind>{captureSessionStarted, keyboardSubmit, mouseClick}));
    }
    EXPECT_EQ(rig.recorder->subscriberCount(), 1u);
    subscription.cancel();
    EXPECT_EQ(rig.recorder->subscriberCount(), 0u);

    rig.recorder->stop();
    EXPECT_EQ(rig.lifecycle->stopCalls(), 1);
    EXPECT_FALSE(rig.input->emit(event(mouseClick)));
    rig.recorder->start();
    EXPECT_EQ(rig.input->startCalls(), 2);
    EXPECT_TRUE(rig.input->emit(event(mouseClick)));
    rig.recorder->waitUntilDrained();
    EXPECT_EQ(rig.stored().size(), 4u);
}

// The focused-window source reports the window in front as it starts, and tells an unchanged
// window only once: that first report is recorded.
TEST(ActivityEventRecorder, RecordsWhatASourceHandsOverAsItStarts) {
    Rig rig;
    rig.input->emitWhenStarted(event(windowChanged, "Quarterly plan"));
    rig.recorder->start();
    rig.recorder->waitUntilDrained();
    const std::vector<ActivityEvent> stored = rig.stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].kind, windowChanged);
    EXPECT_EQ(stored[0].windowTitle, "Quarterly plan");
}

// The input source hands over its open typing burst as it stops: the last thing typed before a
// quit is stored, and nothing a source hands over after the stop is.
TEST(ActivityEventRecorder, StopRecordsWhatTheSourcesHandOverAsTheyStop) {
    Rig rig;
    rig.recorder->start();
    rig.input->emit(event(mouseClick));
    rig.input->emitWhenStopped(event(keyboardTextInput));
    rig.recorder->stop();
    const std::vector<ActivityEvent> stored = rig.stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].kind, keyboardTextInput);
    EXPECT_FALSE(rig.input->emit(event(mouseClick)));
    EXPECT_EQ(rig.stored().size(), 2u);
}

TEST(ActivityEventRecorder, StopRemovesSubscribers) {
    Rig rig;
    auto subscription = rig.recorder->recordedEvents([](const ActivityEvent&) {});
    rig.recorder->stop();
    EXPECT_EQ(rig.recorder->subscriberCount(), 0u);
}

}  // namespace
}  // namespace tarvik
