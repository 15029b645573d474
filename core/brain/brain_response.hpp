#pragma once

// The answer of one model call as the rest of the application sees it: a reply, one typed list
// per kind of change, four optional single values, and one slot per purpose whose answer has a
// shape of its own. Decoding is strict and all or nothing: one element that fails refuses the
// whole answer, and no partial answer is ever produced. References are not checked here; the
// answer applier does that against what the request offered.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "background/background_task_watch.hpp"
#include "brain/answer_change_records.hpp"
#include "brain/brain_purpose.hpp"
#include "brain/decision_audit.hpp"
#include "brain/detected_thread.hpp"
#include "brain/memory_upsert.hpp"
#include "brain/thread_change.hpp"
#include "brain/track_change.hpp"
#include "foundation/json.hpp"
#include "model/account.hpp"
#include "model/pet_mood.hpp"
#include "model/priority_change.hpp"
#include "review/row_review_answer.hpp"
#include "workstreams/workstream_map_answers.hpp"

namespace tarvik {

struct BrainResponse {
    // Background passes that should stay silent answer with the empty text.
    std::string reply{};
    std::optional<PetMood> mood{};
    std::vector<MemoryUpsert> memoryUpserts{};
    std::vector<std::string> memoryForgetIDs{};
    std::vector<ThreadChange> threadChanges{};
    std::vector<DecisionAudit> decisionAudits{};
    std::vector<PreferenceChange> preferenceChanges{};
    std::vector<TodoChange> todoChanges{};
    std::vector<PriorityChange> priorityChanges{};
    std::vector<BackgroundWatchChange> backgroundWatchChanges{};
    std::vector<BackgroundWatchProposal> backgroundWatchProposals{};
    std::vector<DetectedThread> detectedThreads{};
    std::vector<TrackChange> trackChanges{};
    std::optional<ClearHistoryMutation> clearHistory{};
    // Search terms by which a chat answer asks for one look into the stored history.
    std::optional<std::string> memoryLookup{};
    std::optional<ProposedAccount> account{};

    // The per-purpose answers have no JSON form here: only the back end sets one.
    std::optional<WorkstreamAccountAnswer> workstreamAccountAnswer{};
    std::optional<WorkstreamMapAnswer> workstreamMapAnswer{};
    std::optional<WorkstreamMapPlacementAnswer> workstreamMapPlacementAnswer{};
    std::optional<ShortNamesAnswer> shortNamesAnswer{};
    std::optional<MapFilingAnswer> mapFilingAnswer{};
    std::optional<AreaFilingAnswer> areaFilingAnswer{};
    std::optional<RowReviewAnswer> rowReviewAnswer{};
    std::optional<RowReviewConfirmAnswer> rowReviewConfirmAnswer{};

    // Reads members "reply" through "account" in field order; "mood", "clearHistory",
    // "memoryLookup" and "account" may be missing or null, and so may "decisionAudits",
    // "todoChanges" and "priorityChanges" (an empty list); every other member is required and
    // not null. A member of the wrong JSON type refuses even where it may be missing. Unknown
    // members, the per-purpose slots among them, are ignored. Throws DecodingError naming the
    // member path at the first refusal.
    static BrainResponse decode(const JsonReader& reader);

    bool operator==(const BrainResponse&) const = default;
};

namespace BrainResponses {

// Decodes a model's answer text for a call of the given purpose: the chat, the task pass and
// account writing decode a whole answer (the latter two with `memoryLookup` dropped, since only a
// chat call may look into history); every other purpose decodes its own answer type into an
// otherwise empty answer. Throws DecodingError (the back end reports it as an invalid answer);
// never crashes on any input.
BrainResponse decode(BrainPurpose purpose, std::string_view text);
// The same for an answer already parsed.
BrainResponse decodeDocument(BrainPurpose purpose, const Json& answer);

}  // namespace BrainResponses

}  // namespace tarvik
