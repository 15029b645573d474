#include "memory/semantic_recall_service.hpp"

#include <algorithm>

#include "foundation/calendar.hpp"
#include "foundation/text.hpp"
#include "memory/recall_query.hpp"

namespace tarvik {

SemanticRecallService::SemanticRecallService(std::shared_ptr<SemanticRecallSourceProviding> source)
    : source_(std::move(source)) {}

std::vector<RecallSnippet> SemanticRecallService::recall(std::string_view text, Date now, int64_t limit) {
    const std::string trimmed = text::trimmingWhiteSpaceAndNewlines(text);
    if (trimmed.empty() || limit < 1) return {};
    const RecallQuery query = RecallQuery::make(trimmed, now, calendar::currentTimeZone());
    std::vector<RecallSnippet> candidates = source_->lexicalRecall(query, now, limit * 3);
    // An account that made the candidate list is never displaced by a message or a fact.
    std::stable_partition(candidates.begin(), candidates.end(),
                          [](const RecallSnippet& snippet) { return snippet.source == RecallSourceKind::account; });
    if (candidates.size() > static_cast<size_t>(limit)) candidates.resize(static_cast<size_t>(limit));
    return candidates;
}

}  // namespace tarvik
