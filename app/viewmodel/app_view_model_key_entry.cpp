// Typed API keys: checked with their service, then saved in the keyring.

#include "backends/api_key_checks.hpp"
#include "foundation/text.hpp"
#include "viewmodel/app_view_model.hpp"
#include "viewmodel/brain_discovery_services.hpp"

namespace tarvik {

void AppViewModel::recordKeyRefusal(AnalyticsAssistantFailure failure) {
    if (!collaborators_.analytics) return;
    collaborators_.analytics->record(
        AnalyticsEvent::AssistantSourceResult{.source = AnalyticsAssistantSource::key, .failure = failure});
}

MainTask<KeyEntryResult> AppViewModel::checkAndSaveKey(std::string text) {
    assertOnMain();
    using Failure = AnalyticsAssistantFailure;
    const std::string key = text::trimmingWhiteSpaceAndNewlines(text);
    if (!OpenRouterKey::looksValid(key)) {
        recordKeyRefusal(Failure::keyWrongShape);
        co_return KeyEntryResult{KeyEntryError::notAKey};
    }
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<const BrainDiscoveryServices> owner = assistantServices_;
    HttpSession* checking = owner->keyStatusSession.get();
    const std::string* typed = &key;
    const std::string* at = &owner->openRouterOrigin;
    OpenRouterKeyStatus status = OpenRouterKeyStatus::unreachable();
    if (checking) {
        status = co_await runBlocking(collaborators_.runner, main_,
                                      [checking, typed, at] { return OpenRouterKey::status(*typed, *checking, *at); });
    }
    if (alive.expired()) co_return KeyEntryResult{KeyEntryError::unreachable};
    if (status.kind == OpenRouterKeyStatus::Case::rejected) {
        recordKeyRefusal(Failure::keyRejected);
        co_return KeyEntryResult{KeyEntryError::rejected};
    }
    if (status.kind == OpenRouterKeyStatus::Case::unreachable) {
        recordKeyRefusal(Failure::unreachable);
        co_return KeyEntryResult{KeyEntryError::unreachable};
    }
    if (status.remaining && *status.remaining <= 0) {
        recordKeyRefusal(Failure::keyNoCredit);
        co_return KeyEntryResult{KeyEntryError::noCredit};
    }

    bool saved = true;
    try {
        co_await saveOpenRouterKey(key);
    } catch (...) {
        saved = false;
    }
    if (!saved) {
        if (!alive.expired()) recordKeyRefusal(Failure::keychain);
        co_return KeyEntryResult{KeyEntryError::notSaved};
    }
    co_return KeyEntryResult{KeyEntryResult::Saved{OpenRouterKey::masked(key), status}};
}

MainTask<std::optional<KeyEntryError>> AppViewModel::checkAndSaveSetupKey(TypedKey typed) {
    assertOnMain();
    const std::weak_ptr<bool> alive = alive_;
    if (typed.vendor == TypedKey::Vendor::openRouter) {
        const KeyEntryResult result = co_await checkAndSaveKey(typed.key);
        if (const auto* error = std::get_if<KeyEntryError>(&result.value)) co_return *error;
        if (!alive.expired()) co_await setAssistantSource(AssistantSource::key);
        co_return std::nullopt;
    }
    const AnthropicKeyEntryResult result = co_await checkAndSaveAnthropicKey(typed.key);
    using Kind = AnthropicKeyEntryResult::Kind;
    switch (result.kind) {
        case Kind::saved: break;
        case Kind::notAKey: co_return KeyEntryError::notAKey;
        case Kind::rejected: co_return KeyEntryError::rejected;
        case Kind::unreachable: co_return KeyEntryError::unreachable;
        case Kind::notSaved: co_return KeyEntryError::notSaved;
    }
    if (!alive.expired()) co_await setAssistantSource(AssistantSource::anthropic);
    co_return std::nullopt;
}

MainTask<std::optional<KeyEntryError>> AppViewModel::checkAndSaveSettingsKey(std::string text) {
    assertOnMain();
    const std::optional<TypedKey> typed = TypedKey::classify(text);
    if (!typed) co_return KeyEntryError::notAKey;
    if (typed->vendor == TypedKey::Vendor::openRouter) co_return co_await checkAndSaveOpenRouterKey(typed->key);
    const AnthropicKeyEntryResult result = co_await checkAndSaveAnthropicKey(typed->key);
    using Kind = AnthropicKeyEntryResult::Kind;
    switch (result.kind) {
        case Kind::saved: co_return std::nullopt;
        case Kind::notAKey: co_return KeyEntryError::notAKey;
        case Kind::rejected: co_return KeyEntryError::rejected;
        case Kind::unreachable: co_return KeyEntryError::unreachable;
        case Kind::notSaved: co_return KeyEntryError::notSaved;
    }
    co_return KeyEntryError::notSaved;
}

MainTask<std::optional<KeyEntryError>> AppViewModel::checkAndSaveOpenRouterKey(std::string key) {
    assertOnMain();
    const std::weak_ptr<bool> alive = alive_;
    const KeyEntryResult result = co_await checkAndSaveKey(std::move(key));
    if (const auto* error = std::get_if<KeyEntryError>(&result.value)) co_return *error;
    if (alive.expired()) co_return std::nullopt;
    const auto& saved = std::get<KeyEntryResult::Saved>(result.value);
    const bool chosen = savedSource() == AssistantSource::key;
    editAssistantSettingsStatus([&](AssistantSettingsStatus& status) {
        status.modelSwitchFailure.reset();
        status.hasReadKey = true;
        status.maskedKey = saved.maskedKey;
        status.unchosenKeyStatus = chosen ? std::nullopt : std::optional(saved.status);
    });
    co_return std::nullopt;
}

}  // namespace tarvik
