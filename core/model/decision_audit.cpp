#include "model/decision_audit.hpp"

#include <algorithm>
#include <set>

namespace tarvik {

DecisionAudit DecisionAudit::decode(const JsonReader& reader) {
    reader.expectObject();
    return {
        .reviewedID = reader.decode<std::string>("reviewedID"),
        .sourceEvidenceIDs = reader.decode<std::vector<std::string>>("sourceEvidenceIDs"),
        .disposition = reader.decode<ReconciliationDisposition>("disposition"),
        .rationale = reader.decode<std::string>("rationale"),
    };
}

Json DecisionAudit::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "reviewedID", reviewedID);
    encoder.put(object, "sourceEvidenceIDs", sourceEvidenceIDs);
    encoder.put(object, "disposition", disposition);
    encoder.put(object, "rationale", rationale);
    return object;
}

std::vector<DecisionAudit> DecisionAudits::completed(const std::vector<DecisionAudit>& audits,
                                                     const std::vector<Uuid>& candidateIDs) {
    std::vector<std::string> candidateTexts;
    candidateTexts.reserve(candidateIDs.size());
    for (const Uuid& id : candidateIDs) candidateTexts.push_back(id.text());

    const std::set<std::string> offered(candidateTexts.begin(), candidateTexts.end());
    std::set<std::string> named;
    for (const DecisionAudit& audit : audits) {
        if (offered.contains(audit.reviewedID)) named.insert(audit.reviewedID);
    }
    if (named.size() >= offered.size()) return audits;

    std::vector<DecisionAudit> result;
    result.reserve(audits.size() + candidateTexts.size());
    for (const std::string& candidate : candidateTexts) {
        bool found = false;
        for (const DecisionAudit& audit : audits) {
            if (audit.reviewedID != candidate) continue;
            result.push_back(audit);
            found = true;
        }
        if (!found) {
            result.push_back({.reviewedID = candidate,
                              .sourceEvidenceIDs = {},
                              .disposition = ReconciliationDisposition::unchanged,
                              .rationale = std::string(unchangedRationale)});
        }
    }
    for (const DecisionAudit& audit : audits) {
        if (!offered.contains(audit.reviewedID)) result.push_back(audit);
    }
    return result;
}

ProposedDestinationRevision ProposedDestinationRevision::decode(const JsonReader& reader) {
    reader.expectObject();
    return {
        .action = reader.decode<DestinationRevisionAction>("action"),
        .candidateID = reader.decodeIfPresent<std::string>("candidateID"),
    };
}

PreferenceChangeValue PreferenceChangeValue::decode(const JsonReader& reader) {
    if (reader.json().is_boolean()) return boolean(reader.read<bool>());
    return integer(reader.read<int64_t>());
}

PreferenceChange PreferenceChange::decode(const JsonReader& reader) {
    reader.expectObject();
    return {
        .setting = reader.decode<PreferenceChangeSetting>("setting"),
        .value = reader.decode<PreferenceChangeValue>("value"),
    };
}

}  // namespace tarvik

namespace tarvik::PreferenceChanges {

std::optional<bool> requestedLaunchAtLogin(const std::vector<PreferenceChange>& changes) {
    for (const PreferenceChange& change : changes) {
        if (change.setting != PreferenceChangeSetting::launchAtLogin) continue;
        if (const bool* flag = std::get_if<bool>(&change.value.value)) return *flag;
        return std::nullopt;
    }
    return std::nullopt;
}

std::string_view launchAtLoginSummary(bool enabled) {
    return enabled ? "Enabled launch at login" : "Disabled launch at login";
}

}  // namespace tarvik::PreferenceChanges
