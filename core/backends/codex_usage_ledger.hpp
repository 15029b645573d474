#pragma once

// Token usage of model calls: the record every transport reports, the ledger file
// "codex-usage.jsonl" in the data folder that keeps the last 30 days of them, and the report
// made from it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/clock.hpp"
#include "foundation/date.hpp"
#include "foundation/json.hpp"

namespace tarvik {

struct CodexTokenUsage {
    int64_t inputTokens = 0;
    // The part of `inputTokens` served from the model's prompt cache.
    int64_t cachedInputTokens = 0;
    int64_t outputTokens = 0;
    // Carried and summed, but part of neither the total nor any cost.
    int64_t reasoningOutputTokens = 0;

    static constexpr CodexTokenUsage zero() { return {}; }
    // Input tokens not served from the cache; never below 0.
    int64_t uncachedInputTokens() const;
    int64_t totalTokens() const { return inputTokens + outputTokens; }

    CodexTokenUsage operator+(const CodexTokenUsage& other) const;
    bool operator==(const CodexTokenUsage&) const = default;

    static CodexTokenUsage decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;
};

enum class CodexCallKind {
    chat,
    taskDecisions,
    timingResearch,
    watchCheck,
    departureSnapshot,
    awayBrief,
    reflection,
    accountWriting,
    firstResult,
    modelCheck,
};
TARVIK_ENUM_NAMES(CodexCallKind, {CodexCallKind::chat, "chat"}, {CodexCallKind::taskDecisions, "taskDecisions"},
                  {CodexCallKind::timingResearch, "timingResearch"}, {CodexCallKind::watchCheck, "watchCheck"},
                  {CodexCallKind::departureSnapshot, "departureSnapshot"}, {CodexCallKind::awayBrief, "awayBrief"},
                  {CodexCallKind::reflection, "reflection"}, {CodexCallKind::accountWriting, "accountWriting"},
                  {CodexCallKind::firstResult, "firstResult"}, {CodexCallKind::modelCheck, "modelCheck"});

// The display name of a kind ("Background task checks").
std::string_view label(CodexCallKind kind);

struct CodexUsageRecord {
    // When the call finished.
    Date recordedAt{};
    CodexCallKind kind = CodexCallKind::chat;
    // The model identifier the transport used ("gpt-6-luna", "openai/gpt-6-luna").
    std::string model;
    CodexTokenUsage usage{};

    bool operator==(const CodexUsageRecord&) const = default;

    // Every key is required; a kind outside the table does not decode.
    static CodexUsageRecord decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;
};

// Prices in US dollars per million tokens.
struct CodexModelPricing {
    double uncachedInputPerMillionUSD = 0;
    double cachedInputPerMillionUSD = 0;
    double outputPerMillionUSD = 0;

    static CodexModelPricing assumed() { return {0.20, 0.02, 1.20}; }

    // Uncached input, cached input and output at their prices; reasoning tokens are not priced.
    double estimatedCostUSD(const CodexTokenUsage& usage) const;
    // "Assumed rates: $0.20 per million input tokens, $0.02 cached, $1.20 output."
    std::string summaryLine() const;

    bool operator==(const CodexModelPricing&) const = default;
};

struct CodexUsageKindTotal {
    CodexCallKind kind = CodexCallKind::chat;
    int64_t calls = 0;
    CodexTokenUsage usage{};
    double estimatedCostUSD = 0;

    CodexCallKind id() const { return kind; }
    bool operator==(const CodexUsageKindTotal&) const = default;
};

struct CodexUsagePeriodTotal {
    int64_t calls = 0;
    CodexTokenUsage usage{};
    double estimatedCostUSD = 0;
    // One entry per kind with calls: more total tokens first, equal totals by raw value.
    std::vector<CodexUsageKindTotal> byKind{};

    // Total tokens per call, the remainder dropped; 0 without calls.
    int64_t averageTokensPerCall() const;
    bool operator==(const CodexUsagePeriodTotal&) const = default;
};

struct CodexUsageReport {
    CodexUsagePeriodTotal today{};
    CodexUsagePeriodTotal lastSevenDays{};
    CodexModelPricing pricing{};
    // The oldest record kept.
    std::optional<Date> earliestRecordedAt{};
    // Every distinct model of the records kept, in ascending order.
    std::vector<std::string> models{};

    bool operator==(const CodexUsageReport&) const = default;
};

// The ledger file, shared by every caller; thread-safe. It never throws and never reports an
// error: a record that cannot be written is lost, an unreadable file reads as empty, and a
// damaged line is skipped (and dropped the next time the file is pruned). Records older than 30
// days are pruned at launch (`prune`), on the first append of each day and by every report, so
// the file cannot grow without end.
class CodexUsageLedger {
public:
    static constexpr double retention = 2592000;  // 30 days
    static constexpr std::string_view fileName = "codex-usage.jsonl";

    // The file is not touched.
    CodexUsageLedger(std::filesystem::path fileURL, CodexModelPricing pricing,
                     std::shared_ptr<const WallClock> clock = std::make_shared<SystemWallClock>());

    const std::filesystem::path& fileURL() const { return fileURL_; }
    const CodexModelPricing& pricing() const { return pricing_; }

    // Appends the record as one line, unless its input and output tokens add up to less than 1.
    void record(const CodexUsageRecord& record);
    // Drops expired and unreadable lines from the file.
    void prune(Date now);
    // The last 30 days; `timeZone` (an Olson identifier) decides where days begin. Prunes the file.
    CodexUsageReport report(Date now, std::string_view timeZone);
    // Deletes the file.
    void removeAll();

private:
    std::vector<CodexUsageRecord> prunedRecords(Date now);
    CodexUsagePeriodTotal total(const std::vector<const CodexUsageRecord*>& records) const;

    std::filesystem::path fileURL_;
    CodexModelPricing pricing_;
    std::shared_ptr<const WallClock> clock_;
    std::mutex mutex_;
    std::optional<Date> lastPrunedAt_;
};

}  // namespace tarvik
