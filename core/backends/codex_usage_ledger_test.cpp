#include "backends/codex_usage_ledger.hpp"

#include <sys/stat.h>

#include <thread>

#include <gtest/gtest.h>

#include "foundation/files.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

constexpr std::string_view zone = "Europe/Berlin";
const Date now = *parseIso8601("2026-03-05T14:07:09Z");

CodexUsageRecord usageAt(Date at, CodexCallKind kind, int64_t input, int64_t output, std::string model = "gpt-6-luna") {
    return {at, kind, std::move(model), {.inputTokens = input, .outputTokens = output}};
}

class LedgerTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return folder / "data" / "codex-usage.jsonl"; }
    std::string contents() const { return readFile(file()); }
    CodexUsageLedger& ledger() { return ledger_; }

    testing::TempDataFolder folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(now);

private:
    CodexUsageLedger ledger_{folder / "data" / "codex-usage.jsonl", CodexModelPricing::assumed(), clock};
};

TEST(CodexTokenUsage, TotalsAndUncachedInput) {
    const CodexTokenUsage usage{.inputTokens = 10, .cachedInputTokens = 4, .outputTokens = 3, .reasoningOutputTokens = 7};
    EXPECT_EQ(usage.totalTokens(), 13);
    EXPECT_EQ(usage.uncachedInputTokens(), 6);
    EXPECT_EQ((CodexTokenUsage{.inputTokens = 2, .cachedInputTokens = 5}).uncachedInputTokens(), 0);
    EXPECT_EQ(usage + usage, (CodexTokenUsage{20, 8, 6, 14}));
}

TEST(CodexModelPricing, CostAndSummary) {
    const CodexModelPricing pricing = CodexModelPricing::assumed();
    const CodexTokenUsage usage{.inputTokens = 1'000'000, .cachedInputTokens = 400'000, .outputTokens = 100'000,
                                .reasoningOutputTokens = 5'000'000};
    EXPECT_NEAR(pricing.estimatedCostUSD(usage), 0.248, 1e-12);
    EXPECT_EQ(pricing.summaryLine(), "Assumed rates: $0.20 per million input tokens, $0.02 cached, $1.20 output.");
}

TEST(CodexCallKind, RawValuesAndLabels) {
    EXPECT_EQ(allCases<CodexCallKind>().size(), 10u);
    EXPECT_EQ(rawValue(CodexCallKind::taskDecisions), "taskDecisions");
    EXPECT_EQ(label(CodexCallKind::watchCheck), "Background task checks");
    EXPECT_EQ(label(CodexCallKind::firstResult), "Setup first result");
}

TEST_F(LedgerTest, FirstRecordCreatesTheFolderAndFileAsOneLine) {
    ledger().record(usageAt(now, CodexCallKind::chat, 12, 3));
    EXPECT_EQ(contents(),
              R"({"kind":"chat","model":"gpt-6-luna","recordedAt":"2026-03-05T14:07:09Z","usage":{"cachedInputTokens":0,)"
              R"("inputTokens":12,"outputTokens":3,"reasoningOutputTokens":0}})"
              "\n");
    struct stat status {};
    ASSERT_EQ(::stat(file().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(LedgerTest, RecordsWithoutInputOrOutputTokensWriteNothing) {
    CodexUsageRecord record = usageAt(now, CodexCallKind::chat, 0, 0);
    record.usage.cachedInputTokens = 5;
    record.usage.reasoningOutputTokens = 9;
    ledger().record(record);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(LedgerTest, DamagedLinesAreSkippedAndDroppedByThePrune) {
    ledger().record(usageAt(now, CodexCallKind::chat, 1, 1));
    const std::string valid = contents();
    appendPrivateFile(file(), "\nnot json\n{\"kind\":\"teleport\"}\n" + valid);
    const CodexUsageReport report = ledger().report(now, zone);
    EXPECT_EQ(report.lastSevenDays.calls, 2);
    EXPECT_EQ(contents(), valid + valid);
}

TEST_F(LedgerTest, AFileWithNothingToDropIsNotRewritten) {
    ledger().record(usageAt(now, CodexCallKind::chat, 1, 1));
    appendPrivateFile(file(), "\n");
    const std::string before = contents();
    ledger().report(now, zone);
    EXPECT_EQ(contents(), before);
}

TEST_F(LedgerTest, RetentionKeepsExactlyThirtyDays) {
    ledger().record(usageAt(now.addingSeconds(-2592000), CodexCallKind::chat, 1, 1, "kept"));
    ledger().record(usageAt(now.addingSeconds(-2592001), CodexCallKind::chat, 1, 1, "dropped"));
    const CodexUsageReport report = ledger().report(now, zone);
    EXPECT_EQ(report.models, std::vector<std::string>{"kept"});
    EXPECT_EQ(report.earliestRecordedAt, now.addingSeconds(-2592000));
}

TEST_F(LedgerTest, EverythingExpiredLeavesAnEmptyFile) {
    ledger().record(usageAt(now.addingSeconds(-40 * 86400), CodexCallKind::chat, 1, 1));
    const CodexUsageReport report = ledger().report(now, zone);
    EXPECT_TRUE(std::filesystem::exists(file()));
    EXPECT_EQ(contents(), "");
    EXPECT_EQ(report.earliestRecordedAt, std::nullopt);
    EXPECT_TRUE(report.models.empty());
}

TEST_F(LedgerTest, PrunedAtLaunchAndOnTheFirstAppendOfEachDay) {
    // Written by an earlier run: one line too old, one damaged.
    createPrivateDirectories(file().parent_path());
    CodexUsageLedger earlier(file(), CodexModelPricing::assumed(), std::make_shared<ManualClock>(now.addingSeconds(-40 * 86400)));
    earlier.record(usageAt(now.addingSeconds(-40 * 86400), CodexCallKind::chat, 1, 1));
    appendPrivateFile(file(), "damaged\n");

    ledger().prune(now);
    EXPECT_EQ(contents(), "");

    ledger().record(usageAt(now, CodexCallKind::chat, 1, 1));
    appendPrivateFile(file(), "damaged\n");
    ledger().record(usageAt(now, CodexCallKind::chat, 2, 2));  // pruned at launch already today
    EXPECT_NE(contents().find("damaged"), std::string::npos);

    clock->advance(86400);
    ledger().record(usageAt(clock->now(), CodexCallKind::chat, 3, 3));
    EXPECT_EQ(contents().find("damaged"), std::string::npos);
    EXPECT_EQ(ledger().report(clock->now(), zone).lastSevenDays.calls, 3);
}

TEST_F(LedgerTest, ReportSplitsTodayAndTheLastSevenDaysByKind) {
    // Midnight in Berlin on 2026-03-05 is 23:00 UTC the day before.
    const Date midnight = *parseIso8601("2026-03-04T23:00:00Z");
    ledger().record(usageAt(midnight, CodexCallKind::chat, 6, 1));
    ledger().record(usageAt(midnight.addingSeconds(-60), CodexCallKind::taskDecisions, 7, 1));
    ledger().record(usageAt(midnight.addingSeconds(-6 * 86400), CodexCallKind::accountWriting, 2, 1));
    ledger().record(usageAt(midnight.addingSeconds(-6 * 86400 - 1), CodexCallKind::modelCheck, 5, 5));
    ledger().record(usageAt(now.addingSeconds(3600), CodexCallKind::chat, 1, 0, "openai/gpt-6-luna"));

    const CodexUsageReport report = ledger().report(now, zone);
    EXPECT_EQ(report.today.calls, 2);
    EXPECT_EQ(report.today.usage.totalTokens(), 8);
    EXPECT_EQ(report.today.averageTokensPerCall(), 4);
    ASSERT_EQ(report.today.byKind.size(), 1u);
    EXPECT_EQ(report.today.byKind[0].calls, 2);

    EXPECT_EQ(report.lastSevenDays.calls, 4);
    ASSERT_EQ(report.lastSevenDays.byKind.size(), 3u);
    // chat and taskDecisions both total 8 tokens: the raw values decide.
    EXPECT_EQ(report.lastSevenDays.byKind[0].kind, CodexCallKind::chat);
    EXPECT_EQ(report.lastSevenDays.byKind[1].kind, CodexCallKind::taskDecisions);
    EXPECT_EQ(report.lastSevenDays.byKind[2].kind, CodexCallKind::accountWriting);
    EXPECT_NEAR(report.lastSevenDays.estimatedCostUSD,
                CodexModelPricing::assumed().estimatedCostUSD(report.lastSevenDays.usage), 1e-15);
    EXPECT_EQ(report.models, (std::vector<std::string>{"gpt-6-luna", "openai/gpt-6-luna"}));
    EXPECT_EQ(report.pricing, CodexModelPricing::assumed());
}

TEST(CodexUsagePeriodTotal, AverageDropsTheRemainder) {
    EXPECT_EQ((CodexUsagePeriodTotal{.calls = 3, .usage = {.inputTokens = 10}}).averageTokensPerCall(), 3);
    EXPECT_EQ(CodexUsagePeriodTotal{}.averageTokensPerCall(), 0);
}

TEST_F(LedgerTest, RemoveAllDeletesTheFileAndTheNextRecordStartsAgain) {
    ledger().record(usageAt(now, CodexCallKind::chat, 1, 1));
    ledger().removeAll();
    EXPECT_FALSE(std::filesystem::exists(file()));
    ledger().removeAll();
    ledger().record(usageAt(now, CodexCallKind::chat, 1, 1));
    EXPECT_EQ(ledger().report(now, zone).today.calls, 1);
}

TEST_F(LedgerTest, UnreadableFileReportsEmptyAndIsLeftAlone) {
    createPrivateDirectories(file().parent_path());
    writePrivateFile(file(), "\xff\xfe not text\n");
    EXPECT_EQ(ledger().report(now, zone).lastSevenDays.calls, 0);
    EXPECT_EQ(contents(), "\xff\xfe not text\n");
}

TEST_F(LedgerTest, ConcurrentRecordsNeverInterleave) {
    {
        std::vector<std::jthread> writers;
        for (int writer = 0; writer < 4; ++writer) {
            writers.emplace_back([this] {
                for (int call = 0; call < 50; ++call) ledger().record(usageAt(now, CodexCallKind::chat, 1, 1));
            });
        }
        writers.emplace_back([this] {
            for (int call = 0; call < 20; ++call) ledger().report(now, zone);
        });
    }
    EXPECT_EQ(ledger().report(now, zone).today.calls, 200);
}

}  // namespace
}  // namespace tarvik
