#include "taskpass/reconciliation_validator.hpp"

#include <algorithm>

#include "foundation/text.hpp"

namespace tarvik {

namespace {

using Code = ReconciliationValidationCode;

std::set<std::string> changedTitles(const BrainResponse& answer) {
    std::set<std::string> titles;
    for (const ThreadChange& change : answer.threadChanges) {
        if (!change.title) continue;
        std::string title = text::trimmingWhiteSpaceAndNewlines(*change.title);
        if (!title.empty()) titles.insert(std::move(title));
    }
    return titles;
}

std::optional<ReconciliationDisposition> expectedDisposition(ThreadChangeAction action) {
    switch (action) {
    case ThreadChangeAction::setLowImportance:
    case ThreadChangeAction::setNormalImportance:
    case ThreadChangeAction::setHighImportance:
    case ThreadChangeAction::postpone:
    case ThreadChangeAction::expedite:
    case ThreadChangeAction::revise:
        return ReconciliationDisposition::revised;
    case ThreadChangeAction::resolve:
        return ReconciliationDisposition::completed;
    case ThreadChangeAction::stop:
        return ReconciliationDisposition::stopped;
    case ThreadChangeAction::suppress:
        return std::nullopt;
    }
    return std::nullopt;
}

bool restatesARow(const DetectedThread& detection) {
    return detection.restatesThreadID && !text::trimmingWhiteSpaceAndNewlines(*detection.restatesThreadID).empty();
}

template <typename T>
std::vector<T> sortedOnce(const std::vector<T>& values) {
    std::vector<T> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

// One validation: the inputs, what the steps found so far, and the filled answer they read.
class ValidationRun {
public:
    ValidationRun(const BrainResponse& answer, const std::vector<Uuid>& candidateIDs,
                  const std::set<Uuid>& existingThreadIDs, const std::map<Uuid, WorkPresentation>& existingPresentations,
                  const std::set<std::string>& evidenceIDs, const std::map<std::string, std::string>& openItemsByAccountID,
                  Date now, const WorkPresentationValidator& presentations)
        : existingThreadIDs_(existingThreadIDs),
          existingPresentations_(existingPresentations),
          evidenceIDs_(evidenceIDs),
          openItemsByAccountID_(openItemsByAccountID),
          now_(now),
          presentations_(presentations) {
        for (const Uuid& id : candidateIDs) {
            candidateTexts_.push_back(id.text());
            candidates_.insert(candidateTexts_.back());
        }
        for (const DecisionAudit& audit : answer.decisionAudits) suppliedReviewedIDs_.push_back(audit.reviewedID);
        filled_ = ReconciliationValidator::fillingUnchangedAudits(answer, candidateIDs);
        for (const DetectedThread& detection : filled_.detectedThreads) {
            detectionTitles_.try_emplace(detection.id, detection.title);
        }
        for (const Uuid& id : existingThreadIDs) existingTexts_.insert(id.text());
    }

    ReconciliationValidation run() {
        checkAuditCount();
        checkDetectionIDs();
        checkAudits();
        checkAuditOrder();
        checkDetectionTitles();
        checkRowChanges();
        checkCandidateAudits();
        checkOpenItems();
        checkOwners();
        checkDetectionPresentations();
        checkChangePresentations();
        checkDetectionEvidence();
        return result();
    }

private:
    void raise(Code code) { codes_.push_back(code); }

    void dropChange(const std::string& id, Code code) {
        raise(code);
        droppedChanges_.insert(id);
        drops_.emplace_back(ReconciliationDrop::Kind::change, id, rawValue(code));
    }

    // Drops with the row's first audit code, which was raised with the audit.
    void dropChangeQuietly(const std::string& id, Code code) {
        droppedChanges_.insert(id);
        drops_.emplace_back(ReconciliationDrop::Kind::change, id, rawValue(code));
    }

    void dropDetection(const std::string& id, Code code) {
        raise(code);
        droppedDetections_.insert(id);
        const auto title = detectionTitles_.find(id);
        drops_.emplace_back(ReconciliationDrop::Kind::detection, id, rawValue(code),
                            title == detectionTitles_.end() ? std::optional<std::string_view>()
                                                            : std::optional<std::string_view>(title->second));
    }

    void checkAuditCount() {
        if (filled_.decisionAudits.size() > std::max(ReconciliationValidator::auditFloor, candidateTexts_.size())) {
            raise(Code::tooManyDecisions);
        }
    }

    void checkDetectionIDs() {
        std::set<std::string> seen;
        for (const DetectedThread& detection : filled_.detectedThreads) {
            if (!seen.insert(detection.id).second || existingTexts_.contains(detection.id)) {
                dropDetection(detection.id, Code::conflictingMutation);
            }
        }
    }

    void noteFirstAuditCode(const std::string& reviewedID, Code code) { firstAuditCode_.try_emplace(reviewedID, code); }

    void checkAudits() {
        for (const DecisionAudit& audit : filled_.decisionAudits) {
            const size_t rationale =
                text::graphemeCount(text::trimmingWhiteSpaceAndNewlines(audit.rationale));
            if (rationale == 0 || rationale > ReconciliationValidator::maximumRationaleCharacters) {
                raise(Code::invalidRationale);
                noteFirstAuditCode(audit.reviewedID, Code::invalidRationale);
            }
            if (!candidates_.contains(audit.reviewedID)) raise(Code::unknownReviewedID);
            const auto& cited = audit.sourceEvidenceIDs;
            if (cited.size() > ReconciliationValidator::maximumAuditEvidenceIDs ||
                !std::all_of(cited.begin(), cited.end(), [&](const std::string& id) { return evidenceIDs_.contains(id); })) {
                raise(Code::unknownEvidenceID);
                noteFirstAuditCode(audit.reviewedID, Code::unknownEvidenceID);
            }
            if (filed_.contains(audit.reviewedID)) {
                raise(Code::duplicateDisposition);
                noteFirstAuditCode(audit.reviewedID, Code::duplicateDisposition);
            }
            filed_.insert_or_assign(audit.reviewedID, &audit);
        }
    }

    void checkAuditOrder() {
        std::vector<std::string> supplied;
        std::set<std::string> present;
        for (const std::string& id : suppliedReviewedIDs_) {
            if (!candidates_.contains(id)) continue;
            supplied.push_back(id);
            present.insert(id);
        }
        std::vector<std::string> expected;
        std::set<std::string> listed;
        for (const std::string& id : candidateTexts_) {
            if (present.contains(id) && listed.insert(id).second) expected.push_back(id);
        }
        if (supplied != expected) raise(Code::misorderedDisposition);
    }

    void checkDetectionTitles() {
        const std::set<std::string> titles = changedTitles(filled_);
        if (titles.empty()) return;
        for (const DetectedThread& detection : filled_.detectedThreads) {
            if (titles.contains(text::trimmingWhiteSpaceAndNewlines(detection.title))) {
                dropDetection(detection.id, Code::conflictingMutation);
            }
        }
    }

    void checkRowChanges() {
        std::set<std::string> closing;
        std::vector<std::string> order;
        std::map<std::string, std::vector<const ThreadChange*>> groups;
        for (const ThreadChange& change : filled_.threadChanges) {
            if (change.action == ThreadChangeAction::resolve || change.action == ThreadChangeAction::stop) {
                closing.insert(change.id);
            }
            auto& group = groups[change.id];
            if (group.empty()) order.push_back(change.id);
            group.push_back(&change);
        }
        for (const std::string& id : order) {
            const std::vector<const ThreadChange*>& group = groups[id];
            if (group.size() > 1) {
                dropChange(id, Code::conflictingMutation);
                continue;
            }
            checkRowChange(*group.front(), closing);
        }
    }

    void checkRowChange(const ThreadChange& change, const std::set<std::string>& closing) {
        if (change.duplicateOfThreadID) {
            const std::string& named = *change.duplicateOfThreadID;
            if (change.action != ThreadChangeAction::stop || named == change.id || !existingTexts_.contains(named) ||
                closing.contains(named)) {
                dropChange(change.id, Code::conflictingMutation);
                return;
            }
        }
        const auto audit = filed_.find(change.id);
        if (!candidates_.contains(change.id) || audit == filed_.end()) {
            dropChange(change.id, Code::unauditedMutation);
            return;
        }
        if (const auto code = firstAuditCode_.find(change.id); code != firstAuditCode_.end()) {
            dropChangeQuietly(change.id, code->second);
            return;
        }
        const std::optional<ReconciliationDisposition> expected = expectedDisposition(change.action);
        if (!expected) {
            dropChange(change.id, Code::conflictingMutation);
            return;
        }
        const DecisionAudit& filed = *audit->second;
        const bool foldCitingNothing = change.action == ThreadChangeAction::stop && change.duplicateOfThreadID;
        const bool citesEvidence = !filed.sourceEvidenceIDs.empty() || foldCitingNothing;
        const std::vector<std::string> cited = change.sourceObservationIDs.value_or(std::vector<std::string>{});
        const bool citesWithinAudit = std::all_of(cited.begin(), cited.end(), [&](const std::string& id) {
            return std::find(filed.sourceEvidenceIDs.begin(), filed.sourceEvidenceIDs.end(), id) !=
                   filed.sourceEvidenceIDs.end();
        });
        if (filed.disposition != *expected || !citesEvidence || !citesWithinAudit) {
            dropChange(change.id, Code::dispositionMismatch);
            mismatched_.push_back(change.id);
        }
    }

    void checkCandidateAudits() {
        std::set<std::string> changed;
        for (const ThreadChange& change : filled_.threadChanges) changed.insert(change.id);
        for (const std::string& id : candidateTexts_) {
            const auto audit = filed_.find(id);
            if (audit == filed_.end()) continue;
            const DecisionAudit& filed = *audit->second;
            const ReconciliationDisposition disposition = filed.disposition;
            if (changed.contains(id)) {
                if (disposition == ReconciliationDisposition::unchanged || disposition == ReconciliationDisposition::seen) {
                    dropChange(id, Code::dispositionMismatch);
                    mismatched_.push_back(id);
                }
                continue;
            }
            const bool claimsAChange = disposition == ReconciliationDisposition::revised ||
                                       disposition == ReconciliationDisposition::completed ||
                                       disposition == ReconciliationDisposition::stopped ||
                                       disposition == ReconciliationDisposition::newOpenLoop;
            const bool unsupportedSighting =
                disposition == ReconciliationDisposition::seen &&
                (filed.sourceEvidenceIDs.empty() || firstAuditCode_.contains(id));
            if (claimsAChange || unsupportedSighting) {
                raise(Code::dispositionMismatch);
                mismatched_.push_back(id);
            }
        }
    }

    void checkOpenItems() {
        if (openItemsByAccountID_.empty()) return;
        for (const DetectedThread& detection : filled_.detectedThreads) {
            if (restatesARow(detection)) continue;
            const std::string item = ReconciliationValidator::comparableOpenItem(detection.openItem.value_or(""));
            bool supported = false;
            if (!item.empty()) {
                const std::string needle = " " + item + " ";
                for (const std::string& id : detection.sourceObservationIDs.value_or(std::vector<std::string>{})) {
                    const auto openItems = openItemsByAccountID_.find(id);
                    if (openItems == openItemsByAccountID_.end()) continue;
                    const std::string haystack = " " + ReconciliationValidator::comparableOpenItem(openItems->second) + " ";
                    if (haystack.find(needle) != std::string::npos) {
                        supported = true;
                        break;
                    }
                }
            }
            if (!supported) dropDetection(detection.id, Code::unsupportedOpenItem);
        }
    }

    void checkOwners() {
        for (const DetectedThread& detection : filled_.detectedThreads) {
            if (restatesARow(detection)) continue;
            const std::optional<StillOwedBy> owner = detection.validatedStillOwedBy();
            if (!owner) {
                dropDetection(detection.id, Code::unsupportedOwnership);
            } else if (*owner == StillOwedBy::nobody) {
                dropDetection(detection.id, Code::noMoveOwed);
            }
        }
    }

    void checkDetectionPresentations() {
        for (const DetectedThread& detection : filled_.detectedThreads) {
            if (const std::optional<Code> code = presentations_.refusal(detection.presentation, now_)) {
                dropDetection(detection.id, *code);
            }
        }
    }

    void checkChangePresentations() {
        for (ThreadChange& change : filled_.threadChanges) {
            if (!change.presentation) continue;
            const std::optional<Code> code = presentations_.refusal(*change.presentation, now_);
            if (!code) continue;
            if (change.action == ThreadChangeAction::revise && *code == Code::waitingIsYourMove) {
                if (std::optional<WorkPresentation> rescued = rescue(change)) {
                    raise(*code);
                    change.presentation = std::move(rescued);
                    keptPreviousState_.push_back(change.id);
                    continue;
                }
            }
            dropChange(change.id, *code);
        }
    }

    std::optional<WorkPresentation> rescue(const ThreadChange& change) const {
        const std::optional<Uuid> id = Uuid::parse(change.id);
        if (!id || !existingThreadIDs_.contains(*id) || !presentations_.validatedTitle(change.title)) return std::nullopt;
        const auto previous = existingPresentations_.find(*id);
        const std::optional<WorkPresentation> before =
            previous == existingPresentations_.end() ? std::nullopt : std::optional<WorkPresentation>(previous->second);
        return presentations_.revisionKeepingPreviousState(change.presentation, before, now_);
    }

    void checkDetectionEvidence() {
        for (const DetectedThread& detection : filled_.detectedThreads) {
            const std::vector<std::string> cited = detection.sourceObservationIDs.value_or(std::vector<std::string>{});
            if (cited.empty()) {
                dropDetection(detection.id, Code::dispositionMismatch);
            } else if (!std::all_of(cited.begin(), cited.end(),
                                    [&](const std::string& id) { return evidenceIDs_.contains(id); })) {
                dropDetection(detection.id, Code::unknownEvidenceID);
            }
        }
    }

    ReconciliationValidation result() {
        ReconciliationValidation validation;
        std::erase_if(filled_.threadChanges,
                      [&](const ThreadChange& change) { return droppedChanges_.contains(change.id); });
        std::erase_if(filled_.detectedThreads,
                      [&](const DetectedThread& detection) { return droppedDetections_.contains(detection.id); });
        validation.response = std::move(filled_);
        std::sort(codes_.begin(), codes_.end(),
                  [](Code a, Code b) { return rawValue(a) < rawValue(b); });
        codes_.erase(std::unique(codes_.begin(), codes_.end()), codes_.end());
        validation.codes = std::move(codes_);
        validation.droppedMutationIDs.assign(droppedChanges_.begin(), droppedChanges_.end());
        validation.droppedDetectionIDs.assign(droppedDetections_.begin(), droppedDetections_.end());
        validation.drops = ReconciliationDrop::distinct(drops_);
        std::erase_if(keptPreviousState_, [&](const std::string& id) { return droppedChanges_.contains(id); });
        validation.keptPreviousStateMutationIDs = sortedOnce(keptPreviousState_);
        validation.mismatchedReviewedIDs = sortedOnce(mismatched_);
        return validation;
    }

    const std::set<Uuid>& existingThreadIDs_;
    const std::map<Uuid, WorkPresentation>& existingPresentations_;
    const std::set<std::string>& evidenceIDs_;
    const std::map<std::string, std::string>& openItemsByAccountID_;
    Date now_;
    const WorkPresentationValidator& presentations_;

    std::vector<std::string> candidateTexts_;
    std::set<std::string> candidates_;
    std::vector<std::string> suppliedReviewedIDs_;
    BrainResponse filled_;
    std::map<std::string, std::string> detectionTitles_;
    std::set<std::string> existingTexts_;

    std::vector<Code> codes_;
    std::set<std::string> droppedChanges_;
    std::set<std::string> droppedDetections_;
    std::vector<ReconciliationDrop> drops_;
    std::map<std::string, const DecisionAudit*> filed_;
    std::map<std::string, Code> firstAuditCode_;
    std::vector<std::string> mismatched_;
    std::vector<std::string> keptPreviousState_;
};

}  // namespace

ReconciliationValidation ReconciliationValidator::validate(
    const BrainResponse& answer, const std::vector<Uuid>& candidateIDs, const std::set<Uuid>& existingThreadIDs,
    const std::map<Uuid, WorkPresentation>& existingPresentations, const std::set<std::string>& evidenceIDs,
    const std::map<std::string, std::string>& openItemsByAccountID, Date now) const {
    return ValidationRun(answer, candidateIDs, existingThreadIDs, existingPresentations, evidenceIDs,
                         openItemsByAccountID, now, presentationValidator_)
        .run();
}

BrainResponse ReconciliationValidator::removingExactReplacementDuplicates(const BrainResponse& answer) {
    const std::set<std::string> titles = changedTitles(answer);
    if (titles.empty()) return answer;
    BrainResponse cleaned = answer;
    std::erase_if(cleaned.detectedThreads, [&](const DetectedThread& detection) {
        return titles.contains(text::trimmingWhiteSpaceAndNewlines(detection.title));
    });
    return cleaned;
}

BrainResponse ReconciliationValidator::fillingUnchangedAudits(const BrainResponse& answer,
                                                              const std::vector<Uuid>& candidateIDs) {
    BrainResponse filled = answer;
    filled.decisionAudits = DecisionAudits::completed(answer.decisionAudits, candidateIDs);
    return filled;
}

std::string ReconciliationValidator::comparableOpenItem(std::string_view value) { return text::comparisonForm(value); }

}  // namespace tarvik
