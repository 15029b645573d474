#include <gtest/gtest.h>

#include "background/background_pass_runners.hpp"
#include "backends/codex_brain_error.hpp"
#include "memory/memory_store.hpp"
#include "support/fake_background_view_model.hpp"
#include "support/fake_capture_loop.hpp"
#include "support/state_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

constexpr double eight = 1'772'438'400;  // 2026-03-02 08:00 UTC, a four-hour boundary
const ClosedDateRange block{Date{eight}, Date{eight + 14'400}};

class TrackReviewRunnerTest : public ::testing::Test {
protected:
    TrackReviewRunnerTest() {
        viewModel->current = testing::sampleState({testing::sampleRow("Ship the export", ThreadStatus::pending, Date{eight + 600})});
        scheduler = ReasoningScheduler::make({.viewModel = viewModel,
                                              .clock = clock,
                                              .main = &executor,
                                              .runBlocking = testing::runOn(executor),
                                              .calendar = AccountCalendar{.timeZone = "UTC", .firstWeekday = 2}});
        runners = testing::passRunners(viewModel, memory, clock, executor);
    }

    void review() {
        runners->runTrackReview(*scheduler, fourHours, stop.get_token()).detach();
        executor.drain();
    }
    std::vector<BrainPurpose> purposesAsked() const {
        std::vector<BrainPurpose> purposes;
        for (const auto& asked : viewModel->fakeBrain->asked()) purposes.push_back(asked.request.purpose);
        return purposes;
    }
    void storeWorkstreamAccount(Date start, Date end) {
        memory->recordWorkstreamAccount(WorkstreamAccount{.id = Uuid::random().text(),
                                                          .spanStart = start,
                                                          .spanEnd = end,
                                                          .writtenAt = end,
                                                          .title = "Workstreams",
                                                          .markdown = "- Shop checkout: pay online (obs 1)"});
    }

    testing::TempDataFolder folder;
    ManualExecutor executor;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{eight + 15'000});
    std::shared_ptr<MemoryStore> memory = std::make_shared<MemoryStore>(folder / "memory.sqlite");
    std::shared_ptr<testing::FakeBackgroundViewModel> viewModel = std::make_shared<testing::FakeBackgroundViewModel>();
    std::shared_ptr<ReasoningScheduler> scheduler;
    std::shared_ptr<BackgroundPassRunners> runners;
    const Account fourHours{.id = "h1",
                            .tier = AccountTier::fourHour,
                            .windowStart = block.lowerBound,
                            .windowEnd = block.upperBound,
                            .writtenAt = block.upperBound,
                            .title = "Morning",
                            .markdown = "The person worked on the shop."};
    std::stop_source stop;
};

TEST_F(TrackReviewRunnerTest, WithoutAnOpenRowNothingIsAsked) {
    viewModel->current.pendingThreads.clear();
    review();
    EXPECT_TRUE(viewModel->fakeBrain->asked().empty());
    EXPECT_TRUE(viewModel->installedMaps.empty());
    EXPECT_TRUE(viewModel->rowAreas.empty());
}

TEST_F(TrackReviewRunnerTest, AnEmptyWorkLogSeedsNothingAndStillFilesRows) {
    review();
    EXPECT_TRUE(viewModel->fakeBrain->asked().empty()) << "no captures, no accounts, no map: nothing to ask";
    EXPECT_EQ(viewModel->installedMaps, std::vector<WorkstreamMap>{WorkstreamMap{}});
    EXPECT_EQ(viewModel->rowWorkstreams.size(), 1u);
    EXPECT_EQ(viewModel->rowAreas.size(), 1u);
    EXPECT_TRUE(viewModel->failures.empty());
}

// Every answer here is empty, so every step that asks fails; each failure reaches the recovery
// hook and the review goes on with the next step.
TEST_F(TrackReviewRunnerTest, AStoredAccountOfExactlyTheSpanIsReusedAndAFailedStepGoesOnToTheNext) {
    const struct {
        const char* name;
        ClosedDateRange stored;
        std::vector<BrainPurpose> asked;
    } cases[] = {
        {"the same span",
         block,
         {BrainPurpose::mapRevision, BrainPurpose::shortNames, BrainPurpose::mapFiling, BrainPurpose::areaFiling}},
        {"an overlapping span",
         {block.lowerBound.addingSeconds(600), block.upperBound},
         {BrainPurpose::shortNames, BrainPurpose::mapFiling, BrainPurpose::areaFiling}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDataFolder caseFolder;
        memory = std::make_shared<MemoryStore>(caseFolder / "memory.sqlite");
        viewModel->fakeBrain = std::make_shared<testing::FakeBrain>();
        viewModel->failures.clear();
        viewModel->installedMaps.clear();
        viewModel->current.workstreamMap = WorkstreamMap{
            .areas = {{.id = "a1", .name = "Shop"}},
            .workstreams = {{.id = "e1", .title = "Shop checkout", .meaning = "Pay online.", .areaID = "a1"}}};
        runners = testing::passRunners(viewModel, memory, clock, executor);
        storeWorkstreamAccount(c.stored.lowerBound, c.stored.upperBound);
        review();
        EXPECT_EQ(purposesAsked(), c.asked);
        EXPECT_EQ(viewModel->failures.size(), c.asked.size());
        // A failed revision keeps the map it was given; none is installed without an account.
        EXPECT_EQ(viewModel->installedMaps.size(), c.asked.size() == 4 ? 1u : 0u);
        EXPECT_TRUE(viewModel->reported.empty());
        EXPECT_EQ(viewModel->successes, 0);
    }
}

TEST_F(TrackReviewRunnerTest, ACancelledReviewEndsWithoutReportingItsStep) {
    viewModel->current.workstreamMap = WorkstreamMap{
        .areas = {{.id = "a1", .name = "Shop"}},
        .workstreams = {{.id = "e1", .title = "Shop checkout", .meaning = "Pay online.", .areaID = "a1"}}};
    storeWorkstreamAccount(block.lowerBound, block.upperBound);
    viewModel->fakeBrain->whileAnswering([this](const BrainRequest&) { stop.request_stop(); });
    viewModel->fakeBrain->failWith(std::make_exception_ptr(CodexBrainError::canceled()));
    review();
    EXPECT_EQ(purposesAsked(), std::vector<BrainPurpose>{BrainPurpose::mapRevision});
    EXPECT_TRUE(viewModel->failures.empty());
    EXPECT_TRUE(viewModel->installedMaps.empty());
    EXPECT_TRUE(viewModel->rowAreas.empty());
}

}  // namespace
}  // namespace tarvik
