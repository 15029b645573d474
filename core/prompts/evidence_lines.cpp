#include <algorithm>

#include "model/belief_strength.hpp"
#include "prompts/brain_prompt_builder.hpp"
#include "prompts/untrusted_evidence_fence.hpp"

namespace tarvik {
namespace {

using UntrustedEvidenceFence::defused;

// The last `limit` items, in their order.
template <class T>
std::vector<const T*> lastItems(const std::vector<T>& items, size_t limit) {
    std::vector<const T*> kept;
    const size_t start = items.size() > limit ? items.size() - limit : 0;
    for (size_t index = start; index < items.size(); ++index) kept.push_back(&items[index]);
    return kept;
}

void separate(std::string& out) {
    if (!out.empty()) out.push_back('\n');
}

// The shortest decimal that reads back as the value, with at least one digit after the point.
std::string decimalWithFraction(double value) {
    std::string text = shortestDecimal(value);
    if (text.find_first_of(".eni") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string BrainPromptBuilder::taskAccountLines(const BrainRequest& request) const {
    if (request.taskAccounts.empty()) return "(none; no account was supplied, so nothing here says what happened)";
    std::string out;
    for (const auto& account : request.taskAccounts) {
        if (!out.empty()) out += "\n\n";
        out += accountDelimiter(account);
        out.push_back('\n');
        out += defused(account.markdown);
    }
    return out;
}

std::string BrainPromptBuilder::destinationCandidateLines(const BrainRequest& request) const {
    if (request.destinationCandidates.empty()) return "(none)";
    std::string out;
    for (const auto& candidate : request.destinationCandidates) {
        separate(out);
        out += "- id=" + candidate.id + " host=" + candidate.hostname;
        if (candidate.path) out += " path=" + *candidate.path;
        out += " role=";
        out += rawValue(candidate.role);
        if (candidate.label) out += " label=" + *candidate.label;
        out += " from=";
        bool first = true;
        for (const auto& source : candidate.sources) {
            if (!source.accountStart) continue;
            if (!first) out += "; ";
            first = false;
            out += "window " + dates_.windowMoment(*source.accountStart) + "\u2013" +
                   dates_.windowMoment(source.observedAt);
        }
    }
    return out;
}

std::string BrainPromptBuilder::backgroundChangeLines(const BrainRequest& request) {
    if (request.backgroundChanges.empty()) return "(none)";
    std::string out;
    for (const auto& entry : request.backgroundChanges) {
        separate(out);
        out += "- " + entry.promptLine();
    }
    return out;
}

std::string BrainPromptBuilder::watchVerdictLines(const BrainRequest& request) const {
    if (request.watchVerdicts.empty()) return "(none)";
    std::string out;
    for (const auto& verdict : request.watchVerdicts) {
        separate(out);
        std::string line = "- id=" + verdict.id.text();
        line += " watchID=" + verdict.watchID.text();
        line += " relatedThreadID=" + (verdict.relatedThreadID ? verdict.relatedThreadID->text() : "(none)");
        line += " recordedAt=" + dates_.dateFormat(verdict.recordedAt);
        line += " app=" + verdict.appName + " window=" + verdict.windowName;
        line += " task=" + verdict.taskDescription + " outcome=";
        line += rawValue(verdict.outcome);
        line += " sentence=\n";
        out += defused(line);
        // The sentence was written from what a window showed: it keeps a fence of its own.
        UntrustedEvidenceFence::appendBlock(out, "watchOutcomeSentence", defused(verdict.outcomeSentence));
    }
    return out;
}

std::string BrainPromptBuilder::memoryEvidenceLines(const BrainRequest& request) {
    std::set<std::string_view> accountIDs;
    for (const auto& account : request.taskAccounts) accountIDs.insert(account.id);
    for (const auto& cue : request.staleRowCues) accountIDs.insert(cue.account.id);
    std::string out;
    for (const auto& id : request.memoryEvidenceMessageIDs) {
        separate(out);
        out += "- message id=" + id.text() + ": current USER MESSAGE";
    }
    for (const auto& id : request.memoryEvidenceObservationIDs) {
        separate(out);
        out += (accountIDs.count(id) ? "- account id=" : "- observation id=") + id;
    }
    if (out.empty()) return "(none; return no memory mutations)";
    return out;
}

std::string BrainPromptBuilder::provenanceLines(const std::vector<ResolvedProvenanceEntry>& entries) const {
    if (entries.empty()) return "(none supplied)";
    std::string out;
    for (auto kind : {ResolvedProvenanceEntry::Kind::thread, ResolvedProvenanceEntry::Kind::track,
                      ResolvedProvenanceEntry::Kind::memory}) {
        std::vector<const ResolvedProvenanceEntry*> ofKind;
        for (const auto& entry : entries) {
            if (entry.kind == kind) ofKind.push_back(&entry);
        }
        const size_t start = ofKind.size() > provenancePerKindLimit ? ofKind.size() - provenancePerKindLimit : 0;
        for (size_t index = start; index < ofKind.size(); ++index) {
            const ResolvedProvenanceEntry& entry = *ofKind[index];
            separate(out);
            out += "- ";
            out += rawValue(entry.kind);
            out += " id=" + entry.id + " label=" + entry.label;
            if (entry.sources.empty() && entry.unavailableSourceCount <= 0) {
                out += "\n  provenance=(none recorded)";
                continue;
            }
            for (const auto* source : lastItems(entry.sources, provenanceSourceLimit)) {
                out += "\n  source id=" + source->id + " at=" + dates_.dateFormat(source->timestamp) +
                       " app=" + source->appName + " window=" + source->windowName + ": " + source->excerpt;
            }
            if (entry.unavailableSourceCount > 0) {
                out += "\n  sources no longer stored=" + std::to_string(entry.unavailableSourceCount);
            }
        }
    }
    return out;
}

std::string BrainPromptBuilder::beliefStrengthField(const MemoryRecord& memory) const {
    const BeliefStrength strength = BeliefStrength::of(memory);
    std::string out = "created=" + dates_.dateFormat(memory.createdAt) +
                      " userStatements=" + std::to_string(strength.userStatementCount);
    if (strength.lastEvidenceAt) out += " lastEvidence=" + dates_.dateFormat(*strength.lastEvidenceAt);
    return out;
}

std::string BrainPromptBuilder::memoryLines(const std::vector<MemoryRecord>& memories) const {
    if (memories.empty()) return "(none yet)";
    std::string out;
    for (const auto& memory : memories) {
        separate(out);
        out += "- id=" + memory.id.text() + " kind=";
        out += rawValue(memory.kind);
        out += " confidence=" + decimalWithFraction(memory.confidence);
        out += " importance=" + decimalWithFraction(memory.importance);
        out += memory.isPinned ? " pinned=true" : " pinned=false";
        out += memory.isUserEdited ? " userEdited=true " : " userEdited=false ";
        out += beliefStrengthField(memory);
        out += ": " + memory.text;
    }
    return out;
}

std::string BrainPromptBuilder::heldCandidateLines(const std::vector<HeldWorkCandidate>& candidates,
                                                   BrainPurpose purpose) const {
    if (candidates.empty()) return "(none)";
    std::string out;
    for (const auto* candidate : lastItems(candidates, heldCandidateLimit)) {
        separate(out);
        // A candidate's title and summary were written from screen text, so each line stands in a
        // fence of its own (its interpretation follows in the next one, never nested).
        const std::string line = "- id=" + candidate->id.text() + " heldAt=" + dates_.dateFormat(candidate->heldAt) +
                                 " app=" + candidate->sourceApp.value_or("(unknown)") + ": " + candidate->title +
                                 " \u2014 " + candidate->presentation.summary;
        UntrustedEvidenceFence::appendBlock(out, "held_work_candidate", defused(line));
        out += interpretationField(candidate->interpretation, purpose);
    }
    return out;
}

std::string BrainPromptBuilder::closedThreadLines(const RowList& rows) const {
    std::vector<const PendingThread*> closed;
    for (const auto& row : rows) {
        if (row.status == ThreadStatus::resolved || row.status == ThreadStatus::expired) closed.push_back(&row);
    }
    if (closed.empty()) return "(none)";
    std::stable_sort(closed.begin(), closed.end(), [](const PendingThread* left, const PendingThread* right) {
        return left->lastObservedAt > right->lastObservedAt;
    });
    if (closed.size() > closedRowLimit) closed.resize(closedRowLimit);
    std::string out;
    for (const PendingThread* row : closed) {
        separate(out);
        out += "- closedAt=" + dates_.dateFormat(row->lastObservedAt) + " status=";
        out += rawValue(row->status);
        out += " title=" + row->title;
        if (row->sourceApp) appendOptionalField(out, "app", *row->sourceApp);
        out += " context=" + row->context;
    }
    return out;
}

std::string BrainPromptBuilder::suppressionLines(const std::vector<SuppressedRowSignature>& signatures) {
    if (signatures.empty()) return "(none)";
    std::string out;
    for (const auto& signature : signatures) {
        separate(out);
        out += "- kind=" + signature.kind + " title=" + signature.title;
    }
    return out;
}

std::string BrainPromptBuilder::feedbackLines(const std::vector<RowFeedback>& feedback) const {
    if (feedback.empty()) return "(none yet)";
    std::string out;
    for (const auto* entry : lastItems(feedback, feedbackLimit)) {
        separate(out);
        out += "- " + dates_.dateFormat(entry->createdAt) + " outcome=";
        out += rawValue(entry->outcome);
        if (entry->threadID) appendOptionalField(out, "thread", entry->threadID->text());
        if (entry->note) appendOptionalField(out, "note", *entry->note);
    }
    return out;
}

void BrainPromptBuilder::appendRecentHistorySections(std::string& out, const TarvikState& state) const {
    using UntrustedEvidenceFence::appendBlock;
    appendHeading(out, "RECENTLY CLOSED THREADS");
    appendBlock(out, "recently_closed_threads", defused(closedThreadLines(state.pendingThreads)));
    appendHeading(out, "SUPPRESSED FOLLOW-UP EXAMPLES");
    appendBlock(out, "suppressed_follow_up_examples", defused(suppressionLines(state.suppressedRowSignatures)));
    appendHeading(out, "RECENT ROW FEEDBACK");
    appendBlock(out, "row_feedback", defused(feedbackLines(state.rowFeedback)));
    appendHeading(out, "RECENT CONVERSATION");
    out += conversationLines(state.conversation);
}

std::string BrainPromptBuilder::conversationLines(const std::vector<ChatMessage>& conversation) {
    if (conversation.empty()) return "(none)";
    std::string out;
    for (const auto* message : lastItems(conversation, conversationLimit)) {
        separate(out);
        std::string line = "- ";
        line += rawValue(message->role);
        line += ": " + message->text;
        std::string threads;
        if (message->relatedThreadIDs) {
            for (const auto& id : *message->relatedThreadIDs) {
                if (!threads.empty()) threads.push_back(',');
                threads += id.text();
            }
        } else if (message->relatedThreadID) {
            threads = message->relatedThreadID->text();
        }
        appendOptionalField(line, "threads", threads);
        if (message->role == MessageRole::user) {
            out += line;
        } else {
            UntrustedEvidenceFence::appendBlock(out, "derived_conversation_message", defused(line));
        }
    }
    return out;
}

}  // namespace tarvik
