#include "memory/observation_recurrence_detector.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <unicode/uchar.h>

#include "activity/activity_context.hpp"
#include "capture/observation_text.hpp"
#include "foundation/text.hpp"
#include "memory/observation_change_detector.hpp"

namespace tarvik::ObservationRecurrenceDetector {

namespace {

constexpr size_t minimumTermLength = 4;
constexpr size_t minimumTerms = 40;
constexpr size_t minimumSharedTerms = 40;
constexpr double minimumContainment = 0.4;
constexpr size_t strongRareSharedTerms = 3;
constexpr size_t minimumWindowGroup = 3;

struct NearMatch {
    const Observation* observation;
    double containment;
    size_t distinctiveSharedCount;
    size_t sharedTermCount;
    size_t currentTermCount;
    size_t previousTermCount;
};

bool isLetterOrNumberScalar(char32_t scalar) {
    const auto category = static_cast<int32_t>(U_GET_GC_MASK(static_cast<UChar32>(scalar)));
    return (category & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// Walks the words (runs of letter or number characters) of the text, each lower-cased, with its
// length in characters.
template <class Visit>
void forEachWord(std::string_view text, Visit&& visit) {
    if (text::isAscii(text)) {
        std::string word;
        auto flush = [&] {
            if (!word.empty()) visit(word, word.size());
            word.clear();
        };
        for (const char c : text) {
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
                word += c;
            } else if (c >= 'A' && c <= 'Z') {
                word += static_cast<char>(c - 'A' + 'a');
            } else {
                flush();
            }
        }
        flush();
        return;
    }
    std::string word;
    size_t length = 0;
    auto flush = [&] {
        if (length > 0) {
            const std::string lowered = text::lowercased(word);
            visit(lowered, length);
        }
        word.clear();
        length = 0;
    };
    for (const std::string& character : text::graphemes(text)) {
        const std::u32string scalars = text::scalars(character);
        if (!scalars.empty() && isLetterOrNumberScalar(scalars.front())) {
            word += character;
            ++length;
        } else {
            flush();
        }
    }
    flush();
}

std::vector<std::string> uniqueTerms(std::string_view text, size_t limit = SIZE_MAX) {
    std::vector<std::string> terms;
    TermSet seen;
    forEachWord(text, [&](const std::string& word, size_t length) {
        if (terms.size() >= limit || length < minimumTermLength) return;
        if (seen.insert(word).second) terms.push_back(word);
    });
    return terms;
}

TermSet termSet(std::string_view text) {
    std::vector<std::string> terms = uniqueTerms(text);
    return TermSet(std::make_move_iterator(terms.begin()), std::make_move_iterator(terms.end()));
}

std::vector<std::string> nonEmptyLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) {
            std::string line = text::trimmingWhiteSpace(text.substr(start, end - start));
            if (!line.empty()) lines.push_back(std::move(line));
        }
        start = end + 1;
    }
    return lines;
}

std::vector<ObservationChangedSpan> changedSpans(const std::vector<std::string>& current,
                                                 const std::vector<std::string>& previous) {
    const size_t shorter = std::min(current.size(), previous.size());
    size_t prefix = 0;
    while (prefix < shorter && current[prefix] == previous[prefix]) ++prefix;
    size_t suffix = 0;
    while (suffix < shorter - prefix &&
           current[current.size() - 1 - suffix] == previous[previous.size() - 1 - suffix]) {
        ++suffix;
    }
    const auto currentCount = static_cast<int64_t>(current.size() - prefix - suffix);
    const auto previousCount = static_cast<int64_t>(previous.size() - prefix - suffix);
    if (currentCount == 0 && previousCount == 0) return {};
    return {ObservationChangedSpan{.currentStartLine = static_cast<int64_t>(prefix),
                                   .currentLineCount = currentCount,
                                   .previousStartLine = static_cast<int64_t>(prefix),
                                   .previousLineCount = previousCount}};
}

ObservationRecurrence build(const Observation& capture, const Observation& previous, ObservationRecurrence::Match match,
                            const NearMatch* overlap) {
    const std::vector<std::string> lines = nonEmptyLines(capture.text);
    ObservationRecurrence result{.observationID = capture.id,
                                 .previousObservationID = previous.id,
                                 .previouslySeenAt = previous.timestamp,
                                 .previousAppName = previous.appName,
                                 .previousWindowName = previous.windowName,
                                 .match = match,
                                 .lineCount = static_cast<int64_t>(lines.size())};
    if (match == ObservationRecurrence::Match::retrievalOverlap) {
        const std::vector<std::string> previousLines = nonEmptyLines(previous.text);
        const std::unordered_set<std::string> previousSet(previousLines.begin(), previousLines.end());
        for (const std::string& line : lines) {
            if (previousSet.contains(line)) continue;
            ++result.newLineCount;
            if (result.newLineSamples.size() < ObservationRecurrence::newLineSampleLimit) {
                result.newLineSamples.push_back(text::prefixGraphemes(line, ObservationRecurrence::newLineSampleLength));
            }
        }
        result.changedSpans = changedSpans(lines, previousLines);
    }
    if (overlap) {
        result.sharedTermCount = static_cast<int64_t>(overlap->sharedTermCount);
        result.currentTermCount = static_cast<int64_t>(overlap->currentTermCount);
        result.previousTermCount = static_cast<int64_t>(overlap->previousTermCount);
    }
    return result;
}

TermSet withoutChrome(const TermSet& terms, const std::map<std::string, TermSet>& chrome, const std::string& appKey) {
    const auto found = chrome.find(appKey);
    if (found == chrome.end() || found->second.empty()) return terms;
    TermSet result;
    for (const std::string& term : terms) {
        if (!found->second.contains(term)) result.insert(term);
    }
    return result;
}

bool isBetter(const NearMatch& a, const NearMatch& b) {
    if (a.observation->timestamp != b.observation->timestamp) return a.observation->timestamp > b.observation->timestamp;
    if (a.containment != b.containment) return a.containment > b.containment;
    return a.observation->id > b.observation->id;
}

const NearMatch& best(const std::vector<const NearMatch*>& matches) {
    const NearMatch* chosen = matches.front();
    for (const NearMatch* match : matches) {
        if (isBetter(*match, *chosen)) chosen = match;
    }
    return *chosen;
}

}  // namespace

std::vector<std::string> queryTerms(std::string_view text) {
    return uniqueTerms(text, ObservationRecurrencePolicy::maximumQueryTerms);
}

std::map<std::string, TermSet> applicationChrome(const std::vector<Observation>& candidates,
                                                 const std::vector<TermSet>& candidateTerms) {
    struct TermStatistics {
        size_t candidates = 0;
        std::unordered_set<std::string> contexts;
    };
    std::map<std::string, size_t> candidatesPerApplication;
    std::map<std::string, std::unordered_map<std::string, TermStatistics>> terms;
    for (size_t index = 0; index < candidates.size() && index < candidateTerms.size(); ++index) {
        const std::string application = ObservationText::normalize(candidates[index].appName);
        const std::string context = ActivityContext(candidates[index]).key;
        ++candidatesPerApplication[application];
        auto& statistics = terms[application];
        for (const std::string& term : candidateTerms[index]) {
            TermStatistics& entry = statistics[term];
            ++entry.candidates;
            entry.contexts.insert(context);
        }
    }
    std::map<std::string, TermSet> chrome;
    for (const auto& [application, count] : candidatesPerApplication) {
        if (count <= 2) continue;
        const auto threshold = static_cast<size_t>(std::ceil(static_cast<double>(count) * 0.8));
        TermSet& applicationChrome = chrome[application];
        for (const auto& [term, statistics] : terms[application]) {
            if (statistics.candidates >= threshold && statistics.contexts.size() > 1) applicationChrome.insert(term);
        }
    }
    return chrome;
}

std::optional<ObservationRecurrence> recurrence(const Observation& capture, const std::optional<Observation>& exactMatch,
                                                const std::vector<Observation>& allCandidates) {
    if (exactMatch) return build(capture, *exactMatch, ObservationRecurrence::Match::exact, nullptr);

    const size_t n = std::min(allCandidates.size(), ObservationRecurrencePolicy::maximumCandidateCount);
    const TermSet currentTerms = termSet(capture.text);
    if (currentTerms.size() < minimumTerms) return std::nullopt;

    std::vector<TermSet> candidateTerms;
    candidateTerms.reserve(n);
    std::unordered_map<std::string, size_t> documentFrequency;
    for (size_t index = 0; index < n; ++index) {
        candidateTerms.push_back(termSet(allCandidates[index].text));
        for (const std::string& term : candidateTerms.back()) ++documentFrequency[term];
    }
    const size_t rarityCeiling = n > 59 ? n / 20 : 3;
    const std::map<std::string, TermSet> chrome = applicationChrome(allCandidates, candidateTerms);
    const TermSet currentDistinctive =
        withoutChrome(currentTerms, chrome, ObservationText::normalize(capture.appName));
    if (currentDistinctive.size() < minimumTerms) return std::nullopt;

    std::vector<NearMatch> nearMatches;
    for (size_t index = 0; index < n; ++index) {
        const Observation& candidate = allCandidates[index];
        if (ObservationChangeDetector::isSameSource(capture, candidate)) continue;
        const TermSet distinctive =
            withoutChrome(candidateTerms[index], chrome, ObservationText::normalize(candidate.appName));
        size_t shared = 0;
        size_t rareShared = 0;
        for (const std::string& term : distinctive) {
            if (!currentDistinctive.contains(term)) continue;
            ++shared;
            if (documentFrequency[term] <= rarityCeiling) ++rareShared;
        }
        if (shared < minimumSharedTerms) continue;
        const double containment = static_cast<double>(shared) /
                                   static_cast<double>(std::min(currentDistinctive.size(), distinctive.size()));
        if (containment < minimumContainment) continue;
        nearMatches.push_back({&allCandidates[index], containment, rareShared, shared, currentDistinctive.size(),
                               distinctive.size()});
    }

    std::vector<const NearMatch*> strong;
    for (const NearMatch& match : nearMatches) {
        if (match.distinctiveSharedCount >= strongRareSharedTerms) strong.push_back(&match);
    }
    if (!strong.empty()) {
        const NearMatch& chosen = best(strong);
        return build(capture, *chosen.observation, ObservationRecurrence::Match::retrievalOverlap, &chosen);
    }

    std::map<std::string, std::vector<const NearMatch*>> byWindow;
    for (const NearMatch& match : nearMatches) byWindow[ActivityContext(*match.observation).key].push_back(&match);
    std::vector<const NearMatch*> pool;
    for (const auto& [window, members] : byWindow) {
        if (members.size() >= minimumWindowGroup) pool.insert(pool.end(), members.begin(), members.end());
    }
    if (pool.empty()) return std::nullopt;
    const NearMatch& chosen = best(pool);
    return build(capture, *chosen.observation, ObservationRecurrence::Match::retrievalOverlap, &chosen);
}

}  // namespace tarvik::ObservationRecurrenceDetector
