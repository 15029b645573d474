#pragma once

// The values that tie the saved state to the memory store's evidence-delivery bookkeeping:
// the current capture generation and state revision, the boundary a background request takes
// when it starts, and the receipt of an applied answer that names the evidence to acknowledge.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/json.hpp"
#include "model/reconciliation_audit.hpp"

namespace tarvik {

// The token and revision taken when a background request starts; its answer may change the
// state only while both still hold.
struct EvidenceRequestBoundary {
    std::string resetToken{};
    uint64_t stateRevision = 0;

    static EvidenceRequestBoundary decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;
    bool operator==(const EvidenceRequestBoundary&) const = default;
};

// The generation handed to the paths that store captures and activity events; not stored.
struct EvidenceCaptureGeneration {
    std::string token{};
    Date liveSince{};

    bool operator==(const EvidenceCaptureGeneration&) const = default;
};

// The record of an applied background answer (or a written ten-minute window): exactly the
// observations and activity events the store acknowledges, and the attempt's audit.
struct EvidenceApplicationReceipt {
    Uuid id{};
    EvidenceRequestBoundary boundary{};
    std::vector<std::string> observationIDs{};
    std::vector<std::string> actionEventIDs{};
    Date appliedAt{};
    std::optional<ReconciliationReceiptAudit> reconciliationAudit{};

    static EvidenceApplicationReceipt decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;
    bool operator==(const EvidenceApplicationReceipt&) const = default;
};

struct EvidenceDeliveryState {
    // The current capture generation's token (an upper-case UUID text); empty before the first.
    std::string resetToken{};
    std::optional<Date> liveSince{};
    // Raised by every change that must invalidate background answers in flight.
    uint64_t stateRevision = 0;
    std::optional<EvidenceApplicationReceipt> lastAppliedReceipt{};
    // The batch whose acknowledgement is deferred.
    std::vector<std::string> reconciliationObservationIDs{};
    std::vector<std::string> reconciliationActionEventIDs{};
    std::vector<std::string> reconciliationPendingObservationIDs{};
    // Written in ascending order.
    std::vector<std::string> reconciliationReusedObservationIDs{};
    // Activity-event id to the id of the observation that shows the screen at that event.
    std::map<std::string, std::string> reconciliationActionSnapshotIDs{};

    EvidenceRequestBoundary boundary() const { return {resetToken, stateRevision}; }

    // "resetToken" and "stateRevision" are required; the lists and the map default to empty.
    static EvidenceDeliveryState decode(const JsonReader& reader);
    // "liveSince" and "lastAppliedReceipt" only when present; the other seven keys always.
    Json encode(const JsonEncoder& encoder) const;
    bool operator==(const EvidenceDeliveryState&) const = default;
};

}  // namespace tarvik
