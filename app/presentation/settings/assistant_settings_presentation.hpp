#pragma once

// Everything the Assistant tab shows, decided from one input record: each source's sentence and
// its tone, the masked keys, whether the model row and the key-usage section appear, and whether
// the Claude row may be chosen. Pure; the view draws what it is given.

#include <optional>
#include <string>
#include <variant>

#include "backends/api_key_checks.hpp"
#include "backends/assistant_model.hpp"
#include "backends/codex_installation.hpp"
#include "model/assistant_source.hpp"
#include "viewmodel/assistant_key_state.hpp"
#include "viewmodel/brain_discovery.hpp"
#include "viewmodel/codex_health_state.hpp"

namespace tarvik {

class AppViewModel;

// `good`: it works; `quiet`: information, or a check still running; `attention`: the person has
// to act.
enum class AssistantStatusTone { good, quiet, attention };

struct AssistantStatusLine {
    std::string text{};
    AssistantStatusTone tone = AssistantStatusTone::quiet;
    bool operator==(const AssistantStatusLine&) const = default;
};

// What an OpenRouter key has spent.
struct AssistantKeyUsage {
    struct Limited {
        std::string headline;
        // The spent part of the limit, 0 to 1.
        double fraction = 0;
        bool isNearLimit = false;
        std::string detail;
        bool operator==(const Limited&) const = default;
    };
    struct Unlimited {
        std::string usedSoFar;
        bool operator==(const Unlimited&) const = default;
    };
    std::variant<Limited, Unlimited> value;
    bool operator==(const AssistantKeyUsage&) const = default;

    // None for an absent, refused or unreachable status.
    static std::optional<AssistantKeyUsage> of(const std::optional<OpenRouterKeyStatus>& status);
};

struct AssistantSettingsInput {
    AssistantSource source = AssistantSource::chatGPT;
    CodexHealthState codexHealth{};
    // The last Codex call could not reach the model service, or got no answer in time.
    std::optional<CodexCallTrouble> codexCallTrouble{};
    std::optional<OpenRouterKeyStatus> lastReadKeyStatus{};
    AssistantSettingsStatus status{};
    // What the person set for reaching the model service that Tarvik does not use, and why.
    std::optional<std::string> unusedCodexServiceSettings{};
    // How the Codex tool in use said it is signed in, when it said.
    std::optional<CodexSignIn> codexSignIn{};
    AssistantModel openRouterModel = AssistantModel::luna;
    // The reset time's wording of a used-up ChatGPT plan; the view model's own when empty.
    std::string timeZone{};
    bool operator==(const AssistantSettingsInput&) const = default;
};

struct AssistantSettingsPresentation {
    AssistantSource source = AssistantSource::chatGPT;
    AssistantStatusLine chatGPT{};
    // The command that puts the Codex command-line tool right (install, update or sign in), shown
    // with a copy button; none while it is ready or still being checked.
    std::optional<std::string> chatGPTCommand{};
    AssistantKeyState keyState{};
    AssistantStatusLine key{};
    std::optional<std::string> maskedKey{};
    bool showsKeyNote = false;
    AssistantModel openRouterModel = AssistantModel::luna;
    AssistantModel shownModel = AssistantModel::luna;
    bool showsModelChoice = false;
    bool modelIsUnavailable = false;
    std::optional<AssistantKeyUsage> usage{};
    AssistantKeyState anthropicState{};
    AssistantStatusLine anthropic{};
    std::optional<std::string> maskedAnthropicKey{};
    bool canChooseAnthropic = false;
    bool showsAnthropicNote = false;
    bool operator==(const AssistantSettingsPresentation&) const = default;

    static AssistantSettingsPresentation of(const AssistantSettingsInput& input);
};

namespace AssistantSettingsCopy {

// OpenRouter's page for managing API keys, opened in the default browser.
inline constexpr std::string_view openRouterKeysURL = "https://openrouter.ai/settings/keys";
inline constexpr std::string_view codexLoginCommand = "codex login";
inline constexpr std::string_view codexInstallCommand = CodexInstallation::installCommand;
// What the install command needs, said beside it wherever it is shown.
inline constexpr std::string_view codexInstallNeeds = "It needs Node.js and npm (sudo apt install nodejs npm).";

// The input from the view model's published fields.
AssistantSettingsInput input(const AppViewModel& model);

}  // namespace AssistantSettingsCopy

}  // namespace tarvik
