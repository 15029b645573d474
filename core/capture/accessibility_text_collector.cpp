#include "capture/accessibility_text_collector.hpp"

#include <algorithm>
#include <functional>

#include "capture/observation_text.hpp"
#include "foundation/text.hpp"

namespace tarvik {

int64_t AccessibilityTextCollector::characterCount(std::string_view text) {
    return static_cast<int64_t>(text::graphemeCount(text));
}

AccessibilityTextCollector::AccessibilityTextCollector(int64_t characterBudget)
    : budget_(std::max<int64_t>(1, characterBudget)) {}

std::optional<AccessibilityTextCollector::Range> AccessibilityTextCollector::append(const std::optional<std::string>& text) {
    if (used_ >= budget_ || !text) return std::nullopt;
    std::string repaired;
    const std::string_view trimmed = text::trimmingWhiteSpaceAndNewlines(*text, repaired);
    if (trimmed.empty()) return std::nullopt;
    // A reserved text takes its room back wherever it comes.
    if (const auto reserved = std::find_if(reservedTexts_.begin(), reservedTexts_.end(),
                                           [&](const auto& entry) { return entry.first == trimmed; });
        reserved != reservedTexts_.end()) {
        reserved_ -= reserved->second;
        reservedTexts_.erase(reserved);
    }
    const size_t hash = std::hash<std::string_view>{}(trimmed);
    if (const std::optional<size_t> known = spanOf(trimmed, hash)) {
        CaptureContext::Span& span = spans_[*known];
        if (span.kind != kind_) span.kind = CaptureContext::Kind::unknown;
        return std::nullopt;
    }
    const int64_t separator = spans_.empty() ? 0 : 1;
    const int64_t room = budget_ - used_ - separator - reserved_;
    if (room <= 0) return std::nullopt;
    std::string cut;
    std::string_view piece = trimmed;
    if (static_cast<int64_t>(trimmed.size()) > room) {  // bytes bound characters
        // Counting every character of a huge element only to cut it would cost its whole
        // length: the cut walks back from the end as far as the room reaches, and answers the
        // text whole only when it fits.
        cut = ObservationText::keepingNewest(trimmed, room);
        if (cut.size() != trimmed.size()) didCut_ = true;
        piece = cut;
    }
    // Trimmed in place only when ASCII, and then counted without asking again.
    const int64_t length =
        repaired.empty() ? static_cast<int64_t>(text::asciiGraphemeCount(piece)) : characterCount(piece);
    if (piece.empty()) return std::nullopt;
    const Range range{used_ + separator, length};
    if (separator) text_ += '\n';
    // The whole trimmed text is what a later text is compared with: where it went in uncut, the
    // joined text holds it already.
    const bool whole = piece.size() == trimmed.size();
    spanTexts_.push_back(whole ? SpanText{text_.size(), trimmed.size(), true}
                               : SpanText{cutTexts_.size(), trimmed.size(), false});
    text_ += piece;
    spanByText_.insert(hash, spans_.size(), [](size_t) { return false; });  // looked for above: none holds it
    spans_.push_back(CaptureContext::Span{.start = range.start, .length = range.length, .kind = kind_});
    used_ += separator + length;
    // Last: `trimmed` may lie in `repaired`, which this moves away.
    if (!whole) cutTexts_.push_back(repaired.empty() ? std::string(trimmed) : std::move(repaired));
    return range;
}

std::string_view AccessibilityTextCollector::spanText(size_t span) const {
    const SpanText& where = spanTexts_[span];
    if (!where.inText) return cutTexts_[where.offset];
    return std::string_view(text_).substr(where.offset, where.length);
}

std::optional<size_t> AccessibilityTextCollector::spanOf(std::string_view trimmed, size_t hash) const {
    return spanByText_.find(hash, [&](size_t span) { return spanText(span) == trimmed; });
}

void AccessibilityTextCollector::reserve(const std::optional<std::string>& text) {
    if (!text) return;
    std::string trimmed = text::trimmingWhiteSpaceAndNewlines(*text);
    if (trimmed.empty() || spanOf(trimmed, std::hash<std::string_view>{}(trimmed))) return;
    if (std::any_of(reservedTexts_.begin(), reservedTexts_.end(), [&](const auto& entry) { return entry.first == trimmed; }))
        return;
    // With its separator. At most half the budget in all, so the rest of the window is still read:
    // a text longer than its room which the walk does not reach keeps its newest part, as any cut
    // text does.
    const int64_t room = std::min(std::max<int64_t>(1, budget_ / 2) - reserved_, characterCount(trimmed) + 1);
    if (room <= 0) return;
    reserved_ += room;
    reservedTexts_.emplace_back(std::move(trimmed), room);
}

std::optional<AccessibilityTextCollector::Range> AccessibilityTextCollector::appendReserved() {
    if (reservedTexts_.empty()) return std::nullopt;
    const std::string text = reservedTexts_.front().first;
    return append(text);
}

}  // namespace tarvik
