// Clearing recent history over a real memory database: the preview names the rows that would
// lose all their evidence, the clear removes the span and reports it.

#include <gtest/gtest.h>

#include "support/assistant_rig.hpp"
#include "support/memory_fixtures.hpp"
#include "support/observation_samples.hpp"
#include "support/state_samples.hpp"

namespace tarvik {
namespace {

using testing::AssistantRig;
using testing::finish;

struct HistoryRig : AssistantRig {
    // Captures at `now - seconds`.
    void capture(const std::string& id, double secondsAgo) {
        memory->storeObservations(
            {testing::sampleObservation(id, clock->now().secondsSince1970 - secondsAgo, "Editor", "Notes", "text " + id)},
            std::nullopt);
    }
    PendingThread& row(const std::string& title, std::vector<std::string> sources) {
        PendingThread thread = testing::sampleRow(title, ThreadStatus::pending, clock->now());
        thread.sourceObservationIDs = std::move(sources);
        initialState.pendingThreads.push_back(thread);
        return initialState.pendingThreads.back();
    }
    std::vector<std::string> told() const {
        std::vector<std::string> controls;
        for (const AnalyticsEvent& event : analytics->events) {
            if (const auto* used = std::get_if<AnalyticsEvent::PrivacyControlUsed>(&event.payload)) {
                controls.emplace_back(rawValue(used->control));
            }
        }
        return controls;
    }
};

TEST(HistoryClearTest, ThePreviewNamesTheRowsLeftWithoutEvidenceAndTheClearRemovesTheSpan) {
    HistoryRig rig;
    rig.capture("inside", 300);
    rig.capture("edge", 600);  // exactly at the span's start
    rig.capture("before", 900);
    rig.memory->recordAccount(testing::sampleAccount("account-old", AccountTier::window,
                                                     rig.clock->now().secondsSince1970 - 7200,
                                                     rig.clock->now().secondsSince1970 - 6600));
    rig.row("Only recent", {"inside", "edge"});
    rig.row("Also older", {"inside", "account-old"});
    rig.row("Gone already", {"never-stored"});
    rig.row("Also recent", {"edge"});
    AppViewModel& model = rig.make();

    const HistoryClearPreview preview =
        finish(rig.executor, model.historyClearPreview(HistoryClearRange::lastTenMinutes, rig.clock->now()));

    EXPECT_EQ(preview.citedObservationIDsToRemove, (std::vector<std::string>{"edge", "inside"}));
    EXPECT_EQ(preview.sourcelessThreadTitles, (std::vector<std::string>{"Only recent", "Also recent"}));
    // Cited evidence that is no longer stored has already left the saved state.
    EXPECT_TRUE(rig.saved().pendingThreads[2].sourceObservationIDs.empty());

    model.clearRecentHistory(preview);
    EXPECT_EQ(model.historyClearStatus(), std::nullopt);
    rig.executor.drain();

    EXPECT_EQ(model.historyClearStatus(),
              "Removed 2 observations and 0 activity events from the last 10 minutes. \u201cOnly recent\u201d and "
              "\u201cAlso recent\u201d now have sources no longer stored. Say stop tracking to stop, or keep tracking to "
              "keep it.");
    EXPECT_EQ(rig.memory->observationsWithIDs({"inside", "edge", "before"}).size(), 1u);
    EXPECT_EQ(rig.saved().pendingThreads[1].sourceObservationIDs, std::vector<std::string>{"account-old"});
    EXPECT_EQ(model.sourcelessHistoryThreadTitles(), (std::vector<std::string>{"Only recent", "Also recent"}));
    EXPECT_EQ(rig.told(), std::vector<std::string>{"history_cleared"});

    // Stopping them leaves a row marked done meanwhile alone.
    TarvikState changed = model.state();
    changed.pendingThreads[3].status = ThreadStatus::resolved;
    model.setState(changed);
    model.stopTrackingSourcelessHistoryThreads(rig.clock->now());
    EXPECT_EQ(rig.saved().pendingThreads[0].status, ThreadStatus::expired);
    EXPECT_EQ(rig.saved().pendingThreads[1].status, ThreadStatus::pending);
    EXPECT_EQ(rig.saved().pendingThreads[3].status, ThreadStatus::resolved);
    EXPECT_TRUE(model.sourcelessHistoryThreadTitles().empty());
}

TEST(HistoryClearTest, ASpanWithNothingInItSaysSoAndAFailingStoreIsReported) {
    HistoryRig rig;
    AppViewModel& model = rig.make();
    const HistoryClearPreview preview =
        finish(rig.executor, model.historyClearPreview(HistoryClearRange::lastHour, rig.clock->now()));
    EXPECT_TRUE(preview.citedObservationIDsToRemove.empty());
    EXPECT_TRUE(preview.sourcelessThreadIDs.empty());
    model.clearRecentHistory(preview);
    rig.executor.drain();
    EXPECT_EQ(model.historyClearStatus(), "There was no observation or activity history to remove from the last hour.");

    rig.memory->deleteAllMemory();  // writes fail until resumed
    model.clearRecentHistory(preview);
    rig.executor.drain();
    EXPECT_EQ(model.historyClearStatus(), "Tarvik couldn't clear recent history. Try again.");
    rig.memory->resumeMemoryAfterReset();
}

}  // namespace
}  // namespace tarvik
