// What a chat answer changes besides its reply: the shared answer applier's memory and row
// changes, and the four kinds only the application can carry out (open at login, the To-do list,
// the priority lines, background watches), each counted as asked and as accepted, so the reply
// says which were refused and nothing refused is applied. Every applied change gets a chip under
// the reply; the newest undoable one can be undone for 30 seconds.

#include <set>

#include "brain/decision_audit.hpp"
#include "model/state_editing.hpp"
#include "model/todo_list.hpp"
#include "taskpass/brain_response_applier.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {
namespace {

constexpr double undoSeconds = 30;

}  // namespace

AppViewModel::AnswerApplication AppViewModel::applyChatAnswer(const BrainResponse& response, const ChatMessage& userMessage,
                                                              Date requestTime) {
    const Date now = collaborators_.chatNow();
    const MemoryEvidenceContext evidence = MemoryEvidenceContext::make({userMessage}, {}, {}, {}, {}, {}, {});
    BrainResponseApplier::Call call;
    call.source = "conversation";
    call.now = now;
    BrainResponseApplication application = BrainResponseApplier{}.apply(response, std::move(state_), call, evidence);
    logProvenanceDiagnostics(application.diagnostics);
    state_ = std::move(application.state);
    publish(ViewModelField::state);

    const PreferenceChangeApplication preferences = applyPreferenceChanges(response.preferenceChanges);
    const TodoChangeApplication todo = applyTodoChanges(response.todoChanges, requestTime);
    const PriorityChangeApplication priorities = applyPriorityChanges(response.priorityChanges, requestTime);
    const BackgroundWatchChangeApplication watches = applyBackgroundWatchChanges(response.backgroundWatchChanges);

    AnswerApplication result;
    for (const std::vector<AppliedChange>* list : {static_cast<const std::vector<AppliedChange>*>(&application.appliedChanges), &preferences.appliedChanges, &watches.appliedChanges,
                             &todo.appliedChanges, &priorities.appliedChanges}) {
        result.changes.insert(result.changes.end(), list->begin(), list->end());
    }
    // A clear's reply comes from its preview.
    if (response.clearHistory) return result;

    const int64_t u = static_cast<int64_t>(response.threadChanges.size() + response.memoryUpserts.size() +
                                           response.memoryForgetIDs.size());
    const int64_t requested =
        preferences.requestedCount + todo.requestedCount + priorities.requestedCount + watches.requestedCount + u;
    const int64_t accepted = preferences.acceptedCount + todo.acceptedCount() + priorities.acceptedCount() +
                             watches.acceptedCount + u - application.rejectedChangeCount;
    const std::string prioritySentence = priorities.rejectionReply.value_or("I couldn't change your priority list.");
    if (requested < 1) {
        result.reply = response.reply;
    } else if (accepted == requested && todo.stoppedTypedTask) {
        result.reply = "Done. Removing a task you typed also stops tracking it.";
    } else if (accepted == requested) {
        result.reply = response.reply;
    } else if (priorities.rejectedCount() > 0 && accepted <= 0) {
        result.reply = prioritySentence;
    } else if (priorities.rejectedCount() > 0) {
        result.reply = "I made the other changes, but not the priority list change. " + prioritySentence;
    } else if (todo.rejectedCount() > 0 && requested == 1 && accepted == 0) {
        result.reply = todo.rejectionReply.value_or("I couldn't apply that To-do list change.");
    } else if (todo.rejectedCount() > 0 && accepted < 1) {
        result.reply = "I couldn't apply that To-do list change.";
    } else if (todo.rejectedCount() > 0) {
        result.reply = "I made the supported changes, but couldn't apply one of the To-do requests.";
    } else if (watches.requestedCount == 0 && u == 0 && accepted < 1) {
        result.reply = "I couldn't apply that setting change.";
    } else if (watches.requestedCount == 0 && u == 0) {
        result.reply = "I made the supported setting changes, but couldn't apply one of the requests.";
    } else if (preferences.requestedCount == 0 && u == 0) {
        result.reply = "I couldn't apply that watch change.";
    } else if (accepted < 1) {
        result.reply = "I couldn't apply that change.";
    } else {
        result.reply = "I made the supported changes, but couldn't apply one of the requests.";
    }
    return result;
}

AppViewModel::PreferenceChangeApplication AppViewModel::applyPreferenceChanges(const std::vector<PreferenceChange>& changes) {
    PreferenceChangeApplication record;
    record.requestedCount = static_cast<int64_t>(changes.size());
    std::set<PreferenceChangeSetting> seen;
    for (const PreferenceChange& change : changes) {
        if (!seen.insert(change.setting).second) continue;
        const bool* wanted = std::get_if<bool>(&change.value.value);
        if (change.setting != PreferenceChangeSetting::launchAtLogin || !wanted) continue;
        const bool wasOn = loginItemStatus_ == LoginItemStatus::enabled;
        if (wasOn == *wanted) {
            ++record.acceptedCount;
            continue;
        }
        setLaunchAtLoginEnabled(*wanted, false);
        if ((loginItemStatus_ == LoginItemStatus::enabled) != *wanted) continue;
        ++record.acceptedCount;
        record.appliedChanges.push_back({.summary = std::string(PreferenceChanges::launchAtLoginSummary(*wanted)),
                                         .entity = AppliedChangeEntity::preference,
                                         .entityID = Uuid::random(),
                                         .undo = PreferenceUndo{LaunchAtLoginUndo{wasOn}}});
    }
    return record;
}

TodoChangeApplication AppViewModel::applyTodoChanges(const std::vector<TodoChange>& changes, Date now) {
    if (changes.empty()) return {};
    TarvikState remembered = state_;
    TodoChangeApplication record = TodoChangeValidator::apply(changes, BrainPurpose::chat, state_, now);
    if (record.appliedChanges.empty()) {
        state_ = std::move(remembered);
        return record;
    }
    publish(ViewModelField::state);
    pendingTodoChange_ = AnalyticsTodoChange::chat;
    if (!persist()) {
        putStateBack(std::move(remembered), true);
        return {.requestedCount = static_cast<int64_t>(changes.size())};
    }
    return record;
}

PriorityChangeApplication AppViewModel::applyPriorityChanges(const std::vector<PriorityChange>& changes, Date now) {
    std::vector<PriorityLine> lines = state_.preferences.priorities();
    PriorityChangeApplication record = PriorityList::apply(changes, BrainPurpose::chat, lines, now, chatTimeZone());
    if (!record.appliedChanges.empty() && !setPriorities(std::move(lines))) {
        return {.requestedCount = static_cast<int64_t>(changes.size()),
                .rejectionReply = "I couldn't save your priority list, so nothing changed."};
    }
    return record;
}

AppViewModel::BackgroundWatchChangeApplication AppViewModel::applyBackgroundWatchChanges(
    const std::vector<BackgroundWatchChange>& changes) {
    BackgroundWatchChangeApplication record;
    record.requestedCount = static_cast<int64_t>(changes.size());
    std::set<Uuid> seen;
    for (const BackgroundWatchChange& change : changes) {
        const std::optional<Uuid> id = Uuid::parse(change.id);
        if (!id || !seen.insert(*id).second || !stopBackgroundWatch) continue;
        const std::optional<BackgroundTaskWatch> stopped = stopBackgroundWatch(*id);
        if (!stopped) continue;
        ++record.acceptedCount;
        record.appliedChanges.push_back({.summary = "Stopped watching: " + stopped->taskDescription,
                                         .entity = AppliedChangeEntity::backgroundWatch,
                                         .entityID = stopped->id,
                                         .undo = BackgroundWatchUndo{*stopped}});
    }
    return record;
}

bool AppViewModel::setPriorities(std::vector<PriorityLine> lines) {
    assertOnMain();
    const std::vector<PriorityLine> old = state_.preferences.priorities();
    state_.preferences.setPriorities(std::move(lines));
    publish(ViewModelField::state);
    if (persist()) return true;
    state_.preferences.setPriorities(old);
    publish(ViewModelField::state);
    return false;
}

void AppViewModel::removePriority(const Uuid& id) {
    assertOnMain();
    std::vector<PriorityLine> kept = state_.preferences.priorities();
    const size_t before = kept.size();
    std::erase_if(kept, [&](const PriorityLine& line) { return line.id == id; });
    if (kept.size() == before) return;
    if (activeUndo_ && activeUndo_->change.undo && std::holds_alternative<PrioritiesUndo>(*activeUndo_->change.undo)) {
        clearUndo();
    }
    setPriorities(std::move(kept));
}

void AppViewModel::recordAppliedChanges(const std::vector<AppliedChange>& changes, const ChatMessage& reply) {
    if (changes.empty()) return;
    std::vector<AppliedChangeChip> chips;
    std::vector<std::string> summaries;
    std::vector<AppliedChangeReference> references;
    for (const AppliedChange& change : changes) {
        chips.push_back({.id = Uuid::random(), .summary = change.summary, .change = change});
        summaries.push_back(change.summary);
        references.push_back(AppliedChangeReference::of(change));
    }
    appliedChangesByMessageID_[reply.id] = std::move(chips);
    publish(ViewModelField::appliedChangesByMessageID);
    state_.appliedChangeSummariesByMessageID[reply.id] = std::move(summaries);
    state_.appliedChangeReferencesByMessageID[reply.id] = std::move(references);
    publish(ViewModelField::state);
    registerUndoCandidates(changes, reply.id);
}

void AppViewModel::dropUndoTouching(const AppliedChange& change) {
    if (activeUndo_ && activeUndo_->change.entity == change.entity && activeUndo_->change.entityID == change.entityID) {
        clearUndo();
    }
}

void AppViewModel::registerUndoCandidates(const std::vector<AppliedChange>& changes, const Uuid& messageID) {
    for (const AppliedChange& change : changes) {
        dropUndoTouching(change);
        if (change.undo) activateUndo(change, messageID);
    }
}

void AppViewModel::invalidateUndoForAppliedChanges(const std::vector<AppliedChange>& changes) {
    assertOnMain();
    for (const AppliedChange& change : changes) dropUndoTouching(change);
}

void AppViewModel::activateUndo(const AppliedChange& change, const Uuid& messageID) {
    clearUndo();
    const ActiveUndo undo{.id = Uuid::random(), .change = change, .messageID = messageID};
    activeUndo_ = undo;
    publish(ViewModelField::activeUndo);
    undoExpiryStop_.emplace();
    // The wait is on the view model's timer (boot-time clock, so a suspend counts); a newer undo
    // or a clear stops it, and only the undo it was started for is ever cleared by it.
    [](AppViewModel* model, std::weak_ptr<bool> alive, Uuid id, std::stop_token stop) -> MainTask<void> {
        const bool expired = co_await sleepOnMain(*model->collaborators_.timer, model->main_, undoSeconds, stop);
        if (!expired || alive.expired()) co_return;
        if (model->activeUndo_ && model->activeUndo_->id == id) model->clearUndo();
    }(this, alive_, undo.id, undoExpiryStop_->get_token())
                                 .detach();
}

bool AppViewModel::hasUndo(const Uuid& messageID) const {
    assertOnMain();
    return activeUndo_ && activeUndo_->messageID == messageID;
}

void AppViewModel::undoLastChange() {
    assertOnMain();
    if (!activeUndo_ || !activeUndo_->change.undo) return;
    const UndoPayload payload = *activeUndo_->change.undo;
    const Uuid messageID = activeUndo_->messageID;
    // The undo is spent even when what follows fails.
    clearUndo();

    const Date now = collaborators_.chatNow();
    if (const auto* watch = std::get_if<BackgroundWatchUndo>(&payload)) {
        if (!restoreBackgroundWatch || !restoreBackgroundWatch(watch->watch)) return;
    } else if (const auto* todo = std::get_if<TodoUndo>(&payload)) {
        TarvikState remembered = state_;
        if (!TodoList::reverse(todo->reversal, state_, now)) return;
        publish(ViewModelField::state);
        pendingTodoChange_ = AnalyticsTodoChange::undo;
        if (!persist()) {
            putStateBack(std::move(remembered), true);
            return;
        }
    } else if (const auto* preference = std::get_if<PreferenceUndo>(&payload)) {
        StateEditing::restore(state_, payload, now);
        publish(ViewModelField::state);
        if (const auto* login = std::get_if<LaunchAtLoginUndo>(&preference->state)) {
            setLaunchAtLoginEnabled(login->value, true);
            if ((loginItemStatus_ == LoginItemStatus::enabled) != login->value) return;
        }
        if (!persist()) return;
    } else {
        StateEditing::restore(state_, payload, now);
        publish(ViewModelField::state);
    }

    const AppliedChange restored = restoredChange(payload);
    std::vector<AppliedChangeChip>& chips = appliedChangesByMessageID_[messageID];
    chips.push_back({.id = Uuid::random(), .summary = restored.summary, .change = restored});
    std::vector<std::string> summaries;
    std::vector<AppliedChangeReference> references;
    for (const AppliedChangeChip& chip : chips) {
        summaries.push_back(chip.summary);
        if (chip.change) references.push_back(AppliedChangeReference::of(*chip.change));
    }
    publish(ViewModelField::appliedChangesByMessageID);
    state_.appliedChangeSummariesByMessageID[messageID] = std::move(summaries);
    state_.appliedChangeReferencesByMessageID[messageID] = std::move(references);
    publish(ViewModelField::state);
    persistWithoutWaiting();
}

AppliedChange AppViewModel::restoredChange(const UndoPayload& payload) {
    if (std::holds_alternative<PreferenceUndo>(payload)) {
        return {.summary = "Restored setting", .entity = AppliedChangeEntity::preference, .entityID = Uuid::random()};
    }
    if (std::holds_alternative<TodoUndo>(payload)) {
        return {.summary = "Restored To-do list", .entity = AppliedChangeEntity::todo, .entityID = Uuid::random()};
    }
    if (const auto* thread = std::get_if<ThreadUndo>(&payload)) {
        return {.summary = "Restored check-back: " + thread->record.title,
                .entity = AppliedChangeEntity::thread,
                .entityID = thread->record.id};
    }
    if (const auto* watch = std::get_if<BackgroundWatchUndo>(&payload)) {
        return {.summary = "Resumed watching: " + watch->watch.taskDescription,
                .entity = AppliedChangeEntity::backgroundWatch,
                .entityID = watch->watch.id};
    }
    return {.summary = "Restored priority list", .entity = AppliedChangeEntity::preference, .entityID = Uuid::random()};
}

}  // namespace tarvik
