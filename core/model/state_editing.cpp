#include "model/state_editing.hpp"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "model/row_action_manager.hpp"
#include "model/row_lookup.hpp"
#include "model/todo_list.hpp"

namespace tarvik::StateEditing {
namespace {

// The tier's cursor field, const or not with the state.
template <class State>
auto& cursor(State& state, AccountTier tier) {
    switch (tier) {
        case AccountTier::window:
            return state.accountedWindowEnd;
        case AccountTier::fourHour:
            return state.fourHourAccountedThrough;
        case AccountTier::day:
            return state.dayAccountedThrough;
        case AccountTier::week:
            return state.weekAccountedThrough;
    }
    return state.accountedWindowEnd;
}

// What the comparison beyond cursors ignores; a default one holds each field's empty value.
struct Bookkeeping {
    std::optional<Date> accountedWindowEnd{};
    std::optional<Date> fourHourAccountedThrough{};
    std::optional<Date> dayAccountedThrough{};
    std::optional<Date> weekAccountedThrough{};
    std::optional<Date> taskPassAccountedThrough{};
    uint64_t stateRevision = 0;
    LoginItemReminderState loginItemReminder{};
    std::optional<std::vector<AgentConnection>> agentConnections{};
    std::optional<ContactAskState> contactAsk{};
    AgentActivityList agentActivity{};

    static Bookkeeping of(const TarvikState& state) {
        return {state.accountedWindowEnd,       state.fourHourAccountedThrough,
                state.dayAccountedThrough,      state.weekAccountedThrough,
                state.taskPassAccountedThrough, state.evidenceDelivery.stateRevision,
                state.loginItemReminder,        state.preferences.agentConnections,
                state.preferences.contactAsk,   state.agentActivity};
    }

    // Trades these values with the state's own.
    void exchange(TarvikState& state) noexcept {
        using std::swap;
        swap(accountedWindowEnd, state.accountedWindowEnd);
        swap(fourHourAccountedThrough, state.fourHourAccountedThrough);
        swap(dayAccountedThrough, state.dayAccountedThrough);
        swap(weekAccountedThrough, state.weekAccountedThrough);
        swap(taskPassAccountedThrough, state.taskPassAccountedThrough);
        swap(stateRevision, state.evidenceDelivery.stateRevision);
        swap(loginItemReminder, state.loginItemReminder);
        swap(agentConnections, state.preferences.agentConnections);
        swap(contactAsk, state.preferences.contactAsk);
        swap(agentActivity, state.agentActivity);
    }
};

TarvikState comparisonCopy(TarvikState state) {
    Bookkeeping none;
    none.exchange(state);
    return state;
}

void restorePreference(TarvikState& state, const PreferenceUndo& undo) {
    // Opening at login is a system setting, not a state field: its undo is the view model's.
    if (const auto* boolean = std::get_if<BooleanPreferenceUndo>(&undo.state)) {
        if (boolean->setting == PreferenceChangeSetting::petVisibility) state.preferences.petVisible = boolean->value;
    }
}

void restoreTodo(TarvikState& state, const TodoUndo& undo, Date now) {
    const TodoListReversal& reversal = undo.reversal;
    if (reversal.rowAction) {
        if (std::optional<TarvikState> reversed = RowActionManager().reversing(*reversal.rowAction, state, now)) {
            state = std::move(*reversed);
        }
        return;
    }
    if (TodoList::canReverse(reversal, state)) TodoList::restore(reversal.before, state);
}

void restoreThread(TarvikState& state, const ThreadUndo& undo) {
    if (PendingThread* row = findRow(state.pendingThreads, undo.record.id)) {
        *row = undo.record;
    } else {
        state.pendingThreads.push_back(undo.record);
    }
    if (undo.suppressedSignature) {
        std::erase_if(state.suppressedRowSignatures,
                      [&](const SuppressedRowSignature& signature) { return signature == *undo.suppressedSignature; });
    }
}

}  // namespace

std::optional<Date> accountCursor(const TarvikState& state, AccountTier tier) {
    return cursor(state, tier);
}

void advanceAccountCursor(TarvikState& state, AccountTier tier, Date to) {
    std::optional<Date>& current = cursor(state, tier);
    if (!current || to > *current) current = to;
}

void rewindAccountCursor(TarvikState& state, AccountTier tier, Date to) {
    std::optional<Date>& current = cursor(state, tier);
    if (current && *current > to) current = to;
}

bool differsBeyondCursors(const TarvikState& state, const TarvikState& other) {
    return comparisonCopy(state) != comparisonCopy(other);
}

bool differsBeyondCursors(TarvikState& state, const TarvikState& other) {
    // The other state's bookkeeping stands in the state's own for the comparison, so neither
    // state (rows and all) is copied.
    Bookkeeping theirs = Bookkeeping::of(other);
    theirs.exchange(state);
    const bool differs = !(state == other);
    theirs.exchange(state);
    return differs;
}

void restore(TarvikState& state, const UndoPayload& payload, Date now) {
    std::visit(
        [&](const auto& undo) {
            using Undo = std::decay_t<decltype(undo)>;
            if constexpr (std::is_same_v<Undo, PreferenceUndo>) {
                restorePreference(state, undo);
            } else if constexpr (std::is_same_v<Undo, TodoUndo>) {
                restoreTodo(state, undo, now);
            } else if constexpr (std::is_same_v<Undo, ThreadUndo>) {
                restoreThread(state, undo);
            } else if constexpr (std::is_same_v<Undo, PrioritiesUndo>) {
                state.preferences.setPriorities(undo.lines);
            }
            // A background watch lives outside the state: the view model takes it back.
        },
        payload);
}

}  // namespace tarvik::StateEditing
