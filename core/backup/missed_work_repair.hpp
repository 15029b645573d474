#pragma once

// Bringing one model answer about a past stretch of work into the task list after the fact, in
// two steps over the state file. The proposal computes, touching no file, the exact state the
// answer leads to and records it in a patch with hashes of everything it rests on. Applying the
// patch writes that state, but only after a copy of the state file was made and only while the
// file still holds exactly the state the proposal started from; a rollback puts the starting
// state back. Nothing in the application starts a repair: it is offered over the data folder.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "activity/activity_event.hpp"
#include "brain/brain_response.hpp"
#include "capture/observation.hpp"
#include "foundation/clock.hpp"
#include "foundation/error.hpp"
#include "memory/evidence_delivery_state.hpp"
#include "model/local_state_store.hpp"
#include "model/tarvik_state.hpp"
#include "taskpass/reconciliation_validation_code.hpp"

namespace tarvik {

struct MissedWorkRepairPatch {
    static constexpr int64_t currentSchemaVersion = 1;

    int64_t schemaVersion = currentSchemaVersion;
    Date createdAt{};
    Date intervalStart{};
    Date intervalEnd{};
    // As the caller computed them; recorded only.
    std::string sourceStateSHA256{};
    std::string sourceMemorySHA256{};
    // The starting state's evidence-delivery token and revision.
    EvidenceRequestBoundary boundary{};
    // The token the repaired state carries.
    std::string evidenceGenerationToken{};
    std::vector<Uuid> candidateThreadIDs{};
    // As supplied, repeats included; the maps keep the first item of an id.
    std::vector<std::string> evidenceObservationIDs{};
    std::map<std::string, std::string> evidenceSHA256ByObservationID{};
    std::vector<std::string> evidenceActionEventIDs{};
    std::map<std::string, std::string> evidenceSHA256ByActionEventID{};
    // The restricted answer that was validated and applied.
    BrainResponse response{};
    std::vector<ReconciliationValidationCode> validationCodes{};
    std::vector<std::string> applicationDiagnostics{};
    std::vector<std::string> appliedMutationIDs{};
    // Rows the answer's changes do not name and that the repair left exactly as they were.
    std::vector<Uuid> untouchedThreadIDs{};
    TarvikState beforeState{};
    // Equal to `beforeState` when the proposal was refused.
    TarvikState afterState{};
    std::string beforeStateSHA256{};
    std::string afterStateSHA256{};

    // Whether the patch is consistent and may be applied: no codes or diagnostics, a token, the
    // boundary on the starting state, the next revision on the repaired one, a hash for every
    // listed evidence id, and both state hashes matching.
    bool isApplicable() const;
    // Whether the evidence, hashed again, is exactly the evidence the patch recorded.
    bool evidenceMatches(const std::vector<Observation>& observations) const;
    bool actionEvidenceMatches(const std::vector<ActivityEvent>& events) const;

    bool operator==(const MissedWorkRepairPatch&) const = default;
};

enum class MissedWorkRepairApplyOutcome { applied, alreadyApplied };

class MissedWorkRepairError : public Error {
public:
    enum class Case { invalidProposal, staleState, backupAlreadyExists, verificationFailed };

    explicit MissedWorkRepairError(Case which);
    Case which() const { return which_; }

private:
    Case which_;
};

namespace MissedWorkRepairStateHash {

// The state as compact JSON with sorted keys and whole-second UTC dates; empty when it cannot
// be encoded. A state that survives a save and a reload hashes the same.
std::string sha256(const TarvikState& state);
std::string sha256(const Observation& observation);
std::string sha256(const ActivityEvent& event);
// The file's bytes; throws FileError when it cannot be read.
std::string sha256(const std::filesystem::path& file);

}  // namespace MissedWorkRepairStateHash

class MissedWorkRepairEngine {
public:
    // `clock` dates the answer check; it must outlive the engine.
    explicit MissedWorkRepairEngine(const WallClock& clock);

    // Never fails: what the checks refuse shows in the patch, which is then not applicable.
    MissedWorkRepairPatch proposal(const BrainResponse& response, const TarvikState& state,
                                   const std::vector<Observation>& observations,
                                   const std::vector<ActivityEvent>& activityEvents,
                                   const std::vector<Uuid>& candidateThreadIDs, Date intervalStart, Date intervalEnd,
                                   const std::string& sourceStateSHA256, const std::string& sourceMemorySHA256,
                                   const std::optional<std::string>& evidenceGenerationToken, Date now,
                                   std::optional<Date> createdAt = std::nullopt) const;

private:
    const WallClock& clock_;
};

namespace MissedWorkRepairStore {

// Writes the patch's repaired state after copying the state file to `backupURL` (0600, folders
// made as needed). Throws MissedWorkRepairError, the store's errors and file-system errors as
// they come; see each case for what is left on disk.
MissedWorkRepairApplyOutcome apply(const MissedWorkRepairPatch& patch, const LocalStateStore& store,
                                   const std::filesystem::path& backupURL);

// Puts the starting state back (under the current token and the next revision) while the file
// holds exactly the repaired state; returns the state now in the file.
TarvikState rollback(const MissedWorkRepairPatch& patch, const LocalStateStore& store);

}  // namespace MissedWorkRepairStore

}  // namespace tarvik
