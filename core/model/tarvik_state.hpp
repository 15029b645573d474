#pragma once

// The root of the state file: everything the application keeps outside the memory database.
// A plain value; the view model owns the live copy and every other part hands back a changed one.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/json.hpp"
#include "model/agent_activity_entry.hpp"
#include "model/applied_change.hpp"
#include "model/background_task_watch.hpp"
#include "model/chat_message.hpp"
#include "model/evidence_delivery_state.hpp"
#include "model/held_work_candidate.hpp"
#include "model/login_item_reminder_state.hpp"
#include "model/memory_record.hpp"
#include "model/pending_thread.hpp"
#include "model/row_feedback.hpp"
#include "model/row_review_state.hpp"
#include "model/tarvik_preferences.hpp"
#include "model/todo_entry.hpp"
#include "model/track.hpp"
#include "model/workstream_map.hpp"

namespace tarvik {

// The fields of a state as given; a TarvikState is made from them.
struct TarvikStateFields {
    // The format version this build writes.
    static constexpr int64_t currentVersion = 41;

    // The version the state was stored under; 1 for a file without one.
    int64_t version = currentVersion;
    TarvikPreferences preferences = TarvikPreferences::fresh();
    // Every row, open and closed.
    RowList pendingThreads{};
    std::vector<HeldWorkCandidate> heldWorkCandidates{};
    std::vector<Track> tracks{};
    std::vector<TodoEntry> todoEntries{};
    std::vector<ClosedTodoEntry> closedTodoEntries{};
    std::vector<RowFeedback> rowFeedback{};
    std::vector<SuppressedRowSignature> suppressedRowSignatures{};
    // Read from older files and handed to the memory database; never written.
    std::vector<MemoryRecord> memories{};
    std::vector<ChatMessage> conversation{};
    // Keyed by chat message id; stored as objects keyed by the id's text.
    std::map<Uuid, std::vector<std::string>> appliedChangeSummariesByMessageID{};
    std::map<Uuid, std::vector<AppliedChangeReference>> appliedChangeReferencesByMessageID{};
    // Work-log cursors of the four account tiers and of the task pass.
    std::optional<Date> accountedWindowEnd{};
    std::optional<Date> fourHourAccountedThrough{};
    std::optional<Date> dayAccountedThrough{};
    std::optional<Date> weekAccountedThrough{};
    std::optional<Date> taskPassAccountedThrough{};
    std::optional<Date> accountBackfillCompletedAt{};
    // Newest first; in a state at most WatchVerdictFact::storedLimit.
    std::vector<WatchVerdictFact> watchVerdicts{};
    EvidenceDeliveryState evidenceDelivery{};
    // Stored under "effortMap".
    WorkstreamMap workstreamMap{};
    RowReviewState rowReview{};
    LoginItemReminderState loginItemReminder{};
    // Newest first.
    AgentActivityList agentActivity{};

    bool operator==(const TarvikStateFields&) const = default;
};

struct TarvikState : TarvikStateFields {
    // The most agent activity entries a read keeps.
    static constexpr size_t agentActivityLimit = 50;

    // The fresh state: current version, default preferences, everything else empty.
    TarvikState() = default;
    // Stores the fields as given except the watch verdicts, of which only the first
    // WatchVerdictFact::storedLimit are kept; the agent activity log is not shortened. Later
    // assignments are stored as given.
    explicit TarvikState(TarvikStateFields fields);

    // Fails on a top level that is not an object, missing or unreadable preferences, a missing
    // row list, or a value of the wrong shape; unreadable list elements, row review and
    // reminder are left out (or defaulted) and reported. Never upgrades: the store does.
    static TarvikState decode(const JsonReader& reader);
    // Never writes "memories", "conversation" or "storylines"; cursors only when set and the
    // agent activity log only when not empty.
    Json encode(const JsonEncoder& encoder) const;
    // The same object with an empty row list, for a writer that writes the rows itself.
    Json encodeOmittingRows(const JsonEncoder& encoder) const;

    bool operator==(const TarvikState&) const = default;
};

}  // namespace tarvik
