#pragma once

// One narrow question about one background watch (is the watched task still running, finished,
// failed, or can it not be told?) and its decoded answer.

#include <optional>
#include <string>

#include "background/background_task_watch.hpp"
#include "capture/background_observation_batch.hpp"
#include "foundation/json.hpp"
#include "foundation/uuid.hpp"

namespace tarvik {

struct WatchCompletionRequest {
    static constexpr size_t maximumTextCharacters = 8000;

    Uuid watchID{};
    std::string appName{};
    std::string windowName{};
    std::string taskDescription{};
    std::string completionQuestion{};
    // The watch's last checked text and the window's current text, each capped at 8,000
    // characters by whoever builds the request.
    std::string previousText{};
    std::string currentText{};

    bool operator==(const WatchCompletionRequest&) const = default;

    // The check of `watch` against the window just read: the names from the window, capped as a
    // watch caps them (80 and 120 characters), the task and question from the watch, and both
    // texts capped at 8,000 characters.
    static WatchCompletionRequest make(const BackgroundTaskWatch& watch, const BackgroundWindowSnapshot& currentWindow);
};

enum class WatchCompletionVerdict { stillRunning, finished, failed, cantTell };
TARVIK_ENUM_NAMES(WatchCompletionVerdict,
                  {WatchCompletionVerdict::stillRunning, "still_running"},
                  {WatchCompletionVerdict::finished, "finished"},
                  {WatchCompletionVerdict::failed, "failed"},
                  {WatchCompletionVerdict::cantTell, "cant_tell"});

struct WatchCompletionResponse {
    WatchCompletionVerdict verdict = WatchCompletionVerdict::cantTell;
    std::optional<std::string> announcement{};

    // "verdict" required; "announcement" missing or null is absent. Nothing else is checked.
    static WatchCompletionResponse decode(const JsonReader& reader);
    // Writes "announcement" only when present.
    Json encode(const JsonEncoder& encoder) const;
    bool operator==(const WatchCompletionResponse&) const = default;
};

namespace WatchCompletionPromptBuilder {

// The fixed instructions, then the application, window, task, completion question, previous text
// and current text, each under its heading. What was read from the window (its application and
// title and both texts) is defused and fenced as untrusted evidence, so it can neither pose as
// instructions nor close its block; the task and question are the task pass's own words. Pure.
std::string prompt(const WatchCompletionRequest& request);

}  // namespace WatchCompletionPromptBuilder

// The sentence a finished or failed check leaves: the announcement with its white space
// collapsed, cut to 180 characters; without a usable one, the watch's task without end
// punctuation or spaces, then " finished." or " failed.".
std::string validatedWatchAnnouncement(const std::optional<std::string>& announcement, const BackgroundTaskWatch& watch,
                                       const WatchCompletionResponse& response);

// The verdict fact of a check that ended the watch with `outcome`; `watch` is the watch as
// refreshed by the check.
WatchVerdictFact watchVerdictFact(const BackgroundTaskWatch& watch, WatchVerdictOutcome outcome,
                                  const WatchCompletionResponse& response, Date recordedAt);

namespace WatchCompletionResponseSchema {

// The draft-07 schema of the answer: exactly "verdict" (one of the four texts) and
// "announcement" (a text of at most 180 characters, or null). Made once; safe from any thread.
const std::string& data();

}  // namespace WatchCompletionResponseSchema

}  // namespace tarvik
