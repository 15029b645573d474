#pragma once

// The steps of the answer applier and the checks they share. Only the applier, its tests and
// the missed-work repair (which runs the steps on a restricted answer) include this file.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "brain/brain_response.hpp"
#include "brain/memory_evidence_context.hpp"
#include "memory/reconciliation_audit.hpp"
#include "model/applied_change.hpp"
#include "model/row_lookup.hpp"
#include "model/tarvik_state.hpp"
#include "taskpass/row_evidence_times.hpp"

namespace tarvik {

// What the steps of one application write besides the state.
struct AnswerLedger {
    std::vector<std::string> diagnostics{};
    std::vector<ReconciliationDrop> drops{};
    int64_t rejectedChangeCount = 0;
};

namespace AnswerChecks {

// The text trimmed of white space and line breaks; absent when absent or blank.
std::optional<std::string> nonempty(const std::optional<std::string>& value);

// The cited ids that name an offered observation or account, without repeats, at most 12;
// each other id gets a diagnostic line.
std::vector<std::string> validatedSourceObservationIDs(const std::optional<std::vector<std::string>>& ids,
                                                       const MemoryEvidenceContext& context,
                                                       std::string_view diagnosticContext, AnswerLedger& ledger);

// The anchors whose trimmed value and note fit and whose value occurs in an offered
// observation or account (which becomes the anchor's source), at most 8; each refusal gets a
// line.
std::vector<WorkAnchor> validatedAnchors(const std::optional<std::vector<ProposedAnchor>>& anchors,
                                         const MemoryEvidenceContext& context, std::string_view diagnosticContext,
                                         AnswerLedger& ledger);

// The offered observation or account that holds the anchor value: the hint first, then the
// observations and the accounts by id.
std::optional<std::string> resolvedAnchorSource(const std::string& value, const std::string& hint,
                                                const MemoryEvidenceContext& context);

// The destination of an offered candidate; a refused candidate gets a line.
std::optional<WorkDestination> selectedDestination(const std::optional<std::string>& candidateID,
                                                   const MemoryEvidenceContext& context, Date now,
                                                   std::string_view diagnosticContext, AnswerLedger& ledger);

// The row's destination after a revision: kept, cleared or replaced by a candidate.
std::optional<WorkDestination> revisedDestination(const std::optional<ProposedDestinationRevision>& revision,
                                                  const std::optional<WorkDestination>& previous,
                                                  const MemoryEvidenceContext& context, Date now,
                                                  std::string_view diagnosticContext, AnswerLedger& ledger);

// The one evidence item of a remembered fact, or absent (with a line) unless it rests on an
// offered chat message as its basis allows.
std::optional<std::vector<MemoryEvidence>> validatedEvidence(const MemoryUpsert& upsert,
                                                             const MemoryEvidenceContext& context,
                                                             AnswerLedger& ledger);

// An ISO 8601 date-time (with or without fractional seconds) or a plain year-month-day (local
// midnight in `timeZone`, the device's when empty).
std::optional<Date> parsedDate(const std::optional<std::string>& value, std::string_view timeZone = {});

// Fills the blank parts of a typed task from a row folded into it; other rows stay as they are.
void fillMissingTypedParts(PendingThread& row, const std::string& summary,
                           const std::optional<WorkPresentation>& presentation, const std::optional<std::string>& app,
                           const std::optional<std::string>& bundleIdentifier,
                           const std::optional<WorkDestination>& destination);

// The cited ids of a change or detection: its own, its interpretation's, its anchors' sources.
std::vector<std::string> citedIDs(const std::optional<std::vector<std::string>>& sourceObservationIDs,
                                  const std::optional<WorkInterpretation>& interpretation,
                                  const std::optional<std::vector<ProposedAnchor>>& anchors);

// Whether the id reads as a UUID; the canonical form when it does.
std::optional<Uuid> rowID(std::string_view text);

}  // namespace AnswerChecks

namespace AnswerSteps {

std::vector<AppliedChange> applyMemories(const BrainResponse& response, TarvikState& state, const std::string& source,
                                         Date now, const MemoryEvidenceContext& context, AnswerLedger& ledger);

std::vector<AppliedChange> applyThreadChanges(const std::vector<ThreadChange>& changes, TarvikState& state,
                                              bool isBackgroundResponse, std::set<Uuid>& preservingMergeSurvivors,
                                              Date now, const RowEvidenceTimes& rowTimes,
                                              const MemoryEvidenceContext& context, AnswerLedger& ledger);

std::vector<AppliedChange> applyDetectedThreads(const std::vector<DetectedThread>& detections, TarvikState& state,
                                                Date now, const RowEvidenceTimes& rowTimes,
                                                const MemoryEvidenceContext& context, AnswerLedger& ledger);

// The index of the open row a detection with these anchors restates through its identifiers.
std::optional<size_t> foldTarget(const std::vector<WorkAnchor>& anchors, const TarvikState& state);

void applyTrackChanges(const std::vector<TrackChange>& changes, TarvikState& state,
                       const std::set<Uuid>& preservingMembershipOf, Date now, const MemoryEvidenceContext& context,
                       AnswerLedger& ledger);

void applySeenRows(const std::vector<DecisionAudit>& audits, const std::set<std::string>& skipping,
                   TarvikState& state, const RowEvidenceTimes& rowTimes);

void stampJudgedRows(const std::vector<DecisionAudit>& audits, const std::set<std::string>& skipping,
                     TarvikState& state, Date now);

}  // namespace AnswerSteps

}  // namespace tarvik
