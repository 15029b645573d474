#pragma once

// The one gate for the row texts the brain writes: a title and a presentation are stored only
// when every text fits and says something of its own, and the presentation's state, whose move
// it is and what it waits on agree. Nothing is ever shortened or repaired.

#include <optional>
#include <string>
#include <vector>

#include "foundation/date.hpp"
#include "model/work_presentation.hpp"
#include "taskpass/reconciliation_validation_code.hpp"

namespace tarvik {

struct WorkPresentationValidator {
    static constexpr size_t maximumSummaryCharacters = 160;
    static constexpr size_t maximumBackgroundCharacters = 400;
    static constexpr size_t maximumDetailCharacters = 600;
    static constexpr size_t maximumTitleCharacters = 100;
    static constexpr size_t maximumSummaryWords = 32;
    static constexpr size_t maximumBlockerSubjectCharacters = 100;

    // The trimmed title when it is 1 to 100 characters; absent otherwise.
    std::optional<std::string> validatedTitle(const std::optional<std::string>& title) const;

    // The presentation with trimmed texts when every rule holds; absent otherwise. A blocker is
    // kept only on a waiting presentation.
    std::optional<WorkPresentation> validated(const std::optional<WorkPresentation>& presentation, Date now) const;

    // The rule a presentation's state, move and blocker break, if any.
    std::optional<ReconciliationValidationCode> refusal(const WorkPresentation& presentation, Date now) const;

    // A revision that waits on the person's own move, retried with the previous presentation's
    // state, move and blocker (unless that one waits on the person too); absent otherwise.
    std::optional<WorkPresentation> revisionKeepingPreviousState(const std::optional<WorkPresentation>& revised,
                                                                 const std::optional<WorkPresentation>& previous,
                                                                 Date now) const;

    // The trimmed summary: 1 to 160 characters, at most 32 words, and not the same words as
    // any present text of `distinctFrom`.
    std::optional<std::string> validatedSummary(const std::optional<std::string>& summary,
                                                const std::vector<std::optional<std::string>>& distinctFrom) const;
    // The trimmed background: 1 to 400 characters and not the same words as any present text
    // of `distinctFrom`.
    std::optional<std::string> validatedBackground(const std::optional<std::string>& background,
                                                   const std::vector<std::optional<std::string>>& distinctFrom) const;
};

}  // namespace tarvik
