#include "brain_factories.hpp"

#include "backends/anthropic_transport.hpp"
#include "backends/openrouter_transport.hpp"

namespace tarvik {

namespace {

constexpr double discoveryCheckSeconds = 5;
constexpr double requestTimeoutSeconds = 300;
constexpr double terminationGraceSeconds = 2;
constexpr int modelCallsPerRequest = 2;

}  // namespace

BrainFactories::BrainFactories(Settings settings) : settings_(std::move(settings)) {
    if (!settings_.session) settings_.session = UncachedNetwork::session();
    if (settings_.openRouterOrigin.empty()) settings_.openRouterOrigin = std::string(OpenRouterTransport::defaultOrigin);
    if (settings_.anthropicOrigin.empty()) settings_.anthropicOrigin = std::string(AnthropicTransport::defaultOrigin);
}

CodexInstallation::CheckSite BrainFactories::codexSite(const std::filesystem::path& dataFolder) {
    return {dataFolder / "Codex", std::filesystem::temp_directory_path()};
}

CodexDiscoveryOutcome BrainFactories::discover(const Environment& environment, const CodexInstallation::CheckSite& site,
                                               std::stop_token stop) {
    return CodexInstallation::discoverReady(environment, std::nullopt, discoveryCheckSeconds, discoveryCheckSeconds, site,
                                            stop);
}

CodexHealthState BrainFactories::initialHealth(const CodexDiscoveryOutcome& outcome) {
    switch (outcome.kind) {
        case CodexDiscoveryOutcome::Case::ready: return CodexHealthState::Ready{};
        case CodexDiscoveryOutcome::Case::usageLimited: return CodexHealthState::UsageLimited{outcome.resetsAt};
        case CodexDiscoveryOutcome::Case::notInstalled: return CodexHealthState::NotInstalled{};
        case CodexDiscoveryOutcome::Case::signedOut: return CodexHealthState::SignedOut{};
        case CodexDiscoveryOutcome::Case::outdated: return CodexHealthState::CodexOutdated{};
        case CodexDiscoveryOutcome::Case::transientFailure: return CodexHealthState::Recovering{outcome.problem};
    }
    return CodexHealthState::Recovering{};
}

BrainDiscoveryResult BrainFactories::discoveryResult(const CodexDiscoveryOutcome& outcome) const {
    switch (outcome.kind) {
        case CodexDiscoveryOutcome::Case::ready:
            if (outcome.installation()) {
                return BrainDiscoveryResult::Ready{codexBrain(*outcome.installation(), outcome.signIn)};
            }
            return BrainDiscoveryResult::TransientFailure{};
        case CodexDiscoveryOutcome::Case::usageLimited: return BrainDiscoveryResult::UsageLimited{outcome.resetsAt};
        case CodexDiscoveryOutcome::Case::notInstalled: return BrainDiscoveryResult::NotInstalled{};
        case CodexDiscoveryOutcome::Case::signedOut: return BrainDiscoveryResult::SignedOut{};
        case CodexDiscoveryOutcome::Case::outdated: return BrainDiscoveryResult::CodexOutdated{};
        case CodexDiscoveryOutcome::Case::transientFailure: return BrainDiscoveryResult::TransientFailure{outcome.problem};
    }
    return BrainDiscoveryResult::TransientFailure{};
}

CodexBrain::Settings BrainFactories::brainSettings(bool withRecall) const {
    CodexBrain::Settings settings;
    if (withRecall) settings.recallProvider = settings_.recall;
    settings.requestTimeout = requestTimeoutSeconds;
    settings.terminationGrace = terminationGraceSeconds;
    settings.maximumModelCallsPerRequest = modelCallsPerRequest;
    if (const std::shared_ptr<CodexUsageLedger> ledger = settings_.usageLedger) {
        settings.usageObserver = [ledger](const CodexUsageRecord& record) { ledger->record(record); };
    }
    settings.temporaryRoot = settings_.temporaryRoot;
    settings.codexHome = settings_.codexHome;
    settings.keepsRollouts = settings_.keepsRollouts;
    settings.environment = settings_.environment;
    settings.sendsAnalytics = settings_.sendsAnalytics;
    return settings;
}

std::shared_ptr<CodexBrain> BrainFactories::codexBrain(const CodexInstallation& installation,
                                                       std::optional<CodexSignIn> signIn) const {
    CodexBrain::Settings settings = brainSettings(true);
    settings.signIn = signIn;
    return std::make_shared<CodexBrain>(CodexBrain::Codex{installation}, std::move(settings));
}

std::shared_ptr<CodexBrain> BrainFactories::openRouterBrain(std::string key, AssistantModel model, bool withRecall) const {
    return std::make_shared<CodexBrain>(
        CodexBrain::OpenRouter{std::move(key), settings_.session, model, settings_.openRouterOrigin},
        brainSettings(withRecall));
}

std::shared_ptr<CodexBrain> BrainFactories::keyBrain(std::string key, AssistantModel model) const {
    return openRouterBrain(std::move(key), model, true);
}

std::shared_ptr<CodexBrain> BrainFactories::anthropicBrain(std::string key) const {
    return std::make_shared<CodexBrain>(CodexBrain::Anthropic{std::move(key), settings_.session, settings_.anthropicOrigin},
                                        brainSettings(true));
}

std::exception_ptr BrainFactories::checkOpenRouterModel(std::string key, AssistantModel model, std::stop_token stop) const {
    try {
        openRouterBrain(std::move(key), model, false)->checkModel(stop);
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

OpenRouterKeyStore BrainFactories::openRouterKeyStore(const std::optional<std::string>& dataDirectory,
                                                      std::shared_ptr<SecretStore> keyring) {
    return OpenRouterKeyStore(OpenRouterKeyStore::account(dataDirectory), std::move(keyring));
}

AnthropicKeyStore BrainFactories::anthropicKeyStore(const std::optional<std::string>& dataDirectory,
                                                    std::shared_ptr<SecretStore> keyring) {
    return AnthropicKeyStore(OpenRouterKeyStore::account(dataDirectory), std::move(keyring));
}

}  // namespace tarvik
