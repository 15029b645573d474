// The assistant source and its keys, finding a working brain for it, and the published health.

#include <algorithm>
#include <array>
#include <coroutine>

#include "backends/anthropic_transport.hpp"
#include "backends/codex_brain_error.hpp"
#include "backends/openrouter_transport.hpp"
#include "foundation/http.hpp"
#include "foundation/log.hpp"
#include "foundation/text.hpp"
#include "viewmodel/app_view_model.hpp"
#include "viewmodel/brain_discovery_services.hpp"
#include "viewmodel/thrown_error.hpp"

namespace tarvik {

// The one running discovery; every caller meanwhile waits for its result.
struct BrainDiscoveryRun {
    std::stop_source stop;
    std::optional<BrainDiscoveryResult> result;
    std::vector<std::coroutine_handle<>> waiters;
};

namespace {

constexpr std::array<double, 6> retryDelays{30, 60, 120, 240, 480, 900};
// The lines that say what to do about the Codex tool, one wording for the status and the health.
std::string codexLine(CodexHealthState health) { return *AppViewModel::actionableCodexMessage(health); }
constexpr std::string_view keyMissingLine = "No key added.";
constexpr std::string_view keyRejectedLine = "The key does not work.";
constexpr std::string_view noCreditLine = "The key has no credit left. Tarvik has stopped thinking.";
constexpr std::string_view bothBlockedLine =
    "This key cannot use GPT-6 Luna or Claude Haiku 5.5. Change the key's rules at OpenRouter.";

AssistantModel otherModel(AssistantModel model) {
    return model == AssistantModel::luna ? AssistantModel::haiku : AssistantModel::luna;
}

const OpenRouterError* asOpenRouterError(const std::exception_ptr& error) { return thrownAs<OpenRouterError>(error); }

bool isModelProblem(const OpenRouterError* error) {
    return error && (error->kind() == OpenRouterError::Case::modelBlocked ||
                     error->kind() == OpenRouterError::Case::modelRemoved);
}

// The stored key; `failed` when the keyring could not be read.
std::optional<std::string> readKey(const std::shared_ptr<OpenRouterKeyStoring>& store, bool& failed) {
    failed = false;
    if (!store) return std::nullopt;
    try {
        return store->read();
    } catch (...) {
        failed = true;
        return std::nullopt;
    }
}

std::exception_ptr checkModel(const BrainDiscoveryServices& services, const std::string& key, AssistantModel model,
                              std::stop_token stop) {
    if (!services.checkOpenRouterModel) return nullptr;
    try {
        return services.checkOpenRouterModel(key, model, stop);
    } catch (...) {
        return std::current_exception();
    }
}

BrainDiscoveryResult discoverAnthropic(const BrainDiscoveryServices& services, std::stop_token stop) {
    bool failed = false;
    const std::optional<std::string> key = readKey(services.anthropicKeyStore, failed);
    if (failed) return BrainDiscoveryResult::TransientFailure{};
    if (!key) return BrainDiscoveryResult::KeyMissing{};
    if (!services.keyStatusSession) return BrainDiscoveryResult::TransientFailure{};
    switch (AnthropicKey::status(*key, *services.keyStatusSession, services.anthropicOrigin, stop)) {
        case AnthropicKeyStatus::works:
            if (!services.makeAnthropicBrain) return BrainDiscoveryResult::TransientFailure{};
            return BrainDiscoveryResult::AnthropicReady{services.makeAnthropicBrain(*key)};
        case AnthropicKeyStatus::rejected: return BrainDiscoveryResult::KeyRejected{};
        case AnthropicKeyStatus::unreachable: break;
    }
    return BrainDiscoveryResult::TransientFailure{};
}

BrainDiscoveryResult discoverOpenRouter(const BrainDiscoveryServices& services, AssistantModel model,
                                        std::stop_token stop) {
    bool failed = false;
    const std::optional<std::string> key = readKey(services.keyStore, failed);
    if (failed) return BrainDiscoveryResult::TransientFailure{};
    if (!key) return BrainDiscoveryResult::KeyMissing{};
    if (!services.keyStatusSession) return BrainDiscoveryResult::TransientFailure{};
    const OpenRouterKeyStatus status =
        OpenRouterKey::status(*key, *services.keyStatusSession, services.openRouterOrigin, stop);
    if (status.kind == OpenRouterKeyStatus::Case::rejected) return BrainDiscoveryResult::KeyRejected{};
    if (status.kind == OpenRouterKeyStatus::Case::unreachable) return BrainDiscoveryResult::TransientFailure{};
    if (status.remaining && *status.remaining <= 0) return BrainDiscoveryResult::KeyNoCredit{status};

    const std::exception_ptr error = checkModel(services, *key, model, stop);
    if (!error) {
        if (!services.makeKeyBrain) return BrainDiscoveryResult::TransientFailure{};
        return BrainDiscoveryResult::KeyReady{services.makeKeyBrain(*key, model), status};
    }
    const OpenRouterError* openRouter = asOpenRouterError(error);
    if (!openRouter || openRouter->kind() == OpenRouterError::Case::serviceUnreachable) {
        return BrainDiscoveryResult::TransientFailure{};
    }
    if (openRouter->kind() == OpenRouterError::Case::keyRejected) return BrainDiscoveryResult::KeyRejected{};
    if (openRouter->kind() == OpenRouterError::Case::noCredit) return BrainDiscoveryResult::KeyNoCredit{status};

    if (isModelProblem(asOpenRouterError(checkModel(services, *key, otherModel(model), stop)))) {
        return BrainDiscoveryResult::KeyModelUnavailable{OpenRouterModelProblem::bothBlocked(), status};
    }
    const OpenRouterModelProblem problem = openRouter->kind() == OpenRouterError::Case::modelBlocked
                                               ? OpenRouterModelProblem::blocked(model)
                                               : OpenRouterModelProblem::removed(model);
    return BrainDiscoveryResult::KeyModelUnavailable{problem, status};
}

// One discovery for the source, blocking; never throws.
BrainDiscoveryResult discover(const BrainDiscoveryServices& services, AssistantSource source, AssistantModel model,
                              std::stop_token stop) {
    try {
        switch (source) {
            case AssistantSource::chatGPT:
                if (!services.makeBrain) return BrainDiscoveryResult::NotInstalled{};
                return services.makeBrain(stop);
            case AssistantSource::anthropic: return discoverAnthropic(services, stop);
            case AssistantSource::key: return discoverOpenRouter(services, model, stop);
        }
    } catch (...) {
    }
    return BrainDiscoveryResult::TransientFailure{};
}

// Runs one discovery away from the main thread, then hands its result to every waiter.
MainTask<void> runDiscovery(std::shared_ptr<BrainDiscoveryRun> run, std::shared_ptr<const BrainDiscoveryServices> owner,
                            BlockingWorkRunner runner, MainExecutor* main, AssistantSource source, AssistantModel model) {
    const BrainDiscoveryServices* services = owner.get();
    const std::stop_token stop = run->stop.get_token();
    const std::stop_token* stopping = &stop;
    BrainDiscoveryResult result;
    try {
        result = co_await runBlocking(runner, *main,
                                      [services, source, model, stopping] { return discover(*services, source, model, *stopping); });
    } catch (...) {
        result = BrainDiscoveryResult::TransientFailure{};
    }
    run->result = std::move(result);
    for (std::coroutine_handle<> waiter : std::exchange(run->waiters, {})) main->post([waiter] { waiter.resume(); });
}

struct DiscoveryAwaiter {
    BrainDiscoveryRun* run;
    bool await_ready() const noexcept { return run->result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { run->waiters.push_back(handle); }
    BrainDiscoveryResult await_resume() const { return *run->result; }
};

// The stored key in masked form; none without a key or when the keyring fails.
MainTask<std::optional<std::string>> maskedStoredKey(std::shared_ptr<OpenRouterKeyStoring> owner,
                                                     BlockingWorkRunner runner, MainExecutor& main,
                                                     std::string (*mask)(std::string_view)) {
    const OpenRouterKeyStoring* store = owner.get();
    std::optional<std::string> key;
    if (store) {
        try {
            key = co_await runBlocking(runner, main, [store] { return store->read(); });
        } catch (...) {
            key.reset();
        }
    }
    if (!key) co_return std::nullopt;
    co_return mask(*key);
}

AnalyticsAssistantSource analyticsSource(AssistantSource source) {
    switch (source) {
        case AssistantSource::key: return AnalyticsAssistantSource::key;
        case AssistantSource::anthropic: return AnalyticsAssistantSource::anthropic;
        case AssistantSource::chatGPT: break;
    }
    return AnalyticsAssistantSource::chatGPT;
}

}  // namespace

AnalyticsAssistantFailure BrainDiscoveryResult::analyticsFailure() const {
    using F = AnalyticsAssistantFailure;
    return std::visit(
        [](const auto& result) {
            using R = std::decay_t<decltype(result)>;
            if constexpr (std::is_same_v<R, UsageLimited>) return F::usageLimited;
            else if constexpr (std::is_same_v<R, KeyNoCredit>) return F::keyNoCredit;
            else if constexpr (std::is_same_v<R, KeyModelUnavailable>) return F::modelUnavailable;
            else if constexpr (std::is_same_v<R, NotInstalled>) return F::notInstalled;
            else if constexpr (std::is_same_v<R, SignedOut>) return F::signedOut;
            else if constexpr (std::is_same_v<R, CodexOutdated>) return F::codexOutdated;
            else if constexpr (std::is_same_v<R, TransientFailure>) return F::checkFailed;
            else if constexpr (std::is_same_v<R, KeyMissing>) return F::noKey;
            else if constexpr (std::is_same_v<R, KeyRejected>) return F::keyRejected;
            else return F::none;
        },
        value);
}

void AppViewModel::installOperations() {
    auto services = std::make_shared<BrainDiscoveryServices>();
    services->makeBrain = collaborators_.makeBrain;
    services->makeKeyBrain = collaborators_.makeKeyBrain;
    services->makeAnthropicBrain = collaborators_.makeAnthropicBrain;
    services->checkOpenRouterModel = collaborators_.checkOpenRouterModel;
    services->keyStore = collaborators_.keyStore;
    services->anthropicKeyStore = collaborators_.anthropicKeyStore;
    services->keyStatusSession = collaborators_.keyStatusSession;
    services->anthropicOrigin = collaborators_.anthropicOrigin.empty() ? std::string(AnthropicTransport::defaultOrigin)
                                                                       : collaborators_.anthropicOrigin;
    services->openRouterOrigin = collaborators_.openRouterOrigin.empty()
                                     ? std::string(OpenRouterTransport::defaultOrigin)
                                     : collaborators_.openRouterOrigin;
    assistantServices_ = std::move(services);
    brain_ = collaborators_.brain;
    if (!collaborators_.monotonicClock) collaborators_.monotonicClock = std::make_shared<SystemMonotonicClock>();
    if (collaborators_.loginItemManager) loginItemStatus_ = collaborators_.loginItemManager->status();

    // The capture loop asks from a worker thread; the retry runs on the main thread without
    // holding the poll, and a view model gone by then does nothing.
    onCodexDiscoveryRetry = [this, alive = std::weak_ptr<bool>(alive_)](Date now, const std::function<Date()>& clock) {
        main_.post([this, alive, now, clock] {
            if (alive.expired()) return;
            retryCodexDiscovery(now, clock).detach();
        });
    };
    onBackgroundError = [this](std::exception_ptr error) { showBackgroundError(error); };
}

AssistantSource AppViewModel::savedSource() const {
    return enumFromRaw<AssistantSource>(state_.preferences.assistantSourceRawValue).value_or(AssistantSource::chatGPT);
}

AssistantModel AppViewModel::savedModel() const {
    const std::optional<std::string>& raw = state_.preferences.openRouterModelRawValue;
    if (!raw) return AssistantModel::luna;
    return enumFromRaw<AssistantModel>(*raw).value_or(AssistantModel::luna);
}

double AppViewModel::codexDiscoveryRetryDelay(int64_t index) {
    return retryDelays[static_cast<size_t>(std::clamp<int64_t>(index, 0, 5))];
}

void AppViewModel::setAssistantSettingsStatus(AssistantSettingsStatus status) {
    assertOnMain();
    assistantSettingsStatus_ = std::move(status);
    publish(ViewModelField::assistantSettingsStatus);
}

void AppViewModel::setBrain(std::shared_ptr<BrainServing> brain) {
    brain_ = std::move(brain);
    const bool available = brain_ != nullptr;
    if (available == isChatAvailable_) return;
    isChatAvailable_ = available;
    publish(ViewModelField::isChatAvailable);
}

void AppViewModel::setLastReadKeyStatus(std::optional<OpenRouterKeyStatus> status) {
    lastReadKeyStatus_ = std::move(status);
    publish(ViewModelField::lastReadKeyStatus);
}

void AppViewModel::clearDiscoveryRetry() {
    nextCodexDiscoveryRetryAt_.reset();
    codexDiscoveryRetryCount_ = 0;
}

// A source or model change: no brain, no chat, and the assistant found again from scratch.
void AppViewModel::dropBrainForChange() {
    setBrain(nullptr);
    setCodexCallTrouble(std::nullopt);
    setCodexHealth(CodexHealthState::Recovering{});
}

MainTask<void> AppViewModel::setAssistantSource(AssistantSource source) {
    assertOnMain();
    assistantSourceIsChosen_ = true;
    if (savedSource() == source) {
        noteAssistantWorkedIfReady();
        co_return;
    }
    state_.preferences.assistantSourceRawValue = std::string(rawValue(source));
    publish(ViewModelField::state);
    persist();
    dropBrainForChange();
    setLastReadKeyStatus(std::nullopt);
    invalidateBrainDiscovery();
    clearDiscoveryRetry();
    co_await recheckCodex();
}

void AppViewModel::invalidateBrainDiscovery() {
    assertOnMain();
    ++brainDiscoveryGeneration_;
    if (brainRecoveryTask_) {
        brainRecoveryTask_->stop.request_stop();
        brainRecoveryTask_.reset();
    }
}

MainTask<BrainDiscoveryResult> AppViewModel::rediscoverBrain() {
    assertOnMain();
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<BrainDiscoveryRun> run = brainRecoveryTask_;
    if (!run) {
        run = std::make_shared<BrainDiscoveryRun>();
        brainRecoveryTask_ = run;
        runDiscovery(run, assistantServices_, collaborators_.runner, &main_, savedSource(), savedModel()).detach();
    }
    BrainDiscoveryResult result = co_await DiscoveryAwaiter{run.get()};
    // A newer discovery may already be stored; only this one's own entry is cleared.
    if (!alive.expired() && brainRecoveryTask_ == run) brainRecoveryTask_.reset();
    co_return result;
}

MainTask<std::optional<BrainDiscoveryResult>> AppViewModel::rediscoverForCurrentSetting() {
    const std::weak_ptr<bool> alive = alive_;
    const AssistantSource source = savedSource();
    const uint64_t generation = brainDiscoveryGeneration_;
    BrainDiscoveryResult result = co_await rediscoverBrain();
    if (alive.expired() || savedSource() != source || brainDiscoveryGeneration_ != generation) co_return std::nullopt;
    co_return result;
}

MainTask<void> AppViewModel::recheckCodex() {
    assertOnMain();
    const AssistantSource source = savedSource();
    const std::optional<BrainDiscoveryResult> result = co_await rediscoverForCurrentSetting();
    if (!result) co_return;
    applyCodexDiscovery(*result, false);
    if (source == AssistantSource::chatGPT || codexHealth_.is<CodexHealthState::ModelUnavailable>()) {
        clearDiscoveryRetry();
    } else if (!codexHealth_.is<CodexHealthState::Ready>()) {
        scheduleDiscoveryRetry(collaborators_.currentTime());
    }
    // Discovery finds a sound tool whatever the service does: only a call tells.
    if (codexHealth_.is<CodexHealthState::Ready>()) co_await checkAssistantReach();
}

void AppViewModel::applyCodexDiscovery(const BrainDiscoveryResult& result, bool preserve) {
    assertOnMain();
    const AnalyticsEvent event = AnalyticsEvent::AssistantSourceResult{.source = analyticsSource(savedSource()),
                                                                       .failure = result.analyticsFailure()};
    if (event != reportedAssistantResult_) {
        reportedAssistantResult_ = event;
        if (collaborators_.analytics) collaborators_.analytics->record(event);
    }

    const bool keySource = savedSource() != AssistantSource::chatGPT;
    std::visit(
        [&](const auto& found) {
            using R = std::decay_t<decltype(found)>;
            const auto withoutBrain = [&](CodexHealthState health, std::optional<std::string> line) {
                setBrain(nullptr);
                setCodexHealth(std::move(health));
                setStatusMessage(std::move(line));
            };
            if constexpr (std::is_same_v<R, BrainDiscoveryResult::Ready>) {
                applyReadyBrain(found.brain, preserve);
            } else if constexpr (std::is_same_v<R, BrainDiscoveryResult::KeyReady>) {
                setLastReadKeyStatus(found.status);
                applyReadyBrain(found.brain, preserve);
            } else if constexpr (std::is_same_v<R, BrainDiscoveryResult::AnthropicReady>) {
                setLastReadKeyStatus(std::nullopt);
                applyReadyBrain(found.brain, preserve);
            } else if constexpr (std::is_same_v<R, BrainDiscoveryResult::UsageLimited>) {
                const std::string line = usageLimitedMessage(found.resetsAt, collaborators_.timeZone);
                withoutBrain(CodexHealthState::UsageLimited{found.resetsAt}, line);
                shownUsageLimitedMessage_ = line;
            } else if constexpr (std::is_same_v<R, BrainDiscoveryResult::NotInstalled>) {
                clearDiscoveryRetry();
                withoutBrain(CodexHealthState::NotInstalled{}, codexLine(CodexHealthState::NotInstalled{}));
            } else if constexpr (std::is_same_v<R, BrainDiscoveryResult::SignedOut>) {
                clearDiscoveryRetry();
                withoutBrain(CodexHealthState::SignedOut{}, codexLine(CodexHealthState::SignedOut{}));
            } else if constexpr (std::is_same_v<R, BrainDiscoveryResult::CodexOutdated>) {
                clearDiscoveryRetry();
                withoutBrain(CodexHealthState::CodexOutdated{}, codexLine(CodexHealthState::CodexOutdated{}));
            } else if constexpr (std::is_same_v<R, BrainDiscoveryResult::KeyMissing>) {
                setLastReadKeyStatus(std::nullopt);
                withoutBrain(CodexHealthState::KeyMissing{}, std::string(keyMissingLine));
            } else if constexpr (std::is_same_v<R, BrainDiscoveryResult::KeyRejected>) {
                setLastReadKeyStatus(OpenRouterKeyStatus::rejected());
                withoutBrain(CodexHealthState::KeyRejected{}, std::string(keyRejectedLine));
            } else if constexpr (std::is_same_v<R, BrainDiscoveryResult::KeyNoCredit>) {
                setLastReadKeyStatus(found.status);
                withoutBrain(CodexHealthState::KeyNoCredit{}, std::string(noCreditLine));
            } else if constexpr (std::is_same_v<R, BrainDiscoveryResult::KeyModelUnavailable>) {
                setLastReadKeyStatus(found.status);
                const std::string line = found.problem.line();
                withoutBrain(CodexHealthState::ModelUnavailable{found.problem}, line);
                shownModelProblemMessage_ = line;
            } else {
                if (keySource) setLastReadKeyStatus(OpenRouterKeyStatus::unreachable());
                if (!preserve) setBrain(nullptr);
                std::optional<std::string> problem;
                if constexpr (std::is_same_v<R, BrainDiscoveryResult::TransientFailure>) problem = found.problem;
                setCodexHealth(CodexHealthState::Recovering{problem});
                clearActionableCodexStatus();
            }
        },
        result.value);
}

void AppViewModel::applyReadyBrain(std::shared_ptr<BrainServing> brain, bool keepsFailureWait) {
    assertOnMain();
    clearDiscoveryRetry();
    setBrain(std::move(brain));
    clearActionableCodexStatus();
    if (keepsFailureWait && backgroundCodexFailureCount_ >= 1) {
        // The back-off still runs; from the sixth failure the health waits for a background
        // request that works.
        if (backgroundCodexFailureCount_ <= 5) setCodexHealth(CodexHealthState::Ready{});
        return;
    }
    setCodexHealth(CodexHealthState::Ready{});
    backgroundCodexFailureCount_ = 0;
    backgroundReasoningRetryAt_.reset();
}

void AppViewModel::scheduleDiscoveryRetry(Date now) {
    assertOnMain();
    const int64_t count = std::max<int64_t>(codexDiscoveryRetryCount_, 0);
    nextCodexDiscoveryRetryAt_ = Date{now.secondsSince1970 + codexDiscoveryRetryDelay(count)};
    codexDiscoveryRetryCount_ = count + 1;
}

void AppViewModel::clearActionableCodexStatus() {
    assertOnMain();
    if (!statusMessage_) return;
    const std::string& line = *statusMessage_;
    const bool actionable = line == codexLine(CodexHealthState::NotInstalled{}) ||
                            line == codexLine(CodexHealthState::SignedOut{}) ||
                            line == codexLine(CodexHealthState::CodexOutdated{}) ||
                            (shownUsageLimitedMessage_ && line == *shownUsageLimitedMessage_) ||
                            line == keyMissingLine || line == keyRejectedLine || line == noCreditLine ||
                            (shownModelProblemMessage_ && line == *shownModelProblemMessage_);
    if (actionable) setStatusMessage(std::nullopt);
}

void AppViewModel::noteAssistantWorkedIfReady() {
    assertOnMain();
    if (!codexHealth_.is<CodexHealthState::Ready>() || !assistantSourceIsChosen_) return;
    if (state_.preferences.assistantHasWorked) return;
    state_.preferences.assistantHasWorked = true;
    publish(ViewModelField::state);
    persist();
    runPendingActivityRecordingStartIfAllowed();
    if (collaborators_.requestImmediateScreenRefresh) collaborators_.requestImmediateScreenRefresh();
    const std::optional<int64_t>& completed = state_.preferences.onboardingCompletedVersion;
    if (completed && *completed >= 4) appendOnce("i'm reading your screen now. ask me about it anytime.");
}

MainTask<void> AppViewModel::saveOpenRouterKey(std::string key) {
    assertOnMain();
    if (!OpenRouterKey::looksValid(key)) throw OpenRouterKeyInputError();
    co_await saveKey(collaborators_.keyStore, std::move(key));
}

MainTask<void> AppViewModel::saveAnthropicKey(std::string key) {
    assertOnMain();
    if (!AnthropicKey::looksValid(key)) throw AnthropicKeyInputError();
    co_await saveKey(collaborators_.anthropicKeyStore, std::move(key));
}

MainTask<void> AppViewModel::saveKey(std::shared_ptr<OpenRouterKeyStoring> owner, std::string key) {
    if (!owner) throw OpenRouterKeyStoreError::keychain(OpenRouterKeyStoreError::notAvailable, "No keyring is set up.");
    const OpenRouterKeyStoring* store = owner.get();
    const std::string* text = &key;
    co_await runBlocking(collaborators_.runner, main_, [store, text] { store->save(*text); });
    invalidateBrainDiscovery();
    co_await recheckCodex();
}

MainTask<void> AppViewModel::removeAnthropicKey() {
    assertOnMain();
    std::shared_ptr<OpenRouterKeyStoring> owner = collaborators_.anthropicKeyStore;
    if (owner) {
        const OpenRouterKeyStoring* store = owner.get();
        co_await runBlocking(collaborators_.runner, main_, [store] { store->deleteKey(); });
    }
    if (savedSource() == AssistantSource::anthropic) {
        co_await setAssistantSource(AssistantSource::chatGPT);
    } else {
        invalidateBrainDiscovery();
        co_await recheckCodex();
    }
}

MainTask<AnthropicKeyEntryResult> AppViewModel::checkAndSaveAnthropicKey(std::string text) {
    assertOnMain();
    using Kind = AnthropicKeyEntryResult::Kind;
    const std::string key = text::trimmingWhiteSpaceAndNewlines(text);
    if (!AnthropicKey::looksValid(key)) co_return AnthropicKeyEntryResult{Kind::notAKey};
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<const BrainDiscoveryServices> owner = assistantServices_;
    const BrainDiscoveryServices* services = owner.get();
    const std::string* typed = &key;
    AnthropicKeyStatus status = AnthropicKeyStatus::unreachable;
    if (services->keyStatusSession) {
        status = co_await runBlocking(collaborators_.runner, main_, [services, typed] {
            return AnthropicKey::status(*typed, *services->keyStatusSession, services->anthropicOrigin);
        });
    }
    if (alive.expired()) co_return AnthropicKeyEntryResult{Kind::unreachable};
    if (status == AnthropicKeyStatus::rejected) co_return AnthropicKeyEntryResult{Kind::rejected};
    if (status == AnthropicKeyStatus::unreachable) co_return AnthropicKeyEntryResult{Kind::unreachable};

    bool saved = true;
    try {
        co_await saveAnthropicKey(key);
    } catch (...) {
        saved = false;
    }
    if (!saved || alive.expired()) co_return AnthropicKeyEntryResult{Kind::notSaved};
    const std::string masked = AnthropicKey::masked(key);
    AssistantSettingsStatus settings = assistantSettingsStatus_;
    settings.hasReadAnthropicKey = true;
    settings.maskedAnthropicKey = masked;
    settings.unchosenAnthropicKeyStatus =
        savedSource() == AssistantSource::anthropic ? std::nullopt : std::optional(AnthropicKeyStatus::works);
    settings.removedAnthropicKeyInUse = false;
    setAssistantSettingsStatus(std::move(settings));
    co_return AnthropicKeyEntryResult{Kind::saved, masked};
}

MainTask<bool> AppViewModel::removeSavedAnthropicKey() {
    assertOnMain();
    const bool wasInUse = savedSource() == AssistantSource::anthropic;
    const std::weak_ptr<bool> alive = alive_;
    bool removed = true;
    try {
        co_await removeAnthropicKey();
    } catch (...) {
        removed = false;
    }
    if (!removed || alive.expired()) co_return false;
    // Only the Claude key's fields: what is known of the OpenRouter key stays.
    AssistantSettingsStatus settings = assistantSettingsStatus_;
    settings.hasReadAnthropicKey = true;
    settings.maskedAnthropicKey.reset();
    settings.unchosenAnthropicKeyStatus.reset();
    settings.removedAnthropicKeyInUse = wasInUse;
    setAssistantSettingsStatus(std::move(settings));
    co_return true;
}

MainTask<std::optional<OpenRouterModelSwitchFailure>> AppViewModel::chooseOpenRouterModel(AssistantModel model) {
    assertOnMain();
    using Failure = OpenRouterModelSwitchFailure;
    if (model == savedModel()) co_return std::nullopt;
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<const BrainDiscoveryServices> owner = assistantServices_;
    const BrainDiscoveryServices* services = owner.get();

    std::optional<std::string> key;
    bool readFailed = false;
    try {
        key = co_await runBlocking(collaborators_.runner, main_, [services] {
            return services->keyStore ? services->keyStore->read() : std::optional<std::string>();
        });
    } catch (...) {
        readFailed = true;
    }
    if (readFailed) co_return Failure{Failure::Key{KeyEntryError::unreachable}};

    std::exception_ptr error;
    if (key) {
        const std::string* stored = &*key;
        error = co_await runBlocking(collaborators_.runner, main_,
                                     [services, stored, model] { return checkModel(*services, *stored, model, {}); });
    }
    if (alive.expired()) co_return std::nullopt;

    if (!error) {
        state_.preferences.openRouterModelRawValue = std::string(rawValue(model));
        publish(ViewModelField::state);
        persist();
        if (savedSource() == AssistantSource::key) {
            dropBrainForChange();
            invalidateBrainDiscovery();
            clearDiscoveryRetry();
            co_await recheckCodex();
        }
        co_return std::nullopt;
    }

    const OpenRouterError* openRouter = asOpenRouterError(error);
    if (!openRouter || openRouter->kind() == OpenRouterError::Case::serviceUnreachable) {
        co_return Failure{Failure::Key{KeyEntryError::unreachable}};
    }
    if (openRouter->kind() == OpenRouterError::Case::keyRejected) co_return Failure{Failure::Key{KeyEntryError::rejected}};
    if (openRouter->kind() == OpenRouterError::Case::noCredit) co_return Failure{Failure::Key{KeyEntryError::noCredit}};
    if (savedSource() == AssistantSource::key && codexHealth_.is<CodexHealthState::ModelUnavailable>()) {
        setCodexHealth(CodexHealthState::ModelUnavailable{OpenRouterModelProblem::bothBlocked()});
        setStatusMessage(std::string(bothBlockedLine));
        shownModelProblemMessage_ = std::string(bothBlockedLine);
        co_return Failure{Failure::Problem{OpenRouterModelProblem::bothBlocked()}};
    }
    if (openRouter->kind() == OpenRouterError::Case::modelBlocked) {
        co_return Failure{Failure::Problem{OpenRouterModelProblem::blocked(model)}};
    }
    co_return Failure{Failure::Problem{OpenRouterModelProblem::removed(model)}};
}

MainTask<std::optional<std::string>> AppViewModel::maskedOpenRouterKey() {
    return maskedStoredKey(collaborators_.keyStore, collaborators_.runner, main_, OpenRouterKey::masked);
}

MainTask<std::optional<std::string>> AppViewModel::maskedAnthropicKey() {
    return maskedStoredKey(collaborators_.anthropicKeyStore, collaborators_.runner, main_, AnthropicKey::masked);
}

}  // namespace tarvik
