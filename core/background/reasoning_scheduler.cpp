#include "background/reasoning_scheduler.hpp"

#include <array>
#include <utility>

#include "backends/anthropic_transport.hpp"
#include "backends/codex_brain_error.hpp"
#include "backup/backup_manifest.hpp"
#include "foundation/log.hpp"
#include "worklog/account_rollup.hpp"

namespace tarvik {

namespace {

constexpr std::string_view category = "ScreenObservation";

std::optional<Date>& tierCursor(TarvikState& state, AccountTier tier) {
    switch (tier) {
        case AccountTier::fourHour: return state.fourHourAccountedThrough;
        case AccountTier::day: return state.dayAccountedThrough;
        case AccountTier::week: return state.weekAccountedThrough;
        case AccountTier::window: break;
    }
    return state.accountedWindowEnd;
}

std::optional<Date> tierCursor(const TarvikState& state, AccountTier tier) {
    return tierCursor(const_cast<TarvikState&>(state), tier);
}

std::string decimalSeconds(Date date) { return LogArgument(date.secondsSince1970).text(); }

}  // namespace

std::shared_ptr<ReasoningScheduler> ReasoningScheduler::make(ReasoningSchedulerDependencies dependencies) {
    return std::shared_ptr<ReasoningScheduler>(new ReasoningScheduler(std::move(dependencies)));
}

ReasoningScheduler::ReasoningScheduler(ReasoningSchedulerDependencies dependencies)
    : viewModel_(std::move(dependencies.viewModel)),
      store_(std::move(dependencies.store)),
      runners_(std::move(dependencies.runners)),
      rowReviews_(std::move(dependencies.rowReviews)),
      clock_(std::move(dependencies.clock)),
      main_(dependencies.main),
      runBlocking_(std::move(dependencies.runBlocking)),
      accountScheduler_(std::move(dependencies.calendar), dependencies.windowDuration, dependencies.writeGrace),
      followedTimeZone_(std::move(dependencies.followedTimeZone)),
      memory_(std::move(dependencies.memory)),
      accountBackfill_(std::move(dependencies.accountBackfill)),
      polledClock_(clock_->now()) {}

// Pass-over ---------------------------------------------------------------------------------

bool ReasoningScheduler::failsForItsOwnRequest(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CodexBrainError& failure) {
        return failure.kind() == CodexBrainError::Case::invalidResponse ||
               failure.kind() == CodexBrainError::Case::promptTooLarge;
    } catch (const AnthropicError& failure) {
        return failure.kind() == AnthropicError::Case::requestTooLarge;
    } catch (...) {
        return false;
    }
}

int ReasoningScheduler::ownRequestFailureLimit(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CodexBrainError& failure) {
        return failure.kind() == CodexBrainError::Case::promptTooLarge ? 2 : 3;
    } catch (const AnthropicError& failure) {
        return failure.kind() == AnthropicError::Case::requestTooLarge ? 2 : 3;
    } catch (...) {
        return 3;
    }
}

bool ReasoningScheduler::passesOver(const std::string& itemKey, const std::exception_ptr& error) {
    if (!failsForItsOwnRequest(error)) return false;
    const int count = ownRequestFailures_ && ownRequestFailures_->item == itemKey ? ownRequestFailures_->count + 1 : 1;
    if (count < ownRequestFailureLimit(error)) {
        ownRequestFailures_ = OwnRequestFailures{itemKey, count};
        return false;
    }
    ownRequestFailures_.reset();
    return true;
}

std::string ReasoningScheduler::windowItemKey(const ClosedDateRange& window) {
    return "window " + decimalSeconds(window.upperBound);
}

std::string ReasoningScheduler::rollupItemKey(AccountTier tier, const ClosedDateRange& span) {
    return std::string(rawValue(tier)) + " " + decimalSeconds(span.upperBound);
}

// The items ---------------------------------------------------------------------------------

std::optional<ReasoningScheduler::Item> ReasoningScheduler::runningItem() const {
    if (!reasoningTask_) return std::nullopt;
    return reasoningTask_->item;
}

void ReasoningScheduler::startNextReasoningTask() {
    if (stopped_) return;
    const std::shared_ptr<ReasoningSchedulerViewModel> viewModel = viewModel_.lock();
    if (viewModel) {
        const std::optional<Date> retryAt = viewModel->backgroundReasoningRetryAt();
        if (retryAt && now() < *retryAt) return;
    }
    if (dueAccountWindow) {
        const ClosedDateRange window = *std::exchange(dueAccountWindow, std::nullopt);
        isWritingAccount_ = true;
        startItem(Item::account, [runners = runners_, window](ReasoningScheduler& self, std::stop_token cancel) {
            return runners->writeAccount(self, window, std::move(cancel));
        });
    } else if (dueTaskPassAccount) {
        Account account = *std::exchange(dueTaskPassAccount, std::nullopt);
        isRunningTaskPass_ = true;
        startItem(Item::taskPass, [runners = runners_, account = std::move(account)](ReasoningScheduler& self,
                                                                                      std::stop_token cancel) {
            // The time the task begins, not the time it was queued.
            return runners->runTaskPass(self, account, self.now(), std::move(cancel));
        });
    } else if (dueAccountRollup) {
        const DueAccountRollup rollup = *std::exchange(dueAccountRollup, std::nullopt);
        isWritingAccount_ = true;
        startItem(Item::rollup, [runners = runners_, rollup](ReasoningScheduler& self, std::stop_token cancel) {
            return runners->writeAccountRollup(self, rollup.tier, rollup.span, std::move(cancel));
        });
    } else if (dueTrackReviewAccount) {
        Account account = *std::exchange(dueTrackReviewAccount, std::nullopt);
        startItem(Item::trackReview, [runners = runners_, account = std::move(account)](ReasoningScheduler& self,
                                                                                         std::stop_token cancel) {
            return runners->runTrackReview(self, account, std::move(cancel));
        });
    } else if (viewModel && !rowReviewFailedSincePoll_) {
        startRowReview(*viewModel);
    }
}

void ReasoningScheduler::startRowReview(ReasoningSchedulerViewModel& viewModel) {
    if (!rowReviews_ || !viewModel.state().accountBackfillCompletedAt || !viewModel.brain() ||
        viewModel.isThinking())
        return;
    const Date at = now();
    TarvikState copy = viewModel.state();
    if (rowReviews_->startIfDue(copy, at)) {
        viewModel.setState(std::move(copy));
        viewModel.persist();
    }
    std::optional<RowReviewBatch> batch = rowReviews_->nextBatch(viewModel.state(), at);
    if (!batch) return;
    startItem(Item::rowReview, [runners = runners_, batch = std::move(*batch), at](ReasoningScheduler& self,
                                                                                    std::stop_token cancel) {
        return runners->runRowReview(self, batch, at, std::move(cancel));
    });
}

void ReasoningScheduler::startItem(Item item, ItemBody body) {
    RunningItem running{++lastItemID_, item, {}};
    std::stop_token cancel = running.cancel.get_token();
    const uint64_t id = running.id;
    reasoningTask_ = std::move(running);
    // The task begins on a later turn of the main loop, like any started task: the item is
    // recorded as running before its runner does anything.
    main_->post([weak = weak_from_this(), id, cancel = std::move(cancel), body = std::move(body)]() mutable {
        runItem(std::move(weak), id, std::move(cancel), std::move(body)).detach();
    });
}

MainTask<void> ReasoningScheduler::runItem(std::weak_ptr<ReasoningScheduler> weak, uint64_t id,
                                           std::stop_token cancel, ItemBody body) {
    const std::shared_ptr<ReasoningScheduler> self = weak.lock();
    if (!self) co_return;
    // Stopped between its start and this turn: the item never begins.
    if (cancel.stop_requested()) {
        self->endItem(id);
        co_return;
    }
    try {
        MainTask<void> run = body(*self, cancel);
        co_await run;
    } catch (const std::exception& failure) {
        // Runners report their own failures; one that escapes still ends the item.
        log(appSubsystem, category, LogLevel::error, "A background item failed: {}", {errorTypeName(failure)});
    } catch (...) {
        log(appSubsystem, category, LogLevel::error, "A background item failed: {}", {"unknown"});
    }
    self->endItem(id);
}

void ReasoningScheduler::endItem(uint64_t id) {
    auto usesFlag = [](Item item, bool taskPassFlag) {
        return taskPassFlag ? item == Item::taskPass : item == Item::account || item == Item::rollup;
    };
    // Which item ended: the one recorded under this id, or (after stop() forgot it) unknown.
    std::optional<Item> ended;
    if (reasoningTask_ && reasoningTask_->id == id) ended = reasoningTask_->item;
    const bool superseded = reasoningTask_ && reasoningTask_->id != id;
    if (superseded) {
        // A cancelled item ending after a newer one started leaves the newer one's flags alone.
        if (!usesFlag(reasoningTask_->item, false)) isWritingAccount_ = false;
        if (!usesFlag(reasoningTask_->item, true)) isRunningTaskPass_ = false;
        return;
    }
    if (!ended || usesFlag(*ended, false)) isWritingAccount_ = false;
    if (!ended || usesFlag(*ended, true)) isRunningTaskPass_ = false;
    reasoningTask_.reset();
    startNextReasoningTask();
}

void ReasoningScheduler::stop() {
    stopped_ = true;
    if (reasoningTask_) reasoningTask_->cancel.request_stop();
    reasoningTask_.reset();
    if (accountBackfillTask_) accountBackfillTask_->cancel.request_stop();
    accountBackfillTask_.reset();
    dueTaskPassAccount.reset();
}

// The poll's steps ---------------------------------------------------------------------------

void ReasoningScheduler::followTimeZone() {
    if (!followedTimeZone_) return;
    AccountCalendar calendar = accountScheduler_.calendar();
    std::string zone = followedTimeZone_->current();
    if (zone == calendar.timeZone) return;
    calendar.timeZone = std::move(zone);
    accountScheduler_ = AccountScheduler(std::move(calendar), accountScheduler_.windowDuration(), accountScheduler_.writeGrace());
}

MainTask<void> ReasoningScheduler::handOver(Date now, bool capturing) {
    setPolledClock(now);
    followTimeZone();
    scheduleAccountBackfill(capturing);
    co_await scheduleAccountWriting(now, capturing);
    co_await recoverAppliedReceiptIfNeeded();
    co_await scheduleTaskPass(now);
    rowReviewFailedSincePoll_ = false;
    if (!reasoningTask_) startNextReasoningTask();
}

MainTask<void> ReasoningScheduler::scheduleAccountWriting(Date now, bool isCapturing) {
    std::shared_ptr<ReasoningSchedulerViewModel> viewModel = viewModel_.lock();
    if (!viewModel || !isCapturing || dueAccountWindow || isWritingAccount_ ||
        !viewModel->state().accountBackfillCompletedAt || !viewModel->brain() || viewModel->isThinking())
        co_return;
    std::optional<Date> cursor = viewModel->state().accountedWindowEnd;
    if (!cursor) {
        // Windows before the first one ever accounted are not written by this path.
        cursor = accountScheduler_.windowStart(now);
        viewModel->markAccounted(AccountTier::window, *cursor);
    }
    const Date from = *cursor;
    std::optional<AccountScheduler::Decision> decision;
    try {
        // A copy held by the frame: the calendar may follow the time zone before the work ends.
        const AccountScheduler calendar = accountScheduler_;
        const AccountScheduler* scheduler = &calendar;
        ReasoningSchedulerStoring* store = store_.get();
        decision = co_await blocking([scheduler, store, now, from] {
            return scheduler->decide(now, from, [store](const ClosedDateRange& range) {
                return store->observationCount(range.lowerBound, range.upperBound);
            });
        });
    } catch (...) {
        log(appSubsystem, category, LogLevel::notice, "Account scheduling could not read this window's capture count");
        co_return;
    }
    viewModel = viewModel_.lock();
    if (!viewModel) co_return;
    if (decision->skippedThrough) viewModel->markAccounted(AccountTier::window, *decision->skippedThrough);
    dueAccountWindow = decision->dueWindow;
    if (!dueAccountWindow && !dueAccountRollup) co_await scheduleAccountRollup(now);
}

MainTask<void> ReasoningScheduler::scheduleAccountRollup(Date now) {
    std::optional<DueAccountRollup> due;
    for (const AccountTier tier : {AccountTier::fourHour, AccountTier::day, AccountTier::week}) {
        std::shared_ptr<ReasoningSchedulerViewModel> viewModel = viewModel_.lock();
        if (!viewModel) co_return;
        std::optional<Date> cursor = tierCursor(viewModel->state(), tier);
        if (!cursor) {
            cursor = accountScheduler_.spanStart(tier, now);
            viewModel->markAccounted(tier, *cursor);
        }
        viewModel.reset();
        const Date from = *cursor;
        const AccountTier child = *AccountRollup::childTier(tier);
        std::optional<AccountScheduler::Decision> decision;
        try {
            const AccountScheduler calendar = accountScheduler_;
            const AccountScheduler* scheduler = &calendar;
            ReasoningSchedulerStoring* store = store_.get();
            decision = co_await blocking([scheduler, store, tier, child, now, from] {
                return scheduler->decide(tier, now, from, [store, child](const ClosedDateRange& range) {
                    return store->accountCount(child, range.lowerBound, range.upperBound);
                });
            });
        } catch (...) {
            log(appSubsystem, category, LogLevel::notice,
                "Account scheduling could not count a rolling span's children");
            continue;
        }
        if (decision->isEmpty()) continue;
        // A lower tier that only skipped empty spans still ends the search for this poll.
        viewModel = viewModel_.lock();
        if (!viewModel) co_return;
        if (decision->skippedThrough) viewModel->markAccounted(tier, *decision->skippedThrough);
        if (decision->dueWindow) due = DueAccountRollup{tier, *decision->dueWindow};
        break;
    }
    dueAccountRollup = due;
}

MainTask<void> ReasoningScheduler::recoverAppliedReceiptIfNeeded() {
    const std::shared_ptr<ReasoningSchedulerViewModel> viewModel = viewModel_.lock();
    if (!viewModel) co_return;
    const std::optional<EvidenceApplicationReceipt>& last = viewModel->state().evidenceDelivery.lastAppliedReceipt;
    if (!last || last->id == recoveredReceiptID_) co_return;
    const EvidenceApplicationReceipt receipt = *last;
    try {
        ReasoningSchedulerStoring* store = store_.get();
        const EvidenceApplicationReceipt* sent = &receipt;
        co_await blocking([store, sent] { store->acknowledgeEvidenceDelivery(*sent); });
        recoveredReceiptID_ = receipt.id;
    } catch (...) {
        // Tried again at the next poll.
        log(appSubsystem, category, LogLevel::notice, "Recovering an applied evidence receipt failed");
    }
}

MainTask<void> ReasoningScheduler::scheduleTaskPass(Date now) {
    std::shared_ptr<ReasoningSchedulerViewModel> viewModel = viewModel_.lock();
    if (!viewModel || dueTaskPassAccount || isRunningTaskPass_ || !viewModel->state().accountBackfillCompletedAt ||
        !viewModel->brain() || viewModel->isThinking())
        co_return;
    const TarvikState& state = viewModel->state();
    const Date from = state.taskPassAccountedThrough.value_or(
        state.accountedWindowEnd.value_or(accountScheduler_.windowStart(now)));
    // A first task pass starts where the work log stands and reads no older accounts.
    if (!state.taskPassAccountedThrough) viewModel->markTaskPassed(from);
    viewModel.reset();
    std::vector<Account> waiting;
    try {
        ReasoningSchedulerStoring* store = store_.get();
        waiting = co_await blocking([store, from, now] { return store->accounts(AccountTier::window, from, now); });
    } catch (...) {
        log(appSubsystem, category, LogLevel::notice, "The task pass could not read the accounts waiting for it");
        co_return;
    }
    if (waiting.empty()) dueTaskPassAccount.reset();
    else dueTaskPassAccount = std::move(waiting.front());
}

}  // namespace tarvik
