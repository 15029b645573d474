#pragma once

// The setup window's step machine: which pages a setup shows and in which order, where an
// interrupted setup starts again, and whether the page on screen may be left. A plain value:
// the window keeps one copy and moves it; nothing here is saved.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "model/assistant_source.hpp"
#include "onboarding/onboarding_step.hpp"

namespace tarvik {

// The desktop place that grants screen reading, named in the setup and health texts.
enum class AccessibilityPane { accessibility };

namespace AccessibilityPanes {
// "Accessibility".
std::string_view name(AccessibilityPane pane);
// The pane of this desktop.
AccessibilityPane current();
}  // namespace AccessibilityPanes

namespace OnboardingSteps {
// True when `step` comes after the choose page in the canonical order.
bool isPastChoose(OnboardingStep step);
// The place of a step in the canonical order.
int canonicalIndex(OnboardingStep step);
}  // namespace OnboardingSteps

struct OnboardingFlowModel {
    OnboardingReason reason = OnboardingReason::firstRun;
    std::vector<OnboardingStep> steps{};
    std::optional<AssistantSource> assistantSource{};
    int currentIndex = 0;
    bool isCurrentStepSatisfied = false;
    OnboardingStepStatus status{};
    bool skippedKey = false;

    // The source is kept only when the setup resumes past the choose page.
    static OnboardingFlowModel make(OnboardingStepStatus status, OnboardingReason reason,
                                    std::optional<AssistantSource> assistantSource,
                                    std::optional<OnboardingStep> resumingFrom);

    // welcome, choose, then the assistant's page when it still needs one, screen reading when
    // not granted, private apps, the first result on a first run, finish.
    static std::vector<OnboardingStep> stepsFor(OnboardingStepStatus status, OnboardingReason reason,
                                                std::optional<AssistantSource> source);
    // The first open gate at or before the saved step, else the saved step, else the next one
    // after it, else the last.
    static int resumeIndex(const std::vector<OnboardingStep>& steps, OnboardingStepStatus status,
                           std::optional<OnboardingStep> resumingFrom);
    static bool isSatisfied(OnboardingStep step, OnboardingStepStatus status);

    std::optional<OnboardingStep> currentStep() const;
    bool canGoBack() const { return currentIndex > 0 && !steps.empty(); }
    bool canAdvance() const { return currentIndex < static_cast<int>(steps.size()) - 1; }
    bool canFinish() const { return status.accessibilityGranted && (status.codexReady || skippedKey); }
    bool isWithoutAssistant() const { return skippedKey && !status.codexReady; }
    // (current, total), counted from 1; (0, 0) without steps.
    std::pair<int, int> progress() const;

    // Each move does nothing off its own page (or at the end of the list).
    void choose(AssistantSource source);
    void advance();
    void skipKey();
    void goBack();
    // Takes both values and re-tests the current page; the list is not rebuilt.
    void updateStatus(OnboardingStepStatus newStatus);
    // The status found after the window opened without it: on welcome or choose, which lead
    // every list, the list is built again for it; past them only the status is taken.
    void settleStatus(OnboardingStepStatus found);

    bool operator==(const OnboardingFlowModel&) const = default;

private:
    void moveTo(int index);
};

}  // namespace tarvik
