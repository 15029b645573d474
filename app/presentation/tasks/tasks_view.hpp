#pragma once

// The task list's own state and the person's actions on its rows, as plain operations over the
// view model: the page shown, the clock the pages are computed for, the row under the pointer,
// the "Copied" mark, rows being edited or renamed, and the closed rows kept in their places.
// The window's views draw what these give and call them; nothing here draws or waits.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "presentation/tasks/clipboard.hpp"
#include "presentation/tasks/closed_rows.hpp"
#include "presentation/tasks/task_pages.hpp"
#include "presentation/tasks/task_shelf.hpp"
#include "presentation/tasks/tasks_selection.hpp"
#include "presentation/tasks/todo_drag.hpp"
#include "sources/work_destination_opening.hpp"

namespace tarvik {

class AppViewModel;

// What one task row is given to draw.
struct TaskRowInputs {
    RowRef thread{};
    // The track the row is listed under, without its rows: a row draws only the track's own values.
    TaskTrack track{};
    bool showsTrack = false;
    Date now{};
    std::optional<WorkDestinationCapability> openCapability{};
    bool isOpening = false;
    std::optional<std::string> openError{};
    bool initiallyExpanded = false;
    bool isOnTodoList = false;
    bool isSample = false;
    bool isCopied = false;
    int renameRequest = 0;
    bool operator==(const TaskRowInputs&) const = default;
};

// One item of a row's context menu, top to bottom.
struct RowMenuItem {
    enum class Action { copy, rename, divider, open, showTrack, toggleTodo, markDone, stopTracking };
    Action action = Action::divider;
    // "" for a divider.
    std::string title{};
    bool enabled = true;
    bool destructive = false;
    bool operator==(const RowMenuItem&) const = default;
};

class TasksView {
public:
    // How long a copied row says "Copied"; the view then calls clearCopyMark with the receipt.
    static constexpr double copyMarkSeconds = 1.2;

    // `model` and `clipboard` must outlive this object. Records the first page shown.
    TasksView(AppViewModel& model, Clipboard& clipboard, TasksSelection selection, Date now,
              std::optional<Uuid> initiallyExpandedThreadID = std::nullopt);

    // The page. Choosing one records it and forgets the hovered row and the closed rows.
    const TasksSelection& selection() const { return selection_; }
    void select(TasksSelection selection);
    // The moment every page is computed for; moved on by the window's minute clock.
    Date now() const { return now_; }
    void tick(Date now) { now_ = now; }

    // Whether the example list is shown instead of the person's rows.
    bool samplesShown() const;
    // The state the pages show: the example state or the view model's. Valid until the next call
    // or the next change of the view model's state.
    const TarvikState& shownState();
    // The shelf of shownState(); it borrows from that state.
    TaskShelf shelf();
    // The example list's To-do order after the person reordered it; none for the default.
    const std::optional<std::vector<Uuid>>& sampleTodoOrder() const { return sampleTodoOrder_; }
    void setSampleTodoOrder(std::optional<std::vector<Uuid>> order) { sampleTodoOrder_ = std::move(order); }

    // Row state the views read.
    const std::vector<ClosedRow>& closedRows() const { return closedRows_; }
    const std::optional<Uuid>& hoveredRowID() const { return hoveredRowID_; }
    const std::optional<Uuid>& copiedRowID() const { return copiedRowID_; }
    const std::set<Uuid>& editingThreadIDs() const { return editingThreadIDs_; }
    int renameRequest(const Uuid& id) const;
    // Every row's count of rename requests, where it has one.
    const std::map<Uuid, int>& renameRequests() const { return renameRequests_; }
    // Raised by requestAddTask; each rise asks the add-task field for focus.
    int addFocusRequest() const { return addFocusRequest_; }

    // What an open row, an example row and a settled row are given and which menu items they
    // have. `track` is the track the row is listed under (null for none). A page of rows passes
    // the one `todoMembership()` it read for all of them; without it each row reads its own.
    TodoMembership todoMembership() const;
    TaskRowInputs realRow(const RowRef& row, const TaskTrack& track, bool showsTrack, const TodoMembership& listed) const;
    TaskRowInputs realRow(const RowRef& row, const TaskTrack& track, bool showsTrack) const;
    TaskRowInputs sampleRow(const RowRef& row, const TaskTrack& track) const;
    std::vector<RowMenuItem> rowMenu(const PendingThread& row, const TaskTrack* track, const TodoMembership& listed) const;
    std::vector<RowMenuItem> rowMenu(const PendingThread& row, const TaskTrack* track) const;
    std::vector<RowMenuItem> sampleRowMenu() const;
    std::vector<RowMenuItem> settledRowMenu(const std::optional<TaskTrack>& track) const;
    // A row can be dragged on the home page while its text is not being edited.
    bool canDrag(const Uuid& id) const;

    // Puts the row's copy text on the clipboard and marks it "Copied". The mark's receipt, or
    // none when the clipboard refused the text (then nothing else happens).
    std::optional<Uuid> copyRow(const PendingThread& row);
    // Clears the mark only when `receipt` belongs to the latest copy.
    void clearCopyMark(const Uuid& receipt);
    // Copies the shown state's row under the pointer; none when there is none.
    std::optional<Uuid> copyHoveredRow();

    // The person's changes. Each finds the row's place on the page first and, when the change is
    // saved and the row had a place, leaves a closed row there.
    void toggleTodo(const PendingThread& row);
    void markDone(const PendingThread& row);
    void stopTracking(const PendingThread& row);
    // Undoes the first closed row with the id; a refused undo marks it refused.
    void undo(const Uuid& closedRowID);
    // Reopens the row; on success its closed rows go. False when the view model refused.
    bool putBack(const Uuid& id);

    // The thin actions of a row.
    void setHovered(const Uuid& id, bool hovering);
    void requestRename(const Uuid& id);
    void setEditing(const Uuid& id, bool editing);
    void showTrack(const TaskTrack& track);
    void rowExpanded();
    void open(const Uuid& id);
    bool rename(const Uuid& id, const std::string& title);
    bool describe(const Uuid& id, const std::string& description);
    // Shows home and raises the add-task focus request; false, with nothing changed, while the
    // example list is shown.
    bool requestAddTask();

    // The window's reactions: to a change of the view model's state (collects the To-do rows
    // closed elsewhere while home shows the person's list) and to the end of the example list.
    // A track page whose track goes stays chosen: it says "Track closed" and keeps its closed
    // rows, whose Undo brings the track back.
    void stateChanged(const TarvikState& before, const TarvikState& after);
    void sampleListEnded();

    // Where rows' work can be reopened and which applications their sources are, kept fresh
    // while the list shows: the view model's refreshes start when the list first comes on
    // screen (both, in turn), when another application comes to the front (the destinations,
    // which depend on the installed handlers), after a change of the rows (both) and after a
    // change of the blocked applications (the destinations). The view model runs them, one at a
    // time.
    void appeared();
    void applicationActivated();
    // Compares the view model's rows and blocked applications with the last look; call after
    // every change of its state.
    void checkRowSources();

    // Dragging a home row into the To-do list. The page reports its geometry; each move of a
    // drag updates the lifted copy and the insertion line; the release changes the list (only
    // the example order while the examples show) and sends the copy to where the row lands.
    const TodoDragFrames& todoDragFrames() const { return todoDragFrames_; }
    void setTodoDragFrames(TodoDragFrames frames) { todoDragFrames_ = std::move(frames); }
    const std::optional<int64_t>& todoInsertionIndex() const { return todoInsertionIndex_; }
    const std::optional<TodoDragSession>& todoDrag() const { return todoDrag_; }
    // The drop index under `point` over the shown To-do list.
    std::optional<int64_t> todoInsertion(ViewPoint point);
    // A drag of another row, or a row grabbed again while landing, starts afresh from `source`.
    void updateTodoDrag(const Uuid& id, ViewRect source, ViewPoint location, ViewPoint translation);
    void finishTodoDrag(const Uuid& id, ViewPoint location);
    // The landing animation of `id` is over; a newer drag is left alone.
    void todoLandingFinished(const Uuid& id);
    // Escape, or a gesture the window took away: no change, the copy goes.
    void cancelTodoDrag();

private:
    std::optional<TaskPages::Position> shownPosition(const Uuid& id);
    bool isOnTodoList(const Uuid& id) const;
    void forgetClosedRows(const Uuid& id);
    // Marks the row done or stops tracking it and leaves a closed row where it stood.
    void closeRow(const PendingThread& row, ClosedRow::Outcome outcome);

    AppViewModel& model_;
    Clipboard& clipboard_;
    TasksSelection selection_;
    Date now_;
    std::optional<Uuid> initiallyExpandedThreadID_;
    std::optional<std::vector<Uuid>> sampleTodoOrder_;
    TarvikState sampleState_;
    std::vector<ClosedRow> closedRows_;
    std::optional<Uuid> hoveredRowID_;
    std::optional<Uuid> copiedRowID_;
    Uuid copyReceipt_ = Uuid::random();
    std::set<Uuid> editingThreadIDs_;
    std::map<Uuid, int> renameRequests_;
    int addFocusRequest_ = 0;
    TodoDragFrames todoDragFrames_;
    std::optional<int64_t> todoInsertionIndex_;
    std::optional<TodoDragSession> todoDrag_;
    bool appeared_ = false;
    // The rows and blocked applications the last refresh was started for; copies share the rows.
    RowList watchedRows_;
    std::vector<BlockedApplication> watchedBlocked_;
};

}  // namespace tarvik
