#pragma once

// The person's settings and the application's own setup marks, saved inside the state file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/json.hpp"
#include "model/agent_connection.hpp"
#include "model/assistant_model.hpp"
#include "model/assistant_source.hpp"
#include "model/contact_ask_state.hpp"
#include "model/priority_line.hpp"

namespace tarvik {

namespace TarvikOnboarding {

// The version of the setup flow; raising it shows setup again to everyone who completed an
// older one.
inline constexpr int64_t currentVersion = 4;

}  // namespace TarvikOnboarding

namespace HistoryRetention {

// 30 and 60 are kept; every other number is 90.
int64_t normalizedDays(int64_t days);
// `now` minus the normalised number of days.
Date cutoff(int64_t days, Date now);

}  // namespace HistoryRetention

// Where the pet panel was last placed on the desktop.
struct PetPosition {
    double x = 0;
    double y = 0;
    // The screen that held most of the panel.
    std::optional<std::string> screenIdentifier{};

    static PetPosition decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;
    bool operator==(const PetPosition&) const = default;
};

// An application whose windows are never read.
struct BlockedApplication {
    std::optional<std::string> bundleIdentifier{};
    std::string displayName{};

    static BlockedApplication decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;
    bool operator==(const BlockedApplication&) const = default;
    auto operator<=>(const BlockedApplication&) const = default;
};

struct TarvikPreferences {
    bool petVisible = true;
    bool screenAwarenessConsented = false;
    std::optional<Date> observationPausedUntil{};
    std::optional<PetPosition> petPosition{};
    // Stored under "blockedApps".
    std::vector<BlockedApplication> blockedApplications{};
    // The canonical host of each blocked website, without repeats.
    std::vector<std::string> blockedDomains{};
    // 30, 60 or 90.
    int64_t historyRetentionDays = 90;
    std::optional<int64_t> onboardingCompletedVersion{};
    // The stored name of the setup step last reached.
    std::optional<std::string> onboardingLastStep{};
    // Any text is kept as read; see assistantSource().
    std::string assistantSourceRawValue = "chatgpt";
    std::optional<Date> firstRunGuideStartedAt{};
    std::optional<Date> firstRealRowSeenAt{};
    std::optional<bool> firstRunExampleRowsHidden{};
    bool assistantHasWorked = false;
    bool checksForUpdates = true;
    // Stored under "openRouterModel"; any text is kept as read.
    std::optional<std::string> openRouterModelRawValue{};
    std::optional<std::vector<AgentConnection>> agentConnections{};
    // Never an empty list: an empty list is held as absent.
    std::optional<std::vector<PriorityLine>> priorityLines{};
    std::optional<ContactAskState> contactAsk{};

    // The preferences of a fresh state; the retention number is normalised, everything the
    // arguments do not name starts absent.
    static TarvikPreferences make(bool petVisible, bool screenAwarenessConsented,
                                  std::optional<Date> observationPausedUntil, std::optional<PetPosition> petPosition,
                                  std::vector<BlockedApplication> blockedApplications,
                                  std::vector<std::string> blockedDomains, int64_t historyRetentionDays,
                                  std::optional<int64_t> onboardingCompletedVersion,
                                  std::optional<std::string> onboardingLastStep, std::string assistantSourceRawValue,
                                  bool assistantHasWorked, bool checksForUpdates);
    static TarvikPreferences fresh();

    // The priority lines, or none; assigning an empty list stores absent.
    std::vector<PriorityLine> priorities() const;
    void setPriorities(std::vector<PriorityLine> lines);

    // "key" and "anthropic" name their sources; every other text is ChatGPT.
    AssistantSource assistantSource() const;
    void setAssistantSource(AssistantSource source);

    // "haiku" is Haiku; absent or any other text is Luna.
    AssistantModel openRouterModel() const;
    void setOpenRouterModel(AssistantModel model);

    bool needsOnboarding() const;
    // The updater checks only once setup was completed, whatever version.
    bool mayCheckForUpdates() const;

    // The pause rule: false while a pause lasts; once its end has come, the pause is cleared
    // (so the caller compares the pause before and after to know whether to save).
    bool shouldCaptureObservations(Date now);

    // Strict except for the priority lines (unreadable lines left out and reported) and the
    // contact request (unreadable reads as absent, reported). A stored website rule the
    // parser refuses fails with "Invalid blocked website rule.".
    static TarvikPreferences decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;

    bool operator==(const TarvikPreferences&) const = default;
};

}  // namespace tarvik
