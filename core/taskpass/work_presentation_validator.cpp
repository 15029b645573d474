#include "taskpass/work_presentation_validator.hpp"

#include <set>

#include "foundation/text.hpp"

namespace tarvik {

namespace {

size_t wordCount(std::string_view value) {
    size_t words = 0;
    bool inWord = false;
    for (const char32_t scalar : text::scalars(value)) {
        const bool space = text::isWhiteSpace(scalar);
        if (!space && !inWord) ++words;
        inWord = !space;
    }
    return words;
}

// Whether the present texts all say something different.
bool hasDistinctCopy(const std::vector<std::optional<std::string>>& texts) {
    std::set<std::string> forms;
    for (const std::optional<std::string>& value : texts) {
        if (value && !forms.insert(text::comparisonForm(*value)).second) return false;
    }
    return true;
}

bool repeatsAny(const std::string& value, const std::vector<std::optional<std::string>>& others) {
    const std::string form = text::comparisonForm(value);
    for (const std::optional<std::string>& other : others) {
        if (other && text::comparisonForm(*other) == form) return true;
    }
    return false;
}

// The trimmed text when it is not blank and at most `limit` characters.
std::optional<std::string> bounded(const std::optional<std::string>& value, size_t limit) {
    if (!value) return std::nullopt;
    std::string trimmed = text::trimmingWhiteSpaceAndNewlines(*value);
    if (trimmed.empty() || text::graphemeCount(trimmed) > limit) return std::nullopt;
    return trimmed;
}

}  // namespace

std::optional<std::string> WorkPresentationValidator::validatedTitle(const std::optional<std::string>& title) const {
    return bounded(title, maximumTitleCharacters);
}

std::optional<std::string> WorkPresentationValidator::validatedSummary(
    const std::optional<std::string>& summary, const std::vector<std::optional<std::string>>& distinctFrom) const {
    std::optional<std::string> trimmed = bounded(summary, maximumSummaryCharacters);
    if (!trimmed || wordCount(*trimmed) > maximumSummaryWords || repeatsAny(*trimmed, distinctFrom)) return std::nullopt;
    return trimmed;
}

std::optional<std::string> WorkPresentationValidator::validatedBackground(
    const std::optional<std::string>& background, const std::vector<std::optional<std::string>>& distinctFrom) const {
    std::optional<std::string> trimmed = bounded(background, maximumBackgroundCharacters);
    if (!trimmed || repeatsAny(*trimmed, distinctFrom)) return std::nullopt;
    return trimmed;
}

std::optional<ReconciliationValidationCode> WorkPresentationValidator::refusal(const WorkPresentation& presentation,
                                                                               Date now) const {
    if (!presentation.whoseMove) return ReconciliationValidationCode::unsupportedWhoseMove;
    if (presentation.state != WorkState::waiting) return std::nullopt;
    const std::optional<WorkBlocker>& blocker = presentation.blocker;
    if (*presentation.whoseMove == WhoseMove::me && (!blocker || blocker->kind != WorkBlockerKind::time)) {
        return ReconciliationValidationCode::waitingIsYourMove;
    }
    if (!blocker || !bounded(blocker->subject, maximumBlockerSubjectCharacters)) {
        return ReconciliationValidationCode::waitingWithoutBlocker;
    }
    if (blocker->kind != WorkBlockerKind::time) return std::nullopt;
    const std::optional<Date> until = blocker->untilDate();
    if (until && *until > now) return std::nullopt;
    return ReconciliationValidationCode::elapsedBlockerDate;
}

std::optional<WorkPresentation> WorkPresentationValidator::validated(const std::optional<WorkPresentation>& presentation,
                                                                     Date now) const {
    if (!presentation) return std::nullopt;
    const std::optional<std::string> summary = validatedSummary(presentation->summary, {});
    if (!summary || presentation->state == WorkState::later) return std::nullopt;
    if (!hasDistinctCopy({summary, presentation->detail, presentation->background})) return std::nullopt;
    if (refusal(*presentation, now)) return std::nullopt;

    const std::optional<std::string> detail = bounded(presentation->detail, maximumDetailCharacters);
    const std::optional<std::string> background = bounded(presentation->background, maximumBackgroundCharacters);
    if ((presentation->detail && !detail) || (presentation->background && !background)) return std::nullopt;

    WorkPresentation accepted = *presentation;
    accepted.summary = *summary;
    accepted.detail = detail;
    accepted.background = background;
    if (accepted.state != WorkState::waiting) accepted.blocker.reset();
    return accepted;
}

std::optional<WorkPresentation> WorkPresentationValidator::revisionKeepingPreviousState(
    const std::optional<WorkPresentation>& revised, const std::optional<WorkPresentation>& previous, Date now) const {
    if (!revised || !previous) return std::nullopt;
    if (refusal(*revised, now) != ReconciliationValidationCode::waitingIsYourMove) return std::nullopt;
    if (previous->state == WorkState::waiting && previous->whoseMove == WhoseMove::me) return std::nullopt;
    WorkPresentation rescued = *revised;
    rescued.state = previous->state;
    rescued.whoseMove = previous->whoseMove;
    rescued.blocker = previous->blocker;
    return validated(rescued, now);
}

}  // namespace tarvik
