// The watch half of the background windows: matching the watches against each stored sweep,
// checking changed watched windows with the brain one at a time, applying the verdicts, and the
// watches' creation from task passes and their stop and restore from the chat.

#include <algorithm>

#include "background/background_watch_proposals.hpp"
#include "background/background_windows.hpp"
#include "foundation/text.hpp"

namespace tarvik {

std::vector<Uuid> BackgroundWindows::watchOrder() const {
    std::vector<const BackgroundTaskWatch*> watches;
    watches.reserve(backgroundWatches_.size());
    for (const auto& [id, watch] : backgroundWatches_) watches.push_back(&watch);
    // Map order is the UUIDs' byte order, which is also the order of their canonical texts.
    std::stable_sort(watches.begin(), watches.end(),
                     [](const auto* a, const auto* b) { return a->createdAt < b->createdAt; });
    std::vector<Uuid> ids;
    ids.reserve(watches.size());
    for (const BackgroundTaskWatch* watch : watches) ids.push_back(watch->id);
    return ids;
}

std::vector<BackgroundWatchRuntimeItem> BackgroundWindows::activeWatches() const {
    std::vector<BackgroundWatchRuntimeItem> items;
    for (const Uuid& id : watchOrder()) items.push_back(BackgroundWatchRuntimeItem::of(backgroundWatches_.at(id)));
    return items;
}

void BackgroundWindows::dropWatch(const Uuid& id) {
    backgroundWatches_.erase(id);
    pendingWatchChecks_.erase(id);
    cancelActiveWatchCheck(id, false);
}

void BackgroundWindows::synchronizeBackgroundWatches(const BackgroundObservationBatch& batch,
                                                     const std::vector<BackgroundWindowSnapshot>& validWindows,
                                                     const ObservationCapturePolicy& policy, Date now) {
    for (const Uuid& id : watchOrder()) {
        const auto found = backgroundWatches_.find(id);
        if (found == backgroundWatches_.end()) continue;
        BackgroundTaskWatch& watch = found->second;
        if (watch.deadline && *watch.deadline <= now) {
            dropWatch(id);
            continue;
        }
        const auto latest = latestBackgroundWindowsByID_.find(watch.windowID);
        const std::optional<std::string> bundleIdentifier =
            latest == latestBackgroundWindowsByID_.end() ? std::nullopt : latest->second.bundleIdentifier;
        if (blocks(policy, watch.processIdentifier, watch.appName, bundleIdentifier)) {
            dropWatch(id);
            continue;
        }
        if (batch.foregroundWindowID == watch.windowID) {
            pendingWatchChecks_.erase(id);
            cancelActiveWatchCheck(id, false);
            const std::optional<CurrentScreenContext> reading =
                captureLoop_ ? captureLoop_->currentScreenContext() : std::nullopt;
            if (reading) {
                BackgroundTaskWatch& current = backgroundWatches_.at(id);
                current.windowName = text::prefixGraphemes(reading->windowName, BackgroundTaskWatch::maximumWindowNameCharacters);
                current.lastCheckedText = text::prefixGraphemes(reading->text, BackgroundTaskWatch::maximumCheckedTextCharacters);
            }
            continue;
        }
        if (batch.hasProcessInventory && !batch.eligibleProcessIdentifiers.count(watch.processIdentifier)) {
            dropWatch(id);
            continue;
        }
        const auto window = std::find_if(validWindows.begin(), validWindows.end(),
                                         [&](const BackgroundWindowSnapshot& w) { return w.id == watch.windowID; });
        if (window != validWindows.end()) {
            // Compared on the capped text the watch keeps, so a window longer than the cap is
            // not taken for changed at every sweep.
            if (text::prefixGraphemes(window->text, BackgroundTaskWatch::maximumCheckedTextCharacters) !=
                watch.lastCheckedText) {
                pendingWatchChecks_.insert_or_assign(id, *window);
            }
            continue;
        }
        if (batch.successfullyReadProcessIdentifiers.count(watch.processIdentifier) &&
            !batch.enumeratedEligibleWindowIDs.count(watch.windowID)) {
            dropWatch(id);
        }
    }
    startNextWatchCheckIfNeeded();
}

bool BackgroundWindows::readingAllowsChecks(const BackgroundWindowsViewModel& viewModel) const {
    if (viewModel.screenReadingHold()) return false;
    const std::optional<Date> pausedUntil = viewModel.state().preferences.observationPausedUntil;
    if (pausedUntil && *pausedUntil > now()) return false;
    return screenAvailability() != CompanionScreenAvailability::locked;
}

void BackgroundWindows::startNextWatchCheckIfNeeded() {
    if (activeWatchCheck_) return;
    const std::shared_ptr<BackgroundWindowsViewModel> viewModel = viewModel_.lock();
    if (!viewModel) return;
    std::shared_ptr<BrainServing> brain = viewModel->brain();
    if (!brain || viewModel->isThinking() || !readingAllowsChecks(*viewModel)) return;
    for (const Uuid& id : watchOrder()) {
        const auto queued = pendingWatchChecks_.find(id);
        if (queued == pendingWatchChecks_.end()) continue;
        const BackgroundTaskWatch& watch = backgroundWatches_.at(id);
        if (lastForegroundWindowID_ == watch.windowID) continue;
        BackgroundWindowSnapshot window = std::move(queued->second);
        pendingWatchChecks_.erase(queued);
        activeWatchCheck_ = ActiveWatchCheck{newID(), id, window, {}};
        runWatchCheck(weak_from_this(), activeWatchCheck_->token, watch, std::move(window), std::move(brain),
                      activeWatchCheck_->cancel.get_token())
            .detach();
        return;
    }
}

MainTask<void> BackgroundWindows::runWatchCheck(std::weak_ptr<BackgroundWindows> weak, Uuid token,
                                                BackgroundTaskWatch watch, BackgroundWindowSnapshot window,
                                                std::shared_ptr<BrainServing> brain, std::stop_token cancel) {
    BlockingWorkRunner runner;
    MainExecutor* main = nullptr;
    Date now;
    if (const auto self = weak.lock()) {
        runner = self->runBlocking_;
        main = self->main_;
        now = self->now();
    } else {
        co_return;
    }
    const WatchCompletionRequest request = WatchCompletionRequest::make(watch, window);
    BrainServing* service = brain.get();
    const WatchCompletionRequest* asked = &request;
    const std::stop_token* stop = &cancel;
    std::optional<WatchCompletionResponse> response;
    try {
        response = co_await runBlocking(runner, *main, [service, asked, now, stop] {
            return service->checkWatch(*asked, now, *stop);
        });
    } catch (...) {
        response.reset();
    }
    const std::shared_ptr<BackgroundWindows> self = weak.lock();
    if (!self || cancel.stop_requested()) co_return;
    if (!response) {
        // A failed check is no news: the watch keeps going from the text it was checked on.
        self->finishWatchCheck(token, WatchCompletionResponse{WatchCompletionVerdict::stillRunning, std::nullopt});
        co_return;
    }
    const std::shared_ptr<BackgroundWindowsViewModel> viewModel = self->viewModel_.lock();
    const bool current = self->activeWatchCheck_ && self->activeWatchCheck_->token == token;
    if (!current || !self->backgroundWatches_.count(watch.id) || (viewModel && viewModel->screenReadingHold()) ||
        self->screenAvailability() == CompanionScreenAvailability::locked) {
        self->abandonWatchCheck(token);
        co_return;
    }
    self->finishWatchCheck(token, *response);
}

void BackgroundWindows::finishWatchCheck(const Uuid& token, const WatchCompletionResponse& response) {
    if (!activeWatchCheck_ || activeWatchCheck_->token != token) return;
    const ActiveWatchCheck check = std::move(*activeWatchCheck_);
    activeWatchCheck_.reset();
    const auto found = backgroundWatches_.find(check.watchID);
    if (found != backgroundWatches_.end()) {
        BackgroundTaskWatch& watch = found->second;
        watch.windowName = text::prefixGraphemes(check.window.windowName, BackgroundTaskWatch::maximumWindowNameCharacters);
        watch.lastCheckedText = text::prefixGraphemes(check.window.text, BackgroundTaskWatch::maximumCheckedTextCharacters);
        const bool ended = response.verdict == WatchCompletionVerdict::finished ||
                           response.verdict == WatchCompletionVerdict::failed;
        if (ended) {
            const BackgroundTaskWatch ending = watch;
            backgroundWatches_.erase(found);
            pendingWatchChecks_.erase(check.watchID);
            if (const auto viewModel = viewModel_.lock()) {
                const WatchVerdictOutcome outcome = response.verdict == WatchCompletionVerdict::finished
                                                        ? WatchVerdictOutcome::finished
                                                        : WatchVerdictOutcome::failed;
                viewModel->recordWatchVerdict(watchVerdictFact(ending, outcome, response, now()));
            }
        }
    }
    startNextWatchCheckIfNeeded();
}

void BackgroundWindows::abandonWatchCheck(const Uuid& token) {
    if (!activeWatchCheck_ || activeWatchCheck_->token != token) return;
    ActiveWatchCheck check = std::move(*activeWatchCheck_);
    activeWatchCheck_.reset();
    if (backgroundWatches_.count(check.watchID)) pendingWatchChecks_.insert_or_assign(check.watchID, std::move(check.window));
}

void BackgroundWindows::cancelActiveWatchCheck(const Uuid& watchID, bool requeue) {
    if (!activeWatchCheck_ || activeWatchCheck_->watchID != watchID) return;
    if (requeue) pendingWatchChecks_.insert_or_assign(watchID, activeWatchCheck_->window);
    activeWatchCheck_->cancel.request_stop();
    activeWatchCheck_.reset();
    startNextWatchCheckIfNeeded();
}

void BackgroundWindows::suspendWatchChecks() {
    if (!activeWatchCheck_) return;
    if (backgroundWatches_.count(activeWatchCheck_->watchID)) {
        pendingWatchChecks_.insert_or_assign(activeWatchCheck_->watchID, activeWatchCheck_->window);
    }
    activeWatchCheck_->cancel.request_stop();
    activeWatchCheck_.reset();
}

std::optional<BackgroundTaskWatch> BackgroundWindows::stopBackgroundWatch(const Uuid& id) {
    const auto found = backgroundWatches_.find(id);
    if (found == backgroundWatches_.end()) return std::nullopt;
    BackgroundTaskWatch stopped = found->second;
    dropWatch(id);
    return stopped;
}

bool BackgroundWindows::restoreBackgroundWatch(const BackgroundTaskWatch& watch) {
    const std::shared_ptr<BackgroundWindowsViewModel> viewModel = viewModel_.lock();
    if (!viewModel || viewModel->screenReadingHold()) return false;
    const Date current = now();
    const std::optional<Date> pausedUntil = viewModel->state().preferences.observationPausedUntil;
    if (pausedUntil && *pausedUntil > current) return false;
    if (watch.deadline && *watch.deadline <= current) return false;
    for (const auto& [id, other] : backgroundWatches_) {
        if (other.windowID == watch.windowID) return false;
    }
    if (!currentBackgroundWindowIDs_.count(watch.windowID) && lastForegroundWindowID_ != watch.windowID) return false;
    const auto latest = latestBackgroundWindowsByID_.find(watch.windowID);
    const std::optional<std::string> bundleIdentifier =
        latest == latestBackgroundWindowsByID_.end() ? std::nullopt : latest->second.bundleIdentifier;
    if (blocks(viewModel->observationCapturePolicy(current), watch.processIdentifier, watch.appName, bundleIdentifier)) {
        return false;
    }
    backgroundWatches_.insert_or_assign(watch.id, watch);
    return true;
}

void BackgroundWindows::applyBackgroundActions(const BrainResponse& response,
                                               const std::vector<BackgroundChangeDigestEntry>& sentChanges, Date now) {
    const std::shared_ptr<BackgroundWindowsViewModel> viewModel = viewModel_.lock();
    if (!viewModel || screenAvailability() == CompanionScreenAvailability::locked) return;
    std::set<std::string> watched;
    for (const auto& [id, watch] : backgroundWatches_) watched.insert(watch.windowID);
    const BackgroundWatchProposals::Windows windows{currentBackgroundWindowIDs_, latestBackgroundWindowsByID_, watched};
    for (BackgroundTaskWatch& watch : BackgroundWatchProposals::watches(response.backgroundWatchProposals, sentChanges,
                                                                          windows, viewModel->state(), now,
                                                                          [this] { return newID(); })) {
        Uuid id = watch.id;
        backgroundWatches_.emplace(id, std::move(watch));
    }
}

}  // namespace tarvik
