#include "viewmodel/app_view_model_background.hpp"

#include <gtest/gtest.h>

#include "support/fake_brain.hpp"
#include "support/state_samples.hpp"
#include "support/view_model_rig.hpp"

namespace tarvik {
namespace {

using testing::sampleRow;
using testing::sampleState;
using testing::ViewModelRig;

class BackgroundThroughTheViewModel : public ::testing::Test {
protected:
    void SetUp() override {
        rig.initialState = sampleState({row});
        rig.make();
        model = std::shared_ptr<AppViewModel>(rig.model.get(), [](AppViewModel*) {});
        background = std::make_shared<AppViewModelBackground>(model, [this] { return brain; }, rig.executor, rig.memory);
    }

    DurableBackgroundResponse answer() const {
        const EvidenceDeliveryState& delivery = model->state().evidenceDelivery;
        DurableBackgroundResponse answer;
        answer.boundary = {delivery.resetToken, delivery.stateRevision};
        answer.source = "screen-observation";
        answer.now = rig.clock->now();
        answer.reconciliationCandidateIDs = {row.id};
        return answer;
    }

    PendingThread row = sampleRow("Reply to Ana");
    ViewModelRig rig;
    std::shared_ptr<AppViewModel> model;
    std::shared_ptr<testing::FakeBrain> brain = std::make_shared<testing::FakeBrain>();
    std::shared_ptr<AppViewModelBackground> background;
};

TEST_F(BackgroundThroughTheViewModel, AnAppliedAnswerIsSavedAndClearsAnEarlierSaveFailure) {
    rig.failingSaves = 2;
    const TarvikState before = model->state();
    EXPECT_FALSE(BackgroundResults::applyDurableBackgroundResponse(*background, answer()));
    EXPECT_EQ(model->state(), before);
    EXPECT_EQ(model->persistenceErrorMessage(), AppViewModel::saveFailureText);
    rig.executor.drain();
    const std::vector<ReconciliationAttemptAudit> attempts = rig.memory->reconciliationAttempts(10);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].details.persistenceOutcome, "state_save_failed");

    const std::optional<EvidenceApplicationReceipt> receipt = BackgroundResults::applyDurableBackgroundResponse(*background, answer());
    ASSERT_TRUE(receipt);
    EXPECT_FALSE(model->persistenceErrorMessage());
    EXPECT_EQ(rig.saved().evidenceDelivery.stateRevision, before.evidenceDelivery.stateRevision + 1);
    EXPECT_EQ(rig.saved().evidenceDelivery.lastAppliedReceipt, receipt);
    EXPECT_EQ(model->state().evidenceDelivery.lastAppliedReceipt, receipt);
}

TEST_F(BackgroundThroughTheViewModel, AWatchVerdictIsKeptInTheSavedState) {
    const BackgroundTaskWatch watch = BackgroundTaskWatch::make(Uuid::random(), "e1", "w1", 42, "Terminal", "build",
                                                                "The build", "Did it finish?", row.id,
                                                                rig.clock->now(), std::nullopt, "compiling");
    background->recordWatchVerdict(watchVerdictFact(watch, WatchVerdictOutcome::finished,
                                                    {WatchCompletionVerdict::finished, std::nullopt}, rig.clock->now()));
    ASSERT_EQ(rig.saved().watchVerdicts.size(), 1u);
    EXPECT_EQ(rig.saved().watchVerdicts[0].outcomeSentence, "The build finished.");
    EXPECT_EQ(rig.saved().watchVerdicts[0].relatedThreadID, row.id);
    EXPECT_EQ(background->brain(), brain);
}

TEST_F(BackgroundThroughTheViewModel, ABackgroundChangeDropsOnlyTheUndoOfTheSameThing) {
    const Uuid other = Uuid::random();
    model->setActiveUndo(ActiveUndo{.id = Uuid::random(),
                                    .change = {.summary = "Done", .entity = AppliedChangeEntity::thread, .entityID = row.id},
                                    .messageID = Uuid::random()});
    background->invalidateUndoForAppliedChanges({{.summary = "x", .entity = AppliedChangeEntity::thread, .entityID = other},
                                                 {.summary = "y", .entity = AppliedChangeEntity::memory, .entityID = row.id}});
    EXPECT_TRUE(model->activeUndo());
    background->invalidateUndoForAppliedChanges({{.summary = "z", .entity = AppliedChangeEntity::thread, .entityID = row.id}});
    EXPECT_FALSE(model->activeUndo());
}

}  // namespace
}  // namespace tarvik
