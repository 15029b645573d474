#include "background_view_model.hpp"

#include "memory/evidence_delivery_rules.hpp"

namespace tarvik {

BackgroundViewModel::BackgroundViewModel(std::weak_ptr<AppViewModel> model) : model_(std::move(model)) {}

std::optional<Date> BackgroundViewModel::backgroundReasoningRetryAt() const {
    const std::shared_ptr<AppViewModel> model = model_.lock();
    return model ? model->backgroundReasoningRetryAt() : std::nullopt;
}

const TarvikState& BackgroundViewModel::state() const {
    const std::shared_ptr<AppViewModel> model = model_.lock();
    return model ? model->state() : empty_;
}

void BackgroundViewModel::setState(TarvikState state) {
    if (const std::shared_ptr<AppViewModel> model = model_.lock()) model->setState(std::move(state));
}

void BackgroundViewModel::persist() {
    if (const std::shared_ptr<AppViewModel> model = model_.lock()) model->persist();
}

std::shared_ptr<BrainServing> BackgroundViewModel::brain() const {
    const std::shared_ptr<AppViewModel> model = model_.lock();
    return model ? model->brain() : nullptr;
}

bool BackgroundViewModel::isThinking() const {
    const std::shared_ptr<AppViewModel> model = model_.lock();
    return model && model->isThinking();
}

void BackgroundViewModel::moveForward(std::optional<Date> TarvikState::*cursor, Date through) {
    const std::shared_ptr<AppViewModel> model = model_.lock();
    if (!model) return;
    const std::optional<Date>& current = model->state().*cursor;
    if (current && *current >= through) return;
    TarvikState moved = model->state();
    moved.*cursor = through;
    model->setState(std::move(moved));
    model->persist();
}

void BackgroundViewModel::markAccounted(AccountTier tier, Date through) {
    switch (tier) {
        case AccountTier::window: moveForward(&TarvikState::accountedWindowEnd, through); break;
        case AccountTier::fourHour: moveForward(&TarvikState::fourHourAccountedThrough, through); break;
        case AccountTier::day: moveForward(&TarvikState::dayAccountedThrough, through); break;
        case AccountTier::week: moveForward(&TarvikState::weekAccountedThrough, through); break;
    }
}

void BackgroundViewModel::markTaskPassed(Date through) { moveForward(&TarvikState::taskPassAccountedThrough, through); }

void BackgroundViewModel::markAccountBackfillComplete(Date at) {
    const std::shared_ptr<AppViewModel> model = model_.lock();
    if (!model || model->state().accountBackfillCompletedAt) return;
    TarvikState completed = model->state();
    completed.accountBackfillCompletedAt = at;
    model->setState(std::move(completed));
    model->persist();
}

std::optional<EvidenceRequestBoundary> BackgroundViewModel::evidenceRequestBoundary() const {
    const std::shared_ptr<AppViewModel> model = model_.lock();
    if (!model) return std::nullopt;
    return EvidenceDelivery::requestBoundary(model->state().evidenceDelivery, model->evidenceDeliveryStoreReady());
}

bool BackgroundViewModel::recoverCodexAfterBackgroundFailure(const std::exception_ptr& error, Date now) {
    const std::shared_ptr<AppViewModel> model = model_.lock();
    if (!model) return false;
    // The view model answers at once unless it starts a rediscovery, which has then taken the
    // failure in hand.
    auto handled = std::make_shared<std::optional<bool>>();
    [](std::shared_ptr<AppViewModel> owner, std::exception_ptr failure, Date at,
       std::shared_ptr<std::optional<bool>> answer) -> MainTask<void> {
        *answer = co_await owner->recoverCodexAfterBackgroundFailure(failure, at);
    }(model, error, now, handled).detach();
    return handled->value_or(true);
}

void BackgroundViewModel::noteBackgroundReasoningSucceeded() {
    if (const std::shared_ptr<AppViewModel> model = model_.lock()) model->noteBackgroundReasoningSucceeded();
}

}  // namespace tarvik
