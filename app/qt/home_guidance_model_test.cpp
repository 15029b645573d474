// The home guidance over a real view model: the first-run page until the first row, the
// examples switch saved as the person leaves it, the reminder card from the policy with its
// switch and "Not Now", the notice with its fix, and the contact sheet's answers.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "home_guidance_model.hpp"
#include "support/fake_login_item_manager.hpp"
#include "support/state_samples.hpp"
#include "support/view_model_rig.hpp"

namespace tarvik {
namespace {

using testing::ViewModelRig;

struct GuidanceRig : ViewModelRig {
    GuidanceRig() {
        initialState.preferences.onboardingCompletedVersion = 4;
        initialState.preferences.assistantHasWorked = true;
    }
    HomeGuidanceModel& make(CodexHealthState health = CodexHealthState::Ready{}) {
        AppViewModel::Collaborators c = collaborators();
        c.loginItemManager = login;
        c.initialCodexHealth = health;
        c.appVersion = "1.4";
        c.deliverContact = [this](const ContactSubmission& submission) {
            delivered.push_back(submission);
            return ContactDelivery::Outcome::delivered;
        };
        AppViewModel& model = ViewModelRig::make(std::move(c));
        // The rig owns the view model; the adapter only borrows it.
        adapter = std::make_unique<ViewModelAdapter>(std::shared_ptr<AppViewModel>(&model, [](AppViewModel*) {}));
        guidance = std::make_unique<HomeGuidanceModel>(adapter.get(), [this] { ++fixes; });
        return *guidance;
    }
    void openRows(int count) {
        for (int i = 0; i < count; ++i) initialState.pendingThreads.push_back(testing::sampleTypedTask("row " + std::to_string(i)));
    }
    std::shared_ptr<testing::FakeLoginItemManager> login = std::make_shared<testing::FakeLoginItemManager>();
    std::vector<ContactSubmission> delivered;
    int fixes = 0;
    std::unique_ptr<ViewModelAdapter> adapter;
    std::unique_ptr<HomeGuidanceModel> guidance;
};

TEST(HomeGuidanceModelTest, TheFirstRunPageShowsUntilTheFirstRowAndKeepsTheExamplesChoice) {
    GuidanceRig rig;
    rig.initialState.preferences.firstRunGuideStartedAt = rig.clock->now();
    rig.initialState.preferences.assistantHasWorked = false;
    HomeGuidanceModel& guidance = rig.make();
    AppViewModel& model = *rig.model;
    ASSERT_TRUE(guidance.showsFirstRunHome());
    EXPECT_TRUE(guidance.firstRunPage().value("showsExamples").toBool());

    QSignalSpy changes(&guidance, &HomeGuidanceModel::changed);
    guidance.toggleExamples();
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(rig.saved().preferences.firstRunExampleRowsHidden, std::optional<bool>(true));
    EXPECT_EQ(guidance.firstRunPage().value("linkTitle").toString(), "Show examples");
    EXPECT_EQ(guidance.firstRunPage().value("recentsLine").toString(), "Nothing yet. Rows come as your work takes shape.");
    guidance.toggleExamples();
    // Shown again is absent on disk, not false.
    EXPECT_EQ(rig.saved().preferences.firstRunExampleRowsHidden, std::nullopt);

    // The first real row ends the guide.
    ASSERT_TRUE(model.addTypedTask("Call the dentist", rig.clock->now()));
    EXPECT_FALSE(guidance.showsFirstRunHome());
}

TEST(HomeGuidanceModelTest, TheGuideNeverShowsOverTheSampleList) {
    GuidanceRig rig;
    rig.initialState.preferences.firstRunGuideStartedAt = rig.clock->now();
    rig.initialState.preferences.assistantHasWorked = false;
    rig.initialState.preferences.assistantSourceRawValue = "key";
    HomeGuidanceModel& guidance = rig.make(CodexHealthState::KeyMissing{});
    EXPECT_FALSE(guidance.showsFirstRunHome());
    EXPECT_EQ(guidance.notice().value("buttonTitle").toString(), "Add Key…");
    guidance.fix();
    EXPECT_EQ(rig.fixes, 1);
}

TEST(HomeGuidanceModelTest, TheNoticeFollowsTheSourceAndTheHealth) {
    struct Case {
        const char* source;
        CodexHealthState health;
        QString sentence;
    };
    const std::vector<Case> cases{
        {"key", CodexHealthState::KeyRejected{}, "Tarvik has stopped thinking. The key does not work."},
        {"anthropic", CodexHealthState::KeyNoCredit{}, "Tarvik has stopped thinking. The key has no credit left."},
        {"key", CodexHealthState::Ready{}, ""},
        {"chatgpt", CodexHealthState::SignedOut{}, ""},
        {"something else", CodexHealthState::KeyRejected{}, ""},
    };
    for (const Case& c : cases) {
        GuidanceRig rig;
        rig.initialState.preferences.assistantSourceRawValue = c.source;
        HomeGuidanceModel& guidance = rig.make(c.health);
        EXPECT_EQ(guidance.notice().value("sentence").toString(), c.sentence) << c.source;
    }
    // A recheck that finds the key working again takes the notice away.
    GuidanceRig rig;
    rig.initialState.preferences.assistantSourceRawValue = "key";
    HomeGuidanceModel& guidance = rig.make(CodexHealthState::KeyMissing{});
    QSignalSpy changes(&guidance, &HomeGuidanceModel::changed);
    rig.model->setCodexHealth(CodexHealthState::Ready{});
    EXPECT_GE(changes.count(), 1);
    EXPECT_TRUE(guidance.notice().isEmpty());
}

TEST(HomeGuidanceModelTest, TheReminderCardComesFromThePolicyAndNotNowKeepsItAway) {
    GuidanceRig rig;
    rig.openRows(5);
    HomeGuidanceModel& guidance = rig.make();
    rig.model->refreshLoginItemStatus();
    EXPECT_TRUE(guidance.reminderCard().isEmpty());
    guidance.windowShown();
    ASSERT_EQ(guidance.reminderCard().value("moment").toString(), "listFilled");
    EXPECT_FALSE(guidance.launchesAtLogin());

    // The switch goes through the view model; the card stays and reads as on.
    guidance.switchLaunchAtLogin(true);
    EXPECT_EQ(rig.login->changes, std::vector<bool>{true});
    EXPECT_TRUE(guidance.launchesAtLogin());
    EXPECT_FALSE(guidance.reminderCard().isEmpty());
    guidance.switchLaunchAtLogin(false);
    EXPECT_EQ(rig.login->changes, (std::vector<bool>{true, false}));

    // A failed change shows the settings' sentence and the switch falls back.
    rig.login->failing = true;
    guidance.switchLaunchAtLogin(true);
    EXPECT_FALSE(guidance.launchesAtLogin());
    EXPECT_EQ(rig.model->loginItemErrorMessage(), std::optional<std::string>("Tarvik couldn't change the Launch at login setting."));

    guidance.closeReminderCard();
    EXPECT_TRUE(guidance.reminderCard().isEmpty());
    guidance.windowShown();
    EXPECT_TRUE(guidance.reminderCard().isEmpty()) << "not again within seven days of a showing";
}

TEST(HomeGuidanceModelTest, TheContactSheetIsTakenOnceAndEndsWithEachAnswer) {
    for (const std::string answer : {"send", "not now", "decline"}) {
        GuidanceRig rig;
        HomeGuidanceModel& guidance = rig.make();
        guidance.windowShown();
        ASSERT_EQ(guidance.contactVariant(), "update") << answer;
        EXPECT_EQ(guidance.appVersion(), "1.4");
        // Brought forward again with the sheet up: nothing new is asked.
        guidance.windowShown();
        EXPECT_EQ(guidance.contactVariant(), "update");

        if (answer == "send") {
            guidance.sendContact("Ada", "ada@example.org", "Planning", true);
            rig.executor.drain();
            ASSERT_EQ(rig.delivered.size(), 1u);
            EXPECT_EQ(rig.delivered[0].email, "ada@example.org");
            EXPECT_EQ(rig.delivered[0].askedAt, ContactAskVariant::update);
            EXPECT_TRUE(rig.saved().preferences.contactAsk->sent);
        } else if (answer == "not now") {
            guidance.contactNotNow();
            EXPECT_FALSE(rig.saved().preferences.contactAsk->sent);
            EXPECT_FALSE(rig.saved().preferences.contactAsk->declined);
        } else {
            guidance.declineContact();
            EXPECT_TRUE(rig.saved().preferences.contactAsk->declined);
        }
        EXPECT_EQ(guidance.contactVariant(), "") << answer;
        // Shown once for this version: the next opening asks nothing.
        guidance.windowShown();
        EXPECT_EQ(guidance.contactVariant(), "") << answer;
    }
}

}  // namespace
}  // namespace tarvik
