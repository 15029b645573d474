#include "workstreams/workstream_span.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "capture/capture_privacy.hpp"
#include "foundation/text.hpp"
#include "memory/observation_delta.hpp"

namespace tarvik::WorkstreamSpan {
namespace {

struct ChainEntry {
    std::string fullText;
    int depth = 0;
};

bool isExcluded(const Observation& observation, const std::vector<BlockedApplication>& excluding) {
    const BlockedApplication application{.bundleIdentifier = observation.sourceMetadata.bundleIdentifier,
                                         .displayName = observation.appName};
    return CapturePrivacy::contains(application, excluding);
}

// The lines at j × (n − 1) ÷ (m − 1) for j = 0 … m − 1, rounded half to even.
std::vector<size_t> spreadIndices(size_t count, size_t wanted) {
    if (wanted == 1) return {0};
    std::vector<size_t> indices;
    indices.reserve(wanted);
    for (size_t j = 0; j < wanted; ++j) {
        const double position = static_cast<double>(j) * static_cast<double>(count - 1) /
                                static_cast<double>(wanted - 1);
        indices.push_back(static_cast<size_t>(std::nearbyint(position)));
    }
    return indices;
}

std::string joinedLines(const std::vector<std::string>& lines, const std::vector<size_t>& indices) {
    std::string out;
    for (size_t index : indices) {
        if (!out.empty()) out.push_back('\n');
        out += lines[index];
    }
    return out;
}

}  // namespace

std::string line(const Observation& observation, std::string_view shown, const PromptDates& dates) {
    std::string out = "[";
    dates.appendDateFormat(out, observation.timestamp);
    out.push_back(' ');
    out += observation.appName;
    out += " \u2014 ";
    out += text::collapsingWhiteSpace(observation.windowName);
    out += "] ";
    out += text::prefixScalars(text::collapsingWhiteSpace(shown), textLimit);
    return out;
}

Sample sampled(const std::vector<std::string>& lines) {
    const size_t count = lines.size();
    if (count == 0) return {};
    std::vector<size_t> sizes;
    sizes.reserve(count);
    size_t total = count - 1;
    size_t smallest = SIZE_MAX;
    for (const std::string& text : lines) {
        sizes.push_back(text::scalarCount(text));
        total += sizes.back();
        smallest = std::min(smallest, sizes.back());
    }
    std::vector<size_t> all(count);
    for (size_t index = 0; index < count; ++index) all[index] = index;
    if (total <= blockLimit) return {joinedLines(lines, all), count};

    for (size_t wanted = count - 1; wanted >= 1; --wanted) {
        // A selection of this many lines cannot fit: skip it without measuring.
        if (wanted * (smallest + 1) - 1 > blockLimit) continue;
        const std::vector<size_t> indices = spreadIndices(count, wanted);
        size_t size = wanted - 1;
        for (size_t index : indices) size += sizes[index];
        if (size <= blockLimit) return {joinedLines(lines, indices), wanted};
    }
    return {text::prefixScalars(lines.front(), blockLimit), 1};
}

std::optional<WorkstreamSpanInput> assemble(const std::vector<Observation>& observations, Date from, Date until,
                                            const std::vector<BlockedApplication>& excluding,
                                            const PromptDates& dates) {
    std::vector<const Observation*> kept;
    for (const Observation& observation : observations) {
        if (observation.timestamp < from || !(observation.timestamp < until)) continue;
        if (isExcluded(observation, excluding)) continue;
        kept.push_back(&observation);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Observation* left, const Observation* right) {
        if (left->timestamp != right->timestamp) return left->timestamp < right->timestamp;
        return left->id < right->id;
    });
    if (kept.empty()) return std::nullopt;

    std::map<std::string, ChainEntry> chains;
    std::vector<std::string> lines;
    lines.reserve(kept.size());
    for (const Observation* observation : kept) {
        const std::string key = observation->appName + "\u001F" + observation->windowName;
        auto [entry, isNew] = chains.try_emplace(key);
        std::optional<ObservationDelta::Encoded> delta;
        if (!isNew && entry->second.depth + 1 <= chainDepthLimit) {
            delta = ObservationDelta::encode(observation->text, entry->second.fullText);
        }
        if (delta) {
            lines.push_back(line(*observation, delta->changedText, dates));
            entry->second.depth += 1;
        } else {
            lines.push_back(line(*observation, observation->text, dates));
            entry->second.depth = 0;
        }
        entry->second.fullText = observation->text;
    }

    Sample sample = sampled(lines);
    return WorkstreamSpanInput{.start = from,
                               .end = until,
                               .text = std::move(sample.text),
                               .observationCount = static_cast<int64_t>(kept.size()),
                               .keptCount = static_cast<int64_t>(sample.kept)};
}

}  // namespace tarvik::WorkstreamSpan
