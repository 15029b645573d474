#pragma once

// The storage interfaces through which other areas hold the memory store. Every call blocks
// until the store has answered and may be made from any thread; errors are thrown
// (MemoryStoreError, SqliteError, and CapturePolicyDeliveryRejection from storing captures).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "activity/activity_event.hpp"
#include "activity/activity_structure.hpp"
#include "capture/observation.hpp"
#include "foundation/date.hpp"
#include "memory/entity.hpp"
#include "memory/evidence_delivery.hpp"
#include "memory/evidence_delivery_state.hpp"
#include "memory/history_clear_range.hpp"
#include "memory/history_retention.hpp"
#include "memory/observation_change.hpp"
#include "memory/observation_recurrence.hpp"
#include "memory/recall_snippet.hpp"
#include "memory/reconciliation_audit.hpp"
#include "model/account.hpp"
#include "workstreams/workstream_account.hpp"

namespace tarvik {

class ObservationHistoryProviding {
public:
    virtual ~ObservationHistoryProviding() = default;

    // Captures whose full text, application or window name hold every token of `text`, newest
    // first (relevance only breaks ties of equal time); bounds inclusive, absent bounds open;
    // `limit` clamped to 1…500. A text without tokens lists the newest captures of the range.
    virtual std::vector<Observation> searchObservations(std::string_view text, std::optional<Date> from,
                                                        std::optional<Date> through, int64_t limit) = 0;

    // Captures of [from, through] whose application name, window name or stored text contain
    // any of the terms (lower-cased), newest first, unbounded. For a capture stored as a delta
    // only its changed lines are searched.
    virtual std::vector<Observation> observationsMatchingAny(const std::vector<std::string>& terms, Date from,
                                                             Date through) = 0;

    // Lexical recall of messages, remembered facts and accounts for a plain text (its first
    // 1000 characters); despite its place here it searches no captures.
    virtual std::vector<RecallSnippet> recallSnippets(std::string_view text, Date now, int64_t limit) = 0;
};

// Held by the activity-event recorder.
class ActivityEventStoring {
public:
    virtual ~ActivityEventStoring() = default;

    // Stores the events in one transaction, in list order; an id already stored is skipped.
    // With a generation, input actions are pending evidence of it (a store without an active
    // generation adopts it, one with another refuses: staleDeliveryGeneration); other kinds keep
    // the token without a status. An empty list returns at once; otherwise throws
    // resetInProgress during a reset. Reopens the database after a reset.
    virtual void storeActivityEvents(const std::vector<ActivityEvent>& events,
                                     const std::optional<std::string>& deliveryGeneration) = 0;
    void storeActivityEvents(const std::vector<ActivityEvent>& events) { storeActivityEvents(events, std::nullopt); }
};

class ActivityEventHistoryReading {
public:
    virtual ~ActivityEventHistoryReading() = default;

    // Events of [from, through], newest first (ties by newest row), `limit` clamped to 1…1000.
    // Throws invalidActivityEventKind or a decoding error for an unreadable row.
    virtual std::vector<ActivityEvent> activityEvents(Date from, Date through, int64_t limit) = 0;
};

class AccountStoring {
public:
    virtual ~AccountStoring() = default;

    // Stores the account unless one with its id is stored (the first version stays). Without
    // an open database (after a reset) it throws resetInProgress and stores nothing.
    virtual void recordAccount(const Account& account) = 0;
    // Accounts of the tier whose window starts in [from, before), by window start then row.
    // Reads throw invalidAccount for an unreadable row.
    virtual std::vector<Account> accounts(AccountTier tier, Date from, Date before) = 0;
    virtual int64_t accountCount(AccountTier tier, Date from, Date before) = 0;
    // Their window starts, ascending.
    virtual std::vector<Date> accountWindowStarts(AccountTier tier, Date from, Date before) = 0;
    // The newest accounts of the tier, `limit` clamped to 1…100, handed back oldest first.
    virtual std::vector<Account> latestAccounts(AccountTier tier, int64_t limit) = 0;
    // The stored accounts among the ids, by window start then row.
    virtual std::vector<Account> accountsWithIDs(const std::vector<std::string>& ids) = 0;
    // The ids of the accounts clearing the range ending at `through` would remove, in the
    // order a clear selects them; removes nothing. Empty with no open database.
    virtual std::vector<std::string> accountIDsCleared(HistoryClearRange range, Date through) = 0;
};

class WorkstreamAccountStoring {
public:
    virtual ~WorkstreamAccountStoring() = default;

    // Stores the account unless one with its id is stored. Without an open database it throws
    // resetInProgress and stores nothing.
    virtual void recordWorkstreamAccount(const WorkstreamAccount& account) = 0;
    // Workstream accounts whose span starts in [from, before), by span start then row.
    virtual std::vector<WorkstreamAccount> workstreamAccounts(Date from, Date before) = 0;
};

class ActivityStructureStoring {
public:
    virtual ~ActivityStructureStoring() = default;

    // Writes one derivation step in one transaction: episodes and segments upserted by id (a
    // segment keeps its episode, start and context), links and transitions added once. An
    // empty change returns at once; otherwise throws resetInProgress during a reset. Reopens
    // the database after a reset.
    virtual void applyActivityDerivation(const ActivityDerivationChange& change) = 0;
    // The newest segments overlapping [from, through], `limit` clamped to 1…1000, oldest first.
    virtual std::vector<ActivitySegment> activitySegments(Date from, Date through, int64_t limit) = 0;
    // The newest episodes overlapping [from, through], `limit` clamped to 1…500, oldest first.
    virtual std::vector<ActivityEpisode> activityEpisodes(Date from, Date through, int64_t limit) = 0;
    // The newest transitions in [from, through], `limit` clamped to 1…2000, oldest first.
    virtual std::vector<ActivityTransition> activityTransitions(Date from, Date through, int64_t limit) = 0;
    // The stored captures linked to the segment, oldest capture first.
    virtual std::vector<std::string> observationIDsInSegment(const std::string& segmentID) = 0;
    // Gives every open episode that started before the date this boundary. Throws
    // resetInProgress during a reset.
    virtual void closeOpenActivityEpisodes(ActivityEpisodeBoundary boundary, Date startedBefore) = 0;
};

class EntityStoring {
public:
    virtual ~EntityStoring() = default;

    // Closes the open versions of the entity's token at its validFrom and stores it as the
    // newest version, in one transaction. Without an open database it throws resetInProgress.
    virtual void recordEntity(const Entity& entity) = 0;
    // The open versions by application count, context count and last sighting, all
    // descending; `limit` clamped to 1…200.
    virtual std::vector<Entity> openEntities(int64_t limit) = 0;
    // Every token ever judged, open or closed.
    virtual std::set<std::string> judgedEntityTokens() = 0;
};

class ObservationMemoryStoring : public virtual AccountStoring,
                                 public virtual ActivityEventHistoryReading,
                                 public virtual ActivityStructureStoring,
                                 public virtual EntityStoring,
                                 public virtual ObservationHistoryProviding,
                                 public virtual WorkstreamAccountStoring {
public:
    // Answers whether the capture policy the captures were read under is still in force; may be
    // called from any thread.
    using CapturePolicyCheck = std::function<bool()>;

    // Number of captures taken in [from, before).
    virtual int64_t observationCount(Date from, Date before) = 0;
    // Captures taken in [from, before), oldest first (ties by id).
    virtual std::vector<Observation> observations(Date from, Date before) = 0;
    // Capture times in [from, before), ascending.
    virtual std::vector<Date> observationCaptureTimes(Date from, Date before) = 0;

    // Stores a batch in one transaction: each capture as a line delta against the latest
    // capture of the same window when that pays, full text otherwise; a repeated id is skipped.
    // With a generation the captures are pending evidence of it; a store without an active
    // generation adopts it, a store with another one refuses (staleDeliveryGeneration). The
    // check is asked first, then twice inside the transaction; a false answer throws
    // CapturePolicyDeliveryRejection and stores nothing. Throws resetInProgress during a reset.
    virtual void storeObservations(const std::vector<Observation>& observations,
                                   const std::optional<std::string>& deliveryGeneration,
                                   const CapturePolicyCheck& isCapturePolicyCurrent) = 0;
    void storeObservations(const std::vector<Observation>& batch) {
        storeObservations(batch, std::nullopt, [] { return true; });
    }
    void storeObservations(const std::vector<Observation>& batch, const std::optional<std::string>& deliveryGeneration) {
        storeObservations(batch, deliveryGeneration, [] { return true; });
    }

    // Distinct whole numbers of `bucketSeconds` periods since 1970 in which something was
    // captured within [from, through]; empty when bucketSeconds < 1 or from > through.
    virtual std::set<int64_t> observationActivityBuckets(Date from, Date through, int64_t bucketSeconds) = 0;
    // The newest capture of each application-and-window group (names compared after SQLite's
    // lower(trim())), newest first, `limit` clamped to 1…500.
    virtual std::vector<Observation> latestObservationsByContext(int64_t limit) = 0;
    // For each wanted context key, the newest capture strictly before `before`; oldest first.
    virtual std::vector<Observation> lastObservations(Date before, const std::set<std::string>& contextKeys) = 0;
    // The bundle identifier most recently stored for the application name (trimmed of white
    // space and control characters, compared exactly), or nothing.
    virtual std::optional<std::string> latestBundleIdentifier(std::string_view appName) = 0;
    // The captures with these ids, oldest first (ties by id); unknown ids are left out.
    virtual std::vector<Observation> observationsWithIDs(const std::vector<std::string>& ids) = 0;
    // The events with these ids (at most 40 distinct ids are looked up), oldest first (ties by
    // id); unknown ids are left out.
    virtual std::vector<ActivityEvent> activityEventsWithIDs(const std::vector<std::string>& ids) = 0;

    // Closes the database and removes its three files; writes fail until resumed.
    virtual void deleteAllMemory() = 0;
    virtual void resumeMemoryAfterReset() = 0;
    // Makes the token the active generation only when none is active.
    virtual void activateEvidenceDeliveryGeneration(const std::optional<std::string>& generation) = 0;
    // Moves the active generation from `replacing` to `generation`; true when this call made it
    // active.
    virtual bool replaceEvidenceDeliveryGeneration(const std::optional<std::string>& generation,
                                                   const std::optional<std::string>& replacing) = 0;

    // The evidence pending for the generation at or before `asOf`; zeros for the empty token.
    virtual EvidenceDeliveryBacklog evidenceDeliveryBacklog(const std::string& generation, Date asOf) = 0;
    // The oldest pending evidence of the generation at or before `asOf` (limits clamped to
    // 1…20 captures and 1…40 actions), each action with the latest capture of its window as its
    // screen; an action whose screen is pending but outside the batch waits for a later batch.
    // Writes nothing. Throws when a row cannot be read.
    virtual EvidenceDeliveryBatch pendingEvidenceDelivery(const std::string& generation, bool includeBackground,
                                                          Date asOf, int64_t observationLimit,
                                                          int64_t actionLimit) = 0;
    // Whether every listed capture and action is still pending under the generation.
    virtual bool containsPendingEvidence(const std::vector<std::string>& observationIDs,
                                         const std::vector<std::string>& actionEventIDs,
                                         const std::string& generation) = 0;
    // Whether the batch can still be delivered: the generation is the active one, its captures
    // exist, and its pending captures and actions are still pending under the generation.
    virtual bool validateEvidenceDelivery(const EvidenceDeliveryBatch& batch, const std::string& generation) = 0;
    // Marks the receipt's captures and actions delivered where they are still pending under its
    // token and counts them; stores its audit as an attempt once. Repeating it changes nothing.
    // Throws resetInProgress during a reset.
    virtual void acknowledgeEvidenceDelivery(const EvidenceApplicationReceipt& receipt) = 0;
    // Stores the attempt when every piece of evidence it cites is stored (quietly nothing
    // otherwise), keeping the 1000 newest. Throws resetInProgress during a reset.
    virtual void recordReconciliationAttempt(const ReconciliationAttemptAudit& attempt) = 0;
    // The newest attempts first, at most min(limit, 1000), read back with their bounds applied.
    virtual std::vector<ReconciliationAttemptAudit> reconciliationAttempts(int64_t limit) = 0;
    // Sets a unit that could not be assembled aside, when it is still pending under the
    // generation, and counts it. Throws resetInProgress during a reset.
    virtual void recordEvidenceAssemblyFailure(const EvidenceDeliveryUnit& unit, const std::string& generation) = 0;
    virtual EvidenceDeliveryAudit evidenceDeliveryAudit() = 0;

    // Comparisons with earlier stored captures, removal and retention.

    // For each capture, in input order, its line changes against the newest earlier capture of
    // the same window (same application, within seven days); captures without one, or with
    // the same lines, give nothing. Reads one consistent state.
    virtual std::vector<ObservationChange> immediateChanges(const std::vector<Observation>& captures) = 0;
    // For each capture, in input order, the earlier capture of the last seven days whose content
    // it repeats: the same text (any window), or many shared distinctive terms (another window).
    virtual std::vector<ObservationRecurrence> recurrences(const std::vector<Observation>& captures) = 0;
    // Removes one capture with the task-pass attempts that cite it and its citations in
    // ten-minute accounts; its dependent deltas are first rewritten as full text. Throws
    // resetInProgress during a reset; does nothing with no open database.
    virtual void deleteObservation(const std::string& id) = 0;
    // Removes the captures and activity events of the range ending at `through` (both ends
    // included) and everything resting on them, in one transaction. Throws resetInProgress
    // during a reset; an empty result with no open database.
    virtual HistoryClearResult clearHistory(HistoryClearRange range, Date through) = 0;
    // Removes captures and activity events before `screensCapturedBefore` and derived history
    // before `capturedBefore`, in one transaction. Does nothing with no open database.
    virtual void pruneHistory(Date capturedBefore, Date screensCapturedBefore) = 0;
    // A compacted copy of the whole database at a fresh path (an existing non-empty file is
    // refused). Throws resetInProgress during a reset; reopens the database after one. Once `stop`
    // is requested the copy fails (SqliteError, interrupted) and leaves no file.
    virtual void snapshotForBackup(const std::filesystem::path& destination, std::stop_token stop = {}) = 0;
    // The same copy through SQLite's online backup, creating the destination's folder.
    virtual void backupMemory(const std::filesystem::path& destination) = 0;
};

}  // namespace tarvik
