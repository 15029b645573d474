#include "model/reconciliation_audit.hpp"

#include <algorithm>

#include <utility>

#include "foundation/list_limits.hpp"
#include "foundation/text.hpp"

namespace tarvik {

namespace {

DecisionAudit bounded(DecisionAudit decision) {
    decision.reviewedID = text::prefixGraphemes(decision.reviewedID, 64);
    keepFirst(decision.sourceEvidenceIDs, 12);
    for (std::string& id : decision.sourceEvidenceIDs) id = text::prefixGraphemes(id, 128);
    decision.rationale = text::prefixGraphemes(decision.rationale, 240);
    return decision;
}

}  // namespace

ReconciliationDrop::ReconciliationDrop(Kind kind, std::string_view id, std::string_view reason,
                                       std::optional<std::string_view> title)
    : kind(kind == Kind::change ? "change" : "detection"),
      id(text::prefixGraphemes(id, 64)),
      reason(text::prefixGraphemes(reason, 64)) {
    if (title) this->title = text::prefixGraphemes(*title, 100);
}

std::vector<ReconciliationDrop> ReconciliationDrop::distinct(const std::vector<ReconciliationDrop>& drops) {
    std::vector<ReconciliationDrop> result;
    for (const ReconciliationDrop& drop : drops) {
        if (std::find(result.begin(), result.end(), drop) == result.end()) result.push_back(drop);
    }
    return result;
}

ReconciliationDrop ReconciliationDrop::decode(const JsonReader& reader) {
    ReconciliationDrop drop;
    drop.kind = reader.decode<std::string>("kind");
    drop.id = reader.decode<std::string>("id");
    drop.reason = reader.decode<std::string>("reason");
    drop.title = reader.decodeIfPresent<std::string>("title");
    return drop;
}

Json ReconciliationDrop::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "kind", kind);
    encoder.put(object, "id", id);
    encoder.put(object, "reason", reason);
    encoder.putIfPresent(object, "title", title);
    return object;
}

ReconciliationReceiptAudit::ReconciliationReceiptAudit(ReconciliationReceiptAuditFields fields)
    : ReconciliationReceiptAuditFields(std::move(fields)) {
    keepFirst(inputEvidenceIDs, inputEvidenceLimit);
    keepFirst(decisions, decisionLimit);
    for (DecisionAudit& decision : decisions) decision = bounded(std::move(decision));

    auto& codes = validationRejectionCodes;
    const auto byText = [](ReconciliationValidationCode a, ReconciliationValidationCode b) {
        return rawValue(a) < rawValue(b);
    };
    std::sort(codes.begin(), codes.end(), byText);
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());

    keepFirst(appliedMutationIDs, appliedMutationLimit);
    droppedItems = ReconciliationDrop::distinct(droppedItems);
    keepFirst(droppedItems, droppedItemLimit);
}

ReconciliationReceiptAudit ReconciliationReceiptAudit::decode(const JsonReader& reader) {
    ReconciliationReceiptAudit audit;
    static_cast<ReconciliationReceiptAuditFields&>(audit) = {
        .modelVersion = reader.decode<std::string>("modelVersion"),
        .promptVersion = reader.decode<std::string>("promptVersion"),
        .schemaVersion = reader.decode<std::string>("schemaVersion"),
        .inputEvidenceIDs = reader.decode<std::vector<std::string>>("inputEvidenceIDs"),
        .decisions = reader.decode<std::vector<DecisionAudit>>("decisions"),
        .validationRejectionCodes =
            reader.decode<std::vector<ReconciliationValidationCode>>("validationRejectionCodes"),
        .appliedMutationIDs = reader.decode<std::vector<std::string>>("appliedMutationIDs"),
        .droppedItems = reader.decodeOr<std::vector<ReconciliationDrop>>("droppedItems", {}),
        .persistenceOutcome = reader.decode<std::string>("persistenceOutcome"),
    };
    return audit;
}

Json ReconciliationReceiptAudit::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "modelVersion", modelVersion);
    encoder.put(object, "promptVersion", promptVersion);
    encoder.put(object, "schemaVersion", schemaVersion);
    encoder.put(object, "inputEvidenceIDs", inputEvidenceIDs);
    encoder.put(object, "decisions", decisions);
    encoder.put(object, "validationRejectionCodes", validationRejectionCodes);
    encoder.put(object, "appliedMutationIDs", appliedMutationIDs);
    encoder.put(object, "droppedItems", droppedItems);
    encoder.put(object, "persistenceOutcome", persistenceOutcome);
    return object;
}

ReconciliationAttemptAudit ReconciliationAttemptAudit::decode(const JsonReader& reader) {
    return {
        .id = reader.decode<Uuid>("id"),
        .occurredAt = reader.decode<Date>("occurredAt"),
        .details = reader.decode<ReconciliationReceiptAudit>("details"),
    };
}

Json ReconciliationAttemptAudit::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "id", id);
    encoder.put(object, "occurredAt", occurredAt);
    encoder.put(object, "details", details);
    return object;
}

}  // namespace tarvik
