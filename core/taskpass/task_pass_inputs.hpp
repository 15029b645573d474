#pragma once

// What one task pass shows the brain: a few recent work-log accounts, the candidate rows it must
// audit, the rows shown in full, cues for rows the accounts do not name, and the places where
// work can be reopened; and the leaving out, one item at a time, of what does not fit the
// prompt.

#include <functional>
#include <optional>
#include <vector>

#include "background/background_change_digest_entry.hpp"
#include "background/background_task_watch.hpp"
#include "brain/brain_request.hpp"
#include "foundation/date.hpp"
#include "foundation/uuid.hpp"
#include "memory/memory_storing.hpp"
#include "model/account.hpp"
#include "model/tarvik_state.hpp"
#include "sources/work_destination_candidates.hpp"
#include "taskpass/stale_row_cue.hpp"
#include "taskpass/task_pass_left_out.hpp"

namespace tarvik {

struct TaskPassInputs {
    // How far before the pass's account the shown ten-minute accounts may start.
    static constexpr double windowLookback = 7200;
    static constexpr size_t shownWindowAccounts = 3;
    static constexpr size_t promptByteLimit = 131072;

    // The last three ten-minute accounts of the lookback (the pass's account alone when there
    // are none), then the newest day and week accounts.
    std::vector<Account> accounts{};
    // The candidate rows in the required audit order.
    std::vector<Uuid> openRowIDs{};
    std::vector<Uuid> detailedRowIDs{};
    std::vector<StaleRowCue> staleRowCues{};
    std::vector<WorkDestinationCandidate> destinationCandidates{};
    std::optional<TaskPassLeftOut> leftOut{};

    // The inputs of the pass for one ten-minute account. Runs on any thread over copies; throws
    // whatever a store read throws.
    static TaskPassInputs gather(const Account& account, const TarvikState& state, AccountStoring& store, Date now);

    // The shown accounts followed by each cue's account not among them: what the answer may cite.
    std::vector<Account> evidenceAccounts() const;

    // The task-pass request of these inputs.
    BrainRequest request(const std::vector<BackgroundChangeDigestEntry>& backgroundChanges,
                         const std::vector<WatchVerdictFact>& watchVerdicts) const;

    // Leaves out one item at a time while the prompt built for the inputs is larger than
    // `promptByteLimit` UTF-8 bytes (`promptBytes` builds it and gives its size), and stops when
    // nothing more can go; the last inputs are used whatever their size.
    TaskPassInputs fittedToPromptLimit(const TarvikState& state,
                                       const std::function<size_t(const TaskPassInputs&)>& promptBytes) const;

    // The inputs with one more item left out: the last destination candidate while there is one,
    // else the least recently seen candidate row that is neither on the To-do list nor named by
    // a watch verdict. Absent when nothing more can go.
    std::optional<TaskPassInputs> leavingOutOneMore(const TarvikState& state) const;

    bool operator==(const TaskPassInputs&) const = default;
};

}  // namespace tarvik
