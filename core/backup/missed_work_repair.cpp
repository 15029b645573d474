#include "backup/missed_work_repair.hpp"

#include <algorithm>
#include <charconv>
#include <set>
#include <sys/stat.h>

#include "backup/sha256.hpp"
#include "foundation/files.hpp"
#include "foundation/json.hpp"
#include "sources/observation_source_url_validator.hpp"
#include "taskpass/answer_steps.hpp"
#include "taskpass/reconciliation_validator.hpp"
#include "workstreams/track_lifecycle_manager.hpp"

namespace tarvik {

namespace {

constexpr std::string_view repairSource = "missed-work-repair";

std::string_view description(MissedWorkRepairError::Case which) {
    switch (which) {
    case MissedWorkRepairError::Case::invalidProposal:
        return "The repair proposal did not pass reconciliation validation.";
    case MissedWorkRepairError::Case::staleState:
        return "Tarvik state changed after this repair proposal was prepared.";
    case MissedWorkRepairError::Case::backupAlreadyExists:
        return "The selected repair backup path already exists.";
    case MissedWorkRepairError::Case::verificationFailed:
        return "The repaired state did not reload exactly as written.";
    }
    return "";
}

// Plain decimal notation with the shortest digits that read back as the value; a whole number
// keeps ".0".
std::string plainDecimal(double value) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

// The capture's provenance as compact key=value lines, so that a changed provenance changes the
// evidence hash.
std::vector<std::string> modelEvidenceLines(const ObservationSourceMetadata& metadata) {
    constexpr size_t textBlockLimit = 32;
    std::vector<std::string> lines;
    if (metadata.bundleIdentifier) lines.push_back("source_bundle=" + *metadata.bundleIdentifier);
    const ObservationSourceIdentity& identity = metadata.sourceIdentity;
    lines.push_back(std::string("identity_scope=") + (identity.isAvailable() ? "window" : "application"));
    if (identity.isAvailable()) {
        lines.push_back("identity=" + std::to_string(*identity.processIdentifier) + " " +
                        plainDecimal(identity.processStartedAt->secondsSince1970) + " " + *identity.windowIdentifier);
    }
    if (metadata.documentURL) {
        if (const auto address = ObservationSourceURLValidator::modelAddress(*metadata.documentURL)) {
            lines.push_back("document_host=" + address->hostname);
        }
        lines.push_back("document=" + *metadata.documentURL);
    }
    for (const ObservationLink& link : metadata.links) {
        lines.push_back("content_link=" + link.url + " " + std::string(rawValue(link.origin)) +
                        (link.label ? " " + *link.label : ""));
    }
    if (metadata.linksTruncated) lines.push_back("content_links_truncated=true");
    for (size_t index = 0; index < metadata.textBlocks.size() && index < textBlockLimit; ++index) {
        const ObservationTextBlock& block = metadata.textBlocks[index];
        lines.push_back("text_block=" + block.localID + " " + std::to_string(block.start) + " " +
                        std::to_string(block.length) + " " + block.role.value_or("") + " " +
                        block.subrole.value_or("") + " " + block.exposedAttribute + " " + block.label.value_or("") +
                        " " + block.author.value_or("") + " " +
                        (block.authoredAt ? plainDecimal(block.authoredAt->secondsSince1970) : std::string()));
    }
    if (metadata.textBlocks.size() > textBlockLimit || metadata.textBlocksTruncated) {
        lines.push_back("text_blocks_truncated=true");
    }
    return lines;
}

std::string joined(const std::vector<std::string>& parts, char separator) {
    std::string text;
    for (size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) text += separator;
        text += parts[index];
    }
    return text;
}

template <typename Item>
std::map<std::string, std::string> evidenceHashes(const std::vector<Item>& items) {
    std::map<std::string, std::string> hashes;
    for (const Item& item : items) {
        if (!hashes.contains(item.id)) hashes.emplace(item.id, MissedWorkRepairStateHash::sha256(item));
    }
    return hashes;
}

// Only revisions, closes and stops of rows, new detections and the audits survive; the times
// the repair writes come from the evidence.
BrainResponse repairAnswer(const BrainResponse& response) {
    BrainResponse repair;
    for (const ThreadChange& change : response.threadChanges) {
        if (change.action != ThreadChangeAction::revise && change.action != ThreadChangeAction::resolve &&
            change.action != ThreadChangeAction::stop) {
            continue;
        }
        ThreadChange kept = ThreadChange::of(change.id, change.action);
        kept.sourceObservationIDs = change.sourceObservationIDs;
        kept.anchors = change.anchors;
        if (change.action == ThreadChangeAction::revise) {
            kept.title = change.title;
            kept.presentation = change.presentation;
            kept.destinationChange = ProposedDestinationRevision{DestinationRevisionAction::keep, std::nullopt};
        }
        repair.threadChanges.push_back(std::move(kept));
    }
    repair.decisionAudits = response.decisionAudits;
    repair.detectedThreads = response.detectedThreads;
    return ReconciliationValidator::removingExactReplacementDuplicates(repair);
}

const PendingThread* firstRow(const TarvikState& state, const Uuid& id) { return findRow(state.pendingThreads, id); }
PendingThread* firstRow(TarvikState& state, const Uuid& id) { return findRow(state.pendingThreads, id); }

// The latest evidence date among the ids that have one.
std::optional<Date> latestDate(const std::vector<std::string>& ids, const std::map<std::string, Date>& dates) {
    std::optional<Date> latest;
    for (const std::string& id : ids) {
        const auto date = dates.find(id);
        if (date != dates.end() && (!latest || date->second > *latest)) latest = date->second;
    }
    return latest;
}

// Kept changes and new rows take their times from the cited evidence, never moving a row's
// last-observed time back.
void dateFromEvidence(TarvikState& repaired, const TarvikState& start, const BrainResponse& repair,
                      const std::vector<Observation>& observations, const std::vector<ActivityEvent>& events) {
    std::map<std::string, Date> dates;
    const auto note = [&](const std::string& id, Date date) {
        const auto [entry, added] = dates.emplace(id, date);
        if (!added) entry->second = std::max(entry->second, date);
    };
    for (const Observation& observation : observations) note(observation.id, observation.timestamp);
    for (const ActivityEvent& event : events) note(event.id, event.timestamp);
    std::map<std::string, const DecisionAudit*> audits;
    for (const DecisionAudit& audit : repair.decisionAudits) audits.try_emplace(audit.reviewedID, &audit);

    for (const ThreadChange& change : repair.threadChanges) {
        const std::optional<Uuid> id = Uuid::parse(change.id);
        const PendingThread* before = id ? firstRow(start, *id) : nullptr;
        PendingThread* after = id ? firstRow(repaired, *id) : nullptr;
        if (!before || !after) continue;
        std::vector<std::string> cited = change.sourceObservationIDs.value_or(std::vector<std::string>{});
        if (const auto audit = audits.find(change.id); audit != audits.end()) {
            cited.insert(cited.end(), audit->second->sourceEvidenceIDs.begin(), audit->second->sourceEvidenceIDs.end());
        }
        const Date seen = std::max(before->lastObservedAt, latestDate(cited, dates).value_or(before->lastObservedAt));
        if (change.action == ThreadChangeAction::revise) {
            PendingThread kept = *before;
            kept.title = after->title;
            kept.context = after->context;
            kept.workPresentation = after->workPresentation;
            kept.sourceObservationIDs = after->sourceObservationIDs;
            kept.anchors = after->anchors;
            *after = std::move(kept);
        }
        after->lastObservedAt = seen;
    }
    for (const DetectedThread& detection : repair.detectedThreads) {
        const std::optional<Uuid> id = Uuid::parse(detection.id);
        PendingThread* row = id ? firstRow(repaired, *id) : nullptr;
        if (!row) continue;
        const std::optional<Date> latest =
            latestDate(detection.sourceObservationIDs.value_or(std::vector<std::string>{}), dates);
        if (!latest) continue;
        row->detectedAt = *latest;
        row->lastObservedAt = *latest;
    }
}

bool listsExactly(const std::map<std::string, std::string>& hashes, const std::vector<std::string>& ids) {
    const std::set<std::string> listed(ids.begin(), ids.end());
    if (listed.size() != hashes.size()) return false;
    return std::all_of(hashes.begin(), hashes.end(), [&](const auto& entry) {
        return listed.contains(entry.first) && !entry.second.empty();
    });
}

}  // namespace

MissedWorkRepairError::MissedWorkRepairError(Case which) : Error(std::string(description(which))), which_(which) {}

namespace MissedWorkRepairStateHash {

std::string sha256(const TarvikState& state) {
    try {
        return Sha256::of(dumpJson(JsonEncoder(DateEncoding::iso8601).encode(state), JsonStyle::compact));
    } catch (const std::exception&) {
        return "";
    }
}

std::string sha256(const Observation& observation) {
    const std::string nul(1, '\0');
    return Sha256::of(observation.id + nul + formatIso8601(observation.timestamp) + nul + observation.appName + nul +
                      observation.windowName + nul + observation.text + nul + observation.source + nul +
                      joined(modelEvidenceLines(observation.sourceMetadata), '\n'));
}

std::string sha256(const ActivityEvent& event) {
    const ObservationSourceIdentity& identity = event.sourceIdentity;
    const std::vector<std::string> parts = {
        event.id,
        plainDecimal(event.timestamp.secondsSince1970),
        std::string(rawValue(event.kind)),
        event.bundleIdentifier.value_or(""),
        event.appName.value_or(""),
        event.windowTitle.value_or(""),
        event.detail.value_or(""),
        std::to_string(identity.processIdentifier.value_or(0)),
        identity.processStartedAt ? plainDecimal(identity.processStartedAt->secondsSince1970) : std::string(),
        identity.windowIdentifier.value_or(""),
        event.documentURL.value_or(""),
    };
    return Sha256::of(joined(parts, '\0'));
}

std::string sha256(const std::filesystem::path& file) { return Sha256::of(readFile(file)); }

}  // namespace MissedWorkRepairStateHash

bool MissedWorkRepairPatch::isApplicable() const {
    if (schemaVersion != currentSchemaVersion) return false;
    if (!validationCodes.empty() || !applicationDiagnostics.empty()) return false;
    if (evidenceGenerationToken.empty()) return false;
    if (beforeState.evidenceDelivery.boundary() != boundary) return false;
    if (afterState.evidenceDelivery.resetToken != evidenceGenerationToken ||
        afterState.evidenceDelivery.stateRevision != boundary.stateRevision + 1) {
        return false;
    }
    if (!listsExactly(evidenceSHA256ByObservationID, evidenceObservationIDs) ||
        !listsExactly(evidenceSHA256ByActionEventID, evidenceActionEventIDs)) {
        return false;
    }
    return MissedWorkRepairStateHash::sha256(beforeState) == beforeStateSHA256 &&
           MissedWorkRepairStateHash::sha256(afterState) == afterStateSHA256;
}

bool MissedWorkRepairPatch::evidenceMatches(const std::vector<Observation>& observations) const {
    return evidenceHashes(observations) == evidenceSHA256ByObservationID;
}

bool MissedWorkRepairPatch::actionEvidenceMatches(const std::vector<ActivityEvent>& events) const {
    return evidenceHashes(events) == evidenceSHA256ByActionEventID;
}

MissedWorkRepairEngine::MissedWorkRepairEngine(const WallClock& clock) : clock_(clock) {}

MissedWorkRepairPatch MissedWorkRepairEngine::proposal(
    const BrainResponse& response, const TarvikState& state, const std::vector<Observation>& observations,
    const std::vector<ActivityEvent>& activityEvents, const std::vector<Uuid>& candidateThreadIDs, Date intervalStart,
    Date intervalEnd, const std::string& sourceStateSHA256, const std::string& sourceMemorySHA256,
    const std::optional<std::string>& evidenceGenerationToken, Date now, std::optional<Date> createdAt) const {
    MissedWorkRepairPatch patch;
    patch.response = repairAnswer(response);

    std::set<Uuid> existing;
    for (const PendingThread& row : state.pendingThreads) existing.insert(row.id);
    std::set<std::string> evidenceIDs;
    for (const Observation& observation : observations) evidenceIDs.insert(observation.id);
    for (const ActivityEvent& event : activityEvents) evidenceIDs.insert(event.id);
    patch.validationCodes = ReconciliationValidator()
                                .validate(patch.response, candidateThreadIDs, existing, {}, evidenceIDs, {},
                                          clock_.now())
                                .codes;

    MemoryEvidenceContext context;
    for (const Observation& observation : observations) context.observations.try_emplace(observation.id, observation);
    const RowEvidenceTimes rowTimes = RowEvidenceTimes::atCallTime(now);
    AnswerLedger ledger;
    TarvikState applied = state;
    std::vector<AppliedChange> changes =
        AnswerSteps::applyMemories(patch.response, applied, std::string(repairSource), now, context, ledger);
    std::set<Uuid> survivors;
    const std::vector<AppliedChange> rows = AnswerSteps::applyThreadChanges(
        patch.response.threadChanges, applied, true, survivors, now, rowTimes, context, ledger);
    changes.insert(changes.end(), rows.begin(), rows.end());
    const std::vector<AppliedChange> newRows =
        AnswerSteps::applyDetectedThreads(patch.response.detectedThreads, applied, now, rowTimes, context, ledger);
    changes.insert(changes.end(), newRows.begin(), newRows.end());
    applied = TrackLifecycleManager().applying(std::move(applied), now);
    AnswerSteps::stampJudgedRows(patch.response.decisionAudits, {}, applied, now);
    patch.applicationDiagnostics = std::move(ledger.diagnostics);

    const bool refused = !patch.validationCodes.empty() || !patch.applicationDiagnostics.empty();
    const std::string& startingToken = state.evidenceDelivery.resetToken;
    const std::string token = !startingToken.empty()      ? startingToken
                              : evidenceGenerationToken ? *evidenceGenerationToken
                                                        : Uuid::random().text();
    const Date created = createdAt.value_or(now);
    TarvikState repaired = state;
    if (!refused) {
        repaired = std::move(applied);
        dateFromEvidence(repaired, state, patch.response, observations, activityEvents);
        EvidenceDeliveryState& delivery = repaired.evidenceDelivery;
        delivery.resetToken = token;
        if (!delivery.liveSince) delivery.liveSince = created;
        ++delivery.stateRevision;
        for (const AppliedChange& change : changes) patch.appliedMutationIDs.push_back(change.entityID.text());
    }

    std::set<Uuid> named;
    for (const ThreadChange& change : patch.response.threadChanges) {
        if (const std::optional<Uuid> id = Uuid::parse(change.id)) named.insert(*id);
    }
    for (const PendingThread& row : state.pendingThreads) {
        if (named.contains(row.id)) continue;
        const PendingThread* after = firstRow(repaired, row.id);
        if (after && *after == row) patch.untouchedThreadIDs.push_back(row.id);
    }

    patch.createdAt = created;
    patch.intervalStart = intervalStart;
    patch.intervalEnd = intervalEnd;
    patch.sourceStateSHA256 = sourceStateSHA256;
    patch.sourceMemorySHA256 = sourceMemorySHA256;
    patch.boundary = state.evidenceDelivery.boundary();
    patch.evidenceGenerationToken = token;
    patch.candidateThreadIDs = candidateThreadIDs;
    for (const Observation& observation : observations) patch.evidenceObservationIDs.push_back(observation.id);
    patch.evidenceSHA256ByObservationID = evidenceHashes(observations);
    for (const ActivityEvent& event : activityEvents) patch.evidenceActionEventIDs.push_back(event.id);
    patch.evidenceSHA256ByActionEventID = evidenceHashes(activityEvents);
    patch.beforeState = state;
    patch.afterState = std::move(repaired);
    patch.beforeStateSHA256 = MissedWorkRepairStateHash::sha256(patch.beforeState);
    patch.afterStateSHA256 = MissedWorkRepairStateHash::sha256(patch.afterState);
    return patch;
}

namespace MissedWorkRepairStore {

MissedWorkRepairApplyOutcome apply(const MissedWorkRepairPatch& patch, const LocalStateStore& store,
                                   const std::filesystem::path& backupURL) {
    using Case = MissedWorkRepairError::Case;
    if (!patch.isApplicable()) throw MissedWorkRepairError(Case::invalidProposal);
    const TarvikState current = store.load();
    const std::string currentHash = MissedWorkRepairStateHash::sha256(current);
    if (currentHash == patch.afterStateSHA256) return MissedWorkRepairApplyOutcome::alreadyApplied;
    if (current.evidenceDelivery.boundary() != patch.boundary || currentHash != patch.beforeStateSHA256) {
        throw MissedWorkRepairError(Case::staleState);
    }
    std::error_code missing;
    if (std::filesystem::symlink_status(backupURL, missing).type() != std::filesystem::file_type::not_found) {
        throw MissedWorkRepairError(Case::backupAlreadyExists);
    }
    if (backupURL.has_parent_path()) std::filesystem::create_directories(backupURL.parent_path());
    std::filesystem::copy_file(store.fileURL(), backupURL, std::filesystem::copy_options::none);
    std::filesystem::permissions(backupURL, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);

    store.save(patch.afterState);
    if (MissedWorkRepairStateHash::sha256(store.load()) != patch.afterStateSHA256) {
        throw MissedWorkRepairError(Case::verificationFailed);
    }
    return MissedWorkRepairApplyOutcome::applied;
}

TarvikState rollback(const MissedWorkRepairPatch& patch, const LocalStateStore& store) {
    using Case = MissedWorkRepairError::Case;
    if (!patch.isApplicable()) throw MissedWorkRepairError(Case::invalidProposal);
    const TarvikState current = store.load();
    if (MissedWorkRepairStateHash::sha256(current) != patch.afterStateSHA256) {
        throw MissedWorkRepairError(Case::staleState);
    }
    TarvikState restored = patch.beforeState;
    restored.evidenceDelivery.resetToken = current.evidenceDelivery.resetToken;
    restored.evidenceDelivery.liveSince = current.evidenceDelivery.liveSince;
    restored.evidenceDelivery.stateRevision = current.evidenceDelivery.stateRevision + 1;
    store.save(restored);
    TarvikState loaded = store.load();
    if (MissedWorkRepairStateHash::sha256(loaded) != MissedWorkRepairStateHash::sha256(restored)) {
        throw MissedWorkRepairError(Case::verificationFailed);
    }
    return loaded;
}

}  // namespace MissedWorkRepairStore

}  // namespace tarvik
