// What start-up hands between the objects: the pause choices through the view model, the
// scheduler's view of the view model, and the brains with their usage ledger.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "background_view_model.hpp"
#include "brain_factories.hpp"
#include "support/fake_brain.hpp"
#include "support/http_stand_in.hpp"
#include "support/view_model_rig.hpp"
#include "view_model_adapter.hpp"

namespace tarvik {
namespace {

using testing::ViewModelRig;

class PauseThroughTheViewModelTest : public ::testing::Test {
protected:
    PauseThroughTheViewModelTest() {
        rig.initialState.preferences.screenAwarenessConsented = true;
        rig.initialState.preferences.assistantHasWorked = true;
        model = std::make_shared<AppViewModel>(rig.collaborators());
        adapter = std::make_unique<ViewModelAdapter>(model, [this](const TarvikPreferences&) { ++policyChanges; });
        adapter->setRequestImmediateScreenRefresh([this] { ++refreshes; });
    }

    Date now() const { return rig.clock->now(); }
    bool capturing() { return model->observationCapturePolicy(now()).isEnabled; }

    ViewModelRig rig;
    std::shared_ptr<AppViewModel> model;
    std::unique_ptr<ViewModelAdapter> adapter;
    int refreshes = 0;
    int policyChanges = 0;
};

TEST_F(PauseThroughTheViewModelTest, APauseIsSavedAndAResumeReadsAtOnce) {
    EXPECT_FALSE(adapter->pauseObservation(now(), now())) << "a pause must end after now";
    EXPECT_FALSE(rig.saved().preferences.observationPausedUntil);

    const Date until = now().addingSeconds(3600);
    int stateSignals = 0;
    QObject::connect(adapter.get(), &ViewModelAdapter::stateChanged, [&] { ++stateSignals; });
    ASSERT_TRUE(adapter->pauseObservation(until, now()));
    EXPECT_GT(stateSignals, 0);
    EXPECT_EQ(rig.saved().preferences.observationPausedUntil, until);
    EXPECT_EQ(model->observationStatus(), ObservationStatus::paused(until));
    EXPECT_FALSE(capturing());

    adapter->resumeObservation(now());
    EXPECT_FALSE(rig.saved().preferences.observationPausedUntil);
    EXPECT_EQ(model->observationStatus(), ObservationStatus::checking());
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(capturing());
}

TEST_F(PauseThroughTheViewModelTest, AResumeWhoseSaveFailsKeepsThePauseAsItWas) {
    const Date until = now().addingSeconds(3600);
    ASSERT_TRUE(adapter->pauseObservation(until, now()));
    const int changesBefore = policyChanges;
    // The save and its one retry.
    rig.failingSaves = 2;
    adapter->resumeObservation(now());
    EXPECT_EQ(model->state().preferences.observationPausedUntil, until);
    EXPECT_EQ(rig.saved().preferences.observationPausedUntil, until);
    EXPECT_EQ(model->observationStatus(), ObservationStatus::paused(until));
    EXPECT_FALSE(capturing()) << "the capture settings got the kept pause back";
    EXPECT_EQ(policyChanges, changesBefore + 1) << "the kept pause went back to the capture settings";
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(model->persistenceErrorMessage(), AppViewModel::saveFailureText);
}

TEST_F(PauseThroughTheViewModelTest, TheRecorderSeesTheGenerationOnceTheStoreHoldsIt) {
    const std::optional<EvidenceCaptureGeneration> generation = adapter->captureGeneration();
    ASSERT_TRUE(generation);
    EXPECT_EQ(generation->token, model->state().evidenceDelivery.resetToken);
    EXPECT_FALSE(generation->token.empty());
}

TEST(BackgroundViewModelTest, CursorsOnlyMoveForwardAndEachMoveIsSaved) {
    ViewModelRig rig;
    auto model = std::make_shared<AppViewModel>(rig.collaborators());
    BackgroundViewModel background(model, nullptr);
    const Date later{1'765'000'600};
    const Date earlier{1'765'000'000};
    struct Case {
        AccountTier tier;
        std::optional<Date> TarvikState::*cursor;
    };
    for (const Case& entry : {Case{AccountTier::window, &TarvikState::accountedWindowEnd},
                              Case{AccountTier::fourHour, &TarvikState::fourHourAccountedThrough},
                              Case{AccountTier::day, &TarvikState::dayAccountedThrough},
                              Case{AccountTier::week, &TarvikState::weekAccountedThrough}}) {
        background.markAccounted(entry.tier, later);
        EXPECT_EQ(rig.saved().*entry.cursor, later);
        background.markAccounted(entry.tier, earlier);
        EXPECT_EQ(model->state().*entry.cursor, later) << "a cursor never moves back";
    }
    background.markTaskPassed(later);
    background.markTaskPassed(earlier);
    EXPECT_EQ(rig.saved().taskPassAccountedThrough, later);
    background.markAccountBackfillComplete(earlier);
    background.markAccountBackfillComplete(later);
    EXPECT_EQ(rig.saved().accountBackfillCompletedAt, earlier) << "completed once";
}

TEST(BackgroundViewModelTest, FailuresHoldPassesBackLongerEachTimeUntilOneSucceeds) {
    ViewModelRig rig;
    auto model = std::make_shared<AppViewModel>(rig.collaborators());
    BackgroundViewModel background(model, nullptr);
    const Date now{1'765'000'000};
    const auto error = std::make_exception_ptr(std::runtime_error("no answer"));
    for (const double wait : {30.0, 60.0, 120.0, 240.0, 480.0, 900.0, 900.0}) {
        EXPECT_TRUE(background.recoverCodexAfterBackgroundFailure(error, now));
        EXPECT_EQ(background.backgroundReasoningRetryAt(), now.addingSeconds(wait));
    }
    background.noteBackgroundReasoningSucceeded();
    EXPECT_FALSE(background.backgroundReasoningRetryAt());
    EXPECT_TRUE(background.recoverCodexAfterBackgroundFailure(error, now));
    EXPECT_EQ(background.backgroundReasoningRetryAt(), now.addingSeconds(30));
}

TEST(BackgroundViewModelTest, OnceTheViewModelIsGoneThereIsNoBrainAndNothingToSave) {
    ViewModelRig rig;
    auto model = std::make_shared<AppViewModel>(rig.collaborators());
    BackgroundViewModel background(model, std::make_shared<testing::FakeBrain>());
    EXPECT_TRUE(background.brain());
    model.reset();
    EXPECT_FALSE(background.brain());
    EXPECT_FALSE(background.evidenceRequestBoundary());
    background.markTaskPassed(Date{1'765'000'000});
    EXPECT_FALSE(background.state().taskPassAccountedThrough);
}

TEST(BrainFactoriesTest, EachDiscoveryOutcomeGivesItsStartingHealth) {
    const Date reset{1'765'003'600};
    const std::pair<CodexDiscoveryOutcome, CodexHealthState> cases[] = {
        {CodexDiscoveryOutcome::ready(CodexInstallation{}), CodexHealthState::Ready{}},
        {CodexDiscoveryOutcome::usageLimited(reset), CodexHealthState::UsageLimited{reset}},
        {CodexDiscoveryOutcome::usageLimited(std::nullopt), CodexHealthState::UsageLimited{}},
        {CodexDiscoveryOutcome::notInstalled(), CodexHealthState::NotInstalled{}},
        {CodexDiscoveryOutcome::signedOut(), CodexHealthState::SignedOut{}},
        {CodexDiscoveryOutcome::outdated(), CodexHealthState::CodexOutdated{}},
        {CodexDiscoveryOutcome::transientFailure(), CodexHealthState::Recovering{}},
    };
    for (const auto& [outcome, health] : cases) EXPECT_EQ(BrainFactories::initialHealth(outcome), health);
}

TEST(BrainFactoriesTest, TheModelCheckAnswersTheRefusalOrNothingAndCountsItsUsage) {
    testing::HttpStandIn standIn;
    testing::TempDataFolder folder;
    const std::string completion = R"({"choices":[{"message":{"content":"{\"ok\":true}"}}],)"
                                   R"("usage":{"prompt_tokens":3,"completion_tokens":2}})";
    standIn.script("POST", "/api/v1/chat/completions",
                   {{.status = 401, .body = R"({"error":{"message":"No auth credentials found","code":401}})"},
                    {.body = completion}});
    auto ledger = std::make_shared<CodexUsageLedger>(folder.path() / "codex-usage.jsonl", CodexModelPricing::assumed());
    const BrainFactories brains({.usageLedger = ledger, .openRouterOrigin = standIn.origin()});

    EXPECT_TRUE(brains.checkOpenRouterModel("sk-or-refused", AssistantModel::luna));
    EXPECT_FALSE(brains.checkOpenRouterModel("sk-or-good", AssistantModel::luna));
    const auto sent = standIn.requests("/api/v1/chat/completions");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].headers.at("authorization"), "Bearer sk-or-good");
    // The check's usage reaches the data folder's ledger.
    std::ifstream lines(ledger->fileURL());
    EXPECT_EQ(std::count(std::istreambuf_iterator<char>(lines), {}, '\n'), 1);
}

}  // namespace
}  // namespace tarvik
