#pragma once

// What a brain answer or a chat request changed on the person's behalf, what undoing it
// restores, and the payload-free form the state keeps per chat message.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "foundation/json.hpp"
#include "model/background_task_watch.hpp"
#include "model/pending_thread.hpp"
#include "model/preference_change_setting.hpp"
#include "model/priority_line.hpp"
#include "model/row_feedback.hpp"
#include "model/todo_entry.hpp"

namespace tarvik {

enum class AppliedChangeEntity { memory, preference, thread, todo, backgroundWatch };
TARVIK_ENUM_NAMES(AppliedChangeEntity,
                  {AppliedChangeEntity::memory, "memory"},
                  {AppliedChangeEntity::preference, "preference"},
                  {AppliedChangeEntity::thread, "thread"},
                  {AppliedChangeEntity::todo, "todo"},
                  {AppliedChangeEntity::backgroundWatch, "backgroundWatch"});

// The prior state of a setting.
struct BooleanPreferenceUndo {
    PreferenceChangeSetting setting = PreferenceChangeSetting::petVisibility;
    bool value = false;
    bool operator==(const BooleanPreferenceUndo&) const = default;
};
// Whether the app was set to start at login before the change; undone by the view model.
struct LaunchAtLoginUndo {
    bool value = false;
    bool operator==(const LaunchAtLoginUndo&) const = default;
};
using PreferenceUndoState = std::variant<BooleanPreferenceUndo, LaunchAtLoginUndo>;

// The cases of an undo payload.
struct PreferenceUndo {
    PreferenceUndoState state{};
    bool operator==(const PreferenceUndo&) const = default;
};
struct TodoUndo {
    TodoListReversal reversal{};
    bool operator==(const TodoUndo&) const = default;
};
// The whole row as it was before the change, and the suppression signature the change added.
struct ThreadUndo {
    PendingThread record{};
    std::optional<SuppressedRowSignature> suppressedSignature{};
    bool operator==(const ThreadUndo&) const = default;
};
// The watch as it was when the change stopped it.
struct BackgroundWatchUndo {
    BackgroundTaskWatch watch{};
    bool operator==(const BackgroundWatchUndo&) const = default;
};
// The whole priority list before the change.
struct PrioritiesUndo {
    std::vector<PriorityLine> lines{};
    bool operator==(const PrioritiesUndo&) const = default;
};

// What undoing one change restores; memory only, gone after a restart.
using UndoPayload = std::variant<PreferenceUndo, TodoUndo, ThreadUndo, BackgroundWatchUndo, PrioritiesUndo>;

// One change applied on the person's behalf; memory only.
struct AppliedChange {
    // One line for the person, worded by the producer.
    std::string summary{};
    AppliedChangeEntity entity = AppliedChangeEntity::memory;
    Uuid entityID{};
    // Absent when the change cannot be undone.
    std::optional<UndoPayload> undo{};

    bool operator==(const AppliedChange&) const = default;
};

// The stored form of an applied change, without its undo payload. All three keys are
// required and read strictly.
struct AppliedChangeReference {
    std::string summary{};
    AppliedChangeEntity entity = AppliedChangeEntity::memory;
    Uuid entityID{};

    static AppliedChangeReference of(const AppliedChange& change);
    // The change back, without a payload (so it cannot be undone).
    AppliedChange appliedChange() const;

    static AppliedChangeReference decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;

    bool operator==(const AppliedChangeReference&) const = default;
};

}  // namespace tarvik
