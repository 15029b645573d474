#include "background_view_model.hpp"

#include "foundation/log.hpp"
#include "foundation/retry_waits.hpp"
#include "memory/evidence_delivery_rules.hpp"

namespace tarvik {

BackgroundViewModel::BackgroundViewModel(std::weak_ptr<AppViewModel> model, std::shared_ptr<BrainServing> brain)
    : model_(std::move(model)), brain_(std::move(brain)) {}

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

std::shared_ptr<BrainServing> BackgroundViewModel::brain() const { return model_.expired() ? nullptr : brain_; }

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
    ++failures_;
    retryAt_ = now.addingSeconds(retryWaitSeconds(failures_));
    log(appSubsystem, "codex", LogLevel::error, "Background reasoning failed ({} in a row); error type: {}",
        {std::to_string(failures_), thrownTypeName(error)});
    return true;
}

void BackgroundViewModel::noteBackgroundReasoningSucceeded() {
    failures_ = 0;
    retryAt_.reset();
}

}  // namespace tarvik
