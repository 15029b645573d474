#pragma once

// The key page as both of its windows use it (the setup window's key step and the add-key
// window): the key entry's services over the view model, and the one map the page's QML reads.

#include <QVariantMap>

#include <memory>

#include "presentation/onboarding/onboarding_key_entry.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik::OnboardingKeyPage {

// What the key entry asks of the view model; the view model must outlive the entry.
OnboardingKeyServices services(const std::shared_ptr<AppViewModel>& model);

// What the page shows for the entry as it stands. Only the masked form of a key is ever in it.
QVariantMap values(const OnboardingKeyEntry& entry);

// The page's edits: a paste is checked at once; typed text waits for Return.
void edited(OnboardingKeyEntry& entry, const QString& oldText, const QString& newText);
// The OpenRouter model picked by its name on the page ("haiku" or "luna").
void modelPicked(OnboardingKeyEntry& entry, const QString& model);

}  // namespace tarvik::OnboardingKeyPage
