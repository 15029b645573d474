#include "workstreams/workstream_map_pipeline.hpp"

#include <gtest/gtest.h>

#include "backends/codex_brain_error.hpp"
#include "foundation/log.hpp"
#include "memory/memory_store.hpp"
#include "model/tarvik_state.hpp"
#include "support/fake_brain.hpp"
#include "support/observation_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::FakeBrain;
using testing::sampleObservation;
using testing::TempDataFolder;

// 2 March 2027, 08:00 UTC.
constexpr double spanStart = 1803974400;
constexpr double spanEnd = spanStart + 4 * 3600;
constexpr double day = 86400;

std::vector<std::string>& loggedLines() {
    static std::vector<std::string> lines;
    return lines;
}

class WorkstreamMapPipelineTest : public ::testing::Test {
protected:
    WorkstreamMapPipelineTest() {
        loggedLines().clear();
        setLogSinkForTesting([](std::string_view, std::string_view category, LogLevel, std::string_view message) {
            if (category == WorkstreamMapPipeline::logCategory) loggedLines().emplace_back(message);
        });
    }
    ~WorkstreamMapPipelineTest() override { setLogSinkForTesting(nullptr); }

    static BrainStateSnapshot snapshot(TarvikState state = {}) {
        return std::make_shared<const TarvikState>(std::move(state));
    }

    static BrainResponse answering(WorkstreamAccountAnswer answer) {
        BrainResponse response;
        response.workstreamAccountAnswer = std::move(answer);
        return response;
    }

    static CodexBrainError thrownBy(const std::function<void()>& step) {
        try {
            step();
        } catch (const CodexBrainError& error) {
            return error;
        }
        ADD_FAILURE() << "no error";
        return CodexBrainError::missingResponse();
    }

    TempDataFolder folder;
    MemoryStore store{folder / "memory.sqlite"};
    FakeBrain brain;
};

TEST_F(WorkstreamMapPipelineTest, WritesAndRecordsTheSpansAccount) {
    const WorkstreamAccountAnswer answer{{{"Bakery website", "Orders go online.", "The order form was edited."}}};
    brain.answerWith(answering(answer));
    TarvikState state;
    state.preferences.blockedApplications = {{.bundleIdentifier = std::nullopt, .displayName = "Diary"}};
    const std::vector<Observation> captures = {
        sampleObservation("a", spanStart + 60, "Firefox", "Orders", "Order form"),
        sampleObservation("b", spanStart + 120, "Diary", "Today", "private"),
        sampleObservation("c", spanEnd, "Firefox", "Orders", "next span"),
    };
    const auto account = WorkstreamMapPipeline::writeWorkstreamAccount(
        ClosedDateRange{Date{spanStart}, Date{spanEnd}}, captures, brain, store, snapshot(state), Date{spanEnd + 5}, {}, "UTC");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->title, "Workstreams 2027-03-02 08:00–12:00");
    EXPECT_EQ(account->markdown, "- Bakery website: Orders go online. (The order form was edited.)");
    EXPECT_EQ(account->writtenAt, Date{spanEnd + 5});
    EXPECT_EQ(store.workstreamAccounts(Date{spanStart}, Date{spanEnd}), std::vector<WorkstreamAccount>{*account});

    const auto asked = brain.asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].request.purpose, BrainPurpose::workstreamAccount);
    EXPECT_EQ(asked[0].request.workstreamSpan,
              (WorkstreamSpanInput{Date{spanStart}, Date{spanEnd},
                                   "[2027-03-02T08:01:00.000+0000 Firefox — Orders] Order form", 1, 1}));
}

TEST_F(WorkstreamMapPipelineTest, NothingToWriteOrNoAnswerStoresNothing) {
    const std::vector<Observation> blocked = {sampleObservation("a", spanStart, "Tarvik", "Tasks", "mine")};
    TarvikState state;
    state.preferences.blockedApplications = {{.bundleIdentifier = std::nullopt, .displayName = "Tarvik"}};
    EXPECT_FALSE(WorkstreamMapPipeline::writeWorkstreamAccount(ClosedDateRange{Date{spanStart}, Date{spanEnd}}, blocked, brain, store,
                                                               snapshot(state), Date{spanEnd}, {}, "UTC"));
    EXPECT_TRUE(brain.asked().empty());

    const std::vector<Observation> captures = {sampleObservation("a", spanStart, "Editor", "x", "y")};
    brain.answerWith(BrainResponse{});
    EXPECT_EQ(thrownBy([&] {
                  WorkstreamMapPipeline::writeWorkstreamAccount(ClosedDateRange{Date{spanStart}, Date{spanEnd}}, captures, brain,
                                                                store, snapshot(), Date{spanEnd}, {}, "UTC");
              }),
              CodexBrainError::invalidResponse("the workstream account writer returned no workstreams"));
    brain.failWith(std::make_exception_ptr(CodexBrainError::timedOut()));
    EXPECT_EQ(thrownBy([&] {
                  WorkstreamMapPipeline::writeWorkstreamAccount(ClosedDateRange{Date{spanStart}, Date{spanEnd}}, captures, brain,
                                                                store, snapshot(), Date{spanEnd}, {}, "UTC");
              }),
              CodexBrainError::timedOut());
    EXPECT_TRUE(store.workstreamAccounts(Date{0}, Date{spanEnd * 2}).empty());

    // An empty answer is an account with no lines.
    brain.answerWith(answering({}));
    const auto empty = WorkstreamMapPipeline::writeWorkstreamAccount(ClosedDateRange{Date{spanStart}, Date{spanEnd}}, captures, brain,
                                                                     store, snapshot(), Date{spanEnd}, {}, "UTC");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->markdown, "");
    EXPECT_EQ(store.workstreamAccounts(Date{0}, Date{spanEnd * 2}).size(), 1u);
}

TEST_F(WorkstreamMapPipelineTest, SpansAreTheEndedFourHourBlocksWithCaptures) {
    const AccountScheduler scheduler(AccountCalendar{.timeZone = "UTC"});
    // spanStart is 08:00 on 2 March.
    store.storeObservations({sampleObservation("a", spanStart + 70 * 60, "Editor", "x", "one"),
                             sampleObservation("b", spanStart + 110 * 60, "Editor", "x", "two"),
                             sampleObservation("c", spanStart + 5 * 3600 + 5 * 60, "Editor", "x", "three")});
    const auto block = [](double start) { return ClosedDateRange{Date{start}, Date{start + 4 * 3600}}; };
    EXPECT_EQ(WorkstreamMapPipeline::spans(store, Date{spanEnd + 4 * 3600}, scheduler, 18),
              (std::vector<ClosedDateRange>{block(spanStart), block(spanEnd)}));
    EXPECT_EQ(WorkstreamMapPipeline::spans(store, Date{spanEnd + 2 * 3600}, scheduler, 18),
              std::vector<ClosedDateRange>{block(spanStart)});
    EXPECT_TRUE(WorkstreamMapPipeline::spans(store, Date{spanEnd + 4 * 3600}, scheduler, 0).empty());

    // Thirty ended blocks give the eighteen latest, oldest first.
    TempDataFolder other;
    MemoryStore many{other / "memory.sqlite"};
    std::vector<Observation> captures;
    for (int index = 0; index < 30; ++index) {
        captures.push_back(sampleObservation("o" + std::to_string(index), spanStart + index * 4 * 3600 + 60, "Editor",
                                             "x", "text " + std::to_string(index)));
    }
    many.storeObservations(captures);
    const auto latest = WorkstreamMapPipeline::spans(many, Date{spanStart + 30 * 4 * 3600}, scheduler,
                                                     WorkstreamMapPipeline::backfillSpanLimit);
    ASSERT_EQ(latest.size(), 18u);
    EXPECT_EQ(latest.front(), block(spanStart + 12 * 4 * 3600));
    EXPECT_EQ(latest.back(), block(spanStart + 29 * 4 * 3600));
}

Account storedAccount(const std::string& id, AccountTier tier, double start, double end, size_t textSize = 10) {
    return Account{.id = id,
                   .tier = tier,
                   .windowStart = Date{start},
                   .windowEnd = Date{end},
                   .writtenAt = Date{end},
                   .title = "Title " + id,
                   .markdown = std::string(textSize, 'x')};
}

std::vector<std::string> ids(const std::vector<Account>& accounts) {
    std::vector<std::string> result;
    for (const Account& account : accounts) result.push_back(account.id);
    return result;
}

TEST_F(WorkstreamMapPipelineTest, SeedAccountsAreWeeksAndTheLastFortnightsDays) {
    // E is 16:00 on a day; days start at midnight UTC here.
    const double midnight = spanStart - 8 * 3600;
    const double end = midnight + 16 * 3600;
    store.recordAccount(storedAccount("week-old", AccountTier::week, midnight - 400 * day, midnight - 393 * day));
    store.recordAccount(storedAccount("week-now", AccountTier::week, midnight - 14 * day, midnight - 7 * day));
    store.recordAccount(storedAccount("day-15", AccountTier::day, midnight - 15 * day, midnight - 14 * day));
    store.recordAccount(storedAccount("day-14", AccountTier::day, midnight - 14 * day, midnight - 13 * day));
    store.recordAccount(storedAccount("day-1", AccountTier::day, midnight - day, midnight));
    store.recordAccount(storedAccount("day-running", AccountTier::day, midnight, midnight + day));
    store.recordAccount(storedAccount("day-at-end", AccountTier::day, end - day, end));
    store.recordAccount(storedAccount("day-after-fortnight-edge", AccountTier::day, end - 15 * day, end - 14 * day));
    store.recordAccount(storedAccount("window", AccountTier::window, midnight, midnight + 600));
    EXPECT_EQ(ids(WorkstreamMapPipeline::seedAccounts(store, Date{end})),
              (std::vector<std::string>{"week-old", "day-14", "week-now", "day-1", "day-at-end"}));
    // Week accounts come whenever they were written.
    EXPECT_EQ(ids(WorkstreamMapPipeline::seedAccounts(store, Date{0})),
              (std::vector<std::string>{"week-old", "week-now"}));
}

TEST_F(WorkstreamMapPipelineTest, LongSeedTextsLoseTheirOldestDays) {
    const double end = spanEnd;
    store.recordAccount(storedAccount("week", AccountTier::week, end - 7 * day, end, 30000));
    for (int index = 1; index <= 5; ++index) {
        store.recordAccount(storedAccount("day-" + std::to_string(index), AccountTier::day, end - index * day,
                                          end - (index - 1) * day, 20000));
    }
    // The week and four days hold about 110,000 scalars, the week and three about 90,000.
    EXPECT_EQ(ids(WorkstreamMapPipeline::seedAccounts(store, Date{end})),
              (std::vector<std::string>{"week", "day-3", "day-2", "day-1"}));

    TempDataFolder other;
    MemoryStore weeks{other / "memory.sqlite"};
    weeks.recordAccount(storedAccount("w1", AccountTier::week, end - 14 * day, end - 7 * day, 60000));
    weeks.recordAccount(storedAccount("w2", AccountTier::week, end - 7 * day, end, 60000));
    EXPECT_EQ(ids(WorkstreamMapPipeline::seedAccounts(weeks, Date{end})), (std::vector<std::string>{"w1", "w2"}));
}

TEST_F(WorkstreamMapPipelineTest, SeedAndRevisionAnswerOrFail) {
    TarvikState state;
    state.workstreamMap.workstreams = {
        {.id = "e1", .title = "a", .meaning = "m", .areaID = "a1"},
        {.id = "e2", .title = "b", .meaning = "m", .areaID = "a1"},
        {.id = "e3", .title = "c", .meaning = "m", .areaID = "a1"}};
    state.workstreamMap.areas = {{"a1", "Shop"}};
    state.workstreamMap.nextWorkstreamNumber = 4;
    state.workstreamMap.nextAreaNumber = 2;
    const auto current = snapshot(state);
    const std::vector<Account> accounts = {storedAccount("d", AccountTier::day, 0, day)};

    BrainResponse refused;
    refused.workstreamMapAnswer = WorkstreamMapAnswer{{{"Shop", {{"e1", "a", "m"}}}}};
    brain.answerWith(refused);
    const auto kept = WorkstreamMapPipeline::seed(current, accounts, brain, Date{day}, {});
    EXPECT_EQ(kept.map, state.workstreamMap);
    EXPECT_EQ(kept.outcome.refusal, "the answer would drop 2 of the map's 3 workstreams");
    EXPECT_EQ(kept.answer, *refused.workstreamMapAnswer);
    EXPECT_EQ(loggedLines(),
              std::vector<std::string>{"Kept the workstream map unchanged: the answer would drop 2 of the map's 3 "
                                       "workstreams"});
    EXPECT_EQ(brain.asked()[0].request.purpose, BrainPurpose::workstreamMapSeed);
    EXPECT_EQ(brain.asked()[0].request.workstreamMapSeedAccounts, accounts);

    BrainResponse accepted;
    accepted.workstreamMapAnswer = WorkstreamMapAnswer{{{"Shop", {{"e1", "a", "m"}, {"e2", "b", "m"}}}}};
    brain.answerWith(accepted);
    EXPECT_FALSE(WorkstreamMapPipeline::seed(current, accounts, brain, Date{day}, {}).outcome.refusal);
    EXPECT_EQ(loggedLines().size(), 1u);

    const WorkstreamAccount account{.id = "w", .spanStart = Date{0}, .spanEnd = Date{4 * 3600}, .markdown = "- x"};
    BrainResponse placed;
    placed.workstreamMapPlacementAnswer = WorkstreamMapPlacementAnswer{
        {{"x", std::nullopt, WorkstreamMapPlacementAnswer::New{"Garden", "Beds", "m"}}}};
    brain.answerWith(placed);
    const auto revised = WorkstreamMapPipeline::revise(current, account, brain, Date{day}, {});
    EXPECT_EQ(revised.outcome, (WorkstreamMap::RevisionOutcome{.workstreamsAdded = 1, .areasAdded = 1}));
    EXPECT_EQ(revised.map.workstreams.back().id, "e4");
    EXPECT_EQ(brain.asked().back().request.revisingWorkstreamAccount, account);

    brain.answerWith(BrainResponse{});
    EXPECT_EQ(thrownBy([&] { WorkstreamMapPipeline::seed(current, accounts, brain, Date{day}, {}); }),
              CodexBrainError::invalidResponse("the map seed returned no map"));
    brain.answerWith(BrainResponse{});
    EXPECT_EQ(thrownBy([&] { WorkstreamMapPipeline::revise(current, account, brain, Date{day}, {}); }),
              CodexBrainError::invalidResponse("the map revision returned no placements"));
}

}  // namespace
}  // namespace tarvik
