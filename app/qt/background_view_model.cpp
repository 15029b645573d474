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

void BackgroundViewModel::reportBackgroundError(std::exception_ptr error) {
    if (const std::shared_ptr<AppViewModel> model = model_.lock()) model->reportBackgroundError(std::move(error));
}

std::optional<std::string> BackgroundViewModel::evidenceDeliveryGeneration() const {
    const std::shared_ptr<AppViewModel> model = model_.lock();
    return model ? model->evidenceDeliveryGeneration() : std::nullopt;
}

TarvikState BackgroundViewModel::prepareStateForReasoning(const BrainRequest& request, Date now) {
    const std::shared_ptr<AppViewModelBackground> host = host_.lock();
    return host ? BackgroundResults::prepareStateForReasoning(*host, request, now) : state();
}

std::optional<EvidenceApplicationReceipt> BackgroundViewModel::applyDurableBackgroundResponse(
    const DurableBackgroundResponse& answer) {
    const std::shared_ptr<AppViewModelBackground> host = host_.lock();
    return host ? BackgroundResults::applyDurableBackgroundResponse(*host, answer) : std::nullopt;
}

void BackgroundViewModel::consumeWatchVerdicts(const std::set<Uuid>& ids) {
    if (const std::shared_ptr<AppViewModelBackground> host = host_.lock()) BackgroundResults::consumeWatchVerdicts(*host, ids);
}

int64_t BackgroundViewModel::applyRowReviewCloses(const std::vector<RowReview::Close>& closes, Date now) {
    const std::shared_ptr<AppViewModelBackground> host = host_.lock();
    return host ? BackgroundResults::applyRowReviewCloses(*host, closes, now) : 0;
}

void BackgroundViewModel::consumeRowReviewBatch(const std::vector<Uuid>& ids, Date now) {
    if (const std::shared_ptr<AppViewModelBackground> host = host_.lock())
        BackgroundResults::consumeRowReviewBatch(*host, ids, now);
}

void BackgroundViewModel::replaceWorkstreamMap(WorkstreamMap map) {
    if (const std::shared_ptr<AppViewModelBackground> host = host_.lock()) BackgroundResults::replaceWorkstreamMap(*host, map);
}

void BackgroundViewModel::applyRowWorkstreams(const std::map<Uuid, std::optional<std::string>>& workstreams) {
    if (const std::shared_ptr<AppViewModelBackground> host = host_.lock())
        BackgroundResults::applyRowWorkstreams(*host, workstreams);
}

void BackgroundViewModel::applyRowAreas(const std::map<Uuid, std::optional<std::string>>& areas) {
    if (const std::shared_ptr<AppViewModelBackground> host = host_.lock()) BackgroundResults::applyRowAreas(*host, areas);
}

// Only a log line: it needs neither the view model nor its host.
void BackgroundViewModel::logProvenanceDiagnostics(const std::vector<std::string>& diagnostics) {
    BackgroundResults::logProvenanceDiagnostics(diagnostics);
}

void BackgroundViewModel::invalidateUndoForAppliedChanges(const std::vector<AppliedChange>& changes) {
    if (const std::shared_ptr<AppViewModel> model = model_.lock()) model->invalidateUndoForAppliedChanges(changes);
}

std::vector<BackgroundChangeDigestEntry> TaskPassWindowsLink::backgroundChangeDigest() const {
    const std::shared_ptr<TaskPassBackgroundWindows> windows = windows_.lock();
    return windows ? windows->backgroundChangeDigest() : std::vector<BackgroundChangeDigestEntry>{};
}

void TaskPassWindowsLink::consumeBackgroundChanges(const std::set<std::string>& entryIDs) {
    if (const std::shared_ptr<TaskPassBackgroundWindows> windows = windows_.lock()) windows->consumeBackgroundChanges(entryIDs);
}

void TaskPassWindowsLink::applyBackgroundActions(const BrainResponse& response,
                                                 const std::vector<BackgroundChangeDigestEntry>& sentChanges, Date now) {
    if (const std::shared_ptr<TaskPassBackgroundWindows> windows = windows_.lock())
        windows->applyBackgroundActions(response, sentChanges, now);
}

}  // namespace tarvik
