#include "background/background_change_digest.hpp"

#include <algorithm>
#include <unordered_set>

#include "foundation/text.hpp"

namespace tarvik {
namespace {

bool isLineBreak(char32_t scalar) {
    return scalar == U'\n' || scalar == U'\v' || scalar == U'\f' || scalar == U'\r' || scalar == U'\u0085' ||
           scalar == U'\u2028' || scalar == U'\u2029';
}

// Newer changes first; ties by window id, then by id.
bool precedes(const BackgroundChangeDigestEntry& a, const BackgroundChangeDigestEntry& b) {
    if (a.changedAt != b.changedAt) return a.changedAt > b.changedAt;
    if (a.windowID != b.windowID) return a.windowID < b.windowID;
    return a.id < b.id;
}

}  // namespace

std::vector<std::string> BackgroundChangeDigestBuffer::normalizedLines(std::string_view text) {
    std::vector<std::string> kept;
    std::unordered_set<std::string> seen;
    const std::u32string scalars = text::scalars(text);
    size_t start = 0;
    for (size_t index = 0; index <= scalars.size(); ++index) {
        if (index < scalars.size() && !isLineBreak(scalars[index])) continue;
        std::string line = text::collapsingWhiteSpace(text::fromScalars(std::u32string_view(scalars).substr(start, index - start)));
        start = index + 1;
        if (line.empty() || !seen.insert(line).second) continue;
        kept.push_back(std::move(line));
    }
    return kept;
}

void BackgroundChangeDigestBuffer::record(const BackgroundWindowSnapshot& window,
                                          const std::optional<std::string>& previousText) {
    if (!window.observation) return;
    const Observation& observation = *window.observation;
    if (previousText && observation.sourceMetadata == ObservationSourceMetadata{} &&
        normalizedLines(*previousText) == normalizedLines(window.text)) {
        return;
    }
    BackgroundChangeDigestEntry entry{
        .id = observation.id,
        .windowID = window.id,
        .changedAt = observation.timestamp,
        .appName = text::prefixGraphemes(window.appName, maximumAppNameCharacters),
        .windowName = text::prefixGraphemes(window.windowName, maximumWindowNameCharacters),
    };
    latestEntryByWindowID_.insert_or_assign(entry.windowID, std::move(entry));
    trimStoredEntries();
}

std::vector<BackgroundChangeDigestEntry> BackgroundChangeDigestBuffer::orderedEntries() const {
    std::vector<BackgroundChangeDigestEntry> entries;
    entries.reserve(latestEntryByWindowID_.size());
    for (const auto& [windowID, entry] : latestEntryByWindowID_) entries.push_back(entry);
    std::sort(entries.begin(), entries.end(), precedes);
    return entries;
}

void BackgroundChangeDigestBuffer::trimStoredEntries() {
    if (latestEntryByWindowID_.size() <= maximumEntries) return;
    std::vector<BackgroundChangeDigestEntry> entries = orderedEntries();
    entries.resize(maximumEntries);
    latestEntryByWindowID_.clear();
    for (BackgroundChangeDigestEntry& entry : entries) {
        std::string windowID = entry.windowID;
        latestEntryByWindowID_.emplace(std::move(windowID), std::move(entry));
    }
}

std::vector<BackgroundChangeDigestEntry> BackgroundChangeDigestBuffer::digest() const {
    std::vector<BackgroundChangeDigestEntry> handedOut;
    size_t total = 0;
    std::vector<BackgroundChangeDigestEntry> entries = orderedEntries();
    if (entries.size() > maximumEntries) entries.resize(maximumEntries);
    for (BackgroundChangeDigestEntry& entry : entries) {
        const size_t count = text::graphemeCount(entry.promptLine());
        if (total + count > maximumTotalCharacterCount) continue;
        total += count;
        handedOut.push_back(std::move(entry));
    }
    return handedOut;
}

void BackgroundChangeDigestBuffer::consume(const std::set<std::string>& entryIDs) {
    std::erase_if(latestEntryByWindowID_, [&](const auto& item) { return entryIDs.count(item.second.id) > 0; });
}

}  // namespace tarvik
