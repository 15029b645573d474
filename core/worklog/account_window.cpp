#include "worklog/account_window.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "capture/capture_privacy.hpp"
#include "capture/observation_text.hpp"
#include "foundation/calendar.hpp"
#include "foundation/linear_regex.hpp"
#include "foundation/regex.hpp"
#include "foundation/text.hpp"
#include "memory/observation_change_detector.hpp"
#include "sources/work_destination_candidates.hpp"
#include "worklog/account_input_bound.hpp"
#include "worklog/account_window_title.hpp"

namespace tarvik::AccountWindow {
namespace {

constexpr std::string_view labelSeparator = " \u00B7 ";

struct CounterPatterns {
    std::vector<LinearRegex> lines;
    Regex spinnerRemainder;
};

// Built once; each whole-line pattern is anchored so a match covers the whole trimmed line.
const CounterPatterns& counterPatterns() {
    static const CounterPatterns patterns = [] {
        const std::array<std::pair<const char*, bool>, 10> sources = {{
            {R"(\d[\d.,]*\s*%?)", false},
            {R"(\d+(?::\d{2})+)", false},
            {R"(\d+(?:[.,]\d+)?\s*(?:ms|s|sec|secs|m|min|mins|h|hr|hrs|d)(?:\s+\d+(?:[.,]\d+)?\s*(?:ms|s|sec|secs|m|min|mins|h|hr|hrs|d))*)",
             true},
            {R"(just\s+now)", true},
            {R"((?:synced\s+|generated\s+)?\d+(?:[.,]\d+)?\s*(?:s|m|h|d|seconds?|minutes?|mins?|hours?|hrs?|days?|weeks?)\s+ago)",
             true},
            {R"(\d[\d.,]*\s*[kmgt]?\s*(?:tokens?|b|bytes?)?)", true},
            {R"(context\s+[\d.,]+\s*[kmgt]?\s*\/\s*[\d.,]+\s*[kmgt]?\s*\(\s*\d+\s*%\s*\))", true},
            // "-" stands for a hyphen, an en dash or an em dash: lines are matched with both dashes
            // read as hyphens, which keeps every pattern in linear time.
            {R"((?:.*-\s*)?(?:high\s+)?memory\s+usage\s*-\s*[\d.,]+\s*[kmgt]?b)", true},
            {R"(usage:\s+.*)", true},
            {R"(resets\s+in\s+.*)", true},
        }};
        CounterPatterns built{.lines = {}, .spinnerRemainder = Regex(R"(\s*[\p{L}]+\s*…\s*\(.*\))")};
        for (const auto& [pattern, ignoringCase] : sources) {
            built.lines.emplace_back("^(?:" + std::string(pattern) + ")$",
                                     LinearRegexOptions{.caseInsensitive = ignoringCase});
        }
        return built;
    }();
    return patterns;
}

std::string formatted(Date date, std::string_view pattern, std::string_view timeZone) {
    return calendar::format(date, pattern, timeZone);
}

bool isExcluded(const Observation& observation, const std::vector<BlockedApplication>& excluding) {
    if (excluding.empty()) return false;
    const BlockedApplication application{.bundleIdentifier = observation.sourceMetadata.bundleIdentifier,
                                         .displayName = observation.appName};
    return CapturePrivacy::contains(application, excluding);
}

std::string fullBody(const std::string& page, const std::string& controls) {
    std::string body = text::prefixGraphemes(page, fullCaptureCharacterLimit);
    if (text::graphemeCount(page) > fullCaptureCharacterLimit) {
        body += "\n\u2026 (capture truncated at " + std::to_string(fullCaptureCharacterLimit) + " characters)";
    }
    if (!controls.empty()) {
        body += "\nWindow controls (tabs, toolbars, menus; not the page):\n";
        body += text::prefixGraphemes(controls, controlsCharacterLimit);
        if (text::graphemeCount(controls) > controlsCharacterLimit) {
            body += "\n\u2026 (controls cut at " + std::to_string(controlsCharacterLimit) + " characters)";
        }
    }
    return body;
}

std::optional<std::string> lineChanges(const ObservationChange& change) {
    std::vector<std::string> lines;
    if (!change.insertedLines.empty()) {
        lines.emplace_back("Added lines:");
        for (const auto& line : change.insertedLines) lines.push_back("+ " + line.text);
    }
    if (!change.removedLines.empty()) {
        lines.emplace_back("Removed lines:");
        for (const auto& line : change.removedLines) lines.push_back("- " + line.text);
    }
    if (lines.empty()) return std::nullopt;
    std::string body;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) body += '\n';
        body += lines[i];
    }
    return body;
}

// More than half of the longer text's lines were inserted or removed.
bool replacesPrevious(const ObservationChange& change, const Observation& current, const Observation& previous) {
    const size_t longer = std::max(text::newlinePieceCount(current.text), text::newlinePieceCount(previous.text));
    const size_t changed = std::max(change.insertedLines.size(), change.removedLines.size());
    return longer < 2 * changed;
}

bool isCountersOnly(const ObservationChange& change) {
    if (change.insertedLines.empty()) return false;
    for (const auto& line : change.insertedLines) {
        if (!isCounterLine(line.text)) return false;
    }
    for (const auto& line : change.removedLines) {
        if (!isCounterLine(line.text)) return false;
    }
    return true;
}

std::string windowHeader(Date from, Date until, std::string_view timeZone) {
    return "Window " + formatted(from, "HH:mm", timeZone) + " to " + formatted(until, "HH:mm", timeZone) +
           ", times in " + formatted(from, "zzz", timeZone);
}

std::string windowNote(size_t leftOut) {
    return std::to_string(leftOut) + " earlier screen block" + (leftOut == 1 ? " was" : "s were") +
           " left out to keep this window inside its size limit; repeated captures of a context already shown "
           "go first.";
}

std::string label(const Observation& capture, const std::string& time, const std::string& title,
                  const std::string& suffix) {
    std::vector<std::string_view> parts{time};
    const std::string id = "id=" + capture.id;
    parts.push_back(id);
    parts.push_back(capture.appName);
    if (!title.empty()) parts.push_back(title);
    const auto& url = capture.sourceMetadata.documentURL;
    if (url && !url->empty()) parts.push_back(*url);
    if (!suffix.empty()) parts.push_back(suffix);
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += labelSeparator;
        joined += parts[i];
    }
    return joined;
}

AccountInputBound::Entry entryFor(const Observation& capture, const Observation& current, const std::string& page,
                                  const std::string& controls, const Observation* previous, Date from,
                                  std::string_view timeZone) {
    const std::string title = AccountWindowTitle::normalize(capture.windowName);
    const std::string time = formatted(capture.timestamp, "HH:mm:ss", timeZone);
    AccountInputBound::Entry entry{.id = capture.id};
    if (previous == nullptr) {
        entry.label = label(capture, time, title, "");
        entry.body = fullBody(page, controls);
        return entry;
    }
    const bool previousBeforeWindow = previous->timestamp < from;
    const std::string since =
        previousBeforeWindow ? " since " + formatted(previous->timestamp, "HH:mm", timeZone) + ", before this window"
                             : "";
    entry.isRepeat = !previousBeforeWindow;
    const std::optional<ObservationChange> change = ObservationChangeDetector::change(current, *previous);
    if (!change) {
        entry.label = label(capture, time, title, "no change" + since);
    } else if (change->status == ObservationChange::Status::comparisonTooLarge ||
               replacesPrevious(*change, current, *previous)) {
        entry.label = label(capture, time, title, "replaced" + since);
        entry.body = fullBody(page, controls);
    } else if (isCountersOnly(*change)) {
        entry.label = label(capture, time, title, "only counters and timers changed" + since);
    } else {
        const std::string changes =
            previousBeforeWindow ? "changes" + since
                                 : "changes since " + formatted(previous->timestamp, "HH:mm:ss", timeZone);
        entry.label = label(capture, time, title, changes);
        entry.body = lineChanges(*change);
    }
    return entry;
}

std::vector<AccountLink> links(const std::vector<Observation>& captures) {
    std::vector<AccountLink> result;
    for (WorkDestinationCandidate& candidate : WorkDestinationCandidates::build(captures)) {
        AccountLink link{.url = std::move(candidate.url), .role = candidate.role, .label = std::move(candidate.label)};
        if (!candidate.sources.empty()) {
            link.appName = candidate.sources.front().appName;
            link.bundleIdentifier = candidate.sources.front().bundleIdentifier;
        }
        for (const auto& source : candidate.sources) link.sourceObservationIDs.push_back(source.observationID);
        result.push_back(std::move(link));
    }
    return result;
}

}  // namespace

std::string contextKey(const Observation& observation) {
    return ObservationText::contextKey(observation.appName, AccountWindowTitle::normalize(observation.windowName));
}

PageAndControls pageAndControls(const Observation& observation) {
    if (!observation.captureContext || observation.captureContext->spans.empty()) return {observation.text, ""};
    const std::vector<std::string> characters = text::graphemes(observation.text);
    const int64_t count = static_cast<int64_t>(characters.size());
    std::vector<bool> isControl(characters.size(), false);
    for (const CaptureContext::Span& span : observation.captureContext->spans) {
        if (span.start >= count || span.length <= 0) continue;
        const int64_t lower = std::max<int64_t>(span.start, 0);
        const int64_t upper = static_cast<int64_t>(
            std::min(static_cast<__int128>(span.start) + span.length, static_cast<__int128>(count)));
        for (int64_t i = lower; i < upper; ++i) {
            isControl[static_cast<size_t>(i)] = span.kind == CaptureContext::Kind::surroundingUI;
        }
    }

    std::vector<std::string> pageLines;
    std::vector<std::string> controlLines;
    std::string pageLine;
    std::string controlLine;
    bool lineHeldControl = false;
    const auto endLine = [&] {
        if (!text::trimmingWhiteSpaceAndNewlines(controlLine).empty()) controlLines.push_back(controlLine);
        if (!lineHeldControl || !text::trimmingWhiteSpaceAndNewlines(pageLine).empty()) pageLines.push_back(pageLine);
        pageLine.clear();
        controlLine.clear();
        lineHeldControl = false;
    };
    for (size_t i = 0; i < characters.size(); ++i) {
        if (characters[i] == "\n") {
            endLine();
        } else if (isControl[i]) {
            controlLine += characters[i];
            lineHeldControl = true;
        } else {
            pageLine += characters[i];
        }
    }
    endLine();

    const auto joined = [](const std::vector<std::string>& lines) {
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) text += '\n';
            text += lines[i];
        }
        return text;
    };
    return {joined(pageLines), joined(controlLines)};
}

bool isCounterLine(std::string_view line) {
    const std::string trimmed = text::trimmingWhiteSpaceAndNewlines(line);
    if (trimmed.empty()) return false;
    const CounterPatterns& patterns = counterPatterns();
    const std::u32string first = text::scalars(text::prefixScalars(trimmed, 1));
    if (AccountWindowTitle::isStatusGlyph(first.front())) {
        const std::string rest = trimmed.substr(text::prefixScalars(trimmed, 1).size());
        try {
            if (patterns.spinnerRemainder.matchesWhole(rest)) return true;
        } catch (const std::exception&) {
            // A pattern that fails to run counts as no match.
        }
    }
    // En and em dashes are E2 80 93 and E2 80 94 in UTF-8.
    std::string dashesAsHyphens;
    dashesAsHyphens.reserve(trimmed.size());
    for (size_t i = 0; i < trimmed.size(); ++i) {
        if (trimmed.compare(i, 3, "\u2013") == 0 || trimmed.compare(i, 3, "\u2014") == 0) {
            dashesAsHyphens += '-';
            i += 2;
        } else {
            dashesAsHyphens += trimmed[i];
        }
    }
    const LinearText decoded(dashesAsHyphens);
    for (const LinearRegex& pattern : patterns.lines) {
        try {
            if (pattern.isMatch(decoded)) return true;
        } catch (const std::exception&) {
        }
    }
    return false;
}

std::optional<AccountWindowInput> assemble(const std::vector<Observation>& observations, Date from, Date until,
                                           const std::vector<Observation>& earlier, std::string_view timeZone,
                                           const std::vector<BlockedApplication>& excluding) {
    std::vector<Observation> captures;
    for (const Observation& observation : observations) {
        if (observation.timestamp >= from && observation.timestamp < until && !isExcluded(observation, excluding)) {
            captures.push_back(observation);
        }
    }
    std::stable_sort(captures.begin(), captures.end(), [](const Observation& a, const Observation& b) {
        if (a.timestamp != b.timestamp) return a.timestamp < b.timestamp;
        return a.id < b.id;
    });
    if (captures.empty()) return std::nullopt;

    // What the next capture of each screen is compared with, starting from the latest capture
    // of that screen before the window.
    std::map<std::string, Observation> previousByScreen;
    for (const Observation& observation : earlier) {
        if (observation.timestamp >= from || isExcluded(observation, excluding)) continue;
        const std::string key = contextKey(observation);
        const auto found = previousByScreen.find(key);
        if (found != previousByScreen.end() && !(observation.timestamp > found->second.timestamp)) continue;
        Observation baseline = observation;
        baseline.text = pageAndControls(observation).page;
        previousByScreen.insert_or_assign(key, std::move(baseline));
    }

    std::vector<AccountInputBound::Entry> entries;
    entries.reserve(captures.size());
    for (const Observation& capture : captures) {
        PageAndControls split = pageAndControls(capture);
        Observation current = capture;
        current.text = split.page;
        const std::string key = contextKey(capture);
        const auto previous = previousByScreen.find(key);
        entries.push_back(entryFor(capture, current, split.page, split.controls,
                                   previous == previousByScreen.end() ? nullptr : &previous->second, from, timeZone));
        previousByScreen.insert_or_assign(key, std::move(current));
    }

    AccountInputBound::Bounded bounded =
        AccountInputBound::bound(windowHeader(from, until, timeZone), entries, windowNote);
    return AccountWindowInput{.start = from,
                              .end = until,
                              .text = std::move(bounded.text),
                              .sourceIDs = std::move(bounded.sourceIDs),
                              .links = links(captures)};
}

}  // namespace tarvik::AccountWindow
