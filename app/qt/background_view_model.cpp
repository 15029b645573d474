#include "background_view_model.hpp"

namespace tarvik {

BackgroundViewModel::BackgroundViewModel(std::weak_ptr<AppViewModel> model, std::weak_ptr<AppViewModelBackground> host)
    : model_(std::move(model)), host_(std::move(host)) {}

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

void BackgroundViewModel::markAccounted(AccountTier tier, Date through) {
    if (const std::shared_ptr<AppViewModelBackground> host = host_.lock()) BackgroundResults::markAccounted(*host, tier, through);
}

void BackgroundViewModel::markTaskPassed(Date through) {
    if (const std::shared_ptr<AppViewModelBackground> host = host_.lock()) BackgroundResults::markTaskPassed(*host, through);
}

void BackgroundViewModel::markAccountBackfillComplete(Date at) {
    if (const std::shared_ptr<AppViewModelBackground> host = host_.lock())
        BackgroundResults::markAccountBackfillComplete(*host, at);
}

std::optional<EvidenceRequestBoundary> BackgroundViewModel::evidenceRequestBoundary() const {
    const std::shared_ptr<AppViewModelBackground> host = host_.lock();
    return host ? BackgroundResults::evidenceRequestBoundary(*host) : std::nullopt;
}

MainTask<bool> BackgroundViewModel::recoverCodexAfterBackgroundFailure(std::exception_ptr error, Date now) {
    const std::shared_ptr<AppViewModel> model = model_.lock();
    if (!model) co_return false;
    co_return co_await model->recoverCodexAfterBackgroundFailure(std::move(error), now);
}

std::shared_ptr<AnalyticsSink> BackgroundViewModel::analytics() const {
    const std::shared_ptr<AppViewModel> model = model_.lock();
    return model ? model->analytics() : nullptr;
}

std::shared_ptr<const CapturePolicySnapshot> BackgroundViewModel::capturePolicySnapshot() const {
    const std::shared_ptr<AppViewModel> model = model_.lock();
    return model ? model->capturePolicySnapshot() : nullptr;
}

void BackgroundViewModel::noteBackgroundReasoningSucceeded() {
    if (const std::shared_ptr<AppViewModel> model = model_.lock()) model->noteBackgroundReasoningSucceeded();
}

}  // namespace tarvik
