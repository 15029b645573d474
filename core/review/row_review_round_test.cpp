#include <gtest/gtest.h>

#include "review/row_review.hpp"
#include "support/row_review_samples.hpp"

namespace tarvik {
namespace {

using namespace rowreviewtest;

TEST(RowReviewRound, DueRule) {
    const struct {
        const char* name;
        std::optional<Date> lastStartedAt;
        std::vector<Uuid> queue;
        Date now;
        bool due;
    } cases[] = {
        {"never started", std::nullopt, {}, reviewNow, true},
        {"exactly 48 hours", reviewNow.addingSeconds(-172800), {}, reviewNow, true},
        {"a second short", reviewNow.addingSeconds(-172799), {}, reviewNow, false},
        {"a queue keeps the round going", reviewNow.addingSeconds(-100 * 3600), {rowID(1)}, reviewNow, false},
        {"a queue without a start", std::nullopt, {rowID(1)}, reviewNow, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RowReview::isDue({.lastStartedAt = c.lastStartedAt, .queue = c.queue}, c.now), c.due) << c.name;
    }
}

TEST(RowReviewRound, StartsOnlyWhenDue) {
    TarvikState state = withRecentRows({oldRow(1, "a1"), oldRow(2, std::nullopt)});
    ASSERT_TRUE(RowReview::startIfDue(state, reviewNow));
    EXPECT_EQ(state.rowReview.lastStartedAt, reviewNow);
    EXPECT_EQ(state.rowReview.queue, (std::vector<Uuid>{rowID(2), rowID(1)}));

    // Still under way 100 hours later.
    const TarvikState before = state;
    EXPECT_FALSE(RowReview::startIfDue(state, reviewNow.addingSeconds(100 * 3600)));
    EXPECT_EQ(state, before);

    // An empty selection still stamps the round.
    TarvikState empty = withRecentRows({});
    ASSERT_TRUE(RowReview::startIfDue(empty, reviewNow));
    EXPECT_TRUE(empty.rowReview.queue.empty());
    EXPECT_FALSE(RowReview::startIfDue(empty, reviewNow.addingSeconds(172799)));
    EXPECT_TRUE(RowReview::startIfDue(empty, reviewNow.addingSeconds(172800)));
}

TEST(RowReviewRound, SelectsOldOpenRowsTheTaskPassLeavesAlone) {
    PendingThread closed = oldRow(3, std::nullopt);
    closed.status = ThreadStatus::resolved;
    PendingThread typed = oldRow(4, std::nullopt);
    typed.personEntry = PersonTaskEntry(PersonTaskEntryFields{.addedAt = reviewNow.addingSeconds(-30 * 86400)});
    PendingThread describedOnly = oldRow(5, std::nullopt);
    describedOnly.personEntry = PersonTaskEntry(PersonTaskEntryFields{.description = "written by the person"});
    PendingThread seenLater = oldRow(6, std::nullopt, reviewNow.addingSeconds(-604799));
    PendingThread seenExactly = oldRow(7, std::nullopt, reviewNow.addingSeconds(-604800));
    PendingThread onTodo = oldRow(8, std::nullopt);
    PendingThread postponed = oldRow(9, std::nullopt);
    postponed.status = ThreadStatus::postponed;

    TarvikState state = withRecentRows({closed, typed, describedOnly, seenLater, seenExactly, onTodo, postponed});
    state.todoEntries.push_back({.threadID = rowID(8), .addedAt = reviewNow});
    EXPECT_EQ(ids(RowReview::selectedRows(state, reviewNow)), (std::vector<Uuid>{rowID(5), rowID(9), rowID(7)}));

    // Only the task pass's candidates are held back: with few open rows, all are candidates.
    TarvikState few;
    few.pendingThreads = {oldRow(1, std::nullopt)};
    EXPECT_TRUE(RowReview::selectedRows(few, reviewNow).empty());
}

TEST(RowReviewRound, OrdersByAreaTextThenOldestThenID) {
    TarvikState state = withRecentRows({oldRow(1, "a2", reviewNow.addingSeconds(-20 * 86400)),
                                        oldRow(2, "a10", reviewNow.addingSeconds(-8 * 86400)),
                                        oldRow(3, "a2", reviewNow.addingSeconds(-30 * 86400)),
                                        oldRow(4, std::nullopt, reviewNow.addingSeconds(-8 * 86400)),
                                        oldRow(5, "a2", reviewNow.addingSeconds(-30 * 86400))});
    EXPECT_EQ(ids(RowReview::selectedRows(state, reviewNow)),
              (std::vector<Uuid>{rowID(4), rowID(2), rowID(3), rowID(5), rowID(1)}));
}

TEST(RowReviewRound, BatchesByAreaAndConsumesWhatIsGone) {
    struct Case {
        const char* name;
        std::vector<PendingThread> rows;
        std::vector<Uuid> queue;
        std::vector<std::vector<Uuid>> batches;
        std::vector<std::vector<Uuid>> consumed;
    };
    std::vector<PendingThread> seven;
    std::vector<Uuid> sevenIDs;
    for (int i = 1; i <= 7; ++i) {
        seven.push_back(oldRow(i, "a1"));
        sevenIDs.push_back(rowID(i));
    }
    const Case cases[] = {
        {"seven of one area", seven, sevenIDs,
         {{rowID(1), rowID(2), rowID(3), rowID(4), rowID(5)}, {rowID(6), rowID(7)}},
         {{rowID(1), rowID(2), rowID(3), rowID(4), rowID(5)}, {rowID(6), rowID(7)}}},
        {"areas split batches", {oldRow(1, "a1"), oldRow(2, "a1"), oldRow(3, "b1")}, {rowID(1), rowID(2), rowID(3)},
         {{rowID(1), rowID(2)}, {rowID(3)}}, {{rowID(1), rowID(2)}, {rowID(3)}}},
        {"gone ids at the front go, behind wait", {oldRow(2, "a1"), oldRow(4, "a1")},
         {rowID(1), rowID(2), rowID(3), rowID(4)}, {{rowID(2), rowID(4)}, {}}, {{rowID(1), rowID(2), rowID(4)}, {rowID(3)}}},
        {"nothing selectable", {}, {rowID(1), rowID(2)}, {{}}, {{rowID(1), rowID(2)}}},
        {"an absent area equals only an absent area", {oldRow(1, std::nullopt), oldRow(2, "a1")}, {rowID(1), rowID(2)},
         {{rowID(1)}, {rowID(2)}}, {{rowID(1)}, {rowID(2)}}},
    };
    for (const Case& c : cases) {
        TarvikState state = withRecentRows(c.rows);
        state.rowReview.queue = c.queue;
        for (size_t i = 0; i < c.batches.size(); ++i) {
            const auto batch = RowReview::nextBatch(state, reviewNow);
            ASSERT_TRUE(batch) << c.name << " " << i;
            EXPECT_EQ(ids(batch->rows), c.batches[i]) << c.name << " " << i;
            EXPECT_EQ(batch->consumed, c.consumed[i]) << c.name << " " << i;
            RowReview::consume(batch->consumed, state, reviewNow);
        }
        EXPECT_FALSE(RowReview::nextBatch(state, reviewNow)) << c.name;
    }
}

}  // namespace
}  // namespace tarvik
