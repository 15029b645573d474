#include <variant>

#include "foundation/calendar.hpp"
#include "foundation/text.hpp"
#include "model/observation_provenance.hpp"
#include "taskpass/answer_steps.hpp"

namespace tarvik::AnswerChecks {

std::optional<std::string> nonempty(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    std::string trimmed = text::trimmingWhiteSpaceAndNewlines(*value);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::vector<std::string> validatedSourceObservationIDs(const std::optional<std::vector<std::string>>& ids,
                                                       const MemoryEvidenceContext& context,
                                                       std::string_view diagnosticContext, AnswerLedger& ledger) {
    std::vector<std::string> accepted;
    if (!ids) return accepted;
    for (const std::string& id : *ids) {
        if (!context.offersEvidence(id)) {
            ledger.diagnostics.push_back(EvidenceDiagnostics::unknownSourceID(id, diagnosticContext));
            continue;
        }
        if (std::find(accepted.begin(), accepted.end(), id) == accepted.end()) accepted.push_back(id);
    }
    return ObservationProvenance::bounded(accepted);
}

std::optional<std::string> resolvedAnchorSource(const std::string& value, const std::string& hint,
                                                const MemoryEvidenceContext& context) {
    if (const auto observation = context.observations.find(hint); observation != context.observations.end()) {
        if (WorkAnchors::appears(value, observation->second)) return hint;
    }
    if (const auto account = context.accounts.find(hint); account != context.accounts.end()) {
        if (WorkAnchors::appears(value, account->second)) return hint;
    }
    for (const auto& [id, observation] : context.observations) {
        if (WorkAnchors::appears(value, observation)) return id;
    }
    for (const auto& [id, account] : context.accounts) {
        if (WorkAnchors::appears(value, account)) return id;
    }
    return std::nullopt;
}

std::vector<WorkAnchor> validatedAnchors(const std::optional<std::vector<ProposedAnchor>>& anchors,
                                         const MemoryEvidenceContext& context, std::string_view diagnosticContext,
                                         AnswerLedger& ledger) {
    std::vector<WorkAnchor> accepted;
    if (!anchors) return accepted;
    const std::string from = " from " + std::string(diagnosticContext);
    for (const ProposedAnchor& anchor : *anchors) {
        const std::string value = text::trimmingWhiteSpaceAndNewlines(anchor.value);
        const std::string note = text::trimmingWhiteSpaceAndNewlines(anchor.note);
        if (value.empty() || note.empty()) {
            ledger.diagnostics.push_back("Dropped empty anchor" + from + ".");
            continue;
        }
        if (text::graphemeCount(value) > WorkAnchors::maximumValueLength ||
            text::graphemeCount(note) > WorkAnchors::maximumNoteLength) {
            ledger.diagnostics.push_back("Dropped oversized anchor " + text::prefixGraphemes(value, 40) + from + ".");
            continue;
        }
        const std::optional<std::string> source = resolvedAnchorSource(value, anchor.sourceObservationID, context);
        if (!source) {
            ledger.diagnostics.push_back("Dropped anchor " + value + from + ": not present in any supplied observation.");
            continue;
        }
        accepted.push_back(WorkAnchor{value, note, *source});
    }
    return WorkAnchors::bounded(accepted);
}

std::optional<WorkDestination> selectedDestination(const std::optional<std::string>& candidateID,
                                                   const MemoryEvidenceContext& context, Date now,
                                                   std::string_view diagnosticContext, AnswerLedger& ledger) {
    const std::optional<std::string> id = nonempty(candidateID);
    if (!id) return std::nullopt;
    const MemoryEvidenceContext::CandidateLookup lookup = context.destination(*id, now);
    if (std::holds_alternative<MemoryEvidenceContext::InvalidCandidate>(lookup)) {
        ledger.diagnostics.push_back(EvidenceDiagnostics::invalidCandidate(diagnosticContext));
        return std::nullopt;
    }
    if (std::holds_alternative<MemoryEvidenceContext::AddressNotInAccountLinks>(lookup)) {
        ledger.diagnostics.push_back(EvidenceDiagnostics::addressNotInAccountLinks(diagnosticContext));
        return std::nullopt;
    }
    return std::get<WorkDestination>(lookup);
}

std::optional<WorkDestination> revisedDestination(const std::optional<ProposedDestinationRevision>& revision,
                                                  const std::optional<WorkDestination>& previous,
                                                  const MemoryEvidenceContext& context, Date now,
                                                  std::string_view diagnosticContext, AnswerLedger& ledger) {
    if (!revision) return previous;
    switch (revision->action) {
    case DestinationRevisionAction::keep:
        if (revision->candidateID) {
            ledger.diagnostics.push_back("Ignored candidate id on keep for " + std::string(diagnosticContext) + ".");
        }
        return previous;
    case DestinationRevisionAction::clear:
        if (revision->candidateID) {
            ledger.diagnostics.push_back("Ignored candidate id on clear for " + std::string(diagnosticContext) + ".");
        }
        return std::nullopt;
    case DestinationRevisionAction::replace:
        return selectedDestination(revision->candidateID, context, now, diagnosticContext, ledger);
    }
    return previous;
}

std::optional<std::vector<MemoryEvidence>> validatedEvidence(const MemoryUpsert& upsert,
                                                             const MemoryEvidenceContext& context,
                                                             AnswerLedger& ledger) {
    const ChatMessage* message = context.eligibleMessage(upsert);
    if (message == nullptr) {
        ledger.diagnostics.emplace_back(EvidenceDiagnostics::ineligibleMemoryUpsert);
        return std::nullopt;
    }
    MemoryEvidenceFields fields;
    fields.basis = upsert.basis;
    fields.source = RecallSourceKind::message;
    fields.sourceID = *upsert.sourceMessageID;
    fields.sourceTimestamp = message->createdAt;
    fields.excerpt = message->text;
    fields.isSourceAvailable = true;
    return std::vector<MemoryEvidence>{MemoryEvidence(std::move(fields))};
}

std::optional<Date> parsedDate(const std::optional<std::string>& value, std::string_view timeZone) {
    const std::optional<std::string> trimmed = nonempty(value);
    if (!trimmed) return std::nullopt;
    if (auto date = parseIso8601(*trimmed, true)) return date;
    if (auto date = parseIso8601(*trimmed, false)) return date;
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t dash = trimmed->find('-', start);
        pieces.push_back(trimmed->substr(start, dash == std::string::npos ? std::string::npos : dash - start));
        if (dash == std::string::npos) break;
        start = dash + 1;
    }
    if (pieces.size() != 3) return std::nullopt;
    int numbers[3] = {};
    for (size_t index = 0; index < 3; ++index) {
        const std::string& piece = pieces[index];
        if (piece.empty() || piece.size() > 9 ||
            !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        numbers[index] = std::stoi(piece);
    }
    const std::string zone = timeZone.empty() ? calendar::currentTimeZone() : std::string(timeZone);
    calendar::LocalFields fields;
    fields.year = numbers[0];
    fields.month = numbers[1];
    fields.day = numbers[2];
    return calendar::date(fields, zone);
}

void fillMissingTypedParts(PendingThread& row, const std::string& summary,
                           const std::optional<WorkPresentation>& presentation, const std::optional<std::string>& app,
                           const std::optional<std::string>& bundleIdentifier,
                           const std::optional<WorkDestination>& destination) {
    if (!row.isTypedTask()) return;
    if (!nonempty(row.context)) {
        if (row.workPresentation && nonempty(row.workPresentation->summary)) {
            row.context = *nonempty(row.workPresentation->summary);
        } else if (presentation && nonempty(presentation->summary)) {
            row.context = *nonempty(presentation->summary);
        } else {
            row.context = summary;
        }
    }
    if (row.workPresentation) {
        if (!nonempty(row.workPresentation->summary)) row.workPresentation->summary = row.context;
        if (!nonempty(row.workPresentation->background)) {
            row.workPresentation->background = presentation ? presentation->background : std::nullopt;
        }
    } else if (presentation) {
        WorkPresentation taken = *presentation;
        taken.summary = row.context;
        row.workPresentation = taken;
    }
    if (!nonempty(row.sourceApp)) row.sourceApp = app;
    if (!nonempty(row.sourceBundleIdentifier)) row.sourceBundleIdentifier = bundleIdentifier;
    if (!row.destination) row.destination = destination;
}

std::vector<std::string> citedIDs(const std::optional<std::vector<std::string>>& sourceObservationIDs,
                                  const std::optional<WorkInterpretation>& interpretation,
                                  const std::optional<std::vector<ProposedAnchor>>& anchors) {
    std::vector<std::string> ids = sourceObservationIDs.value_or(std::vector<std::string>{});
    if (interpretation) {
        ids.insert(ids.end(), interpretation->supportingObservationIDs.begin(),
                   interpretation->supportingObservationIDs.end());
    }
    if (anchors) {
        for (const ProposedAnchor& anchor : *anchors) ids.push_back(anchor.sourceObservationID);
    }
    return ids;
}

std::optional<Uuid> rowID(std::string_view value) { return Uuid::parse(value); }

}  // namespace tarvik::AnswerChecks
