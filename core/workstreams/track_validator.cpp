#include "workstreams/track_validator.hpp"

#include "foundation/text.hpp"

namespace tarvik {

std::optional<std::string> TrackValidator::validatedTitle(const std::optional<std::string>& title) const {
    if (!title) return std::nullopt;
    std::string trimmed = text::trimmingWhiteSpaceAndNewlines(*title);
    if (trimmed.empty() || text::graphemeCount(trimmed) > maximumTitleLength) return std::nullopt;
    return trimmed;
}

std::optional<std::string> TrackValidator::validatedSituation(const std::optional<std::string>& situation,
                                                              const std::string& title) const {
    if (!situation) return std::nullopt;
    std::string trimmed = text::trimmingWhiteSpaceAndNewlines(*situation);
    if (trimmed.empty() || text::graphemeCount(trimmed) > maximumSituationLength) return std::nullopt;
    if (text::comparisonForm(trimmed) == text::comparisonForm(title)) return std::nullopt;
    return trimmed;
}

}  // namespace tarvik
