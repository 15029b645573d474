#pragma once

// The Health tab's check-up: four rows (the assistant, screen reading, the keyboard shortcut,
// input monitoring), each with a state, one sentence, the buttons that fix it and, while it
// needs attention, a help page. Pure: the view model fills the input on every read.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "activity/observation_status.hpp"
#include "backends/codex_account_check.hpp"
#include "brain/runtime_snapshot.hpp"
#include "model/assistant_source.hpp"
#include "viewmodel/codex_health_state.hpp"

namespace tarvik {

class AppViewModel;

struct SettingsHealthInput {
    CodexHealthState codexHealth{};
    AssistantSource assistantSource = AssistantSource::chatGPT;
    // The last Codex call could not reach the model service, or got no answer in time.
    std::optional<CodexCallTrouble> codexCallTrouble{};
    // What the person set for reaching the model service that Tarvik does not use, and why.
    std::optional<std::string> unusedCodexServiceSettings{};
    // Where the ChatGPT application is installed; none when it is not.
    std::optional<std::string> chatGPTApplicationURL{};
    bool hasScreenAwarenessConsent = false;
    bool assistantHasWorked = false;
    ObservationStatus observationStatus{};
    std::optional<std::string> hotKeyErrorMessage{};
    CompanionInputActivityStatus inputActivityStatus = CompanionInputActivityStatus::permissionRequired;
    // The desktop's accessibility settings as a command (program and arguments); none when the
    // desktop has none installed.
    std::optional<std::vector<std::string>> accessibilitySettingsCommand{};
    // The session is Wayland's, which shows no application the keyboard and pointer of others.
    bool isWaylandSession = false;
    bool operator==(const SettingsHealthInput&) const = default;
};

// What this desktop session offers, read by the platform layer: the health rows and the setup
// window tell the person what works here.
struct SettingsHealthDesktop {
    std::optional<std::vector<std::string>> accessibilitySettingsCommand{};
    bool isWaylandSession = false;
    // A tray (StatusNotifierItem) host runs; stock GNOME has none.
    bool hasTrayHost = true;
};

enum class SettingsHealthState { healthy, waiting, needsAttention };

struct SettingsHealthAction {
    struct OpenApplication {
        std::string url;
        bool operator==(const OpenApplication&) const = default;
    };
    struct OpenLink {
        std::string url;
        bool operator==(const OpenLink&) const = default;
    };
    struct RecheckCodex {
        bool operator==(const RecheckCodex&) const = default;
    };
    struct ResumeObservation {
        bool operator==(const ResumeObservation&) const = default;
    };
    struct RequestInputMonitoring {
        bool operator==(const RequestInputMonitoring&) const = default;
    };
    // Asks for screen-reading access again, which switches the desktop's accessibility on.
    struct RequestAccessibility {
        bool operator==(const RequestAccessibility&) const = default;
    };
    // Starts the desktop's accessibility settings.
    struct OpenAccessibilitySettings {
        std::vector<std::string> command;
        bool operator==(const OpenAccessibilitySettings&) const = default;
    };
    std::variant<OpenApplication, OpenLink, RecheckCodex, ResumeObservation, RequestInputMonitoring,
                 RequestAccessibility, OpenAccessibilitySettings>
        value;
    bool operator==(const SettingsHealthAction&) const = default;
};

struct SettingsHealthButton {
    std::string title{};
    SettingsHealthAction action{};
    bool operator==(const SettingsHealthButton&) const = default;
};

struct SettingsHealthRow {
    std::string title{};
    SettingsHealthState state = SettingsHealthState::healthy;
    std::string sentence{};
    std::vector<SettingsHealthButton> buttons{};
    std::optional<std::string> helpLink{};
    bool operator==(const SettingsHealthRow&) const = default;
};

// What the person set for reaching the model service that the Codex brain in use does not pass
// on, and why; nothing for another brain or none.
std::optional<std::string> unusedCodexServiceSettings(const AppViewModel& model);
// How the Codex tool of the brain in use said it is signed in; nothing for another brain or none.
std::optional<CodexSignIn> codexSignIn(const AppViewModel& model);

namespace SettingsHealthRows {

// The product's help pages live under this origin's "/help/".
inline constexpr std::string_view helpOrigin = "https://tarvik.app";

// "Assistant", "Screen Reading", "Keyboard shortcut", "Input monitoring", in that order; `now`
// words the last read and a pause in `timeZone` (the person's when empty).
std::vector<SettingsHealthRow> rows(const SettingsHealthInput& input, Date now, const std::string& timeZone = {});
bool needsAttention(const std::vector<SettingsHealthRow>& rows);

// What works instead of the global shortcut in a Wayland session, which gives no program one.
inline constexpr std::string_view waylandShortcutSentence =
    "Wayland gives no app a global shortcut. Open Tarvik from the app launcher, or set a shortcut that runs "
    "tarvik in your desktop's keyboard settings.";

// The rows of what the view model publishes now on this desktop. Main thread only.
std::vector<SettingsHealthRow> rows(const AppViewModel& model, const SettingsHealthDesktop& desktop = {});

}  // namespace SettingsHealthRows

}  // namespace tarvik
