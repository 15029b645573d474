#pragma once

// One narrow question about one background watch (is the watched task still running, finished,
// failed, or can it not be told?) and its decoded answer.

#include <optional>
#include <string>

#include "foundation/json.hpp"
#include "foundation/uuid.hpp"

namespace tarvik {

struct WatchCompletionRequest {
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
// and current text, each under its heading and inserted as it is (the instructions tell the model
// that the two texts are untrusted). Pure.
std::string prompt(const WatchCompletionRequest& request);

}  // namespace WatchCompletionPromptBuilder

namespace WatchCompletionResponseSchema {

// The draft-07 schema of the answer: exactly "verdict" (one of the four texts) and
// "announcement" (a text of at most 180 characters, or null). Made once; safe from any thread.
const std::string& data();

}  // namespace WatchCompletionResponseSchema

}  // namespace tarvik
