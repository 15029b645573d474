#include <algorithm>

#include "foundation/text.hpp"
#include "model/observation_provenance.hpp"
#include "model/row_feedback.hpp"
#include "taskpass/answer_steps.hpp"
#include "taskpass/work_presentation_validator.hpp"

namespace tarvik::AnswerSteps {

namespace {

using AnswerChecks::nonempty;

bool sameTitle(std::string_view a, std::string_view b) { return text::caseFolded(a) == text::caseFolded(b); }

class DetectionStep {
public:
    DetectionStep(TarvikState& state, Date now, const RowEvidenceTimes& rowTimes, const MemoryEvidenceContext& context,
                  AnswerLedger& ledger)
        : state_(state), now_(now), rowTimes_(rowTimes), context_(context), ledger_(ledger) {}

    std::vector<AppliedChange> run(const std::vector<DetectedThread>& detections) {
        for (const DetectedThread& detection : detections) handle(detection);
        return std::move(applied_);
    }

private:
    void refuse(const DetectedThread& detection, std::string_view code) {
        ledger_.drops.emplace_back(ReconciliationDrop::Kind::detection, detection.id, code, detection.title);
    }

    void handle(const DetectedThread& detection) {
        const std::string diagnosticContext = "detected thread " + detection.id;
        const std::optional<Date> evidenceTime =
            rowTimes_.time(detection.sourceObservationIDs.value_or(std::vector<std::string>{}));
        if (detection.interpretation && !detection.interpretation->isValid(context_.offeredEvidenceIDs())) {
            ledger_.diagnostics.push_back("Dropped detected thread " + detection.id +
                                          " with invalid interpretation or unsupported references.");
            refuse(detection, "invalid_interpretation");
            return;
        }
        const std::optional<WorkEvidenceBasis> basis = detection.validatedEvidenceBasis();
        if (!basis) {
            ledger_.diagnostics.push_back("Dropped detected thread " + detection.id + " with unsupported evidence basis " +
                                          detection.evidenceBasis.value_or("(missing)") + ".");
            refuse(detection, "unsupported_evidence_basis");
            return;
        }
        const std::vector<WorkAnchor> anchors =
            AnswerChecks::validatedAnchors(detection.anchors, context_, diagnosticContext, ledger_);

        if (const std::optional<std::string> restated = nonempty(detection.restatesThreadID)) {
            if (*basis == WorkEvidenceBasis::descriptionOnly) {
                refuse(detection, "description_only_restatement");
                return;
            }
            const std::optional<Uuid> id = Uuid::parse(*restated);
            PendingThread* row = id ? findRow(state_.pendingThreads, *id) : nullptr;
            if (!row || !row->isOpen()) {
                ledger_.diagnostics.push_back("Dropped detected thread " + detection.id +
                                              ": restatesThreadID does not name an open thread.");
                refuse(detection, "restated_row_not_open");
                return;
            }
            fold(detection, *row, anchors, evidenceTime, diagnosticContext);
            return;
        }
        if (*basis != WorkEvidenceBasis::descriptionOnly) {
            if (const std::optional<size_t> target = foldTarget(anchors, state_)) {
                PendingThread& row = state_.pendingThreads[*target];
                if (row.personEntry && !admittedByEntry(detection, anchors, *row.personEntry)) {
                    refuse(detection, "before_person_entry");
                    return;
                }
                fold(detection, row, anchors, evidenceTime, diagnosticContext);
                return;
            }
        }
        createRow(detection, *basis, anchors, evidenceTime, diagnosticContext);
    }

    // A fold into a row the person wrote rests only on accounts written from its entry on.
    bool admittedByEntry(const DetectedThread& detection, const std::vector<WorkAnchor>& anchors,
                         const PersonTaskEntry& entry) const {
        std::vector<std::string> ids =
            AnswerChecks::citedIDs(detection.sourceObservationIDs, detection.interpretation, std::nullopt);
        for (const WorkAnchor& anchor : anchors) ids.push_back(anchor.sourceObservationID);
        if (ids.empty()) return false;
        return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
            const auto account = context_.accounts.find(id);
            return account != context_.accounts.end() && entry.admits(account->second);
        });
    }

    void fold(const DetectedThread& detection, PendingThread& row, const std::vector<WorkAnchor>& anchors,
              const std::optional<Date>& evidenceTime, const std::string& diagnosticContext) {
        // The interpretation's supporting accounts are cited too, after the detection's own.
        const std::vector<std::string> accepted = AnswerChecks::validatedSourceObservationIDs(
            AnswerChecks::citedIDs(detection.sourceObservationIDs, detection.interpretation, std::nullopt), context_,
            diagnosticContext, ledger_);
        if (row.isTypedTask()) {
            const std::optional<WorkPresentation> presentation = validator_.validated(detection.presentation, now_);
            const std::optional<WorkDestination> destination = AnswerChecks::selectedDestination(
                detection.destinationCandidateID, context_, now_, "folded detection " + detection.id, ledger_);
            AnswerChecks::fillMissingTypedParts(row, presentation ? presentation->summary : std::string(), presentation,
                                                nonempty(detection.sourceApp), std::nullopt, destination);
        }
        row.sourceObservationIDs = ObservationProvenance::accumulating(accepted, row.sourceObservationIDs);
        row.anchors = WorkAnchors::accumulating(anchors, row.anchors);
        if (evidenceTime) row.recordSighting(*evidenceTime, rowTimes_.usesAccounts());
        if (const std::optional<std::string> held = nonempty(detection.corroboratesHeldCandidateID)) {
            if (const std::optional<Uuid> heldID = Uuid::parse(*held)) removeHeldCandidates(*heldID);
        }
    }

    void removeHeldCandidates(const Uuid& id) {
        std::erase_if(state_.heldWorkCandidates, [&](const HeldWorkCandidate& held) { return held.id == id; });
    }

    void createRow(const DetectedThread& detection, WorkEvidenceBasis basis, const std::vector<WorkAnchor>& anchors,
                   const std::optional<Date>& evidenceTime, const std::string& diagnosticContext) {
        const std::optional<Uuid> id = Uuid::parse(detection.id);
        if (!id) return refuse(detection, "invalid_id");
        const std::string title = text::trimmingWhiteSpaceAndNewlines(detection.title);
        if (title.empty() || text::graphemeCount(title) > WorkPresentationValidator::maximumTitleCharacters) {
            return refuse(detection, "invalid_title");
        }
        const std::optional<WorkPresentation> presentation = validator_.validated(detection.presentation, now_);
        if (!presentation) return refuse(detection, "invalid_presentation");
        const auto& rows = state_.pendingThreads;
        if (std::any_of(rows.begin(), rows.end(), [&](const PendingThread& row) { return row.id == *id; })) {
            return refuse(detection, "id_already_used");
        }
        if (std::any_of(rows.begin(), rows.end(),
                        [&](const PendingThread& row) { return row.isOpen() && sameTitle(row.title, title); })) {
            return refuse(detection, "same_title_as_open_row");
        }
        const Date recent = now_.addingSeconds(-86400);
        if (std::any_of(rows.begin(), rows.end(), [&](const PendingThread& row) {
                return !row.isOpen() && row.lastObservedAt >= recent && sameTitle(row.title, title);
            })) {
            return refuse(detection, "same_title_as_recently_closed_row");
        }
        const int64_t minutes = std::clamp<int64_t>(detection.expectedMinutes, 1, 1440);
        Date checkBackAt = now_.addingSeconds(static_cast<double>(minutes) * 60);
        if (const std::optional<Date> explicitTime = AnswerChecks::parsedDate(detection.checkBackAt)) {
            const Date bounded = std::clamp(*explicitTime, now_.addingSeconds(60), now_.addingSeconds(86400));
            if (bounded != *explicitTime) {
                ledger_.diagnostics.push_back("Bounded out-of-range checkBackAt " + formatIso8601(*explicitTime) +
                                              " to " + formatIso8601(bounded) + " for " + diagnosticContext + ".");
            }
            checkBackAt = bounded;
        }
        std::string kind = text::trimmingWhiteSpaceAndNewlines(detection.kind);
        if (kind.empty()) kind = "follow-up";
        const SuppressedRowSignature signature = SuppressedRowSignature::make(kind, title);
        const auto& suppressed = state_.suppressedRowSignatures;
        if (std::find(suppressed.begin(), suppressed.end(), signature) != suppressed.end()) {
            return refuse(detection, "suppressed_by_user");
        }
        std::vector<std::string> provenance = AnswerChecks::validatedSourceObservationIDs(
            detection.sourceObservationIDs, context_, diagnosticContext, ledger_);
        if (detection.interpretation) {
            provenance =
                ObservationProvenance::accumulating(detection.interpretation->supportingObservationIDs, provenance);
        }
        const std::optional<std::string> sourceApp = nonempty(detection.sourceApp);
        const TimingEstimateBasis timingBasis =
            detection.timingBasis.value_or(TimingEstimateBasis::conservativeFallback);

        if (basis == WorkEvidenceBasis::descriptionOnly) {
            const auto& held = state_.heldWorkCandidates;
            const bool known = std::any_of(held.begin(), held.end(), [&](const HeldWorkCandidate& candidate) {
                return candidate.id == *id || sameTitle(candidate.title, title);
            });
            if (!known) {
                HeldWorkCandidate candidate;
                candidate.id = *id;
                candidate.kind = kind;
                candidate.title = title;
                candidate.presentation = *presentation;
                candidate.sourceApp = sourceApp;
                candidate.expectedMinutes = minutes;
                candidate.timingBasis = timingBasis;
                candidate.heldAt = now_;
                candidate.sourceObservationIDs = provenance;
                candidate.interpretation = detection.interpretation;
                state_.heldWorkCandidates.push_back(std::move(candidate));
            }
            return;
        }
        if (const std::optional<std::string> held = nonempty(detection.corroboratesHeldCandidateID)) {
            const std::optional<Uuid> heldID = Uuid::parse(*held);
            const auto& candidates = state_.heldWorkCandidates;
            const bool exists = heldID && std::any_of(candidates.begin(), candidates.end(),
                                                      [&](const HeldWorkCandidate& c) { return c.id == *heldID; });
            if (!exists) {
                ledger_.diagnostics.push_back("Dropped unknown held candidate id " + *held + " from detected thread " +
                                              detection.id + ".");
                return refuse(detection, "unknown_held_candidate");
            }
            removeHeldCandidates(*heldID);
        }
        if (!evidenceTime) {
            ledger_.diagnostics.push_back("Detected thread " + detection.id +
                                          " cites no supplied account; it is born at the call time.");
        }
        PendingThreadFields fields;
        fields.id = *id;
        fields.kind = kind;
        fields.title = title;
        fields.context = presentation->summary;
        fields.sourceApp = sourceApp;
        fields.status = ThreadStatus::pending;
        fields.detectedAt = evidenceTime.value_or(now_);
        fields.checkBackAt = checkBackAt;
        fields.lastObservedAt = fields.detectedAt;
        fields.importance = ThreadImportance::normal;
        fields.timingBasis = timingBasis;
        fields.workPresentation = presentation;
        fields.sourceObservationIDs = provenance;
        fields.anchors = anchors;
        fields.interpretation = detection.interpretation;
        fields.evidenceBasis = basis;
        fields.destination = AnswerChecks::selectedDestination(detection.destinationCandidateID, context_, now_,
                                                               diagnosticContext, ledger_);
        state_.pendingThreads.emplace_back(std::move(fields));
        applied_.push_back(AppliedChange{"Added check-back: " + title, AppliedChangeEntity::thread, *id, std::nullopt});
    }

    TarvikState& state_;
    Date now_;
    const RowEvidenceTimes& rowTimes_;
    const MemoryEvidenceContext& context_;
    AnswerLedger& ledger_;
    WorkPresentationValidator validator_;
    std::vector<AppliedChange> applied_;
};

}  // namespace

std::optional<size_t> foldTarget(const std::vector<WorkAnchor>& anchors, const TarvikState& state) {
    std::set<std::string> openValues;
    bool anyOpen = false;
    for (const PendingThread& row : state.pendingThreads) {
        if (!row.isOpen()) continue;
        anyOpen = true;
        for (const WorkAnchor& anchor : row.anchors) openValues.insert(anchor.value);
    }
    if (!anyOpen) return std::nullopt;
    std::vector<std::pair<std::string, WorkAnchors::IdentifierKind>> identifiers;
    for (const WorkAnchor& anchor : anchors) {
        if (const auto kind = WorkAnchors::identifierKind(anchor.value)) identifiers.emplace_back(anchor.value, *kind);
    }
    const auto first = std::find_if(identifiers.begin(), identifiers.end(),
                                    [&](const auto& identifier) { return openValues.contains(identifier.first); });
    if (first == identifiers.end()) return std::nullopt;
    for (const auto& [value, kind] : identifiers) {
        if (kind == first->second && !openValues.contains(value)) return std::nullopt;
    }
    for (size_t index = 0; index < state.pendingThreads.size(); ++index) {
        const PendingThread& row = state.pendingThreads[index];
        if (!row.isOpen()) continue;
        for (const WorkAnchor& anchor : row.anchors) {
            if (anchor.value == first->first) return index;
        }
    }
    return std::nullopt;
}

std::vector<AppliedChange> applyDetectedThreads(const std::vector<DetectedThread>& detections, TarvikState& state,
                                                Date now, const RowEvidenceTimes& rowTimes,
                                                const MemoryEvidenceContext& context, AnswerLedger& ledger) {
    return DetectionStep(state, now, rowTimes, context, ledger).run(detections);
}

}  // namespace tarvik::AnswerSteps
