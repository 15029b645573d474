#include "presentation/onboarding/onboarding_key_entry.hpp"

#include "foundation/text.hpp"
#include "viewmodel/key_entry.hpp"

namespace tarvik {

namespace {

using Kind = OnboardingKeyPhase::Kind;

std::string modelName(AssistantModel model) { return std::string(assistantModelName(model)); }

AssistantModel otherModel(AssistantModel model) {
    return model == AssistantModel::luna ? AssistantModel::haiku : AssistantModel::luna;
}

}  // namespace

bool OnboardingKeyPhases::keyWorks(const OnboardingKeyPhase& phase) {
    if (phase.kind == Kind::works || phase.kind == Kind::worksNoLimit) return true;
    if (phase.kind != Kind::modelSwitchFailed || !phase.failure) return false;
    const auto* problem = std::get_if<OpenRouterModelSwitchFailure::Problem>(&phase.failure->value);
    return problem && problem->problem.kind != OpenRouterModelProblem::Kind::bothBlocked;
}

bool OnboardingKeyPhases::isBad(const OnboardingKeyPhase& phase) {
    switch (phase.kind) {
    case Kind::modelUnavailable:
    case Kind::modelSwitchFailed:
    case Kind::rejected:
    case Kind::noCredit:
    case Kind::unreachable:
    case Kind::saveFailed: return true;
    default: return false;
    }
}

OnboardingKeyPhase OnboardingKeyPhases::derived(const CodexHealthState& health,
                                                const std::optional<OpenRouterKeyStatus>& status) {
    return std::visit(
        [&](const auto& value) -> OnboardingKeyPhase {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, CodexHealthState::Ready>) {
                const bool noLimit = status && status->kind == OpenRouterKeyStatus::Case::works && !status->limit;
                return OnboardingKeyPhase::of(noLimit ? Kind::worksNoLimit : Kind::works);
            } else if constexpr (std::is_same_v<T, CodexHealthState::Recovering>) {
                const bool unreachable = status && status->kind == OpenRouterKeyStatus::Case::unreachable;
                return OnboardingKeyPhase::of(unreachable ? Kind::unreachable : Kind::checking);
            } else if constexpr (std::is_same_v<T, CodexHealthState::KeyRejected>) {
                return OnboardingKeyPhase::of(Kind::rejected);
            } else if constexpr (std::is_same_v<T, CodexHealthState::KeyNoCredit>) {
                return OnboardingKeyPhase::of(Kind::noCredit);
            } else if constexpr (std::is_same_v<T, CodexHealthState::ModelUnavailable>) {
                return OnboardingKeyPhase::unavailable(value.problem);
            } else {
                return OnboardingKeyPhase::of(Kind::start);
            }
        },
        health.value);
}

std::string OnboardingKeyPhases::detail(const OnboardingKeyPhase& phase) {
    switch (phase.kind) {
    case Kind::start: return "Not yet";
    case Kind::checking: return "Checking\u2026";
    case Kind::works:
    case Kind::worksNoLimit: return "Key works";
    case Kind::rejected: return KeyEntry::line(KeyEntryError::rejected);
    case Kind::noCredit: return KeyEntry::line(KeyEntryError::noCredit);
    case Kind::unreachable: return KeyEntry::line(KeyEntryError::unreachable);
    case Kind::saveFailed: return KeyEntry::line(KeyEntryError::notSaved);
    case Kind::modelUnavailable: {
        const OpenRouterModelProblem problem = phase.problem.value_or(OpenRouterModelProblem::bothBlocked());
        if (problem.kind == OpenRouterModelProblem::Kind::blocked) {
            return "Key works. This key cannot use " + modelName(problem.model) + ". Pick " +
                   modelName(otherModel(problem.model)) + ".";
        }
        return problem.line();
    }
    case Kind::modelSwitchFailed: return phase.failure ? phase.failure->line() : std::string();
    }
    return {};
}

std::string OnboardingKeyPhases::wayDetail(OnboardingKeyWay way, const OnboardingKeyPhase& phase, AssistantModel model) {
    if (phase.kind == Kind::works || phase.kind == Kind::worksNoLimit) {
        if (way == OnboardingKeyWay::claude) return "Key works. Tarvik uses Claude Haiku 5.5.";
        return "Key works. Tarvik uses " + modelName(model) + ".";
    }
    return detail(phase);
}

std::string OnboardingKeyPhases::privacy(OnboardingKeyWay way, AssistantModel model) {
    if (way == OnboardingKeyWay::claude) return "With a Claude key, the text Tarvik reads goes to Anthropic.";
    return std::string("With a key, the text Tarvik reads goes to OpenRouter and then ") +
           (model == AssistantModel::haiku ? "Anthropic" : "OpenAI") + ".";
}

OnboardingKeyEntry::OnboardingKeyEntry(OnboardingKeyServices services) : services_(std::move(services)) {
    way_ = services_.savedSource() == AssistantSource::anthropic ? OnboardingKeyWay::claude : OnboardingKeyWay::openRouter;
}

void OnboardingKeyEntry::changed() {
    if (onChange) onChange();
}

MainTask<void> OnboardingKeyEntry::load() {
    const AssistantSource source = services_.savedSource();
    way_ = source == AssistantSource::anthropic ? OnboardingKeyWay::claude : OnboardingKeyWay::openRouter;
    co_await showSavedKey(source);
}

OnboardingKeyPhase OnboardingKeyEntry::phase() const {
    if (heldPhase_) return *heldPhase_;
    return OnboardingKeyPhases::derived(services_.health(), services_.lastReadKeyStatus());
}

std::optional<std::string> OnboardingKeyEntry::fieldMaskedKey() const {
    if (!input_.empty()) return std::nullopt;
    return maskedKey_;
}

std::string OnboardingKeyEntry::fieldPlaceholder() const {
    if (maskedKey_) return {};
    return way_ == OnboardingKeyWay::openRouter ? "sk-or-\u2026" : "sk-ant-\u2026";
}

MainTask<void> OnboardingKeyEntry::showSavedKey(AssistantSource source) {
    const std::weak_ptr<bool> alive = alive_;
    std::optional<std::string> masked;
    if (source == AssistantSource::key) masked = co_await services_.maskedOpenRouterKey();
    if (source == AssistantSource::anthropic) masked = co_await services_.maskedAnthropicKey();
    if (alive.expired()) co_return;
    maskedKey_ = std::move(masked);
    maskedKeyIsSaved_ = maskedKey_.has_value();
    uncheckedKey_.reset();
    changed();
}

MainTask<void> OnboardingKeyEntry::prepareToShow(AssistantSource source) {
    if (screenCheckIsRunning_ && heldPhase_ && heldPhase_->kind == Kind::checking) co_return;
    const std::weak_ptr<bool> alive = alive_;
    way_ = source == AssistantSource::anthropic ? OnboardingKeyWay::claude : OnboardingKeyWay::openRouter;
    co_await showSavedKey(source);
    if (alive.expired()) co_return;
    if (services_.savedSource() != source) {
        heldPhase_ = OnboardingKeyPhase::of(maskedKey_ ? Kind::checking : Kind::start);
    } else {
        heldPhase_.reset();
    }
    changed();
}

MainTask<void> OnboardingKeyEntry::switchSource(AssistantSource source) {
    if (screenCheckIsRunning_ && heldPhase_ && heldPhase_->kind == Kind::checking) co_return;
    const std::weak_ptr<bool> alive = alive_;
    const uint64_t ticket = ++checksStarted_;
    co_await services_.setAssistantSource(source);
    if (alive.expired() || ticket != checksStarted_) co_return;
    heldPhase_.reset();
    changed();
}

bool OnboardingKeyEntry::inputChanged(const std::string& oldText, const std::string& newText) {
    input_ = newText;
    inputIsNotAKey_ = false;
    changed();
    // Characters, not bytes: one accented letter or emoji typed is more than one byte.
    return text::graphemeCount(newText) >= text::graphemeCount(oldText) + 2;
}

MainTask<void> OnboardingKeyEntry::check() {
    if (heldPhase_ && heldPhase_->kind == Kind::checking) co_return;
    if (text::trimmingWhiteSpaceAndNewlines(input_).empty()) co_return;
    std::optional<TypedKey> key = TypedKey::classify(input_);
    if (!key) {
        inputIsNotAKey_ = true;
        changed();
        co_return;
    }
    input_.clear();
    inputIsNotAKey_ = false;
    co_await checkAndSave(std::move(*key));
}

MainTask<void> OnboardingKeyEntry::checkAndSave(TypedKey key) {
    const std::weak_ptr<bool> alive = alive_;
    const uint64_t ticket = ++checksStarted_;
    maskedKey_ = key.vendor == TypedKey::Vendor::openRouter ? OpenRouterKey::masked(key.key)
                                                                  : AnthropicKey::masked(key.key);
    maskedKeyIsSaved_ = false;
    uncheckedKey_ = key;
    heldPhase_ = OnboardingKeyPhase::of(Kind::checking);
    screenCheckIsRunning_ = true;
    changed();
    const std::optional<KeyEntryError> outcome = co_await services_.checkAndSaveSetupKey(key);
    if (alive.expired() || ticket != checksStarted_) co_return;
    screenCheckIsRunning_ = false;
    uncheckedKey_.reset();
    if (!outcome) {
        maskedKeyIsSaved_ = true;
        heldPhase_.reset();
        way_ = key.vendor == TypedKey::Vendor::openRouter ? OnboardingKeyWay::openRouter : OnboardingKeyWay::claude;
    } else {
        switch (*outcome) {
        case KeyEntryError::notAKey: heldPhase_.reset(); break;
        case KeyEntryError::rejected: heldPhase_ = OnboardingKeyPhase::of(Kind::rejected); break;
        case KeyEntryError::noCredit: heldPhase_ = OnboardingKeyPhase::of(Kind::noCredit); break;
        case KeyEntryError::unreachable:
            uncheckedKey_ = key;
            heldPhase_ = OnboardingKeyPhase::of(Kind::unreachable);
            break;
        case KeyEntryError::notSaved:
            heldPhase_ = OnboardingKeyPhase::of(Kind::saveFailed);
            changed();
            co_await showSavedKey(services_.savedSource());
            co_return;
        }
    }
    changed();
}

MainTask<void> OnboardingKeyEntry::retry() {
    if (heldPhase_ && heldPhase_->kind == Kind::checking) co_return;
    if (uncheckedKey_) {
        TypedKey key = *uncheckedKey_;
        co_await checkAndSave(std::move(key));
        co_return;
    }
    const std::weak_ptr<bool> alive = alive_;
    const uint64_t ticket = ++checksStarted_;
    heldPhase_ = OnboardingKeyPhase::of(Kind::checking);
    screenCheckIsRunning_ = true;
    changed();
    co_await services_.recheckCodex();
    if (alive.expired() || ticket != checksStarted_) co_return;
    screenCheckIsRunning_ = false;
    heldPhase_.reset();
    changed();
}

MainTask<void> OnboardingKeyEntry::chooseModel(AssistantModel model) {
    if (model == services_.model()) co_return;
    if (heldPhase_ && heldPhase_->kind == Kind::checking) co_return;
    const std::weak_ptr<bool> alive = alive_;
    const uint64_t ticket = ++checksStarted_;
    pickedModel_ = model;
    if (maskedKeyIsSaved_) heldPhase_ = OnboardingKeyPhase::of(Kind::checking);
    screenCheckIsRunning_ = maskedKeyIsSaved_;
    changed();
    const std::optional<OpenRouterModelSwitchFailure> failure = co_await services_.chooseOpenRouterModel(model);
    if (alive.expired() || ticket != checksStarted_) co_return;
    screenCheckIsRunning_ = false;
    pickedModel_.reset();
    if (!failure) {
        if (maskedKeyIsSaved_) heldPhase_.reset();
    } else if (const auto* key = std::get_if<OpenRouterModelSwitchFailure::Key>(&failure->value)) {
        switch (key->error) {
        case KeyEntryError::notAKey: heldPhase_.reset(); break;
        case KeyEntryError::rejected: heldPhase_ = OnboardingKeyPhase::of(Kind::rejected); break;
        case KeyEntryError::noCredit: heldPhase_ = OnboardingKeyPhase::of(Kind::noCredit); break;
        case KeyEntryError::unreachable: heldPhase_ = OnboardingKeyPhase::of(Kind::unreachable); break;
        case KeyEntryError::notSaved: heldPhase_ = OnboardingKeyPhase::of(Kind::saveFailed); break;
        }
    } else {
        const auto& problem = std::get<OpenRouterModelSwitchFailure::Problem>(failure->value).problem;
        heldPhase_ = problem.kind == OpenRouterModelProblem::Kind::bothBlocked ? OnboardingKeyPhase::unavailable(problem)
                                                                              : OnboardingKeyPhase::switchFailed(*failure);
    }
    changed();
}

}  // namespace tarvik
