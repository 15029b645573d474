#include <gtest/gtest.h>

#include "background/background_pass_runners.hpp"
#include "backends/codex_brain_error.hpp"
#include "memory/memory_store.hpp"
#include "support/fake_background_view_model.hpp"
#include "support/fake_capture_loop.hpp"
#include "support/row_review_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using namespace rowreviewtest;
using Answer = RowReviewAnswer;

Answer::Row verdictRow(const PendingThread& row, Answer::Verdict verdict) {
    Answer::Row answer{.rowID = row.id.text(),
                       .lastAct = std::nullopt,
                       .owedAct = std::nullopt,
                       .verdict = verdict,
                       .stopKind = std::nullopt,
                       .reason = "Because.",
                       .evidenceIDs = {"acc-billing"}};
    if (verdict == Answer::Verdict::done) {
        answer.lastAct = Answer::Act{.actor = Answer::Actor::thePerson,
                                     .kind = Answer::ActKind::finished,
                                     .what = "shipped",
                                     .evidenceID = "acc-billing"};
    }
    return answer;
}

class RowReviewRunnerTest : public ::testing::Test {
protected:
    RowReviewRunnerTest() {
        rows = {oldRow(1, "a1", reviewNow.addingSeconds(-10 * 86400), "Ship the billing export"),
                oldRow(2, "a1", reviewNow.addingSeconds(-10 * 86400), "Answer the landlord")};
        viewModel->current = withRecentRows(rows);
        // Relevance is scored against the other accounts, so the billing one needs company.
        for (const std::string subject : {"billing", "lunch"}) {
            std::string body = "# " + subject + " export\n\n## What happened\n\n";
            while (body.size() < 400) body += subject + " export progressed with more notes. ";
            memory->recordAccount(Account{.id = "acc-" + subject,
                                          .tier = AccountTier::window,
                                          .windowStart = reviewNow.addingSeconds(-86400),
                                          .windowEnd = reviewNow.addingSeconds(-86400 + 600),
                                          .writtenAt = reviewNow.addingSeconds(-3600),
                                          .title = subject + " export",
                                          .markdown = body});
        }
        batch = RowReviewBatch{rows, {rows[0].id.text(), rows[1].id.text()}};
        scheduler = testing::testScheduler(viewModel, clock, executor);
        runners = testing::passRunners(viewModel, memory, clock, executor);
    }

    void runBatch(const RowReviewBatch& given) {
        runners->runRowReview(*scheduler, given, reviewNow, stop.get_token()).detach();
        executor.drain();
    }
    BrainResponse proposing(Answer::Verdict first) const {
        BrainResponse response;
        response.rowReviewAnswer = Answer{.rows = {verdictRow(rows[0], first), verdictRow(rows[1], Answer::Verdict::keep)}};
        return response;
    }
    std::vector<std::pair<AnalyticsEnginePass, int64_t>> passes() const {
        std::vector<std::pair<AnalyticsEnginePass, int64_t>> found;
        for (const auto& pass : viewModel->enginePasses()) found.emplace_back(pass.pass, pass.rows);
        return found;
    }

    testing::TempDataFolder folder;
    ManualExecutor executor;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(reviewNow);
    std::shared_ptr<MemoryStore> memory = std::make_shared<MemoryStore>(folder / "memory.sqlite");
    std::shared_ptr<testing::FakeBackgroundViewModel> viewModel = std::make_shared<testing::FakeBackgroundViewModel>();
    std::shared_ptr<ReasoningScheduler> scheduler;
    std::shared_ptr<BackgroundPassRunners> runners;
    std::vector<PendingThread> rows;
    RowReviewBatch batch;
    std::stop_source stop;
};

TEST_F(RowReviewRunnerTest, AnEmptyBatchIsConsumedWithoutAnyCall) {
    runBatch(RowReviewBatch{{}, {rows[0].id.text()}});
    EXPECT_EQ(viewModel->consumedBatches, (std::vector<std::vector<Uuid>>{{rows[0].id}}));
    EXPECT_TRUE(viewModel->fakeBrain->asked().empty());
    EXPECT_TRUE(passes().empty());
}

TEST_F(RowReviewRunnerTest, WhileAChatIsAnsweredTheBatchStaysQueued) {
    viewModel->thinking = true;
    runBatch(batch);
    EXPECT_TRUE(viewModel->consumedBatches.empty());
    EXPECT_TRUE(viewModel->fakeBrain->asked().empty());
    EXPECT_FALSE(scheduler->rowReviewFailedSincePoll());
}

TEST_F(RowReviewRunnerTest, NothingProposedMakesNoConfirmingCall) {
    viewModel->fakeBrain->answerWith(proposing(Answer::Verdict::keep));
    runBatch(batch);
    EXPECT_EQ(viewModel->fakeBrain->asked().size(), 1u);
    EXPECT_EQ(passes(), (std::vector<std::pair<AnalyticsEnginePass, int64_t>>{{AnalyticsEnginePass::rowReview, 2}}));
    ASSERT_EQ(viewModel->appliedCloses.size(), 1u);
    EXPECT_TRUE(viewModel->appliedCloses[0].first.empty());
    EXPECT_EQ(viewModel->consumedBatches, (std::vector<std::vector<Uuid>>{ids(rows)}));
}

TEST_F(RowReviewRunnerTest, UpheldClosesAreAppliedAndTheBatchConsumed) {
    viewModel->fakeBrain->answerWith(proposing(Answer::Verdict::done));
    BrainResponse uphold;
    uphold.rowReviewConfirmAnswer = RowReviewConfirmAnswer{
        .rows = {{.rowID = rows[0].id.text(), .decision = RowReviewConfirmAnswer::Decision::uphold, .owedAct = {}, .reason = "Shipped."}}};
    viewModel->fakeBrain->answerWith(uphold);
    runBatch(batch);

    const auto asked = viewModel->fakeBrain->asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].request.purpose, BrainPurpose::rowReviewConfirm);
    EXPECT_EQ(passes(), (std::vector<std::pair<AnalyticsEnginePass, int64_t>>{{AnalyticsEnginePass::rowReview, 2},
                                                                              {AnalyticsEnginePass::rowReviewConfirm, 1}}));
    ASSERT_EQ(viewModel->appliedCloses.size(), 1u);
    ASSERT_EQ(viewModel->appliedCloses[0].first.size(), 1u);
    EXPECT_EQ(viewModel->appliedCloses[0].first[0].row.id, rows[0].id);
    EXPECT_EQ(viewModel->consumedBatches.size(), 1u);
    EXPECT_FALSE(scheduler->rowReviewFailedSincePoll());
}

TEST_F(RowReviewRunnerTest, AFailedConfirmKeepsTheBatchQueuedAndAppliesNothing) {
    viewModel->fakeBrain->answerWith(proposing(Answer::Verdict::done));
    viewModel->fakeBrain->failWith(std::make_exception_ptr(CodexBrainError::timedOut()));
    runBatch(batch);
    const auto events = viewModel->enginePasses();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].pass, AnalyticsEnginePass::rowReviewConfirm);
    EXPECT_EQ(events[1].rows, 1) << "the proposals, not the batch";
    EXPECT_EQ(events[1].outcome, AnalyticsEngineOutcome::timeout);
    EXPECT_TRUE(viewModel->appliedCloses.empty());
    EXPECT_TRUE(viewModel->consumedBatches.empty());
    EXPECT_TRUE(scheduler->rowReviewFailedSincePoll());
    EXPECT_EQ(viewModel->failures.size(), 1u);
}

// Answers without rows are the batch's own fault; another failure in between neither counts
// nor restarts the count.
TEST_F(RowReviewRunnerTest, ABatchWhoseAnswersKeepFailingIsPassedOver) {
    const std::vector<std::pair<std::exception_ptr, bool>> runs = {
        {nullptr, false},
        {std::make_exception_ptr(std::runtime_error("database is locked")), false},
        {nullptr, false},
        {nullptr, true},
    };
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        // An empty answer has no rows.
        if (runs[i].first) viewModel->fakeBrain->failWith(runs[i].first);
        runBatch(batch);
        EXPECT_EQ(viewModel->consumedBatches.size(), runs[i].second ? 1u : 0u);
        EXPECT_TRUE(scheduler->rowReviewFailedSincePoll());
    }
    EXPECT_TRUE(viewModel->appliedCloses.empty());
    EXPECT_EQ(viewModel->failures.size(), 4u);
    EXPECT_EQ(viewModel->enginePasses()[0].outcome, AnalyticsEngineOutcome::invalidOutput);
}

TEST_F(RowReviewRunnerTest, ACancelledTaskKeepsTheBatchQueuedQuietly) {
    viewModel->fakeBrain->whileAnswering([this](const BrainRequest&) { stop.request_stop(); });
    viewModel->fakeBrain->failWith(std::make_exception_ptr(CodexBrainError::canceled()));
    runBatch(batch);
    ASSERT_EQ(viewModel->enginePasses().size(), 1u);
    EXPECT_EQ(viewModel->enginePasses()[0].outcome, AnalyticsEngineOutcome::cancelled);
    EXPECT_TRUE(viewModel->failures.empty());
    EXPECT_TRUE(viewModel->consumedBatches.empty());
    EXPECT_FALSE(scheduler->rowReviewFailedSincePoll());
}

}  // namespace
}  // namespace tarvik
