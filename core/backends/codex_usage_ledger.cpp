#include "backends/codex_usage_ledger.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "foundation/calendar.hpp"
#include "foundation/files.hpp"
#include "foundation/text.hpp"

namespace tarvik {

namespace {

constexpr double secondsPerDay = 86400;

std::optional<CodexUsageRecord> decodeLine(std::string_view line) {
    try {
        const Json json = parseJson(line);
        return JsonReader(json).read<CodexUsageRecord>();
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

std::string encodeLine(const CodexUsageRecord& record) { return dumpJson(JsonEncoder().encode(record)) + "\n"; }

}  // namespace

int64_t CodexTokenUsage::uncachedInputTokens() const { return std::max<int64_t>(0, inputTokens - cachedInputTokens); }

CodexTokenUsage CodexTokenUsage::operator+(const CodexTokenUsage& other) const {
    return {inputTokens + other.inputTokens, cachedInputTokens + other.cachedInputTokens,
            outputTokens + other.outputTokens, reasoningOutputTokens + other.reasoningOutputTokens};
}

CodexTokenUsage CodexTokenUsage::decode(const JsonReader& reader) {
    reader.expectObject();
    return {reader.decode<int64_t>("inputTokens"), reader.decode<int64_t>("cachedInputTokens"),
            reader.decode<int64_t>("outputTokens"), reader.decode<int64_t>("reasoningOutputTokens")};
}

Json CodexTokenUsage::encode(const JsonEncoder&) const {
    return Json{{"inputTokens", inputTokens},
                {"cachedInputTokens", cachedInputTokens},
                {"outputTokens", outputTokens},
                {"reasoningOutputTokens", reasoningOutputTokens}};
}

std::string_view label(CodexCallKind kind) {
    switch (kind) {
        case CodexCallKind::chat: return "Chat";
        case CodexCallKind::taskDecisions: return "Task decisions";
        case CodexCallKind::timingResearch: return "Timing research";
        case CodexCallKind::watchCheck: return "Background task checks";
        case CodexCallKind::departureSnapshot: return "Departure snapshots";
        case CodexCallKind::awayBrief: return "Away brief refreshes";
        case CodexCallKind::reflection: return "Away-time reflection";
        case CodexCallKind::accountWriting: return "Account writing";
        case CodexCallKind::firstResult: return "Setup first result";
        case CodexCallKind::modelCheck: return "Model checks";
    }
    return {};
}

CodexUsageRecord CodexUsageRecord::decode(const JsonReader& reader) {
    reader.expectObject();
    return {reader.decode<Date>("recordedAt"), reader.decode<CodexCallKind>("kind"), reader.decode<std::string>("model"),
            reader.decode<CodexTokenUsage>("usage")};
}

Json CodexUsageRecord::encode(const JsonEncoder& encoder) const {
    Json json = Json::object();
    encoder.put(json, "recordedAt", recordedAt);
    encoder.put(json, "kind", kind);
    encoder.put(json, "model", model);
    encoder.put(json, "usage", usage);
    return json;
}

double CodexModelPricing::estimatedCostUSD(const CodexTokenUsage& usage) const {
    return static_cast<double>(usage.uncachedInputTokens()) / 1e6 * uncachedInputPerMillionUSD +
           static_cast<double>(usage.cachedInputTokens) / 1e6 * cachedInputPerMillionUSD +
           static_cast<double>(usage.outputTokens) / 1e6 * outputPerMillionUSD;
}

std::string CodexModelPricing::summaryLine() const {
    char line[256];
    std::snprintf(line, sizeof line, "Assumed rates: $%.2f per million input tokens, $%.2f cached, $%.2f output.",
                  uncachedInputPerMillionUSD, cachedInputPerMillionUSD, outputPerMillionUSD);
    return line;
}

int64_t CodexUsagePeriodTotal::averageTokensPerCall() const { return calls <= 0 ? 0 : usage.totalTokens() / calls; }

CodexUsageLedger::CodexUsageLedger(std::filesystem::path fileURL, CodexModelPricing pricing,
                                   std::shared_ptr<const WallClock> clock)
    : fileURL_(std::move(fileURL)), pricing_(pricing), clock_(std::move(clock)) {}

void CodexUsageLedger::record(const CodexUsageRecord& record) {
    if (record.usage.inputTokens + record.usage.outputTokens < 1) return;
    std::string line;
    try {
        line = encodeLine(record);
    } catch (const std::exception&) {
        return;
    }
    const Date now = clock_->now();
    std::lock_guard lock(mutex_);
    try {
        if (!std::filesystem::exists(fileURL_)) createPrivateDirectories(fileURL_.parent_path());
        appendPrivateFile(fileURL_, line);
    } catch (const std::exception&) {
        return;
    }
    // Pruning reads the whole file, so an append does it only once a day.
    if (!lastPrunedAt_ || now.secondsSince(*lastPrunedAt_) >= secondsPerDay) prunedRecords(now);
}

void CodexUsageLedger::prune(Date now) {
    std::lock_guard lock(mutex_);
    prunedRecords(now);
}

std::vector<CodexUsageRecord> CodexUsageLedger::prunedRecords(Date now) {
    lastPrunedAt_ = now;
    std::optional<std::string> contents;
    try {
        contents = readFileIfExists(fileURL_);
    } catch (const FileError&) {
        return {};
    }
    if (!contents || !text::isValidUtf8(*contents)) return {};

    const Date cutoff = now.addingSeconds(-retention);
    std::vector<CodexUsageRecord> kept;
    size_t lineCount = 0;
    for (std::string_view line : text::splitAtNewlines(*contents)) {
        if (line.empty()) continue;
        ++lineCount;
        std::optional<CodexUsageRecord> record = decodeLine(line);
        if (record && record->recordedAt >= cutoff) kept.push_back(std::move(*record));
    }
    if (kept.size() != lineCount) {
        std::string rewritten;
        for (const CodexUsageRecord& record : kept) {
            try {
                rewritten += encodeLine(record);
            } catch (const std::exception&) {
            }
        }
        try {
            writeFileAtomically(fileURL_, rewritten);
        } catch (const FileError&) {
        }
    }
    return kept;
}

CodexUsageReport CodexUsageLedger::report(Date now, std::string_view timeZone) {
    std::vector<CodexUsageRecord> records;
    {
        std::lock_guard lock(mutex_);
        records = prunedRecords(now);
    }
    const Date startOfToday = calendar::startOfDay(now, timeZone);
    const Date startOfWeek = calendar::addingDays(startOfToday, -6, timeZone);

    std::vector<const CodexUsageRecord*> today;
    std::vector<const CodexUsageRecord*> week;
    std::set<std::string> models;
    CodexUsageReport report{.pricing = pricing_};
    for (const CodexUsageRecord& record : records) {
        if (record.recordedAt >= startOfToday) today.push_back(&record);
        if (record.recordedAt >= startOfWeek) week.push_back(&record);
        models.insert(record.model);
        if (!report.earliestRecordedAt || record.recordedAt < *report.earliestRecordedAt) {
            report.earliestRecordedAt = record.recordedAt;
        }
    }
    report.today = total(today);
    report.lastSevenDays = total(week);
    report.models.assign(models.begin(), models.end());
    return report;
}

void CodexUsageLedger::removeAll() {
    std::lock_guard lock(mutex_);
    std::error_code ignored;
    std::filesystem::remove(fileURL_, ignored);
}

CodexUsagePeriodTotal CodexUsageLedger::total(const std::vector<const CodexUsageRecord*>& records) const {
    CodexUsagePeriodTotal period;
    std::map<CodexCallKind, CodexUsageKindTotal> byKind;
    for (const CodexUsageRecord* record : records) {
        ++period.calls;
        period.usage = period.usage + record->usage;
        CodexUsageKindTotal& kind = byKind.try_emplace(record->kind, CodexUsageKindTotal{.kind = record->kind}).first->second;
        ++kind.calls;
        kind.usage = kind.usage + record->usage;
    }
    period.estimatedCostUSD = pricing_.estimatedCostUSD(period.usage);
    for (auto& [kind, entry] : byKind) {
        entry.estimatedCostUSD = pricing_.estimatedCostUSD(entry.usage);
        period.byKind.push_back(entry);
    }
    std::sort(period.byKind.begin(), period.byKind.end(), [](const CodexUsageKindTotal& a, const CodexUsageKindTotal& b) {
        if (a.usage.totalTokens() != b.usage.totalTokens()) return a.usage.totalTokens() > b.usage.totalTokens();
        return rawValue(a.kind) < rawValue(b.kind);
    });
    return period;
}

}  // namespace tarvik
