#pragma once

// The key page's model: the text the person pastes, the masked form of the saved key or of the
// key under check, the vendor the page asks for, the page's phase and the model being switched
// to. It classifies a pasted key, has the view model check and save it, turns each outcome into
// a phase, keeps a key whose check could not reach the service for a retry, and switches the
// OpenRouter model. Main thread only; each operation that waits takes a ticket and applies its
// outcome only while no later operation has started.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backends/api_key_checks.hpp"
#include "foundation/main_task.hpp"
#include "model/assistant_source.hpp"
#include "viewmodel/brain_discovery.hpp"
#include "viewmodel/codex_health_state.hpp"
#include "viewmodel/key_entry.hpp"

namespace tarvik {

enum class OnboardingKeyWay { claude, openRouter };

struct OnboardingKeyPhase {
    enum class Kind {
        modelUnavailable,
        modelSwitchFailed,
        start,
        checking,
        works,
        worksNoLimit,
        rejected,
        noCredit,
        unreachable,
        saveFailed
    };
    Kind kind = Kind::start;
    // For modelUnavailable.
    std::optional<OpenRouterModelProblem> problem{};
    // For modelSwitchFailed.
    std::optional<OpenRouterModelSwitchFailure> failure{};

    static OnboardingKeyPhase of(Kind kind) { return {kind}; }
    static OnboardingKeyPhase unavailable(OpenRouterModelProblem problem) { return {Kind::modelUnavailable, problem}; }
    static OnboardingKeyPhase switchFailed(OpenRouterModelSwitchFailure failure) {
        return {Kind::modelSwitchFailed, std::nullopt, failure};
    }
    bool operator==(const OnboardingKeyPhase&) const = default;
};

namespace OnboardingKeyPhases {
// Whether the key step is satisfied: the key works, also after a failed switch to a blocked or
// removed model (the model in use still works).
bool keyWorks(const OnboardingKeyPhase& phase);
// The phase the view model's standing gives.
OnboardingKeyPhase derived(const CodexHealthState& health, const std::optional<OpenRouterKeyStatus>& status);
std::string detail(const OnboardingKeyPhase& phase);
// The second step's sentence: the key-works sentence names the model in use.
std::string wayDetail(OnboardingKeyWay way, const OnboardingKeyPhase& phase, AssistantModel model);
std::string privacy(OnboardingKeyWay way, AssistantModel model);
// The second step: bad on every failure phase.
bool isBad(const OnboardingKeyPhase& phase);
}  // namespace OnboardingKeyPhases

// What the entry asks of the view model.
struct OnboardingKeyServices {
    std::function<AssistantSource()> savedSource;
    std::function<AssistantModel()> model;
    std::function<CodexHealthState()> health;
    std::function<std::optional<OpenRouterKeyStatus>()> lastReadKeyStatus;
    std::function<MainTask<std::optional<std::string>>()> maskedOpenRouterKey;
    std::function<MainTask<std::optional<std::string>>()> maskedAnthropicKey;
    std::function<MainTask<void>(AssistantSource)> setAssistantSource;
    // Checks and saves the key and switches the source to its vendor; none when saved.
    std::function<MainTask<std::optional<KeyEntryError>>(TypedKey)> checkAndSaveSetupKey;
    std::function<MainTask<void>()> recheckCodex;
    std::function<MainTask<std::optional<OpenRouterModelSwitchFailure>>(AssistantModel)> chooseOpenRouterModel;
};

class OnboardingKeyEntry {
public:
    explicit OnboardingKeyEntry(OnboardingKeyServices services);

    // Reads the saved key of the saved source; the way follows that source.
    MainTask<void> load();

    OnboardingKeyPhase phase() const;
    AssistantModel model() const { return services_.model(); }
    const std::string& input() const { return input_; }
    const std::optional<std::string>& maskedKey() const { return maskedKey_; }
    bool maskedKeyIsSaved() const { return maskedKeyIsSaved_; }
    bool inputIsNotAKey() const { return inputIsNotAKey_; }
    OnboardingKeyWay way() const { return way_; }
    const std::optional<AssistantModel>& pickedModel() const { return pickedModel_; }
    const std::optional<OnboardingKeyPhase>& heldPhase() const { return heldPhase_; }
    // None while the field has text.
    std::optional<std::string> fieldMaskedKey() const;
    std::string fieldPlaceholder() const;

    MainTask<void> prepareToShow(AssistantSource source);
    MainTask<void> switchSource(AssistantSource source);
    // Called on every edit; true when the edit was a paste that should be checked at once.
    bool inputChanged(const std::string& oldText, const std::string& newText);
    MainTask<void> check();
    MainTask<void> retry();
    MainTask<void> chooseModel(AssistantModel model);

    // Told after every change of what the page shows.
    std::function<void()> onChange{};

private:
    MainTask<void> checkAndSave(TypedKey key);
    MainTask<void> showSavedKey(AssistantSource source);
    void changed();

    OnboardingKeyServices services_;
    std::string input_{};
    std::optional<std::string> maskedKey_{};
    bool maskedKeyIsSaved_ = false;
    bool inputIsNotAKey_ = false;
    std::optional<OnboardingKeyPhase> heldPhase_{};
    OnboardingKeyWay way_ = OnboardingKeyWay::openRouter;
    uint64_t checksStarted_ = 0;
    std::optional<TypedKey> uncheckedKey_{};
    bool screenCheckIsRunning_ = false;
    std::optional<AssistantModel> pickedModel_{};
    // An operation still waiting when the entry goes away finds it gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarvik
