#include <algorithm>
#include <map>

#include "model/observation_provenance.hpp"
#include "model/row_feedback.hpp"
#include "taskpass/answer_steps.hpp"
#include "taskpass/work_presentation_validator.hpp"

namespace tarvik::AnswerSteps {

namespace {

using AnswerChecks::nonempty;
using AnswerChecks::rowID;

bool isClosing(ThreadChangeAction action) {
    return action == ThreadChangeAction::resolve || action == ThreadChangeAction::stop ||
           action == ThreadChangeAction::suppress;
}

std::string_view summaryPrefix(ThreadChangeAction action) {
    switch (action) {
    case ThreadChangeAction::setLowImportance:
        return "Marked low importance: ";
    case ThreadChangeAction::setNormalImportance:
        return "Restored normal importance: ";
    case ThreadChangeAction::setHighImportance:
        return "Marked important: ";
    case ThreadChangeAction::postpone:
        return "Remind later: ";
    case ThreadChangeAction::expedite:
        return "Ready to check: ";
    case ThreadChangeAction::revise:
        return "Updated check-back: ";
    case ThreadChangeAction::resolve:
        return "Marked done: ";
    case ThreadChangeAction::stop:
        return "Stopped tracking: ";
    case ThreadChangeAction::suppress:
        return "Stopped reminders: ";
    }
    return "";
}

// The open row with the id, first in list order.
PendingThread* findOpenRow(TarvikState& state, const Uuid& id) {
    for (PendingThread& row : state.pendingThreads) {
        if (row.id == id && row.isOpen()) return &row;
    }
    return nullptr;
}

class RowChangeStep {
public:
    RowChangeStep(TarvikState& state, bool isBackgroundResponse, std::set<Uuid>& survivors, Date now,
                  const RowEvidenceTimes& rowTimes, const MemoryEvidenceContext& context, AnswerLedger& ledger)
        : state_(state),
          background_(isBackgroundResponse),
          survivors_(survivors),
          now_(now),
          rowTimes_(rowTimes),
          context_(context),
          ledger_(ledger) {}

    std::vector<AppliedChange> run(const std::vector<ThreadChange>& proposed) {
        std::vector<ThreadChange> changes = withoutTypedFolds(proposed);
        const std::map<std::string, std::string> swaps = turnedAroundFolds(changes);
        changes = withSwapsCarriedOut(changes, swaps);
        closingIDs_.clear();
        for (const ThreadChange& change : changes) {
            if (isClosing(change.action)) closingIDs_.insert(change.id);
        }
        for (const ThreadChange& change : changes) {
            apply(change, turnedAround(change, swaps));
        }
        return std::move(applied_);
    }

private:
    void refuse(const ThreadChange& change, std::string_view code) {
        ledger_.drops.emplace_back(ReconciliationDrop::Kind::change, change.id, code);
        ++ledger_.rejectedChangeCount;
    }

    // A stop that pass 3 turned around carries the former survivor as its duplicate.
    bool turnedAround(const ThreadChange& change, const std::map<std::string, std::string>& swaps) const {
        if (change.action != ThreadChangeAction::stop || !change.duplicateOfThreadID) return false;
        const auto swap = swaps.find(*change.duplicateOfThreadID);
        return swap != swaps.end() && swap->second == change.id;
    }

    // Pass 1: a typed task is never folded into another typed task.
    std::vector<ThreadChange> withoutTypedFolds(const std::vector<ThreadChange>& changes) {
        std::vector<ThreadChange> kept;
        for (const ThreadChange& change : changes) {
            if (change.action == ThreadChangeAction::stop) {
                const std::optional<std::string> duplicate = nonempty(change.duplicateOfThreadID);
                const std::optional<Uuid> stoppedID = rowID(change.id);
                const std::optional<Uuid> survivorID = duplicate ? rowID(*duplicate) : std::nullopt;
                const PendingThread* stopped = stoppedID ? findRow(state_.pendingThreads, *stoppedID) : nullptr;
                const PendingThread* survivor = survivorID ? findRow(state_.pendingThreads, *survivorID) : nullptr;
                if (stopped && survivor && stopped->isTypedTask() && survivor->isTypedTask()) {
                    ledger_.diagnostics.push_back("Dropped fold between typed threads " + change.id + " and " +
                                                  *duplicate + ".");
                    refuse(change, "two_typed_tasks");
                    continue;
                }
            }
            kept.push_back(change);
        }
        return kept;
    }

    // Pass 2: the folds that would stop a typed task, or take a row off the To-do list, in
    // favour of a row that is neither; stopped id text to duplicate id text.
    std::map<std::string, std::string> turnedAroundFolds(const std::vector<ThreadChange>& changes) {
        std::set<Uuid> listed;
        for (const TodoEntry& entry : state_.todoEntries) listed.insert(entry.threadID);
        std::set<std::string> closing;
        for (const ThreadChange& change : changes) {
            if (isClosing(change.action)) closing.insert(change.id);
        }
        std::map<std::string, std::string> swaps;
        for (const ThreadChange& change : changes) {
            if (change.action != ThreadChangeAction::stop || !change.duplicateOfThreadID) continue;
            const std::optional<Uuid> stoppedID = rowID(change.id);
            const std::optional<Uuid> survivorID = rowID(*change.duplicateOfThreadID);
            if (!stoppedID || !survivorID || *stoppedID == *survivorID) continue;
            if (closing.contains(*change.duplicateOfThreadID)) continue;
            const PendingThread* stopped = findOpenRow(state_, *stoppedID);
            const PendingThread* survivor = findOpenRow(state_, *survivorID);
            if (!stopped || !survivor) continue;
            const bool compatible = !stopped->isTypedTask() || survivor->isTypedTask();
            const bool stands = survivor->isTypedTask() || !listed.contains(stopped->id)
                                    ? compatible
                                    : compatible && listed.contains(survivor->id);
            if (!stands) swaps[change.id] = *change.duplicateOfThreadID;
        }
        return swaps;
    }

    // Pass 3: the turned-around folds stop the former survivor, and revisions of it go.
    std::vector<ThreadChange> withSwapsCarriedOut(const std::vector<ThreadChange>& changes,
                                                  const std::map<std::string, std::string>& swaps) {
        std::set<std::string> newlyStopped;
        for (const auto& [stopped, survivor] : swaps) newlyStopped.insert(survivor);
        std::vector<ThreadChange> carried;
        for (const ThreadChange& change : changes) {
            if (change.action == ThreadChangeAction::revise && newlyStopped.contains(change.id)) {
                ledger_.diagnostics.push_back("Dropped revision of swapped merge row " + change.id + ".");
                refuse(change, "revision_of_merge_survivor");
                continue;
            }
            if (change.action == ThreadChangeAction::stop && swaps.contains(change.id)) {
                ThreadChange swapped = change;
                swapped.id = *change.duplicateOfThreadID;
                swapped.duplicateOfThreadID = change.id;
                carried.push_back(std::move(swapped));
                continue;
            }
            carried.push_back(change);
        }
        return carried;
    }

    void recordSighting(PendingThread& row, const std::optional<Date>& at) {
        if (at) row.recordSighting(*at, rowTimes_.usesAccounts());
    }

    void apply(const ThreadChange& change, bool swapped) {
        const std::optional<Uuid> id = rowID(change.id);
        PendingThread* row = id ? findRow(state_.pendingThreads, *id) : nullptr;
        if (!row || !row->isOpen()) {
            refuse(change, "row_not_open");
            return;
        }
        if (background_ && change.action == ThreadChangeAction::stop && row->isTypedTask() &&
            !nonempty(change.duplicateOfThreadID)) {
            ledger_.diagnostics.push_back("Dropped unsupported stop of typed thread " + change.id + ".");
            refuse(change, "typed_stop_without_duplicate");
            return;
        }
        const PendingThread before = *row;
        const std::optional<Date> evidenceTime =
            rowTimes_.time(change.id, change.sourceObservationIDs.value_or(std::vector<std::string>{}), std::nullopt);
        std::vector<std::string> cited = change.sourceObservationIDs.value_or(std::vector<std::string>{});
        if (change.interpretation) {
            cited.insert(cited.end(), change.interpretation->supportingObservationIDs.begin(),
                         change.interpretation->supportingObservationIDs.end());
        }
        const std::vector<std::string> validated =
            AnswerChecks::validatedSourceObservationIDs(cited, context_, "thread change " + change.id, ledger_);

        std::string summary = std::string(summaryPrefix(change.action)) + before.title;
        std::optional<SuppressedRowSignature> addedSignature;
        switch (change.action) {
        case ThreadChangeAction::setLowImportance:
            row->importance = ThreadImportance::low;
            break;
        case ThreadChangeAction::setNormalImportance:
            row->importance = ThreadImportance::normal;
            break;
        case ThreadChangeAction::setHighImportance:
            row->importance = ThreadImportance::high;
            break;
        case ThreadChangeAction::postpone: {
            const int64_t minutes = std::clamp<int64_t>(change.postponeMinutes.value_or(30), 1, 1440);
            row->status = ThreadStatus::postponed;
            row->closedBy.reset();
            row->postponedUntil = now_.addingSeconds(static_cast<double>(minutes) * 60);
            break;
        }
        case ThreadChangeAction::expedite:
            if (!(row->status == ThreadStatus::postponed && row->postponedUntil && *row->postponedUntil > now_)) {
                row->status = ThreadStatus::pending;
                row->closedBy.reset();
                row->postponedUntil.reset();
            }
            row->checkBackAt = std::min(row->checkBackAt, now_.addingSeconds(60));
            recordSighting(*row, evidenceTime);
            break;
        case ThreadChangeAction::revise: {
            std::optional<std::string> revised = revise(change, *row, evidenceTime);
            if (!revised) return;
            if (revised->empty()) return;  // a no-op revision: only the sighting
            summary = *revised;
            break;
        }
        case ThreadChangeAction::resolve:
            row->close(ThreadStatus::resolved, background_ ? RowCloseSource::tarvik : RowCloseSource::userMarkDone);
            recordSighting(*row, evidenceTime);
            break;
        case ThreadChangeAction::stop: {
            std::optional<std::string> stopped = stop(change, row, evidenceTime, swapped);
            if (!stopped) return;
            summary = *stopped;
            break;
        }
        case ThreadChangeAction::suppress:
            if (row->isTypedTask()) {
                ledger_.diagnostics.push_back("Dropped suppression of typed thread " + change.id + ".");
                refuse(change, "typed_task_suppression");
                return;
            }
            if (background_) {
                refuse(change, "suppress_from_background");
                return;
            }
            row->close(ThreadStatus::expired, RowCloseSource::userDoNotAskAgain);
            recordSighting(*row, evidenceTime);
            {
                const SuppressedRowSignature signature = SuppressedRowSignature::make(row->kind, row->title);
                if (std::find(state_.suppressedRowSignatures.begin(), state_.suppressedRowSignatures.end(),
                              signature) == state_.suppressedRowSignatures.end()) {
                    state_.suppressedRowSignatures.push_back(signature);
                    addedSignature = signature;
                }
            }
            break;
        }
        finish(change, *row, before, validated, summary, addedSignature);
    }

    // The summary of an applied revision, the empty text for a no-op, or absent when refused.
    std::optional<std::string> revise(const ThreadChange& change, PendingThread& row,
                                      const std::optional<Date>& evidenceTime) {
        if (context_.isStaleRevision(row)) {
            ledger_.diagnostics.push_back(EvidenceDiagnostics::staleRevision(change.id));
            refuse(change, "stale_revision");
            return std::nullopt;
        }
        const std::string revisionContext = "thread revision " + change.id;
        if (change.interpretation && !change.interpretation->isValid(context_.offeredEvidenceIDs())) {
            ledger_.diagnostics.push_back("Dropped " + revisionContext +
                                          " with invalid interpretation or unsupported references.");
            refuse(change, "invalid_interpretation");
            return std::nullopt;
        }
        std::string title = row.title;
        if (row.isTypedTask()) {
            if (!change.title || *change.title != row.title) {
                ledger_.diagnostics.push_back("Kept the person's title for thread change " + change.id + ".");
            }
        } else {
            const std::optional<std::string> validatedTitle = validator_.validatedTitle(change.title);
            if (!validatedTitle) {
                refuse(change, "invalid_title");
                return std::nullopt;
            }
            title = *validatedTitle;
        }
        std::optional<WorkPresentation> presentation = validator_.validated(change.presentation, now_);
        if (!presentation) {
            presentation = validator_.revisionKeepingPreviousState(change.presentation, row.workPresentation, now_);
        }
        if (!presentation) {
            refuse(change, "invalid_presentation");
            return std::nullopt;
        }
        presentation = presentation->resolvingSummary(row.lastObservedAt, now_, true);

        const bool keepsDestination = !change.destinationChange ||
                                      (change.destinationChange->action == DestinationRevisionAction::keep &&
                                       !change.destinationChange->candidateID);
        if (title == row.title && presentation == row.workPresentation && keepsDestination) {
            recordSighting(row, evidenceTime);
            return std::string();
        }
        row.title = title;
        row.context = presentation->summary;
        row.workPresentation = presentation;
        row.destination = AnswerChecks::revisedDestination(change.destinationChange, row.destination, context_, now_,
                                                           "thread change " + change.id, ledger_);
        row.interpretation = change.interpretation;
        recordSighting(row, evidenceTime);
        if (presentation->state == WorkState::ready) row.checkBackAt = std::min(row.checkBackAt, now_.addingSeconds(60));
        return "Updated check-back: " + title;
    }

    // The summary of an applied stop, or absent when refused.
    std::optional<std::string> stop(const ThreadChange& change, PendingThread* row,
                                     const std::optional<Date>& evidenceTime, bool swapped) {
        const RowCloseSource closer = background_ ? RowCloseSource::tarvik : RowCloseSource::userStopTracking;
        const std::optional<std::string> duplicate = nonempty(change.duplicateOfThreadID);
        if (!duplicate) {
            row->close(ThreadStatus::expired, closer);
            recordSighting(*row, evidenceTime);
            return "Stopped tracking: " + row->title;
        }
        const std::optional<Uuid> survivorID = rowID(*duplicate);
        PendingThread* survivor = survivorID && *survivorID != row->id && !closingIDs_.contains(*duplicate)
                                      ? findOpenRow(state_, *survivorID)
                                      : nullptr;
        if (!survivor) {
            ledger_.diagnostics.push_back("Ignored stop of thread " + change.id +
                                          ": duplicateOfThreadID does not name another open thread.");
            refuse(change, "duplicate_survivor_not_open");
            return std::nullopt;
        }
        if (survivor->isTypedTask()) {
            const std::optional<Date> at = rowTimes_.time(
                *duplicate, change.sourceObservationIDs.value_or(std::vector<std::string>{}), survivor->personEntry);
            recordSighting(*survivor, at);
        }
        AnswerChecks::fillMissingTypedParts(*survivor, row->context, row->workPresentation, row->sourceApp,
                                            row->sourceBundleIdentifier, row->destination);
        survivor->sourceObservationIDs =
            ObservationProvenance::accumulating(row->sourceObservationIDs, survivor->sourceObservationIDs);
        std::vector<WorkAnchor> anchors = row->anchors;
        const std::vector<WorkAnchor> changeAnchors =
            AnswerChecks::validatedAnchors(change.anchors, context_, "merge " + change.id, ledger_);
        anchors.insert(anchors.end(), changeAnchors.begin(), changeAnchors.end());
        survivor->anchors = WorkAnchors::accumulating(anchors, survivor->anchors);
        if (swapped) survivors_.insert(survivor->id);
        const std::string survivorTitle = survivor->title;
        const Uuid stoppedID = row->id;
        std::erase_if(state_.todoEntries, [&](const TodoEntry& entry) { return entry.threadID == stoppedID; });
        row->close(ThreadStatus::expired, closer);
        recordSighting(*row, evidenceTime);
        return "Folded into " + survivorTitle + ": " + row->title;
    }

    void finish(const ThreadChange& change, PendingThread& row, const PendingThread& before,
                const std::vector<std::string>& validated, const std::string& summary,
                const std::optional<SuppressedRowSignature>& addedSignature) {
        row.sourceObservationIDs = ObservationProvenance::accumulating(validated, row.sourceObservationIDs);
        if (row.interpretation) {
            const auto& supporting = row.interpretation->supportingObservationIDs;
            const bool allHeld = std::all_of(supporting.begin(), supporting.end(), [&](const std::string& id) {
                return std::find(row.sourceObservationIDs.begin(), row.sourceObservationIDs.end(), id) !=
                       row.sourceObservationIDs.end();
            });
            if (!allHeld) row.interpretation.reset();
        }
        row.anchors = WorkAnchors::accumulating(
            AnswerChecks::validatedAnchors(change.anchors, context_, "thread change " + change.id, ledger_), row.anchors);
        std::optional<UndoPayload> undo;
        if (!background_) undo = ThreadUndo{before, addedSignature};
        applied_.push_back(AppliedChange{summary, AppliedChangeEntity::thread, row.id, undo});
    }

    TarvikState& state_;
    bool background_;
    std::set<Uuid>& survivors_;
    Date now_;
    const RowEvidenceTimes& rowTimes_;
    const MemoryEvidenceContext& context_;
    AnswerLedger& ledger_;
    WorkPresentationValidator validator_;
    std::set<std::string> closingIDs_;
    std::vector<AppliedChange> applied_;
};

}  // namespace

std::vector<AppliedChange> applyThreadChanges(const std::vector<ThreadChange>& changes, TarvikState& state,
                                              bool isBackgroundResponse, std::set<Uuid>& preservingMergeSurvivors,
                                              Date now, const RowEvidenceTimes& rowTimes,
                                              const MemoryEvidenceContext& context, AnswerLedger& ledger) {
    return RowChangeStep(state, isBackgroundResponse, preservingMergeSurvivors, now, rowTimes, context, ledger)
        .run(changes);
}

}  // namespace tarvik::AnswerSteps
