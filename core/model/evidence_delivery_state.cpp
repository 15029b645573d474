#include "model/evidence_delivery_state.hpp"

namespace tarvik {

EvidenceRequestBoundary EvidenceRequestBoundary::decode(const JsonReader& reader) {
    return {.resetToken = reader.decode<std::string>("resetToken"),
            .stateRevision = reader.decode<uint64_t>("stateRevision")};
}

Json EvidenceRequestBoundary::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "resetToken", resetToken);
    encoder.put(object, "stateRevision", stateRevision);
    return object;
}

EvidenceApplicationReceipt EvidenceApplicationReceipt::decode(const JsonReader& reader) {
    return {
        .id = reader.decode<Uuid>("id"),
        .boundary = reader.decode<EvidenceRequestBoundary>("boundary"),
        .observationIDs = reader.decode<std::vector<std::string>>("observationIDs"),
        .actionEventIDs = reader.decode<std::vector<std::string>>("actionEventIDs"),
        .appliedAt = reader.decode<Date>("appliedAt"),
        .reconciliationAudit = reader.decodeIfPresent<ReconciliationReceiptAudit>("reconciliationAudit"),
    };
}

Json EvidenceApplicationReceipt::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "id", id);
    encoder.put(object, "boundary", boundary);
    encoder.put(object, "observationIDs", observationIDs);
    encoder.put(object, "actionEventIDs", actionEventIDs);
    encoder.put(object, "appliedAt", appliedAt);
    encoder.putIfPresent(object, "reconciliationAudit", reconciliationAudit);
    return object;
}

EvidenceDeliveryState EvidenceDeliveryState::decode(const JsonReader& reader) {
    using Ids = std::vector<std::string>;
    return {
        .resetToken = reader.decode<std::string>("resetToken"),
        .liveSince = reader.decodeIfPresent<Date>("liveSince"),
        .stateRevision = reader.decode<uint64_t>("stateRevision"),
        .lastAppliedReceipt = reader.decodeIfPresent<EvidenceApplicationReceipt>("lastAppliedReceipt"),
        .reconciliationObservationIDs = reader.decodeOr<Ids>("reconciliationObservationIDs", {}),
        .reconciliationActionEventIDs = reader.decodeOr<Ids>("reconciliationActionEventIDs", {}),
        .reconciliationPendingObservationIDs = reader.decodeOr<Ids>("reconciliationPendingObservationIDs", {}),
        .reconciliationReusedObservationIDs = reader.decodeOr<Ids>("reconciliationReusedObservationIDs", {}),
        .reconciliationActionSnapshotIDs =
            reader.decodeOr<std::map<std::string, std::string>>("reconciliationActionSnapshotIDs", {}),
    };
}

Json EvidenceDeliveryState::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "resetToken", resetToken);
    encoder.putIfPresent(object, "liveSince", liveSince);
    encoder.put(object, "stateRevision", stateRevision);
    encoder.putIfPresent(object, "lastAppliedReceipt", lastAppliedReceipt);
    encoder.put(object, "reconciliationObservationIDs", reconciliationObservationIDs);
    encoder.put(object, "reconciliationActionEventIDs", reconciliationActionEventIDs);
    encoder.put(object, "reconciliationPendingObservationIDs", reconciliationPendingObservationIDs);
    encoder.put(object, "reconciliationReusedObservationIDs", reconciliationReusedObservationIDs);
    encoder.put(object, "reconciliationActionSnapshotIDs", reconciliationActionSnapshotIDs);
    return object;
}

}  // namespace tarvik
