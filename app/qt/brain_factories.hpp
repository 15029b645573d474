#pragma once

// The brains the application makes: the Codex tool's after a discovery, the OpenRouter and the
// Anthropic key's, and the throw-away brain of a model check. Every brain is new (none is
// reused) and reports its usage to the one ledger of the data folder. Building a brain does no
// input or output; discovery and the model check block and run away from the main thread.

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "backends/api_key_store.hpp"
#include "backends/assistant_model.hpp"
#include "backends/codex_brain.hpp"
#include "backends/codex_installation.hpp"
#include "backends/codex_usage_ledger.hpp"
#include "foundation/environment.hpp"
#include "foundation/http.hpp"
#include "viewmodel/brain_discovery.hpp"
#include "viewmodel/codex_health_state.hpp"

namespace tarvik {

class BrainFactories {
public:
    struct Settings {
        std::shared_ptr<CodexUsageLedger> usageLedger{};
        // Handed to the Codex tool's children.
        Environment environment{};
        // Where the Codex calls' work folders go.
        std::filesystem::path temporaryRoot{};
        // Tarvik's own Codex home, sharing only the sign-in with the person's.
        std::filesystem::path codexHome{};
        bool keepsRollouts = false;
        std::shared_ptr<HttpSession> session{};
        // Answers the chat's look into history; none leaves the brains without it.
        std::shared_ptr<SemanticRecallProviding> recall{};
        // The API origins; tests point them at loopback.
        std::string openRouterOrigin{};
        std::string anthropicOrigin{};
        // This copy sends usage counts and crash reports.
        bool sendsAnalytics = false;
    };

    explicit BrainFactories(Settings settings);

    // Where the Codex tool runs for a data folder, its calls and its discovery alike: Tarvik's own
    // Codex home ("Codex" in the data folder) and the system's temporary folder.
    static CodexInstallation::CheckSite codexSite(const std::filesystem::path& dataFolder);
    // Blocking: finds a Codex tool that is signed in and usable, waiting at most 5 seconds for
    // its sign-in check and 5 for its account check, both run at `site`.
    static CodexDiscoveryOutcome discover(const Environment& environment, const CodexInstallation::CheckSite& site,
                                          std::stop_token stop = {});
    // The health the view model starts with for an outcome.
    static CodexHealthState initialHealth(const CodexDiscoveryOutcome& outcome);
    // What the view model's discovery learns from an outcome: a ready tool comes with a new brain.
    BrainDiscoveryResult discoveryResult(const CodexDiscoveryOutcome& outcome) const;

    std::shared_ptr<CodexBrain> codexBrain(const CodexInstallation& installation,
                                           std::optional<CodexSignIn> signIn = std::nullopt) const;
    std::shared_ptr<CodexBrain> keyBrain(std::string key, AssistantModel model) const;
    std::shared_ptr<CodexBrain> anthropicBrain(std::string key) const;
    // Blocking: asks OpenRouter once whether the key and model answer; the failure, or none.
    std::exception_ptr checkOpenRouterModel(std::string key, AssistantModel model, std::stop_token stop = {}) const;

    // The key stores of a data folder given by TARVIK_DATA_DIRECTORY (absent when unset).
    static OpenRouterKeyStore openRouterKeyStore(const std::optional<std::string>& dataDirectory,
                                                 std::shared_ptr<SecretStore> keyring);
    static AnthropicKeyStore anthropicKeyStore(const std::optional<std::string>& dataDirectory,
                                               std::shared_ptr<SecretStore> keyring);

private:
    CodexBrain::Settings brainSettings(bool withRecall) const;
    std::shared_ptr<CodexBrain> openRouterBrain(std::string key, AssistantModel model, bool withRecall) const;

    Settings settings_;
};

}  // namespace tarvik
