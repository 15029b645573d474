// Open at login through the view model: the autostart entry on and off in a temporary
// configuration home, what the state remembers, and the reminder card.

#include <gtest/gtest.h>

#include "foundation/calendar.hpp"
#include "platform/linux/xdg_autostart_login_item.hpp"
#include "support/fake_login_item_manager.hpp"
#include "support/state_samples.hpp"
#include "support/view_model_rig.hpp"

namespace tarvik {
namespace {

using testing::FakeLoginItemManager;
using testing::ViewModelRig;

struct LoginRig : ViewModelRig {
    LoginRig() {
        initialState.preferences.onboardingCompletedVersion = 4;
        initialState.preferences.assistantHasWorked = true;
    }
    AppViewModel& make() {
        AppViewModel::Collaborators c = collaborators();
        c.loginItemManager = manager;
        c.initialCodexHealth = CodexHealthState::Recovering{};
        return ViewModelRig::make(std::move(c));
    }
    void openRows(int count) {
        for (int i = 0; i < count; ++i) initialState.pendingThreads.push_back(testing::sampleTypedTask("row " + std::to_string(i)));
    }
    std::shared_ptr<FakeLoginItemManager> fake = std::make_shared<FakeLoginItemManager>();
    std::shared_ptr<LoginItemManaging> manager = fake;
};

TEST(LaunchAtLoginTest, TheAutostartEntryIsWrittenAndRemoved) {
    LoginRig rig;
    const std::filesystem::path config = rig.folder.path() / "config";
    auto autostart = std::make_shared<XdgAutostartLoginItem>(
        XdgAutostartLoginItem::Options{.program = "/usr/bin/tarvik", .configHome = config, .configDirs = {{}}});
    rig.manager = autostart;
    AppViewModel& model = rig.make();

    model.setLaunchAtLoginEnabled(true, true);
    EXPECT_EQ(model.loginItemStatus(), LoginItemStatus::enabled);
    EXPECT_TRUE(std::filesystem::exists(autostart->entryPath()));
    EXPECT_EQ(rig.saved().loginItemReminder.lastKnownEnabled, true);

    rig.clock->advance(60);
    model.setLaunchAtLoginEnabled(false, true);
    EXPECT_EQ(model.loginItemStatus(), LoginItemStatus::disabled);
    EXPECT_FALSE(std::filesystem::exists(autostart->entryPath()));
    EXPECT_EQ(rig.saved().loginItemReminder.turnedOffAt, rig.clock->now());
    EXPECT_EQ(model.loginItemErrorMessage(), std::nullopt);
}

TEST(LaunchAtLoginTest, AFailedChangeIsShownWhereAskedUntilTheItemHasThatValue) {
    LoginRig rig;
    AppViewModel& model = rig.make();
    rig.fake->failing = true;
    model.setLaunchAtLoginEnabled(true, false);
    EXPECT_EQ(model.loginItemErrorMessage(), std::nullopt);
    model.setLaunchAtLoginEnabled(true, true);
    EXPECT_EQ(model.loginItemErrorMessage(), "Tarvik couldn't change the Launch at login setting.");
    model.reconcileLoginItemStatus();
    EXPECT_TRUE(model.loginItemErrorMessage().has_value());
    rig.fake->current = LoginItemStatus::enabled;  // the person turned it on elsewhere
    model.reconcileLoginItemStatus();
    EXPECT_EQ(model.loginItemErrorMessage(), std::nullopt);

    // Turning off an item the system cannot find asks nothing of it.
    rig.fake->current = LoginItemStatus::notFound;
    rig.fake->changes.clear();
    model.setLaunchAtLoginEnabled(false, true);
    EXPECT_TRUE(rig.fake->changes.empty());
}

TEST(LaunchAtLoginTest, TurningOffIsRememberedOnceAndLaunchesNoteTheirLogin) {
    LoginRig rig;
    rig.fake->current = LoginItemStatus::enabled;
    rig.initialState.loginItemReminder = {.shownCount = 2, .lastKnownEnabled = true, .lastLoginSessionID = "s1"};
    AppViewModel& model = rig.make();
    rig.fake->current = LoginItemStatus::disabled;
    model.refreshLoginItemStatus();
    const LoginItemReminderState afterOff = rig.saved().loginItemReminder;
    EXPECT_EQ(afterOff.turnedOffAt, rig.clock->now());
    EXPECT_EQ(afterOff.shownCount, 0);
    const auto file = fileIdentity(rig.store->fileURL());
    rig.clock->advance(10);
    model.refreshLoginItemStatus();
    EXPECT_EQ(fileIdentity(rig.store->fileURL()), file);

    // At login in a new session: recorded, but no card moment; by hand in another: a moment.
    model.noteLaunch("s2", true);
    EXPECT_EQ(rig.saved().loginItemReminder.lastLoginSessionID, "s2");
    rig.clock->advance(8 * 86400);
    model.refreshLoginItemReminder(true);
    EXPECT_EQ(model.loginItemReminderCard(), std::nullopt);
    model.noteLaunch("s3", false);
    model.refreshLoginItemReminder(true);
    ASSERT_TRUE(model.loginItemReminderCard().has_value());
    EXPECT_EQ(model.loginItemReminderCard()->moment, LoginItemReminderMoment::newLoginSession);

    // The very first launch has nothing to compare with.
    LoginRig first;
    AppViewModel& fresh = first.make();
    fresh.noteLaunch("s1", false);
    first.clock->advance(86400);
    fresh.refreshLoginItemReminder(true);
    EXPECT_EQ(fresh.loginItemReminderCard(), std::nullopt);
}

TEST(LaunchAtLoginTest, TheLaunchNotesALoginItemTurnedOffWhileTheApplicationWasClosed) {
    LoginRig rig;
    rig.initialState.loginItemReminder = {.shownCount = 1, .lastKnownEnabled = true};
    rig.fake->current = LoginItemStatus::disabled;
    AppViewModel& model = rig.make();
    EXPECT_EQ(model.loginItemStatus(), LoginItemStatus::disabled);
    model.noteLaunch("s1", false);
    const LoginItemReminderState saved = rig.saved().loginItemReminder;
    EXPECT_EQ(saved.turnedOffAt, rig.clock->now());
    EXPECT_EQ(saved.lastKnownEnabled, false);
    EXPECT_EQ(saved.lastLoginSessionID, "s1");
}

TEST(LaunchAtLoginTest, TheCardShowsForAFilledListAtMostThreeTimesAndLeavesTheNextDay) {
    for (const int rows : {4, 5}) {
        LoginRig rig;
        rig.openRows(rows);
        AppViewModel& model = rig.make();
        model.refreshLoginItemStatus();
        model.refreshLoginItemReminder(false);
        EXPECT_EQ(model.loginItemReminderCard(), std::nullopt);
        model.refreshLoginItemReminder(true);
        EXPECT_EQ(model.loginItemReminderCard().has_value(), rows == 5) << rows;
    }

    LoginRig rig;
    rig.openRows(5);
    rig.initialState.preferences.firstRunGuideStartedAt = rig.clock->now();
    AppViewModel& model = rig.make();
    model.refreshLoginItemStatus();
    model.refreshLoginItemReminder(true);
    EXPECT_EQ(model.loginItemReminderCard(), std::nullopt);  // the day setup finished
    for (int showing = 1; showing <= 4; ++showing) {
        rig.clock->advance(8 * 86400);
        model.refreshLoginItemReminder(false);  // a card of an earlier day goes
        EXPECT_EQ(model.loginItemReminderCard(), std::nullopt);
        model.refreshLoginItemReminder(true);
        EXPECT_EQ(model.loginItemReminderCard().has_value(), showing <= 3) << showing;
    }
    EXPECT_EQ(rig.saved().loginItemReminder.shownCount, 3);

    // With the sample list on screen the real list counts as empty.
    LoginRig sample;
    sample.openRows(6);
    sample.initialState.preferences.assistantHasWorked = false;
    sample.initialState.preferences.assistantSourceRawValue = "key";
    EXPECT_EQ(sample.make().realOpenRowCount(), 0);
}

}  // namespace
}  // namespace tarvik
