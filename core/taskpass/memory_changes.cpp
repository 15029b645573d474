#include <algorithm>

#include "foundation/text.hpp"
#include "memory/memory_index.hpp"
#include "taskpass/answer_steps.hpp"
#include "model/belief_strength.hpp"

namespace tarvik {

namespace {

// The shortest exact decimal with at least one digit after the point: 0.9, 0.5, 1.0.
std::string decimalWithFraction(double value) {
    std::string text = shortestDecimal(value);
    if (text.find_first_of(".eEni") == std::string::npos) text += ".0";
    return text;
}

bool isProtected(const MemoryRecord& memory) { return memory.isPinned || memory.isUserEdited; }

const MemoryRecord* findMemory(const std::vector<MemoryRecord>& memories, const Uuid& id) {
    for (const MemoryRecord& memory : memories) {
        if (memory.id == id) return &memory;
    }
    return nullptr;
}

std::string sameWordsForm(std::string_view value) { return text::collapsingWhiteSpace(text::lowercased(value)); }

struct UpsertOutcome {
    MemoryMutation mutation;
    AppliedChange change;
};

std::optional<UpsertOutcome> upsertOutcome(const MemoryUpsert& upsert, const std::vector<MemoryRecord>& memories,
                                           const std::string& source, Date now, const MemoryEvidenceContext& context,
                                           AnswerLedger& ledger) {
    const std::string trimmedText = text::trimmingWhiteSpaceAndNewlines(upsert.text);
    if (trimmedText.empty()) return std::nullopt;
    const std::optional<std::vector<MemoryEvidence>> evidence = AnswerChecks::validatedEvidence(upsert, context, ledger);
    if (!evidence) return std::nullopt;

    const MemoryRecord* existing = nullptr;
    if (upsert.id) {
        const std::optional<Uuid> id = Uuid::parse(*upsert.id);
        if (!id) return std::nullopt;
        existing = findMemory(memories, *id);
        if (existing == nullptr || isProtected(*existing)) return std::nullopt;
    }

    std::vector<MemoryEvidence> merged = existing ? existing->evidence : std::vector<MemoryEvidence>{};
    for (const MemoryEvidence& item : *evidence) {
        const bool known = std::any_of(merged.begin(), merged.end(), [&](const MemoryEvidence& held) {
            return held.basis == item.basis && held.source == item.source && held.sourceID == item.sourceID;
        });
        if (!known) merged.push_back(item);
    }
    const double confidence = BeliefStrength::of(merged).bounded(upsert.confidence);
    if (confidence < upsert.confidence) {
        ledger.diagnostics.push_back("Bounded belief confidence " + decimalWithFraction(upsert.confidence) + " to " +
                                     decimalWithFraction(confidence) + ": no user statement.");
    }

    MemoryRecordFields fields;
    fields.id = existing ? existing->id : Uuid::random();
    fields.kind = upsert.kind;
    fields.text = trimmedText;
    fields.confidence = confidence;
    fields.importance = upsert.importance;
    fields.source = source;
    fields.createdAt = existing ? existing->createdAt : now;
    fields.updatedAt = now;
    fields.lastAccessedAt = existing ? existing->lastAccessedAt : std::nullopt;
    fields.evidence = std::move(merged);
    const MemoryRecord record(std::move(fields));

    std::string summary = "Added memory";
    if (existing) {
        const bool sameWords =
            existing->kind == record.kind && sameWordsForm(existing->text) == sameWordsForm(record.text);
        summary = sameWords && record.confidence >= existing->confidence ? "Reinforced memory" : "Updated memory";
    }
    return UpsertOutcome{MemoryMutation::upsert(record),
                         AppliedChange{summary, AppliedChangeEntity::memory, record.id, std::nullopt}};
}

}  // namespace

namespace AnswerSteps {

std::vector<AppliedChange> applyMemories(const BrainResponse& response, TarvikState& state, const std::string& source,
                                         Date now, const MemoryEvidenceContext& context, AnswerLedger& ledger) {
    const std::vector<MemoryRecord>& before = state.memories;
    std::vector<MemoryMutation> mutations;
    std::vector<AppliedChange> forgets;
    for (const std::string& text : response.memoryForgetIDs) {
        const std::optional<Uuid> id = Uuid::parse(text);
        if (!id) continue;
        const MemoryRecord* memory = findMemory(before, *id);
        if (memory != nullptr && isProtected(*memory)) continue;
        mutations.push_back(MemoryMutation::forget(*id));
        if (memory != nullptr) forgets.push_back({"Forgot memory", AppliedChangeEntity::memory, *id, std::nullopt});
    }
    ledger.rejectedChangeCount += static_cast<int64_t>(response.memoryForgetIDs.size() - forgets.size());

    std::vector<AppliedChange> upserts;
    for (const MemoryUpsert& upsert : response.memoryUpserts) {
        if (std::optional<UpsertOutcome> outcome = upsertOutcome(upsert, before, source, now, context, ledger)) {
            mutations.push_back(std::move(outcome->mutation));
            upserts.push_back(std::move(outcome->change));
        }
    }
    ledger.rejectedChangeCount += static_cast<int64_t>(response.memoryUpserts.size() - upserts.size());

    state.memories = MemoryIndex::applying(mutations, before);
    forgets.insert(forgets.end(), upserts.begin(), upserts.end());
    return forgets;
}

}  // namespace AnswerSteps

}  // namespace tarvik
