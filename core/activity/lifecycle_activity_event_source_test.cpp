#include "activity/lifecycle_activity_event_source.hpp"

#include <gtest/gtest.h>

#include "support/fake_activity_sources.hpp"

namespace tarvik {
namespace {

using testing::FakeWorkspaceNotifications;
using enum ActivityEventKind;
using Notification = WorkspaceNotification;

struct LifecycleSourceRig {
    std::shared_ptr<FakeWorkspaceNotifications> notifications = std::make_shared<FakeWorkspaceNotifications>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1'800'000'000});
    LifecycleActivityEventSource source{notifications, clock};
    std::vector<RawActivityEvent> events;

    void subscribe() {
        source.events([this](RawActivityEvent event) { events.push_back(std::move(event)); });
    }
    std::vector<ActivityEventKind> kinds() const {
        std::vector<ActivityEventKind> result;
        for (const RawActivityEvent& event : events) result.push_back(event.kind);
        return result;
    }
    void post(std::initializer_list<Notification> notifications) {
        for (const Notification notification : notifications) this->notifications->post(notification);
    }
};

TEST(LifecycleActivityEventSourceTest, StartThenConsumeAnnouncesCaptureStartFirstAndOnce) {
    LifecycleSourceRig rig;
    rig.source.start();
    rig.subscribe();
    rig.source.start();
    rig.subscribe();
    rig.clock->advance(5);
    rig.post({Notification::didWake});
    ASSERT_EQ(rig.kinds(), (std::vector{captureSessionStarted, sessionWoke}));
    EXPECT_EQ(rig.events[0].timestamp, Date{1'800'000'000});
    EXPECT_EQ(rig.events[1].timestamp, Date{1'800'000'005}) << "dated when emitted";
    EXPECT_EQ(rig.events[1].sourceIdentity, ObservationSourceIdentity{});
    EXPECT_FALSE(rig.events[1].windowTitle || rig.events[1].detail || rig.events[1].documentURL ||
                 rig.events[1].capturePolicyRevision);
}

TEST(LifecycleActivityEventSourceTest, NotificationsBecomeKindsAndRepeatedLocksAreDropped) {
    struct Case {
        const char* name;
        std::vector<Notification> posted;
        std::vector<ActivityEventKind> expected;
    };
    const std::vector<Case> cases{
        {"screen lock then session resign: one lock; unlock then become-active: one unlock",
         {Notification::screenLocked, Notification::sessionResignedActive, Notification::screenUnlocked,
          Notification::sessionBecameActive},
         {sessionLocked, sessionUnlocked}},
        {"wake does not reset the memory", {Notification::screenLocked, Notification::didWake, Notification::screenLocked},
         {sessionLocked, sessionWoke}},
        {"lock, unlock, lock", {Notification::screenLocked, Notification::screenUnlocked, Notification::screenLocked},
         {sessionLocked, sessionUnlocked, sessionLocked}},
        {"space changes are never repeats", {Notification::activeSpaceChanged, Notification::activeSpaceChanged},
         {spaceChanged, spaceChanged}},
        {"displays and application ends are not reported",
         {Notification::screenParametersChanged, Notification::applicationTerminated}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        LifecycleSourceRig rig;
        rig.source.start();
        rig.subscribe();
        for (const Notification notification : test.posted) rig.notifications->post(notification);
        std::vector<ActivityEventKind> expected{captureSessionStarted};
        expected.insert(expected.end(), test.expected.begin(), test.expected.end());
        EXPECT_EQ(rig.kinds(), expected);
    }
}

TEST(LifecycleActivityEventSourceTest, ActivationCarriesTheApplicationWhenThereIsOne) {
    LifecycleSourceRig rig;
    rig.source.start();
    rig.subscribe();
    rig.notifications->post(Notification::applicationActivated,
                            FrontmostApplicationContext{42, Date{1000}, "Text Editor", "org.gnome.TextEditor"});
    rig.notifications->post(Notification::applicationActivated);
    ASSERT_EQ(rig.kinds(), (std::vector{captureSessionStarted, appActivated, appActivated}));
    EXPECT_EQ(rig.events[1].bundleIdentifier, "org.gnome.TextEditor");
    EXPECT_EQ(rig.events[1].appName, "Text Editor");
    EXPECT_EQ(rig.events[1].sourceIdentity, ObservationSourceIdentity{}) << "no process identity from this source";
    EXPECT_FALSE(rig.events[2].bundleIdentifier);
    EXPECT_FALSE(rig.events[2].appName);
}

TEST(LifecycleActivityEventSourceTest, UnheardLockStillCountsAndStopStartsAfresh) {
    LifecycleSourceRig rig;
    rig.source.start();
    rig.post({Notification::screenLocked});  // nobody listens yet
    rig.subscribe();
    rig.post({Notification::screenLocked});
    EXPECT_EQ(rig.kinds(), std::vector{captureSessionStarted}) << "the later lock is a repeat";

    rig.source.stop();
    rig.post({Notification::screenUnlocked});
    EXPECT_EQ(rig.notifications->observerCount(), 0U);
    rig.events.clear();
    rig.source.start();
    rig.subscribe();
    rig.post({Notification::screenLocked});
    EXPECT_EQ(rig.kinds(), (std::vector{captureSessionStarted, sessionLocked})) << "the first lock after a restart passes";
}

}  // namespace
}  // namespace tarvik
