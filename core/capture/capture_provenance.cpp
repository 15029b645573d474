#include "capture/capture_provenance.hpp"

#include <functional>
#include <string_view>

#include "capture/observation_redaction.hpp"
#include "foundation/hashed_index_set.hpp"
#include "foundation/text.hpp"
#include "sources/observation_source_url_validator.hpp"
#include "sources/observation_url_extractor.hpp"

namespace tarvik::CaptureProvenance {
namespace {

bool isDropped(std::string_view text) { return ObservationRedaction::redact(text).dropReason.has_value(); }

// The text and every address and label joined, masked as one.
bool probeIsDropped(const AccessibilityWindowContent& content, std::string_view redactedText,
                    std::optional<std::string_view> maskedFrom) {
    std::string addresses;
    auto append = [&](const std::optional<std::string>& part) {
        if (!part) return;
        if (!addresses.empty()) addresses += '\n';
        addresses += *part;
    };
    append(content.documentURL);
    for (const ObservationLink& link : content.links) {
        append(link.url);
        append(link.label);
    }
    // Without addresses the joined text is the masked text and a line feed, which masks as the text
    // does: where masking left the text as it was, it has just passed this very check, and the
    // second pass over a whole window's text is spared.
    if (addresses.empty() && maskedFrom && *maskedFrom == redactedText) return false;
    std::string probe(redactedText);
    probe += '\n';
    probe += addresses;
    return isDropped(probe);
}

std::optional<std::string> maskedLabel(const std::optional<std::string>& label) {
    if (!label) return std::nullopt;
    return text::prefixGraphemes(ObservationRedaction::redact(*label).text, ObservationSourceMetadata::maximumLabelCharacters);
}

std::vector<ObservationTextBlock> keptTextBlocks(const AccessibilityWindowContent& content, std::string_view redactedText) {
    std::vector<ObservationTextBlock> kept;
    // Blocks point into the text as read; they only fit text that was kept exactly.
    if (redactedText != content.text) return kept;
    const auto characters = static_cast<int64_t>(text::graphemeCount(redactedText));
    // The blocks met, by their place in the read: a read holds a few hundred blocks, and a set of
    // nodes spent an allocation on each.
    const std::vector<ObservationTextBlock>& blocks = content.textBlocks;
    HashedIndexSet seenIDs;
    seenIDs.reserve(blocks.size());
    kept.reserve(blocks.size());
    for (size_t index = 0; index < blocks.size(); ++index) {
        const ObservationTextBlock& block = blocks[index];
        if (block.start < 0 || block.length < 1 || block.start > characters - block.length) continue;
        const auto sameID = [&](size_t seen) { return blocks[seen].localID == block.localID; };
        if (!seenIDs.insert(std::hash<std::string_view>{}(block.localID), index, sameID).second) continue;
        ObservationTextBlock copy = block;
        if (block.label) {
            const ObservationRedaction::Outcome masked = ObservationRedaction::redact(*block.label);
            if (masked.dropReason) continue;
            copy.label = text::prefixGraphemes(masked.text, ObservationSourceMetadata::maximumLabelCharacters);
        }
        kept.push_back(std::move(copy));
    }
    return kept;
}

}  // namespace

std::optional<ObservationSourceMetadata> safeSourceMetadata(const FrontmostApplicationContext& context,
                                                            const AccessibilityWindowContent& content,
                                                            std::string_view redactedText,
                                                            std::optional<std::string_view> maskedFrom) {
    if (probeIsDropped(content, redactedText, maskedFrom)) return std::nullopt;

    bool unsafe = false;
    std::vector<ObservationLink> links;
    for (const ObservationLink& link : content.links) {
        if (link.label && isDropped(*link.label)) {
            unsafe = true;
            continue;
        }
        const ObservationRedaction::Outcome maskedURL = ObservationRedaction::redact(link.url);
        if (maskedURL.dropReason) {
            unsafe = true;
            continue;
        }
        if (maskedURL.text != link.url) continue;
        std::optional<std::string> validated = ObservationSourceURLValidator::validate(link.url);
        if (!validated) continue;
        links.push_back(ObservationLink{std::move(*validated), maskedLabel(link.label), link.origin});
    }
    for (std::string& address : ObservationURLExtractor::literalURLs(redactedText)) {
        links.push_back(ObservationLink{std::move(address), std::nullopt, ObservationLinkOrigin::literalText});
    }
    if (unsafe) return std::nullopt;

    std::optional<std::string> documentURL;
    if (content.documentURL) {
        const ObservationRedaction::Outcome masked = ObservationRedaction::redact(*content.documentURL);
        if (masked.dropReason) return std::nullopt;
        if (masked.text == *content.documentURL) documentURL = ObservationSourceURLValidator::validate(*content.documentURL);
    }

    const ObservationSourceMetadata addresses =
        ObservationSourceMetadata::bounded(context.bundleIdentifier, std::move(documentURL), links);
    std::vector<ObservationTextBlock> blocks = keptTextBlocks(content, redactedText);
    const bool blocksTruncated = content.textBlocksTruncated || blocks.size() < content.textBlocks.size();
    return ObservationSourceMetadata::make(
        addresses.bundleIdentifier, addresses.documentURL, addresses.links,
        addresses.linksTruncated || content.linksTruncated,
        ObservationSourceIdentity{context.processIdentifier, context.processStartedAt, content.windowIdentifier},
        std::move(blocks), blocksTruncated);
}

}  // namespace tarvik::CaptureProvenance
