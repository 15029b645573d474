#pragma once

// The audit every task-pass answer leaves behind: the evidence it was given, its verdict on
// each candidate row, the rule codes that rejected parts of it, what was applied and refused,
// and whether the changed state could be saved. Built bounded, so an audit stays small
// whatever the model returned; reading never trims.

#include <optional>
#include <string>
#include <vector>

#include "foundation/json.hpp"
#include "model/decision_audit.hpp"
#include "model/reconciliation_validation_code.hpp"

namespace tarvik {

// One refused item of an answer.
struct ReconciliationDrop {
    enum class Kind { change, detection };

    // "change" or "detection"; kept as read, whatever it says.
    std::string kind{};
    std::string id{};
    // The snake_case code of the rule that refused the item.
    std::string reason{};
    // An absent title differs from the empty one.
    std::optional<std::string> title{};

    ReconciliationDrop() = default;
    // The kind's text, the id and reason cut to 64 characters and the title to 100.
    ReconciliationDrop(Kind kind, std::string_view id, std::string_view reason,
                       std::optional<std::string_view> title = std::nullopt);
    // Without drops that equal an earlier one; first occurrences keep their places.
    static std::vector<ReconciliationDrop> distinct(const std::vector<ReconciliationDrop>& drops);

    static ReconciliationDrop decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;
    bool operator==(const ReconciliationDrop&) const = default;
};

// The fields of a receipt audit as given; a ReconciliationReceiptAudit is made from them.
struct ReconciliationReceiptAuditFields {
    std::string modelVersion{};
    std::string promptVersion{};
    std::string schemaVersion{};
    std::vector<std::string> inputEvidenceIDs{};
    std::vector<DecisionAudit> decisions{};
    std::vector<ReconciliationValidationCode> validationRejectionCodes{};
    std::vector<std::string> appliedMutationIDs{};
    std::vector<ReconciliationDrop> droppedItems{};
    // "state_saved" or "state_save_failed" as the task pass writes it; stored whole.
    std::string persistenceOutcome{};

    bool operator==(const ReconciliationReceiptAuditFields&) const = default;
};

struct ReconciliationReceiptAudit : ReconciliationReceiptAuditFields {
    static constexpr size_t inputEvidenceLimit = 64;
    static constexpr size_t decisionLimit = 32;
    static constexpr size_t appliedMutationLimit = 32;
    static constexpr size_t droppedItemLimit = 64;

    ReconciliationReceiptAudit() = default;
    // The audit with its bounds applied: the first 64 input ids and 32 applied ids (repeats
    // kept); the first 32 decisions, each with its reviewed id cut to 64 characters, its first
    // 12 evidence ids cut to 128 and its rationale cut to 240; the codes once each in the order
    // of their texts; the drops without repeats, then the first 64. The three versions and the
    // outcome are stored whole. Later assignments are stored as given.
    explicit ReconciliationReceiptAudit(ReconciliationReceiptAuditFields fields);

    // Every key but "droppedItems" is required; an unknown code fails the audit. Reading never
    // trims: stored audits are kept as they were written.
    static ReconciliationReceiptAudit decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;
    bool operator==(const ReconciliationReceiptAudit&) const = default;
};

// One attempt as it is stored: the audit with its identity and time.
struct ReconciliationAttemptAudit {
    Uuid id{};
    Date occurredAt{};
    ReconciliationReceiptAudit details{};

    static ReconciliationAttemptAudit decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;
    bool operator==(const ReconciliationAttemptAudit&) const = default;
};

}  // namespace tarvik
