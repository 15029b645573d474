#include "worklog/account_backfill.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "backends/anthropic_transport.hpp"
#include "backends/codex_brain_error.hpp"
#include "backends/openrouter_transport.hpp"
#include "brain/account_writing_request.hpp"
#include "memory/memory_store.hpp"
#include "model/tarvik_state.hpp"
#include "support/observation_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::sampleObservation;

// Monday 2 March 2026, 00:00 UTC.
constexpr double monday = 1'772'409'600;
constexpr double hour = 3600;
constexpr double day = 86400;

// Writes an account for every request, except that a window start may be given failures to
// throw first, one per call. Thread-safe: a batch's windows ask at once.
class WindowBrain final : public BrainServing {
public:
    using BrainServing::reason;

    void failFirst(double start, std::vector<std::exception_ptr> errors) {
        std::lock_guard lock(mutex_);
        for (auto& error : errors) failures_[start].push_back(std::move(error));
    }

    BrainResponse reason(const BrainRequest& request, BrainStateSnapshot, Date, std::stop_token) override {
        std::unique_lock lock(mutex_);
        asked_.push_back(request);
        auto& failures = failures_[request.accountWriting->window.start.secondsSince1970];
        if (!failures.empty()) {
            const std::exception_ptr error = failures.front();
            failures.pop_front();
            std::rethrow_exception(error);
        }
        BrainResponse response;
        response.account = ProposedAccount{.title = "Work",
                                           .whatHappened = "The person worked.",
                                           .exactThings = "",
                                           .openAtEnd = "",
                                           .sourceKeys = {1}};
        return response;
    }

    std::vector<BrainRequest> asked(std::optional<AccountTier> tier = std::nullopt) const {
        std::lock_guard lock(mutex_);
        std::vector<BrainRequest> found;
        for (const BrainRequest& request : asked_) {
            if (!tier || request.accountWriting->tier == *tier) found.push_back(request);
        }
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::map<double, std::deque<std::exception_ptr>> failures_;
    std::vector<BrainRequest> asked_;
};

std::exception_ptr timedOut() { return std::make_exception_ptr(CodexBrainError::timedOut()); }
std::exception_ptr invalid() { return std::make_exception_ptr(CodexBrainError::invalidResponse("bad json")); }

class AccountBackfillTest : public ::testing::Test {
protected:
    // One capture in each of `count` windows from `start`.
    void captureWindows(double start, int count, const std::string& app = "Editor") {
        std::vector<Observation> captures;
        for (int i = 0; i < count; ++i) {
            const double at = start + 600.0 * i + 5;
            captures.push_back(sampleObservation(app + std::to_string(at), at, app, "notes", "line " + std::to_string(i)));
        }
        store.storeObservations(captures);
    }

    AccountBackfill::Outcome runNow(int concurrency = 4) {
        const AccountBackfill::Run run{.store = store,
                                       .brain = brain,
                                       .state = state,
                                       .now = [this] { return now; },
                                       .scheduler = scheduler,
                                       .concurrency = concurrency,
                                       .timeZone = "UTC",
                                       .progress =
                                           [this](const AccountBackfill::Progress& p) {
                                               progress.push_back(p);
                                               // A run that keeps finding the same windows owed
                                               // fails here rather than spinning for ever.
                                               if (progress.size() > 50) stop.request_stop();
                                           },
                                       .currentBlockedApplications = currentBlocked};
        return backfill.run(run, stop.get_token());
    }

    int64_t stored(AccountTier tier) { return store.accountCount(tier, Date{0}, Date{monday * 2}); }

    testing::TempDataFolder folder;
    MemoryStore store{folder / "memory.sqlite"};
    WindowBrain brain;
    BrainStateSnapshot state = std::make_shared<const TarvikState>();
    AccountScheduler scheduler{AccountCalendar{.timeZone = "UTC", .firstWeekday = 2}};
    AccountBackfill backfill;
    Date now{monday + 12 * hour};
    std::vector<AccountBackfill::Progress> progress;
    std::function<std::vector<BlockedApplication>()> currentBlocked;
    std::stop_source stop;
};

TEST(AccountBackfillWindows, OwedWindowStartsAreDistinctSortedAndBeforeTheCutoff) {
    const AccountScheduler scheduler{AccountCalendar{}};
    const std::vector<Date> times = {Date{monday + 1250}, Date{monday + 5}, Date{monday + 599}, Date{monday + 1800},
                                     Date{monday + 610}};
    EXPECT_EQ(AccountBackfill::pendingWindowStarts(times, {Date{monday + 600}}, Date{monday + 1800}, scheduler),
              (std::vector<Date>{Date{monday}, Date{monday + 1200}}));
}

TEST(AccountBackfillWindows, ServiceStops) {
    const struct {
        std::exception_ptr error;
        bool cancelled;
        bool serviceStop;
    } cases[] = {
        {std::make_exception_ptr(CodexBrainError::launchFailed("x")), false, true},
        {std::make_exception_ptr(CodexBrainError::commandFailed(1, "x")), false, true},
        {std::make_exception_ptr(CodexBrainError::executableNotFound()), false, true},
        {std::make_exception_ptr(CodexBrainError::canceled()), false, true},
        {timedOut(), false, true},
        {invalid(), false, false},
        {std::make_exception_ptr(AnthropicError::rateLimited(30)), false, true},
        {std::make_exception_ptr(AnthropicError::serviceUnreachable(std::nullopt)), false, true},
        {std::make_exception_ptr(AnthropicError::keyRejected()), false, true},
        {std::make_exception_ptr(AnthropicError::noCredit()), false, true},
        {std::make_exception_ptr(AnthropicError::requestTooLarge(200000, 150000)), false, false},
        {std::make_exception_ptr(OpenRouterError::serviceUnreachable(std::nullopt)), false, true},
        {std::make_exception_ptr(OpenRouterError::keyRejected()), false, true},
        {std::make_exception_ptr(OpenRouterError::noCredit()), false, true},
        {std::make_exception_ptr(OpenRouterError::modelBlocked()), false, true},
        {std::make_exception_ptr(OpenRouterError::modelRemoved()), false, true},
        {std::make_exception_ptr(CodexBrainError::promptTooLarge(2, 1)), false, false},
        {std::make_exception_ptr(CodexBrainError::missingResponse()), false, false},
        {std::make_exception_ptr(AccountValidationError(AccountValidationError::MissingAccount{})), false, false},
        {std::make_exception_ptr(std::runtime_error("disk")), false, false},
        {std::make_exception_ptr(std::runtime_error("disk")), true, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(AccountBackfill::isServiceStop(cases[i].error, cases[i].cancelled), cases[i].serviceStop) << i;
    }
}

TEST(AccountBackfillProgress, StatusLine) {
    EXPECT_EQ((AccountBackfill::Progress{3, 10}).statusLine(), "Writing accounts for past screens: 3 of 10");
    EXPECT_FALSE((AccountBackfill::Progress{10, 10}).statusLine());
    EXPECT_FALSE((AccountBackfill::Progress{0, 0}).statusLine());
}

TEST_F(AccountBackfillTest, NothingCapturedCompletesAtOnce) {
    EXPECT_EQ(runNow(), AccountBackfill::Outcome{AccountBackfill::Completion{}});
    EXPECT_EQ(progress, (std::vector<AccountBackfill::Progress>{{0, 0}}));
    EXPECT_TRUE(brain.asked().empty());
}

TEST_F(AccountBackfillTest, WritesOwedWindowsInBatchesThenRollsUp) {
    captureWindows(monday + 9 * hour, 9);
    // The window still running is never owed.
    captureWindows(monday + 12 * hour, 1);
    now = Date{monday + 12 * hour + 300};
    const auto outcome = runNow(4);

    EXPECT_EQ(progress, (std::vector<AccountBackfill::Progress>{{0, 9}, {4, 9}, {8, 9}, {9, 9}, {9, 9}}));
    EXPECT_EQ(stored(AccountTier::window), 9);
    // 08:00–12:00 is complete; the day and the week are not.
    EXPECT_EQ(stored(AccountTier::fourHour), 1);
    EXPECT_EQ(brain.asked(AccountTier::fourHour).at(0).accountWriting->window.sourceIDs.size(), 9u);
    const AccountBackfill::Completion expected{
        .windowsWritten = 9,
        .windowsSkipped = 0,
        .rollupsWritten = 1,
        .windowCursor = Date{monday + 9 * hour + 5400},
        .rollupCursors = {{AccountTier::fourHour, Date{monday + 12 * hour}}},
        .taskPassCursor = Date{monday + 9 * hour + 4800},
    };
    EXPECT_EQ(outcome, AccountBackfill::Outcome{expected});
}

TEST_F(AccountBackfillTest, ConcurrencyBelowOneWritesOneAtATime) {
    captureWindows(monday + 9 * hour, 3);
    runNow(0);
    EXPECT_EQ(progress, (std::vector<AccountBackfill::Progress>{{0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 3}}));
}

TEST_F(AccountBackfillTest, CatchesUpAfterAThreeDayGap) {
    captureWindows(monday + 9 * hour, 3);
    captureWindows(monday + 3 * day + 14 * hour, 2);
    now = Date{monday + 3 * day + 15 * hour};
    const auto outcome = runNow();
    const auto& completion = std::get<AccountBackfill::Completion>(outcome);
    EXPECT_EQ(completion.windowsWritten, 5);
    EXPECT_EQ(stored(AccountTier::window), 5);
    // Monday 08:00–12:00 and Thursday 12:00–16:00 is not over yet; Monday as a day.
    EXPECT_EQ(stored(AccountTier::fourHour), 1);
    EXPECT_EQ(stored(AccountTier::day), 1);
    EXPECT_EQ(stored(AccountTier::week), 0);
    EXPECT_EQ(completion.rollupsWritten, 2);
    EXPECT_EQ(completion.rollupCursors.at(AccountTier::fourHour), Date{monday + 3 * day + 12 * hour});
    EXPECT_EQ(completion.rollupCursors.at(AccountTier::day), Date{monday + 3 * day});
    EXPECT_FALSE(completion.rollupCursors.contains(AccountTier::week));
    EXPECT_EQ(completion.windowCursor, Date{monday + 3 * day + 14 * hour + 1200});

    // The day was rolled up from its four-hour account only.
    EXPECT_EQ(brain.asked(AccountTier::day).at(0).accountWriting->window.sourceIDs.size(), 1u);
}

TEST_F(AccountBackfillTest, KeepsAnExistingRollupAndItsCursor) {
    captureWindows(monday + 9 * hour, 1);
    store.recordAccount({.id = "kept-day",
                         .tier = AccountTier::day,
                         .windowStart = Date{monday},
                         .windowEnd = Date{monday + day},
                         .title = "Day",
                         .markdown = "# Day"});
    now = Date{monday + day + 299};
    const auto completion = std::get<AccountBackfill::Completion>(runNow());
    EXPECT_FALSE(completion.rollupCursors.contains(AccountTier::day));
    now = Date{monday + day + 300};
    const auto later = std::get<AccountBackfill::Completion>(runNow());
    EXPECT_EQ(later.rollupCursors.at(AccountTier::day), Date{monday + day});
    EXPECT_TRUE(brain.asked(AccountTier::day).empty());
    EXPECT_EQ(stored(AccountTier::day), 1);
}

TEST_F(AccountBackfillTest, GivesUpOnAWindowAtItsThirdFailure) {
    captureWindows(monday + 9 * hour, 3);
    brain.failFirst(monday + 9 * hour + 600, {invalid(), invalid(), invalid()});
    const auto completion = std::get<AccountBackfill::Completion>(runNow());
    EXPECT_EQ(completion.windowsWritten, 2);
    EXPECT_EQ(completion.windowsSkipped, 1);
    EXPECT_EQ(stored(AccountTier::window), 2);
    // The given-up window stays given up in a later run.
    const auto again = std::get<AccountBackfill::Completion>(runNow());
    EXPECT_EQ(again.windowsWritten, 0);
    EXPECT_EQ(again.windowsSkipped, 1);
}

TEST_F(AccountBackfillTest, AWholeBatchOfServiceStopsPauses) {
    captureWindows(monday + 9 * hour, 6);
    for (int i = 0; i < 4; ++i) brain.failFirst(monday + 9 * hour + 600 * i, {timedOut(), timedOut(), timedOut()});
    EXPECT_EQ(runNow(), AccountBackfill::Outcome{AccountBackfill::Paused{6}});
    EXPECT_EQ(stored(AccountTier::window), 0);
    // One attempt each so far: the next run pauses again on the same four, the third gives up.
    EXPECT_EQ(runNow(), AccountBackfill::Outcome{AccountBackfill::Paused{6}});
    // The third failures give the four up; the batch still wrote nothing, so the run pauses.
    EXPECT_EQ(runNow(), AccountBackfill::Outcome{AccountBackfill::Paused{2}});
    const auto completion = std::get<AccountBackfill::Completion>(runNow());
    EXPECT_EQ(completion.windowsSkipped, 4);
    EXPECT_EQ(completion.windowsWritten, 2);
}

TEST_F(AccountBackfillTest, ABatchWithASuccessGoesOn) {
    captureWindows(monday + 9 * hour, 5);
    for (int i = 1; i < 4; ++i) {
        brain.failFirst(monday + 9 * hour + 600 * i, {std::make_exception_ptr(AnthropicError::rateLimited(60))});
    }
    const auto completion = std::get<AccountBackfill::Completion>(runNow());
    EXPECT_EQ(completion.windowsWritten, 5);
    EXPECT_EQ(completion.windowsSkipped, 0);
    // The three failures went back behind the fifth window and the next batch wrote them all.
    EXPECT_EQ(progress, (std::vector<AccountBackfill::Progress>{{0, 5}, {1, 5}, {5, 5}, {5, 5}}));
}

TEST_F(AccountBackfillTest, AccountedWindowsAreNotOwed) {
    captureWindows(monday + 9 * hour, 2);
    store.recordAccount({.id = "done",
                         .tier = AccountTier::window,
                         .windowStart = Date{monday + 9 * hour},
                         .windowEnd = Date{monday + 9 * hour + 600},
                         .title = "Done",
                         .markdown = "# Done"});
    runNow();
    EXPECT_EQ(brain.asked(AccountTier::window).size(), 1u);
    EXPECT_EQ(progress.front(), (AccountBackfill::Progress{1, 2}));
}

TEST_F(AccountBackfillTest, WindowsOfExcludedApplicationsOnlyEndTheRun) {
    captureWindows(monday + 9 * hour, 2, "KeePassXC");
    captureWindows(monday + 10 * hour, 1);
    const auto completion = std::get<AccountBackfill::Completion>(runNow());
    EXPECT_EQ(completion.windowsWritten, 3);
    EXPECT_EQ(stored(AccountTier::window), 1);
    EXPECT_EQ(brain.asked(AccountTier::window).size(), 1u);
    EXPECT_EQ(progress.back(), (AccountBackfill::Progress{3, 3}));
}

TEST_F(AccountBackfillTest, AnApplicationBlockedDuringTheRunIsNotShownAfterwards) {
    std::vector<Observation> captures;
    for (int i = 0; i < 4; ++i) {
        const double at = monday + 9 * hour + 600.0 * i + 5;
        captures.push_back(sampleObservation("chat" + std::to_string(i), at, "Chat", "General", "message"));
        captures.push_back(sampleObservation("edit" + std::to_string(i), at + 1, "Editor", "notes", "line"));
    }
    store.storeObservations(captures);
    int reads = 0;
    currentBlocked = [&]() -> std::vector<BlockedApplication> {
        // Blocked from the second batch on.
        if (++reads < 2) return {};
        return {{.bundleIdentifier = std::nullopt, .displayName = "Chat"}};
    };
    runNow(2);
    const auto asked = brain.asked(AccountTier::window);
    ASSERT_EQ(asked.size(), 4u);
    for (const auto& request : asked) {
        const bool secondBatch = request.accountWriting->window.start >= Date{monday + 9 * hour + 1200};
        const bool showsChat = request.accountWriting->window.text.find("Chat") != std::string::npos;
        EXPECT_EQ(showsChat, !secondBatch) << request.accountWriting->window.text;
    }
    EXPECT_EQ(reads, 2);
}

TEST_F(AccountBackfillTest, ACancelledRunPauses) {
    captureWindows(monday + 9 * hour, 3);
    stop.request_stop();
    EXPECT_EQ(runNow(), AccountBackfill::Outcome{AccountBackfill::Paused{0}});
    EXPECT_TRUE(brain.asked().empty());
}

}  // namespace
}  // namespace tarvik
