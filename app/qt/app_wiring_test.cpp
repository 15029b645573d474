// What start-up hands between the objects: the view model's changes to the Qt side and the
// recorder, the scheduler's view of the view model, and the brains with their usage ledger.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "background_view_model.hpp"
#include "brain_factories.hpp"
#include "backends/codex_brain_error.hpp"
#include "support/fake_brain.hpp"
#include "support/http_stand_in.hpp"
#include "support/state_samples.hpp"
#include "support/view_model_rig.hpp"
#include "view_model_adapter.hpp"

namespace tarvik {
namespace {

using testing::ViewModelRig;

TEST(ViewModelAdapterTest, TheRecorderSeesTheGenerationOnceTheStoreHoldsIt) {
    ViewModelRig rig;
    auto model = std::make_shared<AppViewModel>(rig.collaborators());
    ViewModelAdapter adapter(model);
    const std::optional<EvidenceCaptureGeneration> generation = adapter.captureGeneration();
    ASSERT_TRUE(generation);
    EXPECT_FALSE(generation->token.empty());
    EXPECT_EQ(generation->token, model->state().evidenceDelivery.resetToken);

    // A pause made through the view model reaches the Qt side as a state change.
    int stateSignals = 0;
    QObject::connect(&adapter, &ViewModelAdapter::stateChanged, [&] { ++stateSignals; });
    ASSERT_TRUE(model->pauseObservation(rig.clock->now().addingSeconds(3600), rig.clock->now()));
    EXPECT_GT(stateSignals, 0);
}

TEST(BackgroundViewModelTest, CursorsOnlyMoveForwardAndEachMoveIsSaved) {
    ViewModelRig rig;
    auto model = std::make_shared<AppViewModel>(rig.collaborators());
    auto host = std::make_shared<AppViewModelBackground>(model, nullptr, rig.executor, rig.memory);
    BackgroundViewModel background(model, host);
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

// The recovery hook's answer; it does not wait for anything here.
bool recovered(BackgroundViewModel& background, std::exception_ptr error, Date now) {
    std::optional<bool> answer;
    [](BackgroundViewModel& hooks, std::exception_ptr failure, Date at, std::optional<bool>& out) -> MainTask<void> {
        out = co_await hooks.recoverCodexAfterBackgroundFailure(std::move(failure), at);
    }(background, std::move(error), now, answer)
                                                                                     .detach();
    return answer.value();
}

TEST(BackgroundViewModelTest, TheSchedulerSeesTheViewModelsBrainAndBackOff) {
    ViewModelRig rig;
    AppViewModel::Collaborators collaborators = rig.collaborators();
    collaborators.brain = std::make_shared<testing::FakeBrain>();
    auto model = std::make_shared<AppViewModel>(std::move(collaborators));
    BackgroundViewModel background(model, {});
    EXPECT_EQ(background.brain(), model->brain());
    ASSERT_TRUE(background.brain());

    const Date now = rig.clock->now();
    EXPECT_TRUE(recovered(background, std::make_exception_ptr(CodexBrainError::timedOut()), now));
    ASSERT_TRUE(background.backgroundReasoningRetryAt());
    EXPECT_EQ(background.backgroundReasoningRetryAt(), model->backgroundReasoningRetryAt());
    EXPECT_GT(*background.backgroundReasoningRetryAt(), now);
    EXPECT_FALSE(recovered(background, std::make_exception_ptr(std::runtime_error("not a model failure")), now));
    background.noteBackgroundReasoningSucceeded();
    EXPECT_FALSE(background.backgroundReasoningRetryAt());
}

TEST(BackgroundViewModelTest, OnceTheViewModelIsGoneThereIsNoBrainAndNothingToSave) {
    ViewModelRig rig;
    rig.initialState.pendingThreads = {testing::sampleRow("Reply to Ana")};
    AppViewModel::Collaborators collaborators = rig.collaborators();
    collaborators.brain = std::make_shared<testing::FakeBrain>();
    auto model = std::make_shared<AppViewModel>(std::move(collaborators));
    auto host = std::make_shared<AppViewModelBackground>(model, nullptr, rig.executor, rig.memory);
    BackgroundViewModel background(model, host);
    EXPECT_TRUE(background.brain());
    EXPECT_TRUE(background.evidenceDeliveryGeneration());
    ASSERT_EQ(model->state().pendingThreads.size(), 1u);
    const PendingThread row = model->state().pendingThreads[0];
    const TarvikState before = rig.saved();
    // The host keeps the view model alive; both go.
    host.reset();
    model.reset();
    const Date now{1'765'000'000};
    EXPECT_FALSE(background.brain());
    EXPECT_FALSE(background.evidenceRequestBoundary());
    EXPECT_FALSE(background.evidenceDeliveryGeneration());
    background.markTaskPassed(now);
    EXPECT_FALSE(background.state().taskPassAccountedThrough);
    EXPECT_TRUE(background.prepareStateForReasoning(BrainRequest{}, now).pendingThreads.empty());
    EXPECT_FALSE(background.applyDurableBackgroundResponse(DurableBackgroundResponse{.boundary = {"generation", 0}}));
    EXPECT_EQ(background.applyRowReviewCloses({RowReview::Close{.row = row, .close = {}}}, now), 0);
    background.consumeRowReviewBatch({row.id}, now);
    background.applyRowWorkstreams({{row.id, "Lease"}});
    background.applyRowAreas({{row.id, "Home"}});
    background.replaceWorkstreamMap(WorkstreamMap{});
    background.consumeWatchVerdicts({Uuid::random()});
    background.reportBackgroundError(std::make_exception_ptr(std::runtime_error("late failure")));
    background.invalidateUndoForAppliedChanges({});
    EXPECT_EQ(rig.saved(), before) << "nothing is saved once the view model is gone";
}

TEST(BrainFactoriesTest, EachDiscoveryOutcomeGivesItsStartingHealthAndItsDiscoveryResult) {
    const BrainFactories brains({});
    const Date reset{1'765'003'600};
    struct Case {
        CodexDiscoveryOutcome outcome;
        CodexHealthState health;
        std::function<bool(const BrainDiscoveryResult&)> result;
    };
    const Case cases[] = {
        {CodexDiscoveryOutcome::ready(CodexInstallation{}), CodexHealthState::Ready{},
         [](const BrainDiscoveryResult& r) { return r.is<BrainDiscoveryResult::Ready>(); }},
        {CodexDiscoveryOutcome::usageLimited(reset), CodexHealthState::UsageLimited{reset},
         [&](const BrainDiscoveryResult& r) {
             return r.is<BrainDiscoveryResult::UsageLimited>() &&
                    std::get<BrainDiscoveryResult::UsageLimited>(r.value).resetsAt == reset;
         }},
        {CodexDiscoveryOutcome::usageLimited(std::nullopt), CodexHealthState::UsageLimited{},
         [](const BrainDiscoveryResult& r) {
             return r.is<BrainDiscoveryResult::UsageLimited>() &&
                    !std::get<BrainDiscoveryResult::UsageLimited>(r.value).resetsAt;
         }},
        {CodexDiscoveryOutcome::notInstalled(), CodexHealthState::NotInstalled{},
         [](const BrainDiscoveryResult& r) { return r.is<BrainDiscoveryResult::NotInstalled>(); }},
        {CodexDiscoveryOutcome::signedOut(), CodexHealthState::SignedOut{},
         [](const BrainDiscoveryResult& r) { return r.is<BrainDiscoveryResult::SignedOut>(); }},
        {CodexDiscoveryOutcome::outdated(), CodexHealthState::CodexOutdated{},
         [](const BrainDiscoveryResult& r) { return r.is<BrainDiscoveryResult::CodexOutdated>(); }},
        {CodexDiscoveryOutcome::transientFailure(), CodexHealthState::Recovering{},
         [](const BrainDiscoveryResult& r) { return r.is<BrainDiscoveryResult::TransientFailure>(); }},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(BrainFactories::initialHealth(entry.outcome), entry.health);
        EXPECT_TRUE(entry.result(brains.discoveryResult(entry.outcome)));
    }
    // Every discovery builds its own brain.
    const auto ready = CodexDiscoveryOutcome::ready(CodexInstallation{});
    EXPECT_NE(std::get<BrainDiscoveryResult::Ready>(brains.discoveryResult(ready).value).brain,
              std::get<BrainDiscoveryResult::Ready>(brains.discoveryResult(ready).value).brain);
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
