// What the Assistant tab reads and does: the saved keys in masked form, the standing of the
// sources that are not chosen, choosing a source, removing the OpenRouter key and switching its
// model. Keyring reads and key checks run away from the main thread.

#include "backends/api_key_checks.hpp"
#include "viewmodel/app_view_model.hpp"
#include "viewmodel/assistant_key_state.hpp"
#include "viewmodel/brain_discovery_services.hpp"

namespace tarvik {

namespace {

// The ChatGPT standing a discovery found; the brain it may carry is not kept.
CodexHealthState chatGPTHealth(const BrainDiscoveryResult& result) {
    if (result.is<BrainDiscoveryResult::Ready>()) return CodexHealthState::Ready{};
    if (const auto* limited = std::get_if<BrainDiscoveryResult::UsageLimited>(&result.value)) {
        return CodexHealthState::UsageLimited{limited->resetsAt};
    }
    if (result.is<BrainDiscoveryResult::NotInstalled>()) return CodexHealthState::NotInstalled{};
    if (result.is<BrainDiscoveryResult::SignedOut>()) return CodexHealthState::SignedOut{};
    if (result.is<BrainDiscoveryResult::CodexOutdated>()) return CodexHealthState::CodexOutdated{};
    return CodexHealthState::Recovering{};
}

}  // namespace

void AppViewModel::editAssistantSettingsStatus(const std::function<void(AssistantSettingsStatus&)>& edit) {
    AssistantSettingsStatus status = assistantSettingsStatus_;
    edit(status);
    if (status == assistantSettingsStatus_) return;
    setAssistantSettingsStatus(std::move(status));
}

MainTask<AppViewModel::KeyRead> AppViewModel::readSavedKey(std::shared_ptr<OpenRouterKeyStoring> owner) {
    const OpenRouterKeyStoring* store = owner.get();
    if (!store) co_return KeyRead{.failed = true};
    KeyRead read;
    try {
        read.key = co_await runBlocking(collaborators_.runner, main_, [store] { return store->read(); });
    } catch (...) {
        read.failed = true;
    }
    co_return read;
}

MainTask<void> AppViewModel::readSavedKeyMask() {
    const std::weak_ptr<bool> alive = alive_;
    const KeyRead openRouter = co_await readSavedKey(collaborators_.keyStore);
    if (alive.expired()) co_return;
    if (!openRouter.failed) {
        editAssistantSettingsStatus([&](AssistantSettingsStatus& status) {
            status.hasReadKey = true;
            status.maskedKey = openRouter.key ? std::optional(OpenRouterKey::masked(*openRouter.key)) : std::nullopt;
        });
    }
    const KeyRead anthropic = co_await readSavedKey(collaborators_.anthropicKeyStore);
    if (alive.expired() || anthropic.failed) co_return;
    editAssistantSettingsStatus([&](AssistantSettingsStatus& status) {
        status.hasReadAnthropicKey = true;
        status.maskedAnthropicKey = anthropic.key ? std::optional(AnthropicKey::masked(*anthropic.key)) : std::nullopt;
    });
}

MainTask<void> AppViewModel::rereadNumbersOfTheKeyInUse() {
    const std::weak_ptr<bool> alive = alive_;
    const KeyRead read = co_await readSavedKey(collaborators_.keyStore);
    if (alive.expired() || read.failed) co_return;
    if (!read.key) {
        co_await recheckCodex();
        co_return;
    }
    std::shared_ptr<const BrainDiscoveryServices> owner = assistantServices_;
    HttpSession* session = owner->keyStatusSession.get();
    if (!session) co_return;
    const std::string* key = &*read.key;
    const std::string* origin = &owner->openRouterOrigin;
    const OpenRouterKeyStatus status = co_await runBlocking(
        collaborators_.runner, main_, [session, key, origin] { return OpenRouterKey::status(*key, *session, *origin); });
    if (alive.expired()) co_return;
    if (savedSource() != AssistantSource::key || !codexHealth_.is<CodexHealthState::Ready>()) co_return;
    switch (status.kind) {
        case OpenRouterKeyStatus::Case::rejected: co_await recheckCodex(); co_return;
        case OpenRouterKeyStatus::Case::unreachable: co_return;
        case OpenRouterKeyStatus::Case::works: break;
    }
    if (status.remaining && *status.remaining <= 0) {
        co_await recheckCodex();
        co_return;
    }
    setLastReadKeyStatus(status);
}

MainTask<void> AppViewModel::readUnchosenAssistantSource() {
    const std::weak_ptr<bool> alive = alive_;
    const AssistantSource started = savedSource();
    const auto moved = [this, &alive, started] { return alive.expired() || savedSource() != started; };
    std::shared_ptr<const BrainDiscoveryServices> owner = assistantServices_;
    const BrainDiscoveryServices* services = owner.get();
    HttpSession* session = services->keyStatusSession.get();

    if (started != AssistantSource::chatGPT) {
        BrainDiscoveryResult found = BrainDiscoveryResult::NotInstalled{};
        if (services->makeBrain) {
            try {
                found = co_await runBlocking(collaborators_.runner, main_,
                                             [services] { return services->makeBrain(std::stop_token{}); });
            } catch (...) {
                found = BrainDiscoveryResult::TransientFailure{};
            }
        }
        if (moved()) co_return;
        const CodexHealthState health = chatGPTHealth(found);
        editAssistantSettingsStatus([&](AssistantSettingsStatus& status) { status.unchosenChatGPTHealth = health; });
    }

    if (started != AssistantSource::key) {
        const KeyRead read = co_await readSavedKey(services->keyStore);
        if (alive.expired()) co_return;
        if (!read.failed) {
            if (moved()) co_return;
            std::optional<OpenRouterKeyStatus> checked;
            if (read.key) {
                checked = OpenRouterKeyStatus::unreachable();
                if (session) {
                    const std::string* key = &*read.key;
                    const std::string* origin = &services->openRouterOrigin;
                    checked = co_await runBlocking(collaborators_.runner, main_, [session, key, origin] {
                        return OpenRouterKey::status(*key, *session, *origin);
                    });
                }
                if (moved()) co_return;
            }
            editAssistantSettingsStatus([&](AssistantSettingsStatus& status) { status.unchosenKeyStatus = checked; });
        }
    }

    if (started != AssistantSource::anthropic) {
        const KeyRead read = co_await readSavedKey(services->anthropicKeyStore);
        if (alive.expired() || read.failed || moved()) co_return;
        std::optional<AnthropicKeyStatus> checked;
        if (read.key) {
            checked = AnthropicKeyStatus::unreachable;
            if (session) {
                const std::string* key = &*read.key;
                const std::string* origin = &services->anthropicOrigin;
                checked = co_await runBlocking(collaborators_.runner, main_, [session, key, origin] {
                    return AnthropicKey::status(*key, *session, *origin);
                });
            }
            if (moved()) co_return;
        }
        editAssistantSettingsStatus([&](AssistantSettingsStatus& status) { status.unchosenAnthropicKeyStatus = checked; });
    }
}

MainTask<void> AppViewModel::refreshAssistantSettings() {
    assertOnMain();
    const std::weak_ptr<bool> alive = alive_;
    editAssistantSettingsStatus([](AssistantSettingsStatus& status) {
        status.removedAnthropicKeyInUse = false;
        status.modelSwitchFailure.reset();
    });
    co_await readSavedKeyMask();
    if (alive.expired()) co_return;
    if (codexHealth_.is<CodexHealthState::Ready>()) {
        if (savedSource() == AssistantSource::key) co_await rereadNumbersOfTheKeyInUse();
    } else {
        co_await recheckCodex();
    }
    if (alive.expired()) co_return;
    co_await readUnchosenAssistantSource();
    if (alive.expired()) co_return;
    // A tool discovery finds sound whose calls got no answer: asked again as the tab opens.
    if (codexHealth_.is<CodexHealthState::Ready>()) co_await checkAssistantReach();
}

MainTask<void> AppViewModel::chooseAssistantSource(AssistantSource source) {
    assertOnMain();
    const AssistantSource chosen = savedSource();
    if (source == chosen) co_return;
    if (source == AssistantSource::anthropic &&
        AssistantKeyStates::anthropic(chosen, codexHealth_, lastReadKeyStatus_, assistantSettingsStatus_).kind !=
            AssistantKeyState::Kind::works) {
        co_return;
    }
    const std::weak_ptr<bool> alive = alive_;
    editAssistantSettingsStatus([](AssistantSettingsStatus& status) {
        status.unchosenKeyStatus.reset();
        status.unchosenChatGPTHealth.reset();
        status.unchosenAnthropicKeyStatus.reset();
        status.removedAnthropicKeyInUse = false;
        status.modelSwitchFailure.reset();
    });
    co_await setAssistantSource(source);
    if (alive.expired()) co_return;
    co_await readUnchosenAssistantSource();
    if (alive.expired()) co_return;
    // A tool discovery finds sound whose calls got no answer: asked again as the tab opens.
    if (codexHealth_.is<CodexHealthState::Ready>()) co_await checkAssistantReach();
}

MainTask<bool> AppViewModel::removeSavedOpenRouterKey() {
    assertOnMain();
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<OpenRouterKeyStoring> owner = collaborators_.keyStore;
    const OpenRouterKeyStoring* store = owner.get();
    if (!store) co_return false;
    // The keyring answers over D-Bus, so the removal runs away from the main thread too.
    bool removed = true;
    try {
        co_await runBlocking(collaborators_.runner, main_, [store] { store->deleteKey(); });
    } catch (...) {
        removed = false;
    }
    if (!removed || alive.expired()) co_return false;
    invalidateBrainDiscovery();
    setLastReadKeyStatus(std::nullopt);
    co_await recheckCodex();
    if (alive.expired()) co_return true;
    editAssistantSettingsStatus([](AssistantSettingsStatus& status) {
        status.hasReadKey = true;
        status.maskedKey.reset();
        status.unchosenKeyStatus.reset();
        status.modelSwitchFailure.reset();
    });
    co_return true;
}

MainTask<void> AppViewModel::chooseOpenRouterModelInSettings(AssistantModel model) {
    assertOnMain();
    if (model == savedModel() || assistantSettingsStatus_.testingModel) co_return;
    const std::weak_ptr<bool> alive = alive_;
    editAssistantSettingsStatus([model](AssistantSettingsStatus& status) {
        status.modelSwitchFailure.reset();
        status.testingModel = model;
    });
    const std::optional<OpenRouterModelSwitchFailure> failure = co_await chooseOpenRouterModel(model);
    if (alive.expired()) co_return;
    editAssistantSettingsStatus([&failure](AssistantSettingsStatus& status) {
        status.testingModel.reset();
        status.modelSwitchFailure = failure;
    });
}

}  // namespace tarvik
