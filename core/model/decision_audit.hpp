#pragma once

// Three small records of a model answer: the task pass's verdict on one candidate row, what a
// row revision does with the row's destination, and a setting the person asked the chat to
// change. They decide nothing; the answer applier and the chat act on them.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "foundation/json.hpp"
#include "foundation/uuid.hpp"
#include "model/preference_change_setting.hpp"

namespace tarvik {

enum class ReconciliationDisposition {
    unchanged,
    seen,
    revised,
    completed,
    stopped,
    newOpenLoop,
    referenceOnly,
    uncertain,
};
TARVIK_ENUM_NAMES(ReconciliationDisposition,
                  {ReconciliationDisposition::unchanged, "unchanged"},
                  {ReconciliationDisposition::seen, "seen"},
                  {ReconciliationDisposition::revised, "revised"},
                  {ReconciliationDisposition::completed, "completed"},
                  {ReconciliationDisposition::stopped, "stopped"},
                  {ReconciliationDisposition::newOpenLoop, "new_open_loop"},
                  {ReconciliationDisposition::referenceOnly, "reference_only"},
                  {ReconciliationDisposition::uncertain, "uncertain"});

// The task pass's verdict on one candidate row. Read strictly from an answer; written with all
// four members into the stored reconciliation audits.
struct DecisionAudit {
    std::string reviewedID;
    std::vector<std::string> sourceEvidenceIDs;
    ReconciliationDisposition disposition = ReconciliationDisposition::unchanged;
    std::string rationale;

    static DecisionAudit decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;
    bool operator==(const DecisionAudit&) const = default;
};

namespace DecisionAudits {

// The rationale of an audit the application writes for a candidate the answer left out.
inline constexpr std::string_view unchangedRationale = "No supplied account concerns this row.";

// The answer's audits completed against the request's candidates: when the answer names fewer
// distinct candidates than were offered, each candidate in order gets the answer's audits that
// name it (by its upper-case UUID text, exactly), or an `unchanged` audit when none does; the
// audits naming no candidate follow in answer order. Otherwise the list is returned unchanged.
std::vector<DecisionAudit> completed(const std::vector<DecisionAudit>& audits,
                                     const std::vector<Uuid>& candidateIDs);

}  // namespace DecisionAudits

enum class DestinationRevisionAction { keep, replace, clear };
TARVIK_ENUM_NAMES(DestinationRevisionAction,
                  {DestinationRevisionAction::keep, "keep"},
                  {DestinationRevisionAction::replace, "replace"},
                  {DestinationRevisionAction::clear, "clear"});

// What a row revision does with the place the row's work reopens at.
struct ProposedDestinationRevision {
    DestinationRevisionAction action = DestinationRevisionAction::keep;
    // For `replace`: a destination candidate the request offered. Missing or null reads as absent.
    std::optional<std::string> candidateID;

    static ProposedDestinationRevision decode(const JsonReader& reader);
    bool operator==(const ProposedDestinationRevision&) const = default;
};

// A bare JSON true/false or integer. A Boolean never equals an integer, so true is not 1.
struct PreferenceChangeValue {
    std::variant<bool, int64_t> value;

    static PreferenceChangeValue boolean(bool flag) { return {flag}; }
    static PreferenceChangeValue integer(int64_t number) { return {number}; }

    // A JSON Boolean, else an integral JSON number; anything else fails with the integer error.
    static PreferenceChangeValue decode(const JsonReader& reader);
    bool operator==(const PreferenceChangeValue&) const = default;
};

// A setting the person asked the chat to change.
struct PreferenceChange {
    PreferenceChangeSetting setting = PreferenceChangeSetting::launchAtLogin;
    PreferenceChangeValue value;

    static PreferenceChange decode(const JsonReader& reader);
    bool operator==(const PreferenceChange&) const = default;
};

}  // namespace tarvik

namespace tarvik::PreferenceChanges {

// The opening-at-login value an answer asks for, if any. For each setting only the answer's
// first change counts; only `launch_at_login` with a Boolean has an effect, so a first change
// of that setting carrying an integer takes the setting's turn and asks for nothing.
std::optional<bool> requestedLaunchAtLogin(const std::vector<PreferenceChange>& changes);

// "Enabled launch at login" or "Disabled launch at login".
std::string_view launchAtLoginSummary(bool enabled);

}  // namespace tarvik::PreferenceChanges
