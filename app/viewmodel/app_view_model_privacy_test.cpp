// Screen-reading permission, pause and the privacy lists, over a real state file: each change
// reaches the capture policy before the save, and a resume whose save fails is put back.

#include <gtest/gtest.h>

#include "capture/capture_privacy.hpp"
#include "foundation/calendar.hpp"
#include "support/assistant_rig.hpp"

namespace tarvik {
namespace {

using testing::AssistantRig;

struct PrivacyRig : AssistantRig {
    PrivacyRig() {
        initialState.preferences.onboardingCompletedVersion = 4;
        initialState.preferences.assistantHasWorked = true;
    }
    AppViewModel& make() {
        AppViewModel::Collaborators c = collaborators();
        // What the capture side was told, and whether the state file already held it then.
        c.capturePreferencesDidChange = [this](const TarvikPreferences& preferences) {
            told.push_back(preferences);
            savedWhenTold.push_back(saved().preferences == preferences);
        };
        c.requestImmediateScreenRefresh = [this] { ++refreshes; };
        c.requestAccessibilityAccess = [this] { return granting; };
        return ViewModelRig::make(std::move(c));
    }
    std::vector<AnalyticsEvent> privacyEvents() const {
        std::vector<AnalyticsEvent> found;
        for (const AnalyticsEvent& event : analytics->events) {
            if (std::holds_alternative<AnalyticsEvent::PrivacyControlUsed>(event.payload) ||
                std::holds_alternative<AnalyticsEvent::PermissionResult>(event.payload)) {
                found.push_back(event);
            }
        }
        return found;
    }
    std::vector<TarvikPreferences> told;
    std::vector<bool> savedWhenTold;
    int refreshes = 0;
    bool granting = true;
};

AnalyticsEvent control(AnalyticsPrivacyControl which, int64_t apps, int64_t domains) {
    return AnalyticsEvent::PrivacyControlUsed{.control = which, .blockedApps = apps, .blockedDomains = domains};
}

TEST(ScreenReadingPauseTest, PausingReachesTheCapturePolicyBeforeTheSave) {
    PrivacyRig rig;
    AppViewModel& model = rig.make();
    const Date now = rig.clock->now();
    EXPECT_FALSE(model.pauseObservation(now, now));
    EXPECT_TRUE(rig.told.empty());

    const Date until{now.secondsSince1970 + 3600};
    EXPECT_TRUE(model.pauseObservation(until, now));
    EXPECT_EQ(model.observationStatus(), ObservationStatus::paused(until));
    EXPECT_EQ(rig.saved().preferences.observationPausedUntil, until);
    ASSERT_FALSE(rig.told.empty());
    EXPECT_EQ(rig.told.back().observationPausedUntil, until);
    EXPECT_FALSE(rig.savedWhenTold.back());
    EXPECT_FALSE(model.capturePolicySnapshot()->policy(now).isEnabled);
    EXPECT_EQ(rig.privacyEvents(), std::vector<AnalyticsEvent>{control(AnalyticsPrivacyControl::readingPaused, 0, 0)});

    // A failed save keeps the pause in memory and in force.
    rig.failingSaves = 2;
    const Date later{now.secondsSince1970 + 7200};
    EXPECT_TRUE(model.pauseObservation(later, now));
    EXPECT_EQ(model.state().preferences.observationPausedUntil, later);
    EXPECT_EQ(model.persistenceErrorMessage(), AppViewModel::saveFailureText);
    EXPECT_EQ(rig.saved().preferences.observationPausedUntil, until);
}

TEST(ScreenReadingPauseTest, ResumingAsksForAReadOrPutsThePauseBackWhenTheSaveFails) {
    PrivacyRig rig;
    AppViewModel& model = rig.make();
    const Date now = rig.clock->now();
    const Date until{now.secondsSince1970 + 3600};
    model.pauseObservation(until, now);

    rig.failingSaves = 2;
    model.resumeObservation();
    EXPECT_EQ(model.state().preferences.observationPausedUntil, until);
    EXPECT_EQ(rig.told.back().observationPausedUntil, until);
    EXPECT_FALSE(model.capturePolicySnapshot()->policy(now).isEnabled);
    EXPECT_EQ(model.observationStatus(), ObservationStatus::paused(until));
    EXPECT_EQ(rig.refreshes, 0);

    model.resumeObservation();
    EXPECT_EQ(rig.saved().preferences.observationPausedUntil, std::nullopt);
    EXPECT_EQ(model.observationStatus(), ObservationStatus::checking());
    EXPECT_TRUE(model.capturePolicySnapshot()->policy(now).isEnabled);
    EXPECT_EQ(rig.refreshes, 1);
    // Resuming without a pause still saves, reports and asks for a read.
    model.resumeObservation();
    EXPECT_EQ(rig.refreshes, 2);
    EXPECT_EQ(rig.privacyEvents().back(), control(AnalyticsPrivacyControl::readingResumed, 0, 0));
}

TEST(ScreenReadingPauseTest, TomorrowMorningIsNineOnTheNextCalendarDayAcrossAClockChange) {
    struct Case {
        std::string zone;
        std::string chosenAt;
        std::string endsAt;
    };
    const std::vector<Case> cases = {
        {"Europe/Berlin", "2026-03-28 23:59", "2026-03-29 09:00"},  // the clocks go forward that night
        {"Europe/Berlin", "2026-03-29 00:01", "2026-03-30 09:00"},
        {"America/New_York", "2026-10-31 12:00", "2026-11-01 09:00"},  // and back
        {"UTC", "2026-06-01 08:30", "2026-06-02 09:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone + " " + c.chosenAt);
        PrivacyRig rig;
        AppViewModel& model = rig.make();
        const Date now = *calendar::parse(c.chosenAt, "yyyy-MM-dd HH:mm", c.zone);
        model.pauseObservationUntilTomorrowMorning(now, c.zone);
        EXPECT_EQ(rig.saved().preferences.observationPausedUntil, calendar::parse(c.endsAt, "yyyy-MM-dd HH:mm", c.zone));
    }
}

TEST(ScreenReadingPermissionTest, TheStatusFollowsThePermissionAndTheRunningPause) {
    PrivacyRig rig;
    AppViewModel& model = rig.make();
    const Date now = rig.clock->now();
    const Date seen{now.secondsSince1970 - 60};
    model.setObservationStatus(ObservationStatus::waitingForReadableContent(seen));
    model.updateObservationPermissionStatus(true, now);
    EXPECT_EQ(model.observationStatus(), ObservationStatus::connected(seen));
    model.updateObservationPermissionStatus(true, now);
    model.updateObservationPermissionStatus(false, now);
    EXPECT_EQ(model.observationStatus(), ObservationStatus::permissionRequired());
    model.updateObservationPermissionStatus(true, now);
    EXPECT_EQ(model.observationStatus(), ObservationStatus::connected(std::nullopt));
    // Only changes of the answer are reported.
    const std::vector<AnalyticsEvent> expected = {
        AnalyticsEvent::PermissionResult{.permission = AnalyticsPermission::accessibility, .granted = true},
        AnalyticsEvent::PermissionResult{.permission = AnalyticsPermission::accessibility, .granted = false},
        AnalyticsEvent::PermissionResult{.permission = AnalyticsPermission::accessibility, .granted = true}};
    EXPECT_EQ(rig.privacyEvents(), expected);

    // A pause in the past no longer counts; a running one wins over the permission.
    TarvikState paused = model.state();
    paused.preferences.observationPausedUntil = Date{now.secondsSince1970 - 1};
    model.setState(paused);
    model.updateObservationPermissionStatus(false, now);
    EXPECT_EQ(model.observationStatus(), ObservationStatus::permissionRequired());
    paused.preferences.observationPausedUntil = Date{now.secondsSince1970 + 1};
    model.setState(paused);
    model.updateObservationPermissionStatus(false, now);
    EXPECT_EQ(model.observationStatus(), ObservationStatus::paused(Date{now.secondsSince1970 + 1}));

    // Asking shows checking at once and the answer later.
    paused.preferences.observationPausedUntil.reset();
    model.setState(paused);
    model.requestAccessibilityPermission();
    EXPECT_EQ(model.observationStatus(), ObservationStatus::checking());
    rig.executor.drain();
    EXPECT_EQ(model.observationStatus(), ObservationStatus::connected(std::nullopt));
    // Access just granted is read at once; a refusal asks for nothing.
    EXPECT_EQ(rig.refreshes, 1);
    rig.granting = false;
    model.requestAccessibilityPermission();
    rig.executor.drain();
    EXPECT_EQ(model.observationStatus(), ObservationStatus::permissionRequired());
    EXPECT_EQ(rig.refreshes, 1);
}

TEST(PrivacyListsTest, BlockedWebsitesAreStoredAsHostsOnce) {
    PrivacyRig rig;
    AppViewModel& model = rig.make();
    using Result = std::variant<std::string, BlockedDomainRefusal>;
    EXPECT_EQ(model.addBlockedDomain("https://Mail.Example.com/inbox?x=1"), Result(std::string("mail.example.com")));
    EXPECT_EQ(model.addBlockedDomain("mail.example.com."), Result(BlockedDomainRefusal::alreadyBlocked));
    EXPECT_EQ(model.addBlockedDomain("   "), Result(BlockedDomainRefusal::empty));
    EXPECT_EQ(model.addBlockedDomain("localhost"), Result(BlockedDomainRefusal::localAddress));
    EXPECT_EQ(rig.saved().preferences.blockedDomains, std::vector<std::string>{"mail.example.com"});
    EXPECT_EQ(rig.told.back().blockedDomains, std::vector<std::string>{"mail.example.com"});

    model.removeBlockedDomain("example.com");
    model.removeBlockedDomain("mail.example.com");
    EXPECT_TRUE(rig.saved().preferences.blockedDomains.empty());
    const std::vector<AnalyticsEvent> expected = {control(AnalyticsPrivacyControl::domainBlocked, 0, 1),
                                                  control(AnalyticsPrivacyControl::domainUnblocked, 0, 0)};
    EXPECT_EQ(rig.privacyEvents(), expected);
}

TEST(PrivacyListsTest, ApplicationsAreAddedByLooseMatchAndRemovedExactly) {
    PrivacyRig rig;
    AppViewModel& model = rig.make();
    const BlockedApplication mail{"org.gnome.Evolution", "Evolution"};
    model.addBlockedApplications({mail, {"ORG.GNOME.EVOLUTION", "Mail"}, {std::nullopt, "  evolution "}});
    model.addBlockedApplication({"org.gnome.evolution", "Evolution"});
    model.addBlockedApplication(CapturePrivacy::alwaysBlockedApplications().front());
    model.addBlockedApplications({});
    EXPECT_EQ(rig.saved().preferences.blockedApplications, std::vector<BlockedApplication>{mail});

    model.removeBlockedApplication({"org.gnome.Evolution", "Mail"});
    EXPECT_EQ(rig.saved().preferences.blockedApplications.size(), 1u);
    model.removeBlockedApplication(mail);
    EXPECT_TRUE(rig.saved().preferences.blockedApplications.empty());
    const std::vector<AnalyticsEvent> expected = {control(AnalyticsPrivacyControl::appBlocked, 1, 0),
                                                  control(AnalyticsPrivacyControl::appUnblocked, 0, 0)};
    EXPECT_EQ(rig.privacyEvents(), expected);
}

TEST(ChatStatusLineTest, TheFirstLineThatAppliesIsShown) {
    struct Case {
        std::string name;
        bool saveFails;
        bool sampleShown;
        std::optional<std::string> status;
        bool permissionMissing;
        std::optional<std::string> expected;
    };
    const std::string problem = *ObservationStatus::permissionRequired().problemDescription();
    const std::vector<Case> cases = {
        {"a failed save over the sample list", true, true, "No key added.", true, AppViewModel::saveFailureText},
        {"the sample list hides the rest", false, true, "No key added.", true, std::nullopt},
        {"a status over the permission", false, false, "No key added.", true, "No key added."},
        {"the permission", false, false, std::nullopt, true, problem},
        {"nothing", false, false, std::nullopt, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivacyRig rig;
        rig.initialState.preferences.assistantHasWorked = !c.sampleShown;
        rig.initialState.preferences.assistantSourceRawValue = "anthropic";
        AppViewModel& model = rig.make();
        model.setStatusMessage(c.status);
        model.setObservationStatus(c.permissionMissing ? ObservationStatus::permissionRequired()
                                                       : ObservationStatus::connected(std::nullopt));
        if (c.saveFails) {
            rig.failingSaves = 2;
            model.persist();
        }
        EXPECT_EQ(model.chatStatusMessage(), c.expected);
        EXPECT_TRUE(model.hasScreenAwarenessConsent());
        EXPECT_FALSE(model.isChatGPTRouteReady());
    }
}

}  // namespace
}  // namespace tarvik
