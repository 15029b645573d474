#include "activity/screen_observation_lifecycle.hpp"

#include <gtest/gtest.h>

#include "support/fake_activity_sources.hpp"
#include "support/fake_capture_loop.hpp"

namespace tarvik {
namespace {

using testing::FakeWorkspaceNotifications;
using testing::ScriptedObserver;
using testing::StepLog;
using Event = ScreenObserverEvent;

struct LifecycleRig {
    ManualExecutor main;
    FakeWorkspaceNotifications notifications;
    std::shared_ptr<StepLog> log = std::make_shared<StepLog>();
    std::shared_ptr<ScriptedObserver> observer = std::make_shared<ScriptedObserver>(log);
    std::vector<std::string> order;
    int polls = 0;
    std::shared_ptr<ScreenObservationLifecycle> lifecycle = ScreenObservationLifecycle::make(
        observer,
        [this] {
            ++polls;
            order.push_back("poll after " + std::to_string(observer->handled.size()));
        },
        notifications, main);
};

TEST(ScreenObservationLifecycleTest, EachNotificationReachesTheObserverAndAsksForAPollWhereItShould) {
    struct Row {
        WorkspaceNotification notification;
        std::optional<Event> event;
        bool poll;
    };
    const std::vector<Row> rows{
        {WorkspaceNotification::applicationActivated, Event::activeApplicationChanged, true},
        {WorkspaceNotification::didWake, Event::didWake, true},
        {WorkspaceNotification::sessionResignedActive, Event::screenLocked, false},
        {WorkspaceNotification::sessionBecameActive, Event::screenUnlocked, true},
        {WorkspaceNotification::activeSpaceChanged, Event::activeSpaceChanged, true},
        {WorkspaceNotification::screenParametersChanged, Event::screenParametersChanged, false},
        {WorkspaceNotification::screenLocked, Event::screenLocked, false},
        {WorkspaceNotification::screenUnlocked, Event::screenUnlocked, true},
        {WorkspaceNotification::applicationTerminated, std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.notification));
        LifecycleRig rig;
        rig.notifications.post(row.notification);
        EXPECT_TRUE(rig.observer->handled.empty()) << "handled on the main thread, not the notifying one";
        rig.main.drain();
        if (row.event) {
            EXPECT_EQ(rig.observer->handled, std::vector<Event>{*row.event});
        } else {
            EXPECT_TRUE(rig.observer->handled.empty());
        }
        EXPECT_EQ(rig.polls, row.poll ? 1 : 0);
        if (row.poll) {
            EXPECT_EQ(rig.order, std::vector<std::string>{"poll after 1"}) << "the event comes before its poll";
        }
    }
}

TEST(ScreenObservationLifecycleTest, ABurstIsHandledInOrderAndNothingRunsAfterRelease) {
    LifecycleRig rig;
    rig.notifications.post(WorkspaceNotification::screenLocked);
    rig.notifications.post(WorkspaceNotification::screenUnlocked);
    rig.main.drain();
    EXPECT_EQ(rig.observer->handled, (std::vector<Event>{Event::screenLocked, Event::screenUnlocked}));

    rig.notifications.post(WorkspaceNotification::didWake);
    rig.lifecycle.reset();
    rig.notifications.post(WorkspaceNotification::didWake);
    rig.main.drain();
    EXPECT_EQ(rig.observer->handled.size(), 2U) << "a task that runs after release does nothing";
    EXPECT_EQ(rig.polls, 1);
    EXPECT_EQ(rig.notifications.observerCount(), 0U);
}

}  // namespace
}  // namespace tarvik
