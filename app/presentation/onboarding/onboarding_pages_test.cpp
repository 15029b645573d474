#include "presentation/onboarding/onboarding_pages.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using S = OnboardingStep;

OnboardingFlowModel flowOn(OnboardingStep step, OnboardingStepStatus status,
                           std::optional<AssistantSource> source = AssistantSource::chatGPT) {
    OnboardingFlowModel flow = OnboardingFlowModel::make(status, OnboardingReason::firstRun, source, step);
    flow.steps = {S::welcome, S::choose, S::codex, S::key, S::screenAwareness, S::blockedApplications, S::firstResult,
                  S::finish};
    flow.currentIndex = OnboardingSteps::canonicalIndex(step);
    flow.updateStatus(status);
    return flow;
}

TEST(OnboardingPagesTest, TheContinueButtonFollowsThePageAndItsGate) {
    struct Case {
        OnboardingStep step;
        OnboardingStepStatus status;
        // The page says screen reading is still off.
        bool stillOff;
        OnboardingContinueButton expected;
    };
    const OnboardingStepStatus none{};
    const OnboardingStepStatus ready{.codexReady = true};
    const OnboardingStepStatus granted{.accessibilityGranted = true};
    const OnboardingStepStatus both{true, true};
    const Case cases[] = {
        {S::welcome, none, false, {true, "Get Started", true}},
        {S::choose, none, false, {false, "Continue", false}},
        {S::codex, none, false, {true, "Continue", false}},
        {S::codex, ready, false, {true, "Continue", true}},
        {S::key, none, false, {true, "Continue", false}},
        {S::screenAwareness, none, false, {true, "Allow Access", true}},
        {S::screenAwareness, none, true, {true, "Check Again", true}},
        {S::screenAwareness, granted, true, {true, "Continue", true}},
        {S::blockedApplications, none, false, {true, "Continue", true}},
        {S::firstResult, none, false, {true, "Continue", true}},
        {S::finish, ready, false, {true, "Open Tarvik", false}},
        {S::finish, both, false, {true, "Open Tarvik", true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnboardingPages::continueButton(flowOn(c.step, c.status), c.stillOff), c.expected)
            << rawValue(c.step) << " stillOff=" << c.stillOff;
    }
}

TEST(OnboardingPagesTest, TheFinishPageListsWhatIsMissingInOrder) {
    struct Case {
        std::optional<AssistantSource> source;
        OnboardingStepStatus status;
        bool skipped;
        std::vector<OnboardingUnresolvedItem> expected;
    };
    const OnboardingUnresolvedItem access{"access", "Screen Reading", "Access is off"};
    const Case cases[] = {
        {AssistantSource::chatGPT, {}, false, {{"codex", "ChatGPT", "Not connected"}, access}},
        {std::nullopt, {}, false, {{"codex", "ChatGPT", "Not connected"}, access}},
        {AssistantSource::anthropic, {.accessibilityGranted = true}, false, {{"codex", "Key", "Not connected"}}},
        {AssistantSource::key, {}, true, {access}},
        {AssistantSource::key, {true, true}, false, {}},
    };
    for (const Case& c : cases) {
        OnboardingFlowModel flow = flowOn(S::finish, c.status, c.source);
        flow.assistantSource = c.source;
        flow.skippedKey = c.skipped;
        EXPECT_EQ(OnboardingPages::unresolvedItems(flow), c.expected);
    }
}

TEST(OnboardingPagesTest, CodexRowsFollowTheSignInNotWhetherTheBrainMayBeUsedNow) {
    using SignIn = OnboardingCodexRows::SignIn;
    struct Case {
        CodexHealthState health;
        OnboardingCodexRows expected;
    };
    const Case cases[] = {
        {CodexHealthState::Ready{}, {true, SignIn::signedIn, std::nullopt, std::nullopt}},
        {CodexHealthState::UsageLimited{}, {true, SignIn::signedIn, std::nullopt, std::nullopt}},
        {CodexHealthState::Recovering{}, {true, SignIn::waiting, std::nullopt, std::nullopt}},
        {CodexHealthState::KeyRejected{}, {true, SignIn::waiting, std::nullopt, std::nullopt}},
        {CodexHealthState::SignedOut{}, {true, SignIn::notYet, std::nullopt, CodexSetupAction::signIn}},
        {CodexHealthState::NotInstalled{}, {false, SignIn::notYet, CodexSetupAction::install, std::nullopt}},
        {CodexHealthState::CodexOutdated{}, {false, SignIn::notYet, CodexSetupAction::install, std::nullopt}},
    };
    for (const Case& c : cases) EXPECT_EQ(OnboardingPages::codexRows(c.health), c.expected);
    EXPECT_EQ(OnboardingPages::signInDetail(SignIn::waiting), "Waiting\u2026");
}

TEST(OnboardingPagesTest, ListHeightsMoveARowBetweenListsWithoutChangingTheCard) {
    struct Case {
        int64_t s, b;
        OnboardingListHeights expected;
    };
    const Case cases[] = {
        {0, 0, {0, 1, 0}},   {0, 4, {0, 4, 0}},     {0, 7, {0, 5.5, 0}},   {3, 0, {3, 1, 0}},
        {6, 0, {4.5, 1, 0.5}}, {2, 2, {2, 2, 1}},   {5, 3, {3.5, 2.5, 0}}, {3, 4, {3, 2.5, 0.5}},
        {1, 10, {1, 4.5, 0.5}}, {2, 1, {2, 1, 1}},  {10, 1, {4.5, 1, 0.5}},
    };
    for (const Case& c : cases) {
        const OnboardingListHeights heights = OnboardingPages::listHeights(c.s, c.b);
        EXPECT_EQ(heights, c.expected) << c.s << "," << c.b;
        if (c.s > 0) {
            EXPECT_EQ(heights.suggested + heights.blocked + heights.spare, std::min<double>(c.s + c.b, 5) + 1);
        }
    }
    EXPECT_EQ(OnboardingPages::blockAllLabel(1), "Block All 1 suggested app");
    EXPECT_EQ(OnboardingPages::blockAllLabel(3), "Block All 3 suggested apps");
}

TEST(OnboardingPagesTest, WelcomeRowsComeFromTheSampleWithTheirTracksAndApplications) {
    const std::vector<OnboardingSampleRow> rows = OnboardingPages::welcomeRows(Date{1'789'000'000}, "UTC");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, "Fix notarization failure on build 214");
    EXPECT_EQ(rows[1].title, "Send the August invoices to Brenna");
    EXPECT_EQ(rows[2].title, "Book a passport renewal appointment");
    EXPECT_EQ(rows[0].appName, "GNOME Builder");
    EXPECT_EQ(rows[1].bundleIdentifier, "org.mozilla.Thunderbird");
    for (const OnboardingSampleRow& row : rows) {
        EXPECT_EQ(row.trackTitle.has_value(), row.tint != "gray") << row.title;
        EXPECT_FALSE(row.age.empty());
    }
}

TEST(OnboardingPagesTest, TheFirstResultCountsOnlyForTheBlockedListItWasFoundWith) {
    const BlockedApplication signal{"org.signal.Signal", "Signal"};
    const BlockedApplication bank{"bank", "Bank"};
    const FirstResult found{"Reply to Ilse", "Thunderbird", "org.mozilla.Thunderbird"};
    OnboardingFlowModel flow = flowOn(S::firstResult, {true, true});
    const auto kept = OnboardingFirstResultPhase::found(found);
    using P = OnboardingFirstResultPhase;
    EXPECT_EQ(OnboardingPages::shownFirstResultPhase(flow, kept, std::vector{signal, bank}, {bank, signal, bank}), kept);
    EXPECT_EQ(OnboardingPages::shownFirstResultPhase(flow, kept, std::vector{signal}, {signal, bank}), P::reading());
    EXPECT_EQ(OnboardingPages::shownFirstResultPhase(flow, std::nullopt, std::nullopt, {}), P::reading());
    flow.skippedKey = true;
    flow.updateStatus({false, true});
    EXPECT_EQ(OnboardingPages::shownFirstResultPhase(flow, kept, std::vector{signal}, {signal}), P::sample());
}

// A look that found nothing is a calm promise; a look whose call failed says so, with the
// assistant's reason where it gave one, and offers to look again.
TEST(OnboardingPagesTest, TheFirstResultHeadingTellsAFailedCallFromAQuietLook) {
    using P = OnboardingFirstResultPhase;
    using H = OnboardingFirstResultHeading;
    EXPECT_EQ(OnboardingPages::firstResultHeading(P::quiet()), (H{"Tarvik is reading now", "Your rows come as you work.", ""}));
    EXPECT_EQ(OnboardingPages::firstResultHeading(P::reading()), (H{"Reading your screen\u2026", "", ""}));
    EXPECT_EQ(OnboardingPages::firstResultHeading(P::unreachable("Codex said: stream disconnected")),
              (H{"Tarvik could not reach the assistant", "Codex said: stream disconnected.", "Try Again"}));
    EXPECT_EQ(OnboardingPages::firstResultHeading(P::unreachable(std::nullopt)),
              (H{"Tarvik could not reach the assistant", "Nothing came back from it.", "Try Again"}));
    // Taken and not answered: the assistant was reached.
    EXPECT_EQ(OnboardingPages::firstResultHeading(P::unanswered("It did not answer within 30 seconds.")),
              (H{"The assistant did not answer in time", "It did not answer within 30 seconds.", "Try Again"}));
}

TEST(OnboardingPagesTest, TheSignInCommandRunsInTheFirstTerminalFound) {
    const std::vector<std::string> command{"codex", "login"};
    const auto only = [](std::string name) { return [name](const std::string& asked) { return asked == name; }; };
    EXPECT_EQ(OnboardingPages::terminalCommand(command, [](const std::string&) { return true; }),
              (std::vector<std::string>{"x-terminal-emulator", "-e", "codex", "login"}));
    EXPECT_EQ(OnboardingPages::terminalCommand(command, only("gnome-terminal")),
              (std::vector<std::string>{"gnome-terminal", "--", "codex", "login"}));
    EXPECT_EQ(OnboardingPages::terminalCommand(command, only("xterm")), std::nullopt);
}

TEST(OnboardingPagesTest, UsageCountsAreMentionedOnlyByABuildThatSendsThem) {
    EXPECT_EQ(OnboardingPages::analyticsLine(true), "Tarvik also sends usage counts and crash reports. Never what it reads.");
    EXPECT_EQ(OnboardingPages::analyticsLine(false), "");
}

TEST(OnboardingPagesTest, ScreenReadingTextsNameTheAssistantsVendor) {
    EXPECT_EQ(OnboardingPages::screenReadingFacts(AssistantSource::key).back(), "Excerpts to OpenRouter");
    EXPECT_EQ(OnboardingPages::screenReadingFacts(AssistantSource::anthropic).back(), "Excerpts to Claude");
    EXPECT_EQ(OnboardingPages::screenReadingFacts(AssistantSource::chatGPT).front(), "Saved on this computer");
}

// Linux has one desktop-wide switch that Tarvik sets: the page says so, and offers the desktop's
// settings only where a program for them is installed.
TEST(OnboardingPagesTest, StillOffTellsWhatIsTrueOnThisDesktop) {
    const OnboardingStillOff bare = OnboardingPages::stillOff({});
    EXPECT_EQ(bare.line, "Tarvik could not switch on your desktop's accessibility.");
    EXPECT_EQ(bare.detail, "One switch lets every app be read, and Tarvik sets it itself. Apps opened before it was on, "
                           "such as Qt apps, need a restart before Tarvik can read them.");
    EXPECT_EQ(bare.settingsCommand, std::nullopt);
    EXPECT_EQ(bare.switchCommand, "gsettings set org.gnome.desktop.interface toolkit-accessibility true")
        << "a way on even without a settings program";
    const OnboardingStillOff gnome =
        OnboardingPages::stillOff({.accessibilitySettingsCommand = std::vector<std::string>{"gnome-control-center", "universal-access"}});
    EXPECT_EQ(gnome.settingsCommand, (std::vector<std::string>{"gnome-control-center", "universal-access"}));
    EXPECT_TRUE(gnome.detail.ends_with(" You can also turn it on in your desktop's accessibility settings."));
}

// The finish page shows the ways in this session has, the launcher always; a missing tray or
// shortcut is said once, in one sentence.
TEST(OnboardingPagesTest, TheFinishPageShowsOnlyTheWaysInThatWork) {
    using Kind = OnboardingFinishTile::Kind;
    struct Case {
        const char* desktop;
        bool tray;
        bool wayland;
        std::vector<Kind> tiles;
        std::optional<std::string> note;
    };
    const Case cases[] = {
        {"KDE under X11", true, false, {Kind::tray, Kind::shortcut, Kind::launcher}, std::nullopt},
        {"GNOME under X11", false, false, {Kind::shortcut, Kind::launcher},
         "This desktop shows no tray, so Tarvik opens its window when it starts."},
        {"KDE under Wayland", true, true, {Kind::tray, Kind::launcher},
         "For a shortcut, set one that runs tarvik in your desktop's keyboard settings."},
        {"GNOME under Wayland", false, true, {Kind::launcher},
         "This desktop shows no tray, so Tarvik opens its window when it starts. For a shortcut, set one that runs "
         "tarvik in your desktop's keyboard settings."},
    };
    for (const Case& c : cases) {
        const SettingsHealthDesktop desktop{.isWaylandSession = c.wayland, .hasTrayHost = c.tray};
        std::vector<Kind> kinds;
        for (const OnboardingFinishTile& tile : OnboardingPages::finishTiles(desktop)) kinds.push_back(tile.kind);
        EXPECT_EQ(kinds, c.tiles) << c.desktop;
        EXPECT_EQ(OnboardingPages::finishNote(desktop), c.note) << c.desktop;
    }
    EXPECT_EQ(OnboardingPages::finishTiles({}).back(),
              (OnboardingFinishTile{Kind::launcher, "App launcher", "App launcher: open Tarvik again to bring its window forward"}));
}

}  // namespace
}  // namespace tarvik
