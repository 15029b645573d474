#include "onboarding/onboarding_flow.hpp"

#include <algorithm>

namespace tarvik {

std::string_view AccessibilityPanes::name(AccessibilityPane) { return "Accessibility"; }

// Linux desktops have one place for it whatever their version.
AccessibilityPane AccessibilityPanes::current() { return AccessibilityPane::accessibility; }

int OnboardingSteps::canonicalIndex(OnboardingStep step) { return static_cast<int>(step); }

bool OnboardingSteps::isPastChoose(OnboardingStep step) {
    return canonicalIndex(step) > canonicalIndex(OnboardingStep::choose);
}

OnboardingFlowModel OnboardingFlowModel::make(OnboardingStepStatus status, OnboardingReason reason,
                                              std::optional<AssistantSource> assistantSource,
                                              std::optional<OnboardingStep> resumingFrom) {
    OnboardingFlowModel flow;
    flow.reason = reason;
    flow.status = status;
    if (resumingFrom && OnboardingSteps::isPastChoose(*resumingFrom)) flow.assistantSource = assistantSource;
    flow.steps = stepsFor(status, reason, flow.assistantSource);
    flow.currentIndex = resumeIndex(flow.steps, status, resumingFrom);
    flow.moveTo(flow.currentIndex);
    return flow;
}

std::vector<OnboardingStep> OnboardingFlowModel::stepsFor(OnboardingStepStatus status, OnboardingReason reason,
                                                          std::optional<AssistantSource> source) {
    std::vector<OnboardingStep> steps{OnboardingStep::welcome, OnboardingStep::choose};
    if (source == AssistantSource::chatGPT && !status.codexReady) {
        steps.push_back(OnboardingStep::codex);
    } else if (source == AssistantSource::key || source == AssistantSource::anthropic) {
        steps.push_back(OnboardingStep::key);
    }
    if (!status.accessibilityGranted) steps.push_back(OnboardingStep::screenAwareness);
    steps.push_back(OnboardingStep::blockedApplications);
    if (reason == OnboardingReason::firstRun) steps.push_back(OnboardingStep::firstResult);
    steps.push_back(OnboardingStep::finish);
    return steps;
}

bool OnboardingFlowModel::isSatisfied(OnboardingStep step, OnboardingStepStatus status) {
    switch (step) {
    case OnboardingStep::codex:
    case OnboardingStep::key: return status.codexReady;
    case OnboardingStep::screenAwareness: return status.accessibilityGranted;
    default: return true;
    }
}

int OnboardingFlowModel::resumeIndex(const std::vector<OnboardingStep>& steps, OnboardingStepStatus status,
                                     std::optional<OnboardingStep> resumingFrom) {
    if (!resumingFrom || steps.empty()) return 0;
    const int saved = OnboardingSteps::canonicalIndex(*resumingFrom);
    for (size_t index = 0; index < steps.size(); ++index) {
        const OnboardingStep step = steps[index];
        const bool isGate =
            step == OnboardingStep::codex || step == OnboardingStep::key || step == OnboardingStep::screenAwareness;
        if (isGate && !isSatisfied(step, status) && OnboardingSteps::canonicalIndex(step) <= saved)
            return static_cast<int>(index);
    }
    const auto found = std::find(steps.begin(), steps.end(), *resumingFrom);
    if (found != steps.end()) return static_cast<int>(found - steps.begin());
    for (size_t index = 0; index < steps.size(); ++index) {
        if (OnboardingSteps::canonicalIndex(steps[index]) > saved) return static_cast<int>(index);
    }
    return static_cast<int>(steps.size()) - 1;
}

std::optional<OnboardingStep> OnboardingFlowModel::currentStep() const {
    if (currentIndex < 0 || currentIndex >= static_cast<int>(steps.size())) return std::nullopt;
    return steps[static_cast<size_t>(currentIndex)];
}

std::pair<int, int> OnboardingFlowModel::progress() const {
    if (steps.empty()) return {0, 0};
    return {currentIndex + 1, static_cast<int>(steps.size())};
}

void OnboardingFlowModel::moveTo(int index) {
    currentIndex = index;
    const std::optional<OnboardingStep> step = currentStep();
    isCurrentStepSatisfied = step && isSatisfied(*step, status);
}

void OnboardingFlowModel::choose(AssistantSource source) {
    if (currentStep() != OnboardingStep::choose) return;
    assistantSource = source;
    skippedKey = false;
    steps = stepsFor(status, reason, source);
    advance();
}

void OnboardingFlowModel::advance() {
    if (canAdvance()) moveTo(currentIndex + 1);
}

void OnboardingFlowModel::skipKey() {
    if (currentStep() != OnboardingStep::key) return;
    skippedKey = true;
    advance();
}

void OnboardingFlowModel::goBack() {
    if (canGoBack()) moveTo(currentIndex - 1);
}

void OnboardingFlowModel::updateStatus(OnboardingStepStatus newStatus) {
    status = newStatus;
    moveTo(currentIndex);
}

void OnboardingFlowModel::settleStatus(OnboardingStepStatus found) {
    const std::optional<OnboardingStep> step = currentStep();
    if (step == OnboardingStep::welcome || step == OnboardingStep::choose) {
        steps = stepsFor(found, reason, assistantSource);
    }
    updateStatus(found);
}

}  // namespace tarvik
