#pragma once

// The records of a background task watch: the watch itself, its short runtime form, the
// proposal and the stop change as model answers carry them, and the verdict fact kept in the
// state.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/json.hpp"

namespace tarvik {

// One long-running task watched in a background window. Lives only in memory (and inside the
// undo payload of a stop); it has no JSON form.
struct BackgroundTaskWatch {
    static constexpr size_t maximumAppNameCharacters = 80;
    static constexpr size_t maximumWindowNameCharacters = 120;
    static constexpr size_t maximumTaskDescriptionCharacters = 160;
    static constexpr size_t maximumCompletionQuestionCharacters = 240;
    static constexpr size_t maximumCheckedTextCharacters = 8000;

    Uuid id{};
    // The background change the proposal named.
    std::string sourceEventID{};
    // The watched window as the background sweep reports it.
    std::string windowID{};
    int32_t processIdentifier = 0;
    std::string appName{};
    std::string windowName{};
    std::string taskDescription{};
    std::string completionQuestion{};
    std::optional<Uuid> relatedThreadID{};
    Date createdAt{};
    // When the watch gives up; absent means no time limit.
    std::optional<Date> deadline{};
    std::string lastCheckedText{};

    // An empty watch; watches are made by `make`, which caps their texts.
    BackgroundTaskWatch() = default;

    // A watch with its texts capped (80, 120, 160, 240 and 8,000 characters) and, when
    // `expectedMinutes` is given, a deadline that many minutes after `createdAt` (not clamped).
    static BackgroundTaskWatch make(Uuid id, std::string sourceEventID, std::string windowID,
                                    int32_t processIdentifier, std::string_view appName, std::string_view windowName,
                                    std::string_view taskDescription, std::string_view completionQuestion,
                                    std::optional<Uuid> relatedThreadID, Date createdAt,
                                    std::optional<int64_t> expectedMinutes, std::string_view lastCheckedText);

    bool operator==(const BackgroundTaskWatch&) const = default;
};

// The short form of an active watch, as the runtime state, the health snapshot and the chat
// prompt list it.
struct BackgroundWatchRuntimeItem {
    Uuid id{};
    std::string appName{};
    std::string windowName{};
    std::string taskDescription{};

    static BackgroundWatchRuntimeItem of(const BackgroundTaskWatch& watch);

    bool operator==(const BackgroundWatchRuntimeItem&) const = default;
};

// One watch a task pass asks for. The four texts are required; the two optionals may be
// missing or null and are left out when absent.
struct BackgroundWatchProposal {
    std::string eventID{};
    std::string windowID{};
    std::string taskDescription{};
    std::string completionQuestion{};
    std::optional<int64_t> expectedMinutes{};
    std::optional<std::string> relatedThreadID{};

    static BackgroundWatchProposal decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;

    bool operator==(const BackgroundWatchProposal&) const = default;
};

enum class BackgroundWatchChangeAction { stop };
TARVIK_ENUM_NAMES(BackgroundWatchChangeAction, {BackgroundWatchChangeAction::stop, "stop"});

// One change to an existing watch from a chat answer; `id` is the watch id's text.
struct BackgroundWatchChange {
    std::string id{};
    BackgroundWatchChangeAction action = BackgroundWatchChangeAction::stop;

    static BackgroundWatchChange decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;

    bool operator==(const BackgroundWatchChange&) const = default;
};

enum class WatchVerdictOutcome { finished, failed };
TARVIK_ENUM_NAMES(WatchVerdictOutcome, {WatchVerdictOutcome::finished, "finished"}, {WatchVerdictOutcome::failed, "failed"});

// The fields of a verdict fact as given; a WatchVerdictFact is made from them.
struct WatchVerdictFactFields {
    Uuid id{};
    Uuid watchID{};
    std::optional<Uuid> relatedThreadID{};
    std::string taskDescription{};
    std::string appName{};
    std::string windowName{};
    WatchVerdictOutcome outcome = WatchVerdictOutcome::finished;
    std::string outcomeSentence{};
    Date recordedAt{};

    bool operator==(const WatchVerdictFactFields&) const = default;
};

// The lasting record of a watch that ended with a verdict, kept in the state.
struct WatchVerdictFact : WatchVerdictFactFields {
    // The most facts the state keeps.
    static constexpr size_t storedLimit = 12;
    static constexpr size_t maximumOutcomeSentenceCharacters = 180;

    WatchVerdictFact() = default;
    // Stores the fields as given, the texts capped: the task description at 160 characters, the
    // application name at 80, the window name at 120 and the outcome sentence at 180.
    explicit WatchVerdictFact(WatchVerdictFactFields fields);

    // Reading keeps stored texts as they are.
    static WatchVerdictFact decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;

    bool operator==(const WatchVerdictFact&) const = default;
};

}  // namespace tarvik
