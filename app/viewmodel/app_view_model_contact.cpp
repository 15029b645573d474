// The one-time contact request: whether the sheet is due (and noting that it was shown for
// this version), keeping the person's answer in the state until the web service took it, and
// a refusal to be asked again.

#include "viewmodel/app_view_model.hpp"

namespace tarvik {

std::optional<ContactAskVariant> AppViewModel::contactAskToShow() {
    assertOnMain();
    const std::optional<int64_t>& completed = state_.preferences.onboardingCompletedVersion;
    const bool needsOnboarding = !completed || *completed < 4;
    const std::optional<ContactAskVariant> variant = ContactAskPolicy::variant(
        needsOnboarding, state_.preferences.contactAsk, collaborators_.appVersion, firstRunSetupFinishedThisRun_);
    if (!variant) return std::nullopt;
    ContactAskState ask = state_.preferences.contactAsk.value_or(ContactAskState{});
    ask.lastShownVersion = collaborators_.appVersion;
    state_.preferences.contactAsk = std::move(ask);
    publish(ViewModelField::state);
    persist();
    return variant;
}

bool AppViewModel::sendContact(const ContactForm& form, ContactAskVariant askedAt) {
    assertOnMain();
    if (!form.canSend()) return false;
    std::optional<std::string> installID = collaborators_.installID ? collaborators_.installID() : std::nullopt;
    ContactAskState ask = state_.preferences.contactAsk.value_or(ContactAskState{});
    ask.sent = true;
    ask.pending = contactSubmission(form, std::move(installID), collaborators_.appVersion.value_or(""), askedAt);
    state_.preferences.contactAsk = std::move(ask);
    publish(ViewModelField::state);
    persist();
    deliverPendingContact().detach();
    return true;
}

MainTask<void> AppViewModel::deliverPendingContact() {
    assertOnMain();
    const std::optional<ContactAskState>& ask = state_.preferences.contactAsk;
    if (!ask || !ask->pending || !collaborators_.deliverContact) co_return;
    const ContactSubmission submission = *ask->pending;
    const ContactSubmission* sending = &submission;
    // The job calls this task's own copy: a quit may end the view model while a send is on its way.
    const std::function<ContactDelivery::Outcome(const ContactSubmission&)> delivery = collaborators_.deliverContact;
    const auto* deliver = &delivery;
    const std::weak_ptr<bool> alive = alive_;
    ContactDelivery::Outcome outcome = ContactDelivery::Outcome::retryLater;
    try {
        outcome = co_await runBlocking(collaborators_.runner, main_, [deliver, sending] { return (*deliver)(*sending); });
    } catch (...) {
        outcome = ContactDelivery::Outcome::retryLater;
    }
    if (alive.expired() || outcome == ContactDelivery::Outcome::retryLater) co_return;
    // A newer answer sent meanwhile stays pending.
    std::optional<ContactAskState>& now = state_.preferences.contactAsk;
    if (!now || now->pending != submission) co_return;
    now->pending.reset();
    publish(ViewModelField::state);
    persist();
}

void AppViewModel::declineContactAsk() {
    assertOnMain();
    ContactAskState ask = state_.preferences.contactAsk.value_or(ContactAskState{});
    ask.declined = true;
    state_.preferences.contactAsk = std::move(ask);
    publish(ViewModelField::state);
    persist();
}

}  // namespace tarvik
