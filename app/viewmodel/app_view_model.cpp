#include "viewmodel/app_view_model.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "foundation/calendar.hpp"
#include "foundation/clock.hpp"
#include "foundation/log.hpp"
#include "model/row_lookup.hpp"
#include "model/state_editing.hpp"
#include "model/state_maintenance.hpp"
#include "model/todo_list.hpp"
#include "onboarding/first_run_guide.hpp"
#include "viewmodel/edit_take_back.hpp"

namespace tarvik {
namespace {

constexpr std::string_view logCategory = "CompanionRecovery";
constexpr std::string_view memoriesWrite = "memories";

// The row an edit of one row changed, given the row as it was: of the rows with its id (a state
// file may hold more than one), the first that is open and typed as it was. The edits of one row
// leave both as they found them.
PendingThread* editedRow(RowList& rows, const PendingThread& remembered) {
    const auto found = std::find_if(rows.cbegin(), rows.cend(), [&](const PendingThread& row) {
        return row.id == remembered.id && row.isOpen() == remembered.isOpen() &&
               row.isTypedTask() == remembered.isTypedTask();
    });
    if (found == rows.cend()) return findRow(rows, remembered.id);
    return &rows[static_cast<size_t>(found - rows.cbegin())];
}

// Puts back what an edit remembered: the whole state before it, or the one row it changed (a
// row gone since stays gone).
void putBack(TarvikState& state, AppViewModel::EditRemembered remembered) {
    if (auto* whole = std::get_if<TarvikState>(&remembered)) {
        state = std::move(*whole);
        return;
    }
    PendingThread& row = std::get<PendingThread>(remembered);
    if (PendingThread* current = editedRow(state.pendingThreads, row)) *current = std::move(row);
}

Date systemNow() { return SystemWallClock().now(); }

// The agents' records in a state: what their reads note besides the edits.
struct AgentRecords {
    AgentActivityList activity;
    std::optional<std::vector<AgentConnection>> connections;

    static AgentRecords of(const TarvikState& state) { return {state.agentActivity, state.preferences.agentConnections}; }
    bool operator==(const AgentRecords&) const = default;

    // Trades these records with the state's own.
    void exchange(TarvikState& state) noexcept {
        std::swap(activity, state.agentActivity);
        std::swap(connections, state.preferences.agentConnections);
    }
};

template <class Value>
bool isNewer(const std::optional<Value>& value, const std::optional<Value>& than, auto at) {
    return value && (!than || at(*value) > at(*than));
}

// `base` with what the agents' reads noted in `current` since: their activity entries (those not
// in `base`), the connections their visits added, and each connection's later visit or refusal.
// A visit only adds and moves forward, so what an edit changed in `base` (rights, its own
// entries) stays as `base` has it.
AgentRecords withReadsSince(AgentRecords base, const AgentRecords& current) {
    std::set<Uuid> held;
    for (const AgentActivityEntry& entry : std::as_const(base.activity)) held.insert(entry.id);
    std::vector<AgentActivityEntry> activity;
    for (const AgentActivityEntry& entry : current.activity) {
        if (!held.contains(entry.id)) activity.push_back(entry);
    }
    // Newest first: the reads' entries came after every entry of `base`. Reads only add entries,
    // so `base`'s own stay as it has them: a mark made since (an entry undone) was an edit's.
    for (const AgentActivityEntry& entry : std::as_const(base.activity)) activity.push_back(entry);
    if (activity.size() > TarvikState::agentActivityLimit) activity.resize(TarvikState::agentActivityLimit);
    base.activity = std::move(activity);

    if (!current.connections) return base;
    for (const AgentConnection& visited : *current.connections) {
        AgentConnection* kept = nullptr;
        if (base.connections) {
            const auto found = std::ranges::find(*base.connections, visited.identity, &AgentConnection::identity);
            if (found != base.connections->end()) kept = &*found;
        }
        if (!kept) {
            if (!base.connections) base.connections.emplace();
            base.connections->push_back(visited);
            continue;
        }
        if (isNewer(visited.lastSeen, kept->lastSeen, [](Date at) { return at; })) {
            kept->lastSeen = visited.lastSeen;
            kept->lastSeenHost = visited.lastSeenHost;
        }
        if (isNewer(visited.lastRefusal, kept->lastRefusal, [](const AgentRefusal& refusal) { return refusal.at; })) {
            kept->lastRefusal = visited.lastRefusal;
        }
    }
    return base;
}

// Whether `state` says what `written` says but for what the agents' reads noted since. Compared
// in place: neither state is copied.
bool differsOnlyByReads(TarvikState& state, const TarvikState& written) {
    const AgentRecords now = AgentRecords::of(state);
    if (withReadsSince(AgentRecords::of(written), now) != now) return false;
    AgentRecords theirs = AgentRecords::of(written);
    theirs.exchange(state);
    const bool same = state == written;
    theirs.exchange(state);
    return same;
}

// Where the daily analytics record stays for the run when no settings file was given.
class RunSettings final : public SettingsStoring {
public:
    std::optional<std::string> data(std::string_view key) const override {
        const auto found = values_.find(std::string(key));
        return found == values_.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void setData(std::string_view key, std::string_view data) override { values_[std::string(key)] = data; }
    void remove(std::string_view key) override { values_.erase(std::string(key)); }

private:
    std::map<std::string, std::string> values_;
};

bool isPastChoose(const std::optional<std::string>& rawStep) {
    if (!rawStep) return false;
    const std::optional<OnboardingStep> step = enumFromRaw<OnboardingStep>(*rawStep);
    return step && static_cast<int>(*step) > static_cast<int>(OnboardingStep::choose);
}

// The chips rebuilt from the state: summaries first, then references (which win for a
// message that has both).
std::map<Uuid, std::vector<AppliedChangeChip>> chipsOf(const TarvikState& state) {
    std::map<Uuid, std::vector<AppliedChangeChip>> chips;
    for (const auto& [messageID, summaries] : state.appliedChangeSummariesByMessageID) {
        std::vector<AppliedChangeChip>& list = chips[messageID];
        for (const std::string& summary : summaries) list.push_back({Uuid::random(), summary, std::nullopt});
    }
    for (const auto& [messageID, references] : state.appliedChangeReferencesByMessageID) {
        std::vector<AppliedChangeChip> list;
        for (const AppliedChangeReference& reference : references) {
            list.push_back({Uuid::random(), reference.summary, reference.appliedChange()});
        }
        chips[messageID] = std::move(list);
    }
    return chips;
}

}  // namespace

const std::string AppViewModel::saveFailureText =
    "Tarvik couldn't save your latest changes on this computer. Keep Tarvik open and try again.";

namespace SampleTasks {
bool isShown(std::optional<CompanionScreenAvailability> hold, const TarvikPreferences& preferences) {
    return hold == CompanionScreenAvailability::noAssistantYet && preferences.onboardingCompletedVersion &&
           *preferences.onboardingCompletedVersion >= 4 &&
           (preferences.assistantSourceRawValue == "key" || preferences.assistantSourceRawValue == "anthropic");
}
}  // namespace SampleTasks

AppViewModel::AppViewModel(Collaborators collaborators)
    : collaborators_(std::move(collaborators)), main_(*collaborators_.main) {
    assertOnMain();
    if (!collaborators_.stateMaintenanceNow) collaborators_.stateMaintenanceNow = systemNow;
    if (!collaborators_.chatNow) collaborators_.chatNow = systemNow;
    if (!collaborators_.currentTime) collaborators_.currentTime = systemNow;
    if (!collaborators_.analyticsDefaults) collaborators_.analyticsDefaults = std::make_shared<RunSettings>();

    codexHealth_ = collaborators_.initialCodexHealth;
    capturePolicySnapshot_ = collaborators_.capturePolicySnapshot;
    if (!capturePolicySnapshot_) {
        capturePolicySnapshot_ = std::make_shared<CapturePolicySnapshot>(collaborators_.initialState.preferences);
    }
    isChatAvailable_ = collaborators_.brain != nullptr;
    // Open at login as it is now; the reminder notes it from the launch on.
    if (collaborators_.loginItemManager) loginItemStatus_ = collaborators_.loginItemManager->status();

    const TarvikPreferences& preferences = collaborators_.initialState.preferences;
    assistantSourceIsChosen_ = preferences.onboardingCompletedVersion.has_value() ||
                               preferences.screenAwarenessConsented || isPastChoose(preferences.onboardingLastStep);

    TarvikState initial = std::move(collaborators_.initialState);
    collaborators_.initialState = {};
    initial.version = TarvikState::currentVersion;
    initial.conversation = std::move(collaborators_.initialMessages);
    initial.memories = std::move(collaborators_.initialMemories);
    if (codexHealth_.is<CodexHealthState::Ready>() && assistantSourceIsChosen_) {
        initial.preferences.assistantHasWorked = true;
    }
    canLoadEarlierMessages_ = initial.conversation.size() >= 100;
    state_ = initial;
    lastSavedState_ = std::make_shared<const TarvikState>(std::move(initial));
    analyticsBaseline_ = lastSavedState_;
    appliedChangesByMessageID_ = chipsOf(state_);

    statusMessage_ = collaborators_.initialStatusMessage;
    if (!collaborators_.brain && !statusMessage_) {
        statusMessage_ = actionableCodexMessage(codexHealth_);
        if (codexHealth_.is<CodexHealthState::UsageLimited>()) shownUsageLimitedMessage_ = statusMessage_;
    }

    writes_ = std::make_unique<MemoryWriteQueue>(main_, collaborators_.runner, collaborators_.memoryStore,
                                                 [this] { refreshPersistenceError(); });
    BlockingWorkRunner stateRunner = collaborators_.stateFileRunner;
    if (!stateRunner) {
        stateWorker_ = std::make_unique<SerialQueue>();
        stateRunner = [worker = stateWorker_.get()](std::function<void()> job) { worker->post(std::move(job)); };
    }
    stateSaves_ = std::make_unique<StateSaveQueue>(main_, std::move(stateRunner), collaborators_.store,
                                                   [this](const StateSaveQueue::Outcome& outcome) {
                                                       stateWritten(outcome);
                                                   });
    installOperations();
    mintFirstResetToken();
}

AppViewModel::~AppViewModel() {
    *alive_ = false;
    // A pending undo's wait ends with the model instead of staying suspended on the timer.
    if (undoExpiryStop_) undoExpiryStop_->request_stop();
    if (reachCheckTimer_ && collaborators_.timer) collaborators_.timer->cancel(*reachCheckTimer_);
    if (agentBookkeepingTimer_ && collaborators_.timer) collaborators_.timer->cancel(*agentBookkeepingTimer_);
}

void AppViewModel::assertOnMain() const {
    if (main_.isCurrent()) return;
    std::fputs("AppViewModel used off the main thread\n", stderr);
    std::abort();
}

Date AppViewModel::maintenanceNow() const { return collaborators_.stateMaintenanceNow(); }

const TarvikState& AppViewModel::state() const {
    assertOnMain();
    return state_;
}

void AppViewModel::setState(TarvikState state) {
    assertOnMain();
    state_ = std::move(state);
    publish(ViewModelField::state);
}

void AppViewModel::putStateBack(TarvikState remembered, bool clearsTodoChange) {
    state_ = std::move(remembered);
    if (clearsTodoChange) pendingTodoChange_.reset();
    publish(ViewModelField::state);
}

void AppViewModel::refreshPersistenceError() {
    const bool failing =
        !lastLocalStateSaveSucceeded_ || writes_->heldCount() > 0 || failedEvidenceActivation_ || resetFailed_;
    std::optional<std::string> message = failing ? std::optional<std::string>(saveFailureText) : std::nullopt;
    if (message == persistenceErrorMessage_) return;
    persistenceErrorMessage_ = std::move(message);
    publish(ViewModelField::persistenceErrorMessage);
}

bool AppViewModel::prepareSave() {
    // The agents' bookkeeping goes with this save.
    agentBookkeepingWaits_ = false;
    bool minted = false;
    if (state_.evidenceDelivery.resetToken.empty()) {
        state_.evidenceDelivery.resetToken = Uuid::random().text();
        state_.evidenceDelivery.liveSince = maintenanceNow();
        minted = true;
    }

    // In place: a copy of a large state and its comparison cost the main thread milliseconds.
    const bool stateChanged = StateMaintenance{}.apply(state_, maintenanceNow(), std::nullopt, maintainedRows_) || minted;

    if (activeUndo_ && activeUndo_->change.undo) {
        if (const auto* todo = std::get_if<TodoUndo>(&*activeUndo_->change.undo)) {
            if (!TodoList::canReverse(todo->reversal, state_)) clearUndo();
        }
    }

    // While an edit's write is on its way, the state it carries is what the disk will hold.
    // Compared in place: copies of a large state would cost the main thread milliseconds.
    const bool moved = StateEditing::differsBeyondCursors(state_, unsettledState_ ? *unsettledState_ : *lastSavedState_);
    if (minted || moved) state_.evidenceDelivery.stateRevision += 1;
    if (stateChanged) publish(ViewModelField::state);

    if (collaborators_.capturePreferencesDidChange) collaborators_.capturePreferencesDidChange(state_.preferences);
    capturePolicySnapshot_->update(state_.preferences);

    const size_t chipCount = appliedChangesByMessageID_.size();
    std::erase_if(appliedChangesByMessageID_, [&](const auto& entry) {
        return !state_.appliedChangeSummariesByMessageID.contains(entry.first);
    });
    if (appliedChangesByMessageID_.size() < chipCount) publish(ViewModelField::appliedChangesByMessageID);
    return minted;
}

bool AppViewModel::persist() {
    assertOnMain();
    if (isResettingData_) return false;

    const bool bookkeepingWaited = agentBookkeepingWaits_;
    const bool minted = prepareSave();
    const bool newToken = !state_.evidenceDelivery.resetToken.empty() &&
                          state_.evidenceDelivery.resetToken != lastSavedState_->evidenceDelivery.resetToken;
    try {
        saveLocalStateWithRetry(state_);
        lastLocalStateSaveSucceeded_ = true;
    } catch (...) {
        if (minted) {
            state_.evidenceDelivery.resetToken.clear();
            state_.evidenceDelivery.liveSince.reset();
        }
        lastLocalStateSaveSucceeded_ = false;
        pendingTodoChange_.reset();
        agentBookkeepingWaits_ = agentBookkeepingWaits_ || bookkeepingWaited;
    }

    if (lastLocalStateSaveSucceeded_) {
        recordRowAnalytics(maintenanceNow(), lastSavedState_);
        activateSavedGeneration(state_.evidenceDelivery.resetToken, newToken);
    }

    // Writes that failed twice go again first, so they keep their order before this one.
    writes_->retryHeld();
    enqueueMemoryWrite({std::string(memoriesWrite), [memories = state_.memories](TarvikMemoryStoring& store) {
                            store.replaceMemories(memories);
                        }});
    refreshPersistenceError();
    return lastLocalStateSaveSucceeded_;
}

void AppViewModel::persistWithoutWaiting() {
    assertOnMain();
    if (isResettingData_) return;
    prepareSave();
    queueStateWrite();
    writes_->retryHeld();
    enqueueMemoryWrite({std::string(memoriesWrite), [memories = state_.memories](TarvikMemoryStoring& store) {
                            store.replaceMemories(memories);
                        }});
    refreshPersistenceError();
}

bool AppViewModel::saveEdit(EditRemembered remembered, bool clearsTodoChange, std::function<void(bool)> settled) {
    if (isResettingData_) {
        putBack(state_, std::move(remembered));
        if (clearsTodoChange) pendingTodoChange_.reset();
        publish(ViewModelField::state);
        tellSettled(std::move(settled), false);
        return false;
    }
    std::set<Uuid> undoneEntries;
    for (const AgentActivityEntry& entry : std::as_const(state_.agentActivity)) {
        if (entry.undone) undoneEntries.insert(entry.id);
    }
    prepareSave();
    const uint64_t ticket = ++saveTicket_;
    std::vector<MemoryRecord> memories = state_.memories;
    unsettledState_ = std::make_shared<const TarvikState>(state_);
    editPutBacks_.push_back({ticket, std::move(remembered), unsettledState_, clearsTodoChange, std::move(settled),
                             std::move(undoneEntries)});
    stateSaves_->save(unsettledState_, ticket);

    writes_->retryHeld();
    enqueueMemoryWrite({std::string(memoriesWrite), [memories = std::move(memories)](TarvikMemoryStoring& store) {
                            store.replaceMemories(memories);
                        }});
    refreshPersistenceError();
    return !(settledTicket_ >= ticket && !lastLocalStateSaveSucceeded_);
}

void AppViewModel::stateWritten(const StateSaveQueue::Outcome& outcome) {
    // A newer save's outcome, known already, stands for this one.
    if (outcome.ticket <= settledTicket_) return;
    settledTicket_ = outcome.ticket;
    if (stateSaves_->idle()) unsettledState_.reset();
    const TarvikState& written = *outcome.state;
    if (!outcome.error) {
        const std::string token = written.evidenceDelivery.resetToken;
        const bool newToken = !token.empty() && token != lastSavedState_->evidenceDelivery.resetToken;
        // The written state is kept as it is, not copied: nothing changes it any more.
        lastSavedState_ = outcome.state;
        lastLocalStateSaveSucceeded_ = true;
        recordRowAnalytics(maintenanceNow(), lastSavedState_);
        activateSavedGeneration(token, newToken);
        refreshPersistenceError();
        settleSavedEdits(outcome.ticket);
        return;
    } else {
        lastLocalStateSaveSucceeded_ = false;
        // Whatever the agents' bookkeeping the write carried is still only in memory.
        agentBookkeepingWaits_ = true;
        putBackFailedEdits(written, outcome.ticket);
    }
    refreshPersistenceError();
}

void AppViewModel::putBackFailedEdits(const TarvikState& written, uint64_t ticket) {
    if (editPutBacks_.empty() || editPutBacks_.front().ticket > ticket) return;
    // A direct save under way decides for these edits too.
    if (savingDirectly_) return;
    // A later edit, or any change but what the agents' reads note, since the write began: the
    // edits stay, and the next write decides for them. So does a write under way, which carries
    // the edits too and may yet land them. Reads alone never hold the decision back, however often
    // they come.
    if (editPutBacks_.back().ticket > ticket || !stateSaves_->idle() || !differsOnlyByReads(state_, written)) {
        if (stateSaves_->idle()) queueStateWrite();
        return;
    }
    // Only what the edits changed goes back, newest first so each finds what it made: a change
    // since that no edit made (a read's note, a save that remembers no put-back) was told nobody
    // as failed and stays. An edit such a change touched too stays, with the edits before it:
    // the next write to land saves them, or the next failed one tries again.
    TarvikState taken = state_;
    const size_t count = takeBackNewest(editPutBacks_, taken);
    if (count < editPutBacks_.size()) {
        log(appSubsystem, logCategory, LogLevel::notice,
            "{} edits whose write failed stay until a write lands: a change since touched what they changed",
            {std::to_string(editPutBacks_.size() - count)});
    }
    if (count == 0) return;
    const auto first = editPutBacks_.end() - static_cast<std::ptrdiff_t>(count);
    std::vector<EditPutBack> putBacks(std::make_move_iterator(first), std::make_move_iterator(editPutBacks_.end()));
    editPutBacks_.erase(first, editPutBacks_.end());
    const bool clears = std::any_of(putBacks.begin(), putBacks.end(),
                                    [](const EditPutBack& putBack) { return putBack.clearsTodoChange; });
    state_ = std::move(taken);
    // An undo is marked on its entry by a save of its own after its reversal's edit: a mark made
    // since the first of these edits was one of their reversals, which is no longer done.
    // Read through the const list, so only the entries changed stop being shared.
    for (size_t i = 0; i < state_.agentActivity.size(); ++i) {
        const AgentActivityEntry& entry = std::as_const(state_.agentActivity)[i];
        if (entry.undone && !putBacks.front().undoneEntries.contains(entry.id)) state_.agentActivity[i].undone = false;
    }
    if (clears) pendingTodoChange_.reset();
    publish(ViewModelField::state);
    if (!stateSaves_->idle()) queueStateWrite();
    tellSettled(putBacks, false);
}

size_t AppViewModel::takeBackNewest(const std::vector<EditPutBack>& putBacks, TarvikState& state) {
    size_t count = 0;
    for (auto each = putBacks.rbegin(); each != putBacks.rend(); ++each, ++count) {
        const TarvikState& after = *each->after;
        // A row's edit changed that row alone.
        std::optional<TarvikState> rowBefore;
        if (const auto* row = std::get_if<PendingThread>(&each->remembered)) {
            rowBefore = after;
            if (PendingThread* edited = editedRow(rowBefore->pendingThreads, *row)) *edited = *row;
        }
        TarvikState taken = state;
        if (!EditTakeBack::takeBack(taken, rowBefore ? *rowBefore : std::get<TarvikState>(each->remembered), after)) break;
        state = std::move(taken);
    }
    return count;
}

void AppViewModel::settleSavedEdits(uint64_t ticket) {
    // Oldest first, so the saved ones lead.
    const auto unsaved = std::find_if(editPutBacks_.begin(), editPutBacks_.end(),
                                      [&](const EditPutBack& putBack) { return putBack.ticket > ticket; });
    // Told where they stand, then dropped: the waiters answer on a later turn, and a list of
    // their own would be one more allocation of whole states' size after each change.
    for (auto each = editPutBacks_.begin(); each != unsaved; ++each) tellSettled(std::move(each->settled), true);
    editPutBacks_.erase(editPutBacks_.begin(), unsaved);
}

void AppViewModel::tellSettled(std::vector<EditPutBack>& putBacks, bool saved) {
    for (EditPutBack& putBack : putBacks) tellSettled(std::move(putBack.settled), saved);
}

void AppViewModel::tellSettled(std::function<void(bool)> settled, bool saved) {
    if (!settled) return;
    // On a later turn: the save that decided may be in the middle of its own bookkeeping, and a
    // waiter may answer an agent, which may call again.
    main_.post([alive = std::weak_ptr<bool>(alive_), settled = std::move(settled), saved] {
        if (!alive.expired()) settled(saved);
    });
}

void AppViewModel::queueStateWrite() {
    const uint64_t ticket = ++saveTicket_;
    unsettledState_ = std::make_shared<const TarvikState>(state_);
    stateSaves_->save(unsettledState_, ticket);
}

void AppViewModel::activateSavedGeneration(const std::string& token, bool newToken) {
    if (newToken) {
        activateDurableEvidenceGeneration(token);
    } else if (failedEvidenceActivation_ && *failedEvidenceActivation_ == token && !evidenceActivationRunning_) {
        activateDurableEvidenceGeneration(*failedEvidenceActivation_);
    }
}

void AppViewModel::saveLocalStateWithRetry(const TarvikState& state) {
    assertOnMain();
    const uint64_t ticket = ++saveTicket_;
    savingDirectly_ = true;
    stateSaves_->quiesce();
    savingDirectly_ = false;
    unsettledState_.reset();
    settledTicket_ = ticket;
    try {
        saveStateWithRetry(*collaborators_.store, state);
    } catch (...) {
        // Edits the write stood for keep waiting for an outcome: the next write decides.
        if (!editPutBacks_.empty()) {
            const std::weak_ptr<bool> alive = alive_;
            main_.post([alive, this] {
                if (alive.expired()) return;
                if (!editPutBacks_.empty() && stateSaves_->idle() && !isResettingData_) queueStateWrite();
            });
        }
        throw;
    }
    lastSavedState_ = std::make_shared<const TarvikState>(state);
    settleSavedEdits(ticket);
}

bool AppViewModel::trySavingAgain() {
    assertOnMain();
    return persist();
}

void AppViewModel::enqueueMemoryWrite(MemoryWrite write) {
    assertOnMain();
    if (isResettingData_) return;
    writes_->enqueue(std::move(write));
}

MainTask<void> AppViewModel::waitForStateWrites() {
    assertOnMain();
    if (stateSaves_->idle()) co_return;
    struct Awaiter {
        AppViewModel* model;
        bool await_ready() const noexcept { return model->stateSaves_->idle(); }
        void await_suspend(std::coroutine_handle<> handle) {
            MainExecutor* main = &model->main_;
            model->stateSaves_->whenIdle([main, handle] { main->post([handle] { handle.resume(); }); });
        }
        void await_resume() const noexcept {}
    };
    co_await Awaiter{this};
}

MainTask<void> AppViewModel::waitForPendingPersistence() {
    assertOnMain();
    saveAgentBookkeeping();
    co_await waitForStateWrites();
    co_await writes_->waitForTail();
    if (evidenceActivationRunning_) {
        struct Awaiter {
            AppViewModel* model;
            bool await_ready() const noexcept { return !model->evidenceActivationRunning_; }
            void await_suspend(std::coroutine_handle<> handle) {
                MainExecutor* main = &model->main_;
                model->evidenceActivationWaiters_.push_back([main, handle] { main->post([handle] { handle.resume(); }); });
            }
            void await_resume() const noexcept {}
        };
        co_await Awaiter{this};
    }
}

MainTask<void> AppViewModel::flushPendingPersistence(double seconds) {
    assertOnMain();
    // What agents' reads recorded and no save took yet goes first, with the edits' writes.
    saveAgentBookkeeping();
    if (stateSaves_->idle()) {
        co_await writes_->flush(*collaborators_.timer, seconds);
        co_return;
    }
    // The person's latest edits first, then the database, within the one limit.
    StateSaveQueue* saves = stateSaves_.get();
    MemoryWriteQueue* writes = writes_.get();
    const std::function<void(std::function<void()>)> subscribe = [saves, writes](std::function<void()> done) {
        saves->whenIdle([writes, done = std::move(done)]() mutable { writes->whenTailEnded(std::move(done)); });
    };
    co_await firstOf(main_, *collaborators_.timer, seconds, subscribe);
}

void AppViewModel::shutdown() {
    assertOnMain();
    shutDown_ = true;
    // The request's message is stored already; no reply, note or save follows the quit.
    thinkingRequestID_.reset();
    if (thinkingStop_) thinkingStop_->request_stop();
    thinkingStop_.reset();
    messageSearchRequestID_.reset();
    if (messageSearchStop_) messageSearchStop_->request_stop();
    messageSearchStop_.reset();
    if (undoExpiryStop_) undoExpiryStop_->request_stop();
    undoExpiryStop_.reset();
    if (agentBookkeepingTimer_ && collaborators_.timer) collaborators_.timer->cancel(*agentBookkeepingTimer_);
    agentBookkeepingTimer_.reset();
    // A check of the assistant in flight stops its children rather than holding the quit up to
    // its own limits, and its verdict is not applied.
    invalidateBrainDiscovery();
    if (brain_) brain_->shutdown();
}

void AppViewModel::appendOnce(const std::string& text) {
    assertOnMain();
    for (const ChatMessage& message : state_.conversation) {
        if (message.role == MessageRole::companion && message.text == text) return;
    }
    appendMessage(ChatMessage{.id = Uuid::random(),
                              .role = MessageRole::companion,
                              .text = text,
                              .createdAt = collaborators_.currentTime()});
}

void AppViewModel::appendMessage(ChatMessage message) {
    assertOnMain();
    state_.conversation.push_back(message);
    publish(ViewModelField::state);
    const std::string sessionID = collaborators_.sessionID;
    enqueueMemoryWrite({{}, [message = std::move(message), sessionID](TarvikMemoryStoring& store) {
                            store.storeMessages({message}, sessionID);
                        }});
}

void AppViewModel::clearUndo() {
    assertOnMain();
    if (undoExpiryStop_) undoExpiryStop_->request_stop();
    undoExpiryStop_.reset();
    if (!activeUndo_) return;
    activeUndo_.reset();
    publish(ViewModelField::activeUndo);
}

void AppViewModel::setActiveUndo(std::optional<ActiveUndo> undo) {
    assertOnMain();
    activeUndo_ = std::move(undo);
    publish(ViewModelField::activeUndo);
}

void AppViewModel::setAppliedChangesByMessageID(std::map<Uuid, std::vector<AppliedChangeChip>> chips) {
    assertOnMain();
    appliedChangesByMessageID_ = std::move(chips);
    publish(ViewModelField::appliedChangesByMessageID);
}

void AppViewModel::setInputActivityStatus(CompanionInputActivityStatus status) {
    assertOnMain();
    if (status == inputActivityStatus_) return;
    inputActivityStatus_ = status;
    publish(ViewModelField::inputActivityStatus);
    if (collaborators_.analytics) {
        collaborators_.analytics->record(AnalyticsEvent::PermissionResult{
            .permission = AnalyticsPermission::inputMonitoring,
            .granted = status == CompanionInputActivityStatus::recording});
    }
}

void AppViewModel::setChatVisible(bool visible) {
    assertOnMain();
    isChatVisible_ = visible;
    publish(ViewModelField::isChatVisible);
    if (!visible) setUnreadDividerAnchorID(std::nullopt);
}

void AppViewModel::setUnreadDividerAnchorID(std::optional<Uuid> id) {
    assertOnMain();
    unreadDividerAnchorID_ = id;
    publish(ViewModelField::unreadDividerAnchorID);
}

Date AppViewModel::currentTime() const { return collaborators_.currentTime(); }

std::string AppViewModel::timeZone() const {
    return collaborators_.timeZone.empty() ? calendar::currentTimeZone() : collaborators_.timeZone;
}

MainTask<void> AppViewModel::refreshFirstRunNote() {
    assertOnMain();
    if (!FirstRunGuide::showsGuide(state_.preferences, !state_.pendingThreads.empty())) co_return;
    const std::optional<Date> startedAt = state_.preferences.firstRunGuideStartedAt;
    if (!startedAt) co_return;
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<TarvikMemoryStoring> store = collaborators_.memoryStore;
    TarvikMemoryStoring* reader = store.get();
    std::vector<Account> newest;
    bool failed = false;
    try {
        newest = co_await runBlocking(collaborators_.runner, main_,
                                      [reader] { return reader->latestAccounts(AccountTier::window, 1); });
    } catch (...) {
        failed = true;
    }
    if (alive.expired()) co_return;
    if (failed) {
        log(appSubsystem, logCategory, LogLevel::notice, "Home's first-run guide could not read the newest account");
        co_return;
    }
    const bool written = !newest.empty() && newest.back().writtenAt >= *startedAt;
    if (written == firstRunNoteWritten_) co_return;
    firstRunNoteWritten_ = written;
    publish(ViewModelField::firstRunNoteWritten);
}

void AppViewModel::setMood(PetMood mood) {
    assertOnMain();
    if (mood == mood_) return;
    mood_ = mood;
    publish(ViewModelField::mood);
}

void AppViewModel::setStatusMessage(std::optional<std::string> message) {
    assertOnMain();
    statusMessage_ = std::move(message);
    publish(ViewModelField::statusMessage);
}

void AppViewModel::setHotKeyErrorMessage(std::optional<std::string> message) {
    assertOnMain();
    hotKeyErrorMessage_ = std::move(message);
    publish(ViewModelField::hotKeyErrorMessage);
}

void AppViewModel::setCodexHealth(CodexHealthState health) {
    assertOnMain();
    codexHealth_ = std::move(health);
    publish(ViewModelField::codexHealth);
    noteAssistantWorkedIfReady();
}

void AppViewModel::setCodexCallTrouble(std::optional<CodexCallTrouble> trouble) {
    assertOnMain();
    if (trouble) {
        scheduleReachCheck();
    } else if (reachCheckTimer_) {
        collaborators_.timer->cancel(*reachCheckTimer_);
        reachCheckTimer_.reset();
    }
    if (codexCallTrouble_ == trouble) return;
    codexCallTrouble_ = std::move(trouble);
    publish(ViewModelField::codexHealth);
}

void AppViewModel::setSelectedSettingsTab(TarvikSettingsTab tab) {
    assertOnMain();
    selectedSettingsTab_ = tab;
    publish(ViewModelField::selectedSettingsTab);
}

void AppViewModel::setPresentsCustomPauseSheet(bool presents) {
    assertOnMain();
    if (presentsCustomPauseSheet_ == presents) return;
    presentsCustomPauseSheet_ = presents;
    publish(ViewModelField::presentsCustomPauseSheet);
}

void AppViewModel::setPendingHistoryClearConfirmation(std::optional<PendingHistoryClearConfirmation> pending) {
    assertOnMain();
    pendingHistoryClearConfirmation_ = std::move(pending);
}

}  // namespace tarvik
