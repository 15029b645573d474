#include <gtest/gtest.h>

#include "support/capture_rig.hpp"

namespace tarvik {
namespace {

using testing::CaptureRig;
using Availability = CompanionScreenAvailability;
using Coverage = CompanionScreenCoverage;
using Outcome = CaptureTerminalOutcome;
using Stage = CaptureDiagnosticStage;

const Date t0{1'700'000'000};
const Date t1 = t0.addingSeconds(15);

FrontmostApplicationContext mail() { return CaptureRig::app(100, "Mail", "org.example.mail"); }

// A rig whose first capture of Mail was stored, so that every later field has a value to keep.
class ForegroundCapture : public ::testing::Test {
protected:
    void SetUp() override {
        rig.frontmost->application.set(mail());
        rig.reader->answer(CaptureRig::window("Inbox", "Hello world"));
        const auto seeded = rig.capture(t0);
        ASSERT_EQ(seeded.size(), 1u);
        rig.observer->didStore(seeded);
    }

    std::optional<std::pair<Stage, Outcome>> newestDiagnostic(Date now = t1) {
        const auto records = rig.observer->captureDiagnostics(now);
        if (records.empty()) return std::nullopt;
        return std::pair{records.back().stage, records.back().outcome};
    }

    CaptureRig rig;
};

enum class Screen { kept, cleared, fresh };
enum class Diagnostics { unchanged, emptied, added };

struct ExitCase {
    const char* name;
    std::function<void(CaptureRig&, ObservationCapturePolicy& passed)> arrange;
    std::optional<ScreenObserverError> thrown;
    size_t observations;
    Availability availability;
    std::optional<Coverage> coverage;  // absent: unchanged
    Screen screen;
    Diagnostics diagnostics;
    std::optional<std::pair<Stage, Outcome>> newest;  // the record added
    std::optional<std::optional<Outcome>> foregroundOutcome;  // outer absent: unchanged
    bool otherAppRead;  // whether this call's read of another application was noted
};

void seedUnsupported(CaptureRig& rig) {
    rig.reader->answer([](const std::function<void()>&) -> AccessibilityWindowContent {
        throw ScreenObserverError::accessibilityUnsupported();
    });
    EXPECT_THROW(rig.capture(t0.addingSeconds(1)), ScreenObserverError);
    rig.reader->answer(CaptureRig::window("Inbox", "Hello world"));
}

// Runs `action` while the read is under way.
void duringRead(CaptureRig& rig, std::function<void(CaptureRig&)> action) {
    rig.reader->answer([&rig, action](const std::function<void()>&) {
        action(rig);
        return CaptureRig::window("Inbox", "Hello world again");
    });
}

AccessibilityWindowContent withLinkLabel(std::string label) {
    AccessibilityWindowContent content = CaptureRig::window("Inbox", "Hello world again");
    content.links.push_back(ObservationLink{"https://example.com/a", std::move(label), ObservationLinkOrigin::accessibilityTarget});
    return content;
}

TEST_F(ForegroundCapture, EveryExit) {
    using E = ScreenObserverError;
    const auto content = [](AccessibilityWindowContent window) {
        return [window](CaptureRig& rig, ObservationCapturePolicy&) { rig.reader->answer(window); };
    };
    const auto readThrows = [](auto error) {
        return [error](CaptureRig& rig, ObservationCapturePolicy&) {
            rig.reader->answer([error](const std::function<void()>&) -> AccessibilityWindowContent { throw error; });
        };
    };
    const std::pair privacy{Stage::privacy, Outcome::privacyHold};
    const std::optional<Outcome> cleared = std::optional<Outcome>{};

    const ExitCase cases[] = {
        {"policy revision moved", [](CaptureRig& rig, ObservationCapturePolicy&) { rig.changePolicy([](auto&) {}); }, {}, 0,
         Availability::temporarilyUnavailable, {}, Screen::cleared, Diagnostics::unchanged, {}, {}, false},
        {"paused", [](CaptureRig&, ObservationCapturePolicy& passed) { passed.isEnabled = false; }, {}, 0,
         Availability::paused, Coverage::unavailable, Screen::cleared, Diagnostics::emptied, {}, cleared, false},
        {"locked", [](CaptureRig& rig, ObservationCapturePolicy&) { rig.lockState->locked.set(true); }, E::screenLocked(), 0, Availability::locked,
         Coverage::unavailable, Screen::cleared, Diagnostics::emptied, {}, cleared, false},
        {"no frontmost application", [](CaptureRig& rig, ObservationCapturePolicy&) { rig.frontmost->application.set(std::nullopt); }, {}, 0,
         Availability::noReadableWindow, Coverage::unavailable, Screen::cleared, Diagnostics::added,
         std::pair{Stage::reader, Outcome::noWindow}, {}, false},
        {"other lookup error", [](CaptureRig& rig, ObservationCapturePolicy&) { rig.frontmost->error.set(E::accessibilityTimedOut()); },
         E::accessibilityTimedOut(), 0, Availability::ready, {}, Screen::kept, Diagnostics::unchanged, {}, {}, false},
        {"no permission", [](CaptureRig& rig, ObservationCapturePolicy&) { rig.permission->granted.set(false); }, E::accessibilityPermissionDenied(),
         0, Availability::permissionRequired, Coverage::unavailable, Screen::cleared, Diagnostics::unchanged, {}, {}, true},
        {"own application",
         [](CaptureRig& rig, ObservationCapturePolicy&) { rig.frontmost->application.set(CaptureRig::app(9, "Tarvik", "COM.vostrand.tarvik")); }, {}, 0,
         Availability::ownWindow, Coverage::unavailable, Screen::cleared, Diagnostics::unchanged, {}, {}, false},
        {"secure input", [](CaptureRig& rig, ObservationCapturePolicy&) { rig.secureInput->active.set(true); }, {}, 0, Availability::privacyHold,
         Coverage::unavailable, Screen::cleared, Diagnostics::added, privacy, cleared, true},
        {"blocked application",
         [](CaptureRig&, ObservationCapturePolicy& passed) { passed.blockedApplications.push_back({std::nullopt, " MAIL "}); },
         {}, 0, Availability::privacyHold, Coverage::unavailable, Screen::cleared, Diagnostics::added, privacy, cleared, true},
        {"known unreadable", [](CaptureRig& rig, ObservationCapturePolicy&) { seedUnsupported(rig); }, {}, 0, Availability::noReadableWindow, Coverage::unavailable,
         Screen::cleared, Diagnostics::added, std::pair{Stage::reader, Outcome::unsupportedOperation},
         Outcome::unsupportedOperation, true},
        {"locked during the read", [](CaptureRig& rig, ObservationCapturePolicy&) { duringRead(rig, [](auto& r) { r.lockState->locked.set(true); }); },
         E::screenLocked(), 0, Availability::locked, Coverage::unavailable, Screen::cleared, Diagnostics::emptied, {},
         cleared, false},
        {"application switched during the read",
         [](CaptureRig& rig, ObservationCapturePolicy&) {
             duringRead(rig, [](auto& r) { r.observer->handle(ScreenObserverEvent::activeApplicationChanged); });
         },
         {}, 0, Availability::temporarilyUnavailable, Coverage::unavailable, Screen::cleared, Diagnostics::unchanged, {}, {},
         false},
        {"secure input during the read",
         [](CaptureRig& rig, ObservationCapturePolicy&) { duringRead(rig, [](auto& r) { r.secureInput->active.set(true); }); }, {}, 0,
         Availability::privacyHold, Coverage::unavailable, Screen::cleared, Diagnostics::added, privacy, cleared, true},
        {"permission lost during the read",
         [](CaptureRig& rig, ObservationCapturePolicy&) { duringRead(rig, [](auto& r) { r.permission->granted.set(false); }); },
         E::accessibilityPermissionDenied(), 0, Availability::permissionRequired, Coverage::unavailable, Screen::cleared,
         Diagnostics::unchanged, {}, {}, true},
        {"frontmost lookup fails after the read",
         [](CaptureRig& rig, ObservationCapturePolicy&) { duringRead(rig, [](auto& r) { r.frontmost->application.set(std::nullopt); }); }, {}, 0,
         Availability::temporarilyUnavailable, {}, Screen::cleared, Diagnostics::unchanged, {}, {}, true},
        {"another run of the application after the read",
         [](CaptureRig& rig, ObservationCapturePolicy&) {
             duringRead(rig, [](auto& r) { r.frontmost->application.set(CaptureRig::app(100, "Mail", "org.example.mail", Date{900})); });
         },
         {}, 0, Availability::temporarilyUnavailable, {}, Screen::cleared, Diagnostics::unchanged, {}, {}, true},
        {"paused during the read",
         [](CaptureRig& rig, ObservationCapturePolicy&) {
             duringRead(rig, [](auto& r) { r.changePolicy([](auto& p) { p.isEnabled = false; }, false); });
         },
         {}, 0, Availability::paused, Coverage::unavailable, Screen::cleared, Diagnostics::unchanged, {}, {}, true},
        {"blocked during the read",
         [](CaptureRig& rig, ObservationCapturePolicy&) {
             duringRead(rig, [](auto& r) {
                 r.changePolicy([](auto& p) { p.blockedApplications.push_back({"org.example.mail", "Post"}); }, false);
             });
         },
         {}, 0, Availability::privacyHold, Coverage::unavailable, Screen::cleared, Diagnostics::added, privacy, cleared, true},
        {"settings changed during the read",
         [](CaptureRig& rig, ObservationCapturePolicy&) { duringRead(rig, [](auto& r) { r.changePolicy([](auto&) {}); }); }, {}, 0, Availability::ready,
         {}, Screen::cleared, Diagnostics::unchanged, {}, {}, true},
        {"private window", content(CaptureRig::window("Private Browsing", "harmless")), {}, 0, Availability::privacyHold,
         Coverage::unavailable, Screen::cleared, Diagnostics::added, privacy, cleared, true},
        {"title refused", content(CaptureRig::window("Your recovery phrase", "harmless")), {}, 0,
         Availability::privacyHold, Coverage::unavailable, Screen::cleared, Diagnostics::added, privacy, cleared, true},
        {"gate closed after the unfold request",
         [](CaptureRig& rig, ObservationCapturePolicy&) {
             rig.reader->answer(CaptureRig::window("Inbox", "Inbox\nMail"));
             rig.reader->acceptsManualAccessibility.setHook([&rig] { rig.secureInput->active.set(true); });
         },
         {}, 0, Availability::privacyHold, Coverage::unavailable, Screen::cleared, Diagnostics::added, privacy, cleared, true},
        {"folded tree", content(CaptureRig::window("Inbox", " Inbox \n\nMAIL")), {}, 0, Availability::noReadableWindow,
         Coverage::unavailable, Screen::cleared, Diagnostics::added, std::pair{Stage::reader, Outcome::foldedTree},
         Outcome::foldedTree, true},
        {"gate closed after the first-read request",
         [](CaptureRig& rig, ObservationCapturePolicy&) {
             rig.frontmost->application.set(CaptureRig::app(200, "Notes", "org.example.notes"));
             rig.reader->acceptsManualAccessibility.setHook([&rig] { rig.permission->granted.set(false); });
         },
         E::accessibilityPermissionDenied(), 0, Availability::permissionRequired, Coverage::unavailable, Screen::cleared,
         Diagnostics::unchanged, {}, {}, true},
        {"text refused", content(CaptureRig::window("Checkout", "Card number\nCVV\nExpiry")), {}, 0,
         Availability::privacyHold, Coverage::unavailable, Screen::cleared, Diagnostics::added, privacy, cleared, true},
        {"provenance refused", content(withLinkLabel("seed phrase backup")), {}, 0, Availability::privacyHold, {},
         Screen::cleared, Diagnostics::unchanged, {}, {}, true},
        {"unchanged", content(CaptureRig::window("Inbox", "  hello   WORLD ")), {}, 0, Availability::ready,
         Coverage::complete, Screen::fresh, Diagnostics::added,
         std::pair{Stage::deduplication, Outcome::unchangedReadableContent}, Outcome::unchangedReadableContent, true},
        {"new text", content(CaptureRig::window("Inbox", "Hello again")), {}, 1, Availability::ready, Coverage::complete,
         Screen::fresh, Diagnostics::added, std::pair{Stage::persistence, Outcome::persistencePending},
         Outcome::persistencePending, true},
        {"page refused", readThrows(BrowserDomainRejection(BrowserDomainRejection::Case::blockedOrUnknown)), {}, 0,
         Availability::privacyHold, Coverage::unavailable, Screen::cleared, Diagnostics::added, privacy, cleared, true},
        {"gate closed before the retry",
         [](CaptureRig& rig, ObservationCapturePolicy&) {
             rig.reader->answer([&rig](const std::function<void()>& beforeRetry) -> AccessibilityWindowContent {
                 rig.lockState->locked.set(true);
                 beforeRetry();
                 return CaptureRig::window("Inbox", "never kept");
             });
         },
         E::screenLocked(), 0, Availability::locked, Coverage::unavailable, Screen::cleared, Diagnostics::emptied, {}, cleared,
         false},
        {"retried read failed", readThrows(AccessibilityRetriedReadError(E::accessibilityTimedOut())),
         E::accessibilityTimedOut(), 0, Availability::temporarilyUnavailable, Coverage::unavailable, Screen::cleared,
         Diagnostics::added, std::pair{Stage::reader, Outcome::timedOut}, Outcome::timedOut, true},
        {"no accessible window", readThrows(E::noAccessibleWindow()), {}, 0, Availability::noReadableWindow,
         Coverage::unavailable, Screen::cleared, Diagnostics::added, std::pair{Stage::reader, Outcome::noWindow},
         Outcome::noWindow, true},
        {"read error", readThrows(E::accessibilityAppUnresponsive()), E::accessibilityAppUnresponsive(), 0,
         Availability::noReadableWindow, Coverage::unavailable, Screen::cleared, Diagnostics::added,
         std::pair{Stage::reader, Outcome::timedOut}, Outcome::timedOut, true},
        {"read error with permission gone",
         [](CaptureRig& rig, ObservationCapturePolicy&) {
             rig.reader->answer([&rig](const std::function<void()>&) -> AccessibilityWindowContent {
                 rig.permission->granted.set(false);
                 throw E::accessibilityElementInvalidated();
             });
         },
         E::accessibilityPermissionDenied(), 0, Availability::permissionRequired, Coverage::unavailable, Screen::cleared,
         Diagnostics::unchanged, {}, {}, true},
        {"foreign error", readThrows(std::runtime_error("bus closed")), E::accessibilityReadFailed("bus closed"), 0,
         Availability::temporarilyUnavailable, Coverage::unavailable, Screen::cleared, Diagnostics::added,
         std::pair{Stage::reader, Outcome::readFailed}, Outcome::readFailed, true},
    };

    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureRig rig;
        rig.frontmost->application.set(mail());
        rig.reader->answer(CaptureRig::window("Inbox", "Hello world"));
        const auto seeded = rig.capture(t0);
        ASSERT_EQ(seeded.size(), 1u);
        rig.observer->didStore(seeded);
        ObservationCapturePolicy passed = rig.policy();
        c.arrange(rig, passed);
        const auto screenBefore = rig.observer->currentScreenContext();
        const auto coverageBefore = rig.observer->currentCaptureCoverage();
        const auto diagnosticsBefore = rig.observer->captureDiagnostics(t1);
        const auto outcomeBefore = rig.observer->latestForegroundCaptureOutcome("Mail");
        const auto otherAppBefore = rig.observer->lastOtherAppRead();

        std::vector<Observation> result;
        try {
            result = rig.observer->observations(passed, t1, {});
            EXPECT_FALSE(c.thrown) << "nothing was thrown";
        } catch (const ScreenObserverError& error) {
            EXPECT_EQ(std::optional(error), c.thrown);
        }
        EXPECT_EQ(result.size(), c.observations);
        EXPECT_EQ(rig.observer->currentCaptureAvailability(), c.availability);
        EXPECT_EQ(rig.observer->currentCaptureCoverage(), c.coverage.value_or(coverageBefore));
        const auto screen = rig.observer->currentScreenContext();
        switch (c.screen) {
            case Screen::kept: EXPECT_EQ(screen, screenBefore); break;
            case Screen::cleared: EXPECT_EQ(screen, std::nullopt); break;
            case Screen::fresh:
                ASSERT_TRUE(screen);
                EXPECT_EQ(screen->capturedAt, t1);
                break;
        }
        const auto diagnostics = rig.observer->captureDiagnostics(t1);
        switch (c.diagnostics) {
            case Diagnostics::unchanged: EXPECT_EQ(diagnostics, diagnosticsBefore); break;
            case Diagnostics::emptied: EXPECT_TRUE(diagnostics.empty()); break;
            case Diagnostics::added:
                ASSERT_FALSE(diagnostics.empty());
                EXPECT_EQ((std::pair{diagnostics.back().stage, diagnostics.back().outcome}), c.newest);
                EXPECT_EQ(diagnostics.back().lastOccurredAt, t1);
                break;
        }
        EXPECT_EQ(rig.observer->latestForegroundCaptureOutcome("Mail"), c.foregroundOutcome.value_or(outcomeBefore));
        if (c.otherAppRead) {
            EXPECT_EQ(rig.observer->lastOtherAppRead(), (CompanionOtherAppRead{c.availability, t1}));
        } else {
            EXPECT_EQ(rig.observer->lastOtherAppRead(), otherAppBefore);
        }
    }
}

TEST_F(ForegroundCapture, ObservationFields) {
    AccessibilityWindowContent content = CaptureRig::window("Inbox token: abcdefghijklmnopqrstuvwx", "  Fresh text\nline two ");
    content.captureContext = CaptureContext{.spans = {{2, 10, CaptureContext::Kind::content}}, .limitations = {}};
    content.documentURL = "https://mail.example.com/inbox";
    rig.reader->answer(content);
    const auto result = rig.capture(t1);
    ASSERT_EQ(result.size(), 1u);
    const Observation& observation = result.front();
    EXPECT_EQ(observation.id, "obs-2");
    EXPECT_EQ(observation.timestamp, t1);
    EXPECT_EQ(observation.appName, "Mail");
    EXPECT_EQ(observation.windowName.find("abcdefghijklmnopqrstuvwx"), std::string::npos);  // masked title
    EXPECT_EQ(observation.text, "Fresh text\nline two");
    EXPECT_EQ(observation.source, "accessibility");
    EXPECT_EQ(observation.sourceMetadata.bundleIdentifier, "org.example.mail");
    EXPECT_EQ(observation.sourceMetadata.documentURL, "https://mail.example.com/inbox");
    EXPECT_EQ(observation.sourceMetadata.sourceIdentity.windowIdentifier, "w1");
    EXPECT_TRUE(observation.sourceMetadata.textBlocks.empty());  // the text was trimmed
    ASSERT_TRUE(observation.captureContext);
    EXPECT_TRUE(observation.captureContext->spans.empty());
    EXPECT_EQ(observation.captureContext->limitations, std::vector{CaptureContext::Limitation::textTransformed});
    EXPECT_EQ(rig.observer->currentScreenContext()->windowName, observation.windowName);
}

// A window text is stored trimmed whether it is ASCII (trimmed as a view of the read) or not
// (trimmed of Unicode's white space and line ends too).
TEST_F(ForegroundCapture, AWindowTextIsStoredTrimmedWhetherOrNotItIsAscii) {
    const struct {
        const char* read;
        const char* stored;
    } cases[] = {
        {"\t Fresh text\nline two \r\n", "Fresh text\nline two"},
        {"\u00a0 Caf\u00e9 au lait\n\u2028", "Caf\u00e9 au lait"},
    };
    Date at = t1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        rig.reader->answer(CaptureRig::window("Inbox", c.read));
        const auto result = rig.capture(at);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result.front().text, c.stored);
        at = at.addingSeconds(15);
    }
}

// A front window that stops answering holds the poll up to the read's limit: its capture is dated
// when its text was read, never when the poll began.
TEST_F(ForegroundCapture, ACaptureIsDatedWhenItsTextWasRead) {
    rig.clock->set(t1);
    rig.reader->answer([this](const std::function<void()>&) {
        rig.clock->advance(11);
        return CaptureRig::window("Inbox", "Written while the poll waited");
    });
    const auto result = rig.capture(t1);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result.front().timestamp, t1.addingSeconds(11));
    EXPECT_EQ(rig.observer->currentScreenContext()->capturedAt, t1.addingSeconds(11));
}

TEST_F(ForegroundCapture, UnchangedTextAndMetadata) {
    // Case and spacing alone leave the text unchanged; one more link makes it new.
    rig.reader->answer(CaptureRig::window("Inbox", "HELLO    world"));
    EXPECT_TRUE(rig.capture(t1).empty());
    rig.reader->answer(withLinkLabel("A link"));
    EXPECT_EQ(rig.capture(t1).size(), 1u);
}

TEST_F(ForegroundCapture, UnreportedCapturesAreOfferedAgain) {
    rig.reader->answer(CaptureRig::window("Inbox", "Second text"));
    const auto first = rig.capture(t1);
    const auto second = rig.capture(t1.addingSeconds(15));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first.front().id, second.front().id);
    // The first one was superseded: reporting it stored moves no baseline.
    rig.observer->didStore(first);
    const auto third = rig.capture(t1.addingSeconds(30));
    ASSERT_EQ(third.size(), 1u);
    // A failed report offers the text again; a stored one makes it the baseline.
    rig.observer->didFailToStore(third, t1.addingSeconds(30));
    const auto fourth = rig.capture(t1.addingSeconds(45));
    ASSERT_EQ(fourth.size(), 1u);
    rig.observer->didStore(fourth);
    EXPECT_TRUE(rig.capture(t1.addingSeconds(60)).empty());
}

TEST_F(ForegroundCapture, PendingCapturesAreBounded) {
    for (int i = 0; i < 501; ++i) {
        rig.reader->answer(CaptureRig::window("Window " + std::to_string(i), "Text of window " + std::to_string(i)));
        ASSERT_EQ(rig.capture(t1).size(), 1u);
    }
    // Reporting every capture stores at most the 500 still pending.
    int stored = 0;
    for (int i = 2; i <= 502; ++i) {
        const std::string id = "obs-" + std::to_string(i);
        rig.observer->didStore({Observation{.id = id, .timestamp = t1, .appName = "Mail", .windowName = "", .text = "",
                                            .captureContext = {}, .source = "accessibility", .sourceMetadata = {}}});
    }
    for (const auto& record : rig.observer->captureDiagnostics(t1)) {
        if (record.outcome == Outcome::stored) stored += record.count;
    }
    EXPECT_EQ(stored, 500 + 1);  // the seed's own record, and 500 of the 501
}

TEST_F(ForegroundCapture, FirstReadOfANewRunAsksForTheFullTreeAndKeepsTheRead) {
    rig.frontmost->application.set(CaptureRig::app(200, "Notes", "org.example.notes"));
    rig.reader->answer(CaptureRig::window("Notes", "A note"));
    const int before = rig.reader->manualAccessibilityRequests();
    EXPECT_EQ(rig.capture(t1).size(), 1u);
    EXPECT_EQ(rig.reader->manualAccessibilityRequests(), before + 1);
    rig.reader->answer(CaptureRig::window("Notes", "Another note"));
    EXPECT_EQ(rig.capture(t1).size(), 1u);
    EXPECT_EQ(rig.reader->manualAccessibilityRequests(), before + 1);
}

TEST_F(ForegroundCapture, FoldedTreesAreReadAgainAndUnfoldingIsSpaced) {
    rig.reader->answer(CaptureRig::window("Inbox", "Inbox\nMail"));
    rig.reader->acceptsManualAccessibility.set(false);
    EXPECT_TRUE(rig.capture(t1).empty());
    EXPECT_EQ(rig.observer->captureDiagnostics(t1).back().retryResult, CaptureRetryResult::failed);
    EXPECT_TRUE(rig.capture(t1.addingSeconds(10)).empty());
    EXPECT_EQ(rig.observer->captureDiagnostics(t1).back().retryResult, CaptureRetryResult::suppressed);
    EXPECT_EQ(rig.reader->reads(), 3);  // each call reads again

    // Whitespace alone is a folded tree too: nothing but names is left after trimming.
    rig.reader->answer(CaptureRig::window("Inbox", " \n\t "));
    EXPECT_TRUE(rig.capture(t1.addingSeconds(60)).empty());
    EXPECT_EQ(rig.observer->latestForegroundCaptureOutcome("mail"), Outcome::foldedTree);
}

TEST_F(ForegroundCapture, AnUnfoldedTreeIsReadAgainInTheSamePoll) {
    rig.reader->answer(CaptureRig::window("Inbox", "Inbox\nMail"));
    // The page appears once the switch was accepted.
    rig.reader->acceptsManualAccessibility.setHook(
        [this] { rig.reader->answer(CaptureRig::window("Inbox", "Inbox\nMail\nQuarterly notes")); });
    const int reads = rig.reader->reads();
    const std::vector<Observation> kept = rig.capture(t1);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].text, "Inbox\nMail\nQuarterly notes");
    EXPECT_EQ(rig.reader->reads(), reads + 2);

    // Still folded after the switch: one more read, recorded as a folded tree whose switch worked.
    rig.frontmost->application.set(CaptureRig::app(200, "Notes", "org.example.notes"));
    rig.reader->acceptsManualAccessibility.setHook([] {});
    rig.reader->answer(CaptureRig::window("Notes", "Notes"));
    EXPECT_TRUE(rig.capture(t1.addingSeconds(60)).empty());
    EXPECT_EQ(rig.reader->reads(), reads + 4);
    EXPECT_EQ(rig.observer->captureDiagnostics(t1.addingSeconds(60)).back().retryResult, CaptureRetryResult::succeeded);
}

TEST_F(ForegroundCapture, UnsupportedApplicationsAreNotReadForAnHour) {
    seedUnsupported(rig);
    const int reads = rig.reader->reads();
    EXPECT_TRUE(rig.capture(t1).empty());
    EXPECT_EQ(rig.reader->reads(), reads);
    EXPECT_TRUE(rig.capture(t0.addingSeconds(1 + 3600)).size() <= 1);
    EXPECT_EQ(rig.reader->reads(), reads + 1);
}

TEST_F(ForegroundCapture, BrowsersGetTheBlockedWebsites) {
    rig.frontmost->application.set(CaptureRig::app(300, "Firefox", "org.mozilla.firefox"));
    rig.changePolicy([](auto& p) { p.blockedDomains = {"news.example"}; }, false);
    rig.reader->answer(CaptureRig::window("Page", "Text"));
    rig.capture(t1);
    const auto policies = rig.reader->domainPolicies();
    EXPECT_EQ(policies.back().blockedDomains, std::vector<std::string>{"news.example"});
    EXPECT_TRUE(policies.back().isCurrent());
    rig.changePolicy([](auto&) {});
    EXPECT_FALSE(policies.back().isCurrent());
    EXPECT_TRUE(policies.front().blockedDomains.empty());  // Mail is no browser
}

// A window read with everything masking, the source checks and the text key look at: a title
// with a secret, a document address, a link with a label, a text block and a capture context.
AccessibilityWindowContent fullRead() {
    AccessibilityWindowContent content =
        CaptureRig::window("Inbox token: abcdefghijklmnopqrstuvwx", "Hello world, see https://docs.example.com/page");
    content.documentURL = "https://mail.example.com/inbox";
    content.links.push_back(ObservationLink{"https://example.com/a", "A link", ObservationLinkOrigin::accessibilityTarget});
    content.textBlocks.push_back(ObservationTextBlock{.localID = "b1", .start = 0, .length = 11, .role = "AXStaticText",
                                                      .subrole = std::nullopt, .label = "Greeting",
                                                      .exposedAttribute = "AXValue", .author = std::nullopt,
                                                      .authoredAt = std::nullopt});
    content.captureContext = CaptureContext{.spans = {{0, 11, CaptureContext::Kind::content}}, .limitations = {}};
    return content;
}

struct RereadCase {
    const char* name;
    std::function<void(FrontmostApplicationContext&, AccessibilityWindowContent&)> edit;
};

// What a capture left: its observations without their ids, the screen, the availability and the
// diagnostic it recorded.
struct CaptureResult {
    std::vector<Observation> observations;
    std::optional<CurrentScreenContext> screen;
    std::optional<Availability> availability;
    Coverage coverage;
    std::optional<std::pair<Stage, Outcome>> newest;

    bool operator==(const CaptureResult&) const = default;
};

CaptureResult captured(CaptureRig& rig, Date now) {
    CaptureResult result{rig.capture(now), rig.observer->currentScreenContext(), rig.observer->currentCaptureAvailability(),
                         rig.observer->currentCaptureCoverage(), std::nullopt};
    for (Observation& observation : result.observations) observation.id.clear();
    const auto records = rig.observer->captureDiagnostics(now);
    if (!records.empty() && records.back().lastOccurredAt == now) {
        result.newest = std::pair{records.back().stage, records.back().outcome};
    }
    return result;
}

// A read equal to the one before is not masked again; one that differs in anything masking, the
// source checks, the text key or the outcome look at gives what an observer that never saw the
// earlier read makes of it, with the same text stored.
TEST(ForegroundCaptureOfAnEarlierRead, GivesWhatAFreshReadGives) {
    const std::vector<RereadCase> cases = {
        {"the same read", [](auto&, auto&) {}},
        {"one more word", [](auto&, auto& c) { c.text += " again"; }},
        {"another title", [](auto&, auto& c) { c.windowName = "Sent"; }},
        {"another secret in the title", [](auto&, auto& c) { c.windowName = "Inbox token: zyxwvutsrqponmlkjihgfedcba"; }},
        {"a private-browsing title", [](auto&, auto& c) { c.windowName = "Inbox (Private Browsing)"; }},
        {"another document address", [](auto&, auto& c) { c.documentURL = "https://mail.example.com/sent"; }},
        {"another link label", [](auto&, auto& c) { c.links[0].label = "Another link"; }},
        {"a link label holding a recovery phrase", [](auto&, auto& c) { c.links[0].label = "recovery phrase"; }},
        {"another text block label", [](auto&, auto& c) { c.textBlocks[0].label = "Salutation"; }},
        {"a secret in the text", [](auto&, auto& c) { c.text += " password: hunter22"; }},
        {"a recovery phrase in the text", [](auto&, auto& c) { c.text += " recovery phrase"; }},
        {"a text that folds away", [](auto&, auto& c) { c.text = "Inbox"; }},
        {"another capture context", [](auto&, auto& c) { c.captureContext->spans[0].length = 5; }},
        {"another window", [](auto&, auto& c) { c.windowIdentifier = "w2"; }},
        {"a read cut short by its limit", [](auto&, auto& c) { c.readStatistics->reachedNodeLimit = true; }},
        {"another run of the process", [](auto& a, auto&) { a.processStartedAt = Date{600}; }},
        {"another bundle identifier", [](auto& a, auto&) { a.bundleIdentifier = "org.example.mail2"; }},
        {"another application name", [](auto& a, auto&) { a.appName = "Mail Beta"; }},
    };
    for (const RereadCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrontmostApplicationContext application = mail();
        AccessibilityWindowContent content = fullRead();
        c.edit(application, content);

        // Has read the window before, stored it and found it unchanged since.
        CaptureRig seen;
        seen.frontmost->application.set(mail());
        seen.reader->answer(fullRead());
        const auto stored = seen.capture(t0);
        ASSERT_EQ(stored.size(), 1u);
        seen.observer->didStore(stored);
        ASSERT_TRUE(seen.capture(t0.addingSeconds(5)).empty());

        // Knows the stored text only, as after a restart; its first read is of another window.
        CaptureRig fresh;
        fresh.frontmost->application.set(mail());
        fresh.reader->answer(CaptureRig::window("Drafts", "Another window's text"));
        ASSERT_EQ(fresh.capture(t0.addingSeconds(5)).size(), 1u);
        fresh.observer->restoreStoredObservations(stored);

        for (CaptureRig* rig : {&seen, &fresh}) {
            rig->frontmost->application.set(application);
            rig->reader->answer(content);
        }
        const CaptureResult expected = captured(fresh, t1);
        EXPECT_EQ(captured(seen, t1), expected);
        // And again, now that both have read it.
        EXPECT_EQ(captured(seen, t1.addingSeconds(5)), captured(fresh, t1.addingSeconds(5)));
    }
}

// The unchanged-text check still decides after an equal read: a text forgotten, cleared or never
// stored is offered again.
TEST(ForegroundCaptureOfAnEarlierRead, StillMeetsTheStoredTexts) {
    const std::vector<std::pair<const char*, std::function<void(CaptureRig&, const std::vector<Observation>&)>>> cases = {
        {"forgotten", [](CaptureRig& rig, const auto&) { rig.observer->forgetTextHashes("Mail"); }},
        {"cleared", [](CaptureRig& rig, const auto&) { rig.observer->clearStoredObservations(t0, t1); }},
        {"failed to store", [](CaptureRig& rig, const auto& observations) { rig.observer->didFailToStore(observations, t0); }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        CaptureRig rig;
        rig.frontmost->application.set(mail());
        rig.reader->answer(fullRead());
        const auto first = rig.capture(t0);
        ASSERT_EQ(first.size(), 1u);
        if (std::string_view(name) != "failed to store") {
            rig.observer->didStore(first);
            ASSERT_TRUE(rig.capture(t0.addingSeconds(5)).empty());
        }
        change(rig, first);
        const auto again = rig.capture(t1);
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again.front().text, first.front().text);
        EXPECT_EQ(again.front().windowName, first.front().windowName);
        EXPECT_EQ(again.front().sourceMetadata, first.front().sourceMetadata);
        EXPECT_EQ(rig.observer->currentScreenContext()->capturedAt, t1);
    }
}

TEST(ForegroundCaptureWithoutPolicySource, ThePassedPolicyHoldsThroughout) {
    CaptureRig rig(/*withPolicySource=*/false);
    rig.frontmost->application.set(mail());
    rig.reader->answer(CaptureRig::window("Inbox", "Hello"));
    ObservationCapturePolicy policy;
    policy.revision = 7;
    EXPECT_EQ(rig.observer->observations(policy, t0, {}).size(), 1u);
    EXPECT_TRUE(rig.reader->domainPolicies().back().isCurrent());
}

}  // namespace
}  // namespace tarvik
