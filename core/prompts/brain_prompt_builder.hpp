#pragma once

// The one place where the prompt text of a model call is made: it dispatches on the request's
// purpose, writes the chat, task-pass and account prompts, and holds the section and line
// builders those prompts (and the filing, review and first-look prompts) share. Pure: the same
// request, state, time and lookup always give the same text; the current time is an argument
// and nothing is read from files, clocks or settings. Safe to use from any thread.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backends/assistant_model.hpp"
#include "brain/brain_request.hpp"
#include "foundation/calendar.hpp"
#include "memory/memory_index.hpp"
#include "model/assistant_source.hpp"
#include "model/tarvik_state.hpp"
#include "prompts/prompt_dates.hpp"

namespace tarvik {

// " label=value", or "" when the value is absent or empty: a missing field leaves no trace.
std::string optionalField(std::string_view label, const std::optional<std::string>& value);
void appendOptionalField(std::string& out, std::string_view label, std::string_view value);
// A blank line, the heading and a line feed.
void appendHeading(std::string& out, std::string_view heading);

class BrainPromptBuilder {
public:
    // The most activity-trail entries written, and the characters kept of each window title.
    static constexpr size_t activityTrailLimit = 40;
    static constexpr size_t activityTrailDetailLimit = 120;
    // The most observations a request may carry; only account writing carries any.
    static constexpr size_t observationLimit = 20;
    static size_t observationLimitFor(BrainPurpose purpose);
    // Relevant remembered facts given to the chat and the task pass.
    static constexpr int64_t relevantMemoryLimit = 12;

    // `timeZone` is the zone every date is written in; the machine's unless a caller pins one.
    // `sendsAnalytics`: this copy sends usage counts and crash reports, which the chat's help
    // text then says.
    BrainPromptBuilder(AssistantModel model, AssistantSource source,
                       std::string timeZone = calendar::currentTimeZone(), bool sendsAnalytics = false);

    AssistantModel model() const { return model_; }
    AssistantSource source() const { return source_; }
    const PromptDates& dates() const { return dates_; }

    // The prompt of the request's purpose, with the Claude Haiku wording when the model is
    // `haiku` (the workstream-map and row-review prompts have no such wording). Only the chat
    // reads `lookup`. Never fails.
    std::string prompt(const BrainRequest& request, const TarvikState& state, Date now,
                       const std::optional<AnsweredMemoryLookup>& lookup = std::nullopt) const;
    // The same before the Haiku wording.
    std::string lunaPrompt(const BrainRequest& request, const TarvikState& state, Date now,
                           const std::optional<AnsweredMemoryLookup>& lookup = std::nullopt) const;

    // Whole prompts.
    std::string chatPrompt(const BrainRequest& request, const TarvikState& state, Date now,
                           const std::vector<MemoryRecord>& memories,
                           const std::optional<AnsweredMemoryLookup>& lookup) const;
    std::string discoveryPrompt(const BrainRequest& request, const TarvikState& state, Date now,
                                const std::vector<MemoryRecord>& memories) const;
    // The ten-minute account prompt, or the roll-up for higher tiers; "" without account input.
    std::string accountPrompt(const BrainRequest& request, Date now) const;
    std::string rollingAccountPrompt(const AccountWritingRequest& writing, Date now) const;

    // The row review's two prompts; the same for every model. The review instructions are the
    // introduction, the rule and the answer instructions; the confirm prompt repeats the rule.
    static const std::string& rowReviewInstructions();
    static std::string rowReviewPrompt(const BrainRequest& request, Date now);
    static std::string rowReviewConfirmPrompt(const BrainRequest& request, Date now);
    // The proposed closes as the confirm prompt lists them: "[]" for none.
    static std::string rowReviewClosesJSON(const std::vector<RowReviewCall::ProposedClose>& closes);

    // The workstream-map and filing prompts. The account and revision prompts are "" without
    // their span or account. Every name, title and row line is fenced as observed content.
    std::string workstreamAccountPrompt(const BrainRequest& request) const;
    std::string workstreamMapSeedPrompt(const BrainRequest& request, Date now) const;
    std::string mapRevisionPrompt(const BrainRequest& request, const TarvikState& state) const;
    std::string shortNamePrompt(const BrainRequest& request, const TarvikState& state) const;
    std::string mapFilingPrompt(const BrainRequest& request, const TarvikState& state, Date now) const;
    std::string areaFilingPrompt(const BrainRequest& request, const TarvikState& state, Date now) const;
    // The seed accounts' text: per account "### <tier> <start>–<end>: <title>" and its trimmed
    // text, accounts separated by a blank line.
    static std::string workstreamMapSeedBlock(const std::vector<Account>& accounts, const PromptDates& dates);
    // "- number=<n> area=<name>" per area with its workstreams indented under it; "(none)".
    static std::string areaFilingMap(const WorkstreamMap& map);
    // The row and track labels of `shortNames` back to their ids.
    static std::map<std::string, Uuid> mapFilingShortIDMap(const TarvikState& state);

    // "--- account id=<id> · <tier label> · <day> <start>–<end> ---", without a line feed.
    std::string accountDelimiter(const Account& account) const;

    // Chat sections.
    std::string chatRuntimeLines() const;
    static std::string chatMutationInstruction(BrainPurpose purpose);
    std::string runtimeLines(const std::optional<CompanionRuntimeSnapshot>& snapshot) const;
    struct ChatRows {
        std::vector<PendingThread> sent;
        size_t leftOut = 0;
    };
    static constexpr size_t chatRowFloor = 60;
    static constexpr double chatRowRecentSeconds = 14 * 86400;
    static ChatRows chatRows(const TarvikState& state, Date now);
    static std::optional<std::string> chatRowsLeftOutNote(BrainPurpose purpose, const TarvikState& state, Date now);
    std::string chatThreadLines(const std::vector<PendingThread>& rows, Date now) const;
    static std::string blockerField(const std::optional<WorkBlocker>& blocker);
    std::string todoListSection(BrainPurpose purpose, const TarvikState& state) const;
    std::string changeLines(const BrainRequest& request) const;
    std::string changeAnnotation(const ObservationChange& change) const;
    std::string actionLines(const BrainRequest& request) const;
    std::string activityTrailLines(const BrainRequest& request) const;
    static std::string durationPhrase(double seconds);
    static std::string observationLines(const BrainRequest& request);
    std::string chatAccountSection(const BrainRequest& request) const;
    std::string answeredLookupSection(const std::optional<AnsweredMemoryLookup>& lookup) const;
    static constexpr size_t recallSnippetLimit = 12;
    static constexpr size_t recallAccountCharacters = 1500;
    static constexpr size_t recallOtherCharacters = 500;
    std::string recallLines(const std::vector<RecallSnippet>& snippets) const;

    // Task-pass sections.
    // The task pass's rules for row titles and summaries, from "TITLES AND SUMMARIES" to its last
    // line (no line feed after it); the first look reuses them.
    static std::string_view titleRules();
    static std::string taskPassPrioritySection(const TarvikState& state);
    std::string typedTaskSection(const BrainRequest& request, const TarvikState& state, Date now) const;

    // Row lines. Every line but the chat form leaves with its own text defused and each
    // interpretation in its own fence, so callers fence the whole block without defusing it.
    std::string pendingThreadLines(const BrainRequest& request, const TarvikState& state, Date now,
                                   std::optional<bool> typedOnly = std::nullopt) const;
    static constexpr size_t otherOpenLimit = 24;
    using TitlesByRow = std::map<Uuid, std::string>;
    std::string threadLines(const std::vector<const PendingThread*>& rows, Date now,
                            const std::map<Uuid, size_t>* suppliedEvidenceCounts,
                            const std::map<Uuid, size_t>& auditIndexes, const std::map<Uuid, const Account*>& cues,
                            const TitlesByRow& trackTitles, BrainPurpose purpose) const;
    std::string briefThreadLines(const std::vector<const PendingThread*>& rows, Date now,
                                 const std::map<Uuid, size_t>& auditIndexes,
                                 const std::map<Uuid, const Account*>& cues, const TitlesByRow& trackTitles,
                                 BrainPurpose purpose) const;
    std::string taskDateFields(const PendingThread& row, Date now, bool brief) const;
    static std::string suppliedEvidenceField(const PendingThread& row, const std::map<Uuid, size_t>* counts);
    static std::string openAddressField(const PendingThread& row, BrainPurpose purpose);
    static std::string anchorField(const std::vector<WorkAnchor>& anchors);
    static std::string interpretationField(const std::optional<WorkInterpretation>& interpretation,
                                           BrainPurpose purpose);
    std::string cueBlock(const Account& account) const;
    static TitlesByRow trackTitlesByRow(const std::vector<Track>& tracks);

    // Evidence and memory lines.
    std::string taskAccountLines(const BrainRequest& request) const;
    std::string destinationCandidateLines(const BrainRequest& request) const;
    static std::string backgroundChangeLines(const BrainRequest& request);
    // Each verdict's line leaves defused, with its outcome sentence in a fence of its own, so
    // callers fence the whole block without defusing it.
    std::string watchVerdictLines(const BrainRequest& request) const;
    static std::string memoryEvidenceLines(const BrainRequest& request);
    static constexpr size_t provenancePerKindLimit = 10;
    static constexpr size_t provenanceSourceLimit = 12;
    std::string provenanceLines(const std::vector<ResolvedProvenanceEntry>& entries) const;
    std::string memoryLines(const std::vector<MemoryRecord>& memories) const;
    std::string beliefStrengthField(const MemoryRecord& memory) const;
    static constexpr size_t heldCandidateLimit = 10;
    std::string heldCandidateLines(const std::vector<HeldWorkCandidate>& candidates, BrainPurpose purpose) const;
    static constexpr size_t closedRowLimit = 12;
    std::string closedThreadLines(const RowList& rows) const;
    static std::string suppressionLines(const std::vector<SuppressedRowSignature>& signatures);
    static constexpr size_t feedbackLimit = 20;
    std::string feedbackLines(const std::vector<RowFeedback>& feedback) const;
    static constexpr size_t conversationLimit = 12;
    static std::string conversationLines(const std::vector<ChatMessage>& conversation);
    // The four sections the chat and the task pass both end with: recently closed threads,
    // suppressed follow-up examples, recent row feedback and the recent conversation.
    void appendRecentHistorySections(std::string& out, const TarvikState& state) const;

    // Track lines and the filing prompts' row lists (these three need no model or source).
    std::string trackLines(const std::vector<Track>& tracks, const RowList& rows,
                           const WorkstreamMap& map, Date now, BrainPurpose purpose,
                           const std::optional<std::set<Uuid>>& fullRowIDs) const;
    static std::vector<PendingThread> trackReviewOpenRows(const TarvikState& state);
    static std::map<Uuid, std::string> shortNames(const TarvikState& state);
    // Not defused: the filing prompts fence and defuse these lines themselves.
    std::string trackReviewRowLines(const std::vector<PendingThread>& rows, const TarvikState& state, Date now,
                                    const std::map<Uuid, std::string>& names) const;

private:
    AssistantModel model_;
    AssistantSource source_;
    PromptDates dates_;
    bool sendsAnalytics_;
};

namespace HaikuPromptWording {
// The prompt with the purpose's extra check wording for Claude Haiku inserted before the first
// occurrence of its anchor; unchanged for other purposes or when the anchor is missing.
std::string applied(std::string prompt, const BrainRequest& request);
}  // namespace HaikuPromptWording

}  // namespace tarvik
