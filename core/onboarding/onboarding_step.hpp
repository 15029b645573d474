#pragma once

// The pages of the setup window, in their canonical order, stored by name in the preferences
// ("onboardingLastStep") so that an interrupted setup resumes where it stopped.

#include "foundation/json.hpp"

namespace tarvik {

enum class OnboardingStep { welcome, choose, codex, key, screenAwareness, blockedApplications, firstResult, finish };
TARVIK_ENUM_NAMES(OnboardingStep,
                  {OnboardingStep::welcome, "welcome"},
                  {OnboardingStep::choose, "choose"},
                  {OnboardingStep::codex, "codex"},
                  {OnboardingStep::key, "key"},
                  {OnboardingStep::screenAwareness, "screenAwareness"},
                  {OnboardingStep::blockedApplications, "blockedApplications"},
                  {OnboardingStep::firstResult, "firstResult"},
                  {OnboardingStep::finish, "finish"});

// Why the setup window is shown.
enum class OnboardingReason { firstRun, versionUpgrade };

// Which of the setup's gates are already open.
struct OnboardingStepStatus {
    bool codexReady = false;
    bool accessibilityGranted = false;
    bool operator==(const OnboardingStepStatus&) const = default;
};

}  // namespace tarvik
