#include "presentation/tasks/tasks_view.hpp"

#include <gtest/gtest.h>

#include "presentation/tasks/sample_tasks.hpp"
#include "presentation/tasks/task_list_fixture.hpp"
#include "support/observation_samples.hpp"
#include "support/recording_analytics_sink.hpp"
#include "support/view_model_rig.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {
namespace {

using namespace testing;

class FakeClipboard : public Clipboard {
public:
    bool writeText(const std::string& text) override {
        if (refuses) return false;
        written.push_back(text);
        return true;
    }
    bool refuses = false;
    std::vector<std::string> written;
};

// A view model over rows 1 (listed, in track 1), 2 (waiting, in track 1), 3 (typed, loose) and
// a resolved row 4 of track 1.
struct TasksViewFixture {
    ViewModelRig rig;
    FakeClipboard clipboard;
    std::shared_ptr<RecordingAnalyticsSink> analytics = std::make_shared<RecordingAnalyticsSink>();
    AppViewModel* model = nullptr;
    std::unique_ptr<TasksView> view;

    explicit TasksViewFixture(TasksSelection selection = TasksSelection::home(),
                              std::function<void(TarvikState&)> change = {}) {
        rig.clock->set(Date{base});
        TarvikState& state = rig.initialState;
        state.preferences.screenAwarenessConsented = true;
        state.preferences.assistantHasWorked = true;
        state.pendingThreads = {foundRow(1, "listed", 1), foundRow(2, "waiting", 2, WorkState::waiting),
                                typedRow(3, "typed", 3), closedRow(4, "done", ThreadStatus::resolved)};
        state.tracks = {storedTrack(1, "Launch", {&state.pendingThreads[0], &state.pendingThreads[1],
                                                  &state.pendingThreads[3]})};
        state.todoEntries = {{.threadID = fixedID(1, 1), .addedAt = Date{base}}};
        if (change) change(state);
        AppViewModel::Collaborators c = rig.collaborators();
        c.analytics = analytics;
        // A ready assistant would count as having worked at once.
        if (!state.preferences.assistantHasWorked) c.initialCodexHealth = CodexHealthState::KeyMissing{};
        model = &rig.make(std::move(c));
        view = std::make_unique<TasksView>(*model, clipboard, std::move(selection), Date{base});
    }

    const PendingThread& row(uint8_t n) const {
        for (const PendingThread& candidate : model->state().pendingThreads) {
            if (candidate.id == fixedID(1, n)) return candidate;
        }
        throw std::runtime_error("no row");
    }
    TaskTrack track() { return *view->shelf().track("track-" + fixedID(2, 1).text()); }
    std::string trackID() const { return "track-" + fixedID(2, 1).text(); }

    size_t surfaceEvents(AnalyticsSurface surface) const {
        size_t count = 0;
        for (const AnalyticsEvent& event : analytics->events) {
            if (const auto* used = std::get_if<AnalyticsEvent::SurfaceUsed>(&event.payload)) count += used->surface == surface;
        }
        return count;
    }
};

std::vector<std::string> titles(const std::vector<RowMenuItem>& menu) {
    std::vector<std::string> out;
    for (const RowMenuItem& item : menu) {
        out.push_back(item.action == RowMenuItem::Action::divider ? "-" : item.title + (item.destructive ? "!" : ""));
    }
    return out;
}

TEST(TasksViewTest, RowMenusOfEachKindOfRow) {
    TasksViewFixture f;
    const TaskTrack track = f.track();
    const std::vector<std::string> listed{"Copy", "-", "Show Launch", "-", "Remove from To-do list", "-", "Mark Done",
                                          "Stop Tracking!"};
    const std::vector<std::string> waiting{"Copy", "-", "Show Launch", "-", "Add to To-do list", "-", "Mark Done",
                                           "Stop Tracking!"};
    const std::vector<std::string> typed{"Copy", "Rename", "-", "Add to To-do list", "-", "Mark Done", "Stop Tracking!"};
    EXPECT_EQ(titles(f.view->rowMenu(f.row(1), &track)), listed);
    EXPECT_EQ(titles(f.view->rowMenu(f.row(2), &track)), waiting);
    EXPECT_EQ(titles(f.view->rowMenu(f.row(3), nullptr)), typed);
    EXPECT_EQ(titles(f.view->settledRowMenu(track)), (std::vector<std::string>{"Copy", "-", "Show Launch"}));
    EXPECT_EQ(titles(f.view->settledRowMenu(std::nullopt)), (std::vector<std::string>{"Copy", "-"}));
    EXPECT_EQ(titles(f.view->sampleRowMenu()), (std::vector<std::string>{"Copy"}));

    // On the track's own page its rows offer no way to it.
    f.view->select(TasksSelection::track(f.trackID()));
    EXPECT_EQ(titles(f.view->rowMenu(f.row(2), &track)),
              (std::vector<std::string>{"Copy", "-", "Add to To-do list", "-", "Mark Done", "Stop Tracking!"}));
    // Once taken off the list the row offers to put it on again.
    f.view->toggleTodo(f.row(1));
    EXPECT_EQ(titles(f.view->rowMenu(f.row(1), &track))[2], "Add to To-do list");
}

TEST(TasksViewTest, RowInputs) {
    TasksViewFixture f;
    const TaskTrack track = f.track();
    const TaskRowInputs real = f.view->realRow(RowRef::borrowing(f.row(1)), track, true);
    EXPECT_TRUE(real.isOnTodoList);
    EXPECT_TRUE(real.showsTrack);
    EXPECT_FALSE(real.isSample);
    EXPECT_EQ(real.openCapability, std::nullopt);
    EXPECT_EQ(real.renameRequest, 0);
    f.view->requestRename(fixedID(1, 3));
    f.view->requestRename(fixedID(1, 3));
    EXPECT_EQ(f.view->realRow(RowRef::borrowing(f.row(3)), track, false).renameRequest, 2);
    const TaskRowInputs sample = f.view->sampleRow(RowRef::borrowing(f.row(1)), track);
    EXPECT_TRUE(sample.isSample);
    EXPECT_FALSE(sample.isOnTodoList);
    EXPECT_FALSE(sample.showsTrack);

    f.view->setEditing(fixedID(1, 1), true);
    EXPECT_FALSE(f.view->canDrag(fixedID(1, 1)));
    EXPECT_TRUE(f.view->canDrag(fixedID(1, 2)));
    f.view->setEditing(fixedID(1, 1), false);
    EXPECT_TRUE(f.view->canDrag(fixedID(1, 1)));
    f.view->select(TasksSelection::waiting());
    EXPECT_FALSE(f.view->canDrag(fixedID(1, 1)));
}

// Forwards to the test's executor and counts the view model's checks that it is called on the
// main thread: one for each read of its state, the To-do list included.
class CountingExecutor final : public MainExecutor {
public:
    explicit CountingExecutor(MainExecutor& inner) : inner_(inner) {}
    void post(std::function<void()> work) override { inner_.post(std::move(work)); }
    bool isCurrent() const override {
        ++checks;
        return inner_.isCurrent();
    }
    mutable size_t checks = 0;

private:
    MainExecutor& inner_;
};

// A page of 200 rows, 150 of them on the To-do list: building each row's values and menu read
// the list once for the page, not a search of it per row (rows times list length in all).
TEST(TasksViewTest, APagesRowsAskOneReadingOfTheToDoList) {
    ViewModelRig rig;
    CountingExecutor main(rig.executor);
    rig.clock->set(Date{base});
    TarvikState& state = rig.initialState;
    state.preferences.screenAwarenessConsented = true;
    state.preferences.assistantHasWorked = true;
    constexpr uint8_t rows = 200;
    constexpr uint8_t listedRows = 150;
    for (uint8_t n = 0; n < rows; ++n) {
        state.pendingThreads.push_back(foundRow(n, "row " + std::to_string(n), n));
        if (n < listedRows) state.todoEntries.push_back({.threadID = fixedID(1, n), .addedAt = Date{base}});
    }
    AppViewModel::Collaborators c = rig.collaborators();
    c.main = &main;
    AppViewModel& model = rig.make(std::move(c));
    FakeClipboard clipboard;
    const TasksView view(model, clipboard, TasksSelection::home(), Date{base});

    main.checks = 0;
    const TodoMembership listed = view.todoMembership();
    size_t shownListed = 0;
    size_t offeredRemoval = 0;
    for (const PendingThread& row : model.state().pendingThreads) {
        shownListed += view.realRow(RowRef::borrowing(row), TaskTrack{}, true, listed).isOnTodoList;
        for (const RowMenuItem& item : view.rowMenu(row, nullptr, listed)) offeredRemoval += item.title == "Remove from To-do list";
    }
    EXPECT_EQ(shownListed, listedRows);
    EXPECT_EQ(offeredRemoval, listedRows);
    EXPECT_LT(main.checks, size_t{rows}) << "each row searched the To-do list";
    rig.model.reset();
}

TEST(TasksViewTest, CopyMarksTheLatestCopyOnly) {
    TasksViewFixture f;
    const std::optional<Uuid> first = f.view->copyRow(f.row(1));
    ASSERT_TRUE(first);
    EXPECT_EQ(f.clipboard.written.back(), "listed\n\nSummary of listed.");
    EXPECT_EQ(f.view->copiedRowID(), fixedID(1, 1));
    const std::optional<Uuid> second = f.view->copyRow(f.row(1));
    // The first copy's clearing comes while the second still owns the mark.
    f.view->clearCopyMark(*first);
    EXPECT_EQ(f.view->copiedRowID(), fixedID(1, 1));
    f.view->clearCopyMark(*second);
    EXPECT_EQ(f.view->copiedRowID(), std::nullopt);
    EXPECT_EQ(f.surfaceEvents(AnalyticsSurface::rowCopied), 2u);

    f.clipboard.refuses = true;
    EXPECT_EQ(f.view->copyRow(f.row(2)), std::nullopt);
    EXPECT_EQ(f.view->copiedRowID(), std::nullopt);
    EXPECT_EQ(f.surfaceEvents(AnalyticsSurface::rowCopied), 2u);

    f.clipboard.refuses = false;
    EXPECT_EQ(f.view->copyHoveredRow(), std::nullopt);
    f.view->setHovered(fixedID(1, 9), true);
    EXPECT_EQ(f.view->copyHoveredRow(), std::nullopt);
    f.view->setHovered(fixedID(1, 2), true);
    ASSERT_TRUE(f.view->copyHoveredRow());
    EXPECT_EQ(f.view->copiedRowID(), fixedID(1, 2));
}

TEST(TasksViewTest, HoverFollowsTheLastRowEntered) {
    TasksViewFixture f;
    f.view->setHovered(fixedID(1, 1), true);
    f.view->setHovered(fixedID(1, 2), true);
    f.view->setHovered(fixedID(1, 1), false);
    EXPECT_EQ(f.view->hoveredRowID(), fixedID(1, 2));
    f.view->setHovered(fixedID(1, 2), false);
    EXPECT_EQ(f.view->hoveredRowID(), std::nullopt);
}

TEST(TasksViewTest, TakingARowOffTheTodoListLeavesItInPlaceOnHomeOnly) {
    TasksViewFixture f;
    f.view->toggleTodo(f.row(1));
    ASSERT_EQ(f.view->closedRows().size(), 1u);
    const ClosedRow& removed = f.view->closedRows()[0];
    EXPECT_EQ(removed.sentence(), (ClosedRow::Sentence{"Removed ", "listed", ""}));
    EXPECT_EQ(removed.section, "todo");
    EXPECT_EQ(removed.index, 0u);
    EXPECT_TRUE(f.model->state().todoEntries.empty());
    // Putting it on again, from any page, takes the closed row away.
    f.view->toggleTodo(f.row(1));
    EXPECT_TRUE(f.view->closedRows().empty());
    EXPECT_EQ(f.model->state().todoEntries.size(), 1u);

    f.view->select(TasksSelection::track(f.trackID()));
    f.view->toggleTodo(f.row(1));
    EXPECT_TRUE(f.model->state().todoEntries.empty());
    EXPECT_TRUE(f.view->closedRows().empty());
}

TEST(TasksViewTest, ClosingARowLeavesItInPlaceUntilUndone) {
    TasksViewFixture f(TasksSelection::waiting());
    f.view->stopTracking(f.row(2));
    ASSERT_EQ(f.view->closedRows().size(), 1u);
    EXPECT_EQ(f.view->closedRows()[0].section, "waiting");
    EXPECT_EQ(f.view->closedRows()[0].index, 0u);
    EXPECT_EQ(f.row(2).status, ThreadStatus::expired);
    EXPECT_NE(f.model->mood(), PetMood::celebrating);
    // The Waiting page keeps the closed row where the row stood.
    const TaskPage page = TaskPages::crossTrackPage(f.view->shelf(), TaskItemState::waiting, f.view->closedRows());
    ASSERT_EQ(page.sections[0].entries.size(), 1u);
    EXPECT_TRUE(page.sections[0].entries[0].closed());

    f.view->undo(fixedID(1, 2));
    EXPECT_TRUE(f.view->closedRows().empty());
    EXPECT_EQ(f.row(2).status, ThreadStatus::pending);

    f.view->markDone(f.row(2));
    EXPECT_EQ(f.model->mood(), PetMood::celebrating);
    ASSERT_EQ(f.view->closedRows().size(), 1u);
    // The row changed since: the undo is refused and the closed row says so.
    TarvikState changed = f.model->state();
    changed.pendingThreads[1].title = "renamed elsewhere";
    f.model->setState(changed);
    f.view->undo(fixedID(1, 2));
    ASSERT_EQ(f.view->closedRows().size(), 1u);
    EXPECT_TRUE(f.view->closedRows()[0].undoRefused);
    EXPECT_EQ(f.view->closedRows()[0].actionTitle(), std::nullopt);
}

TEST(TasksViewTest, AFailedSaveLeavesTheRowOpenWithoutAClosedRow) {
    TasksViewFixture f;
    f.rig.failingSaves = 2;
    f.view->markDone(f.row(1));
    EXPECT_EQ(f.row(1).status, ThreadStatus::pending);
    EXPECT_TRUE(f.view->closedRows().empty());
    EXPECT_NE(f.model->mood(), PetMood::celebrating);
}

TEST(TasksViewTest, ClosesElsewhereAreCollectedOnlyWhileHomeShows) {
    TasksViewFixture f;
    TarvikState before = f.model->state();
    TarvikState after = before;
    after.pendingThreads[0].close(ThreadStatus::resolved, RowCloseSource::tarvik);
    after.todoEntries.clear();
    after.closedTodoEntries = {{.threadID = fixedID(1, 1), .closedAt = Date{base}}};

    f.view->select(TasksSelection::waiting());
    f.view->stateChanged(before, after);
    EXPECT_TRUE(f.view->closedRows().empty());
    f.view->select(TasksSelection::home());
    EXPECT_TRUE(f.view->closedRows().empty());

    f.view->stateChanged(before, after);
    ASSERT_EQ(f.view->closedRows().size(), 1u);
    EXPECT_EQ(f.view->closedRows()[0].closerSentence(), "Tarvik marked listed done");
    // The same change seen again adds nothing.
    f.view->stateChanged(before, after);
    EXPECT_EQ(f.view->closedRows().size(), 1u);
    // Leaving home forgets it.
    f.view->select(TasksSelection::logbook());
    EXPECT_TRUE(f.view->closedRows().empty());
}

TEST(TasksViewTest, APageWhoseTrackGoesSaysTrackClosedAndKeepsItsClosedRows) {
    // The typed row is the loose track's only row: marked done, the track leaves the shelf.
    TasksViewFixture f(TasksSelection::track("loose"));
    const auto kind = [&f] {
        const TaskShelf shelf = f.view->shelf();
        return TaskPages::pageKind(f.view->selection(), shelf, f.view->shownState());
    };
    ASSERT_EQ(kind(), TasksPageKind::track);
    f.view->markDone(f.row(3));
    EXPECT_EQ(kind(), TasksPageKind::trackClosed);
    EXPECT_EQ(f.view->selection(), TasksSelection::track("loose"));
    ASSERT_EQ(f.view->closedRows().size(), 1u);
    EXPECT_EQ(f.view->closedRows()[0].id, fixedID(1, 3));
    EXPECT_EQ(f.view->closedRows()[0].outcome, ClosedRow::Outcome::done);
    // Its Undo brings the row and the track back in place.
    f.view->undo(fixedID(1, 3));
    EXPECT_TRUE(f.view->closedRows().empty());
    EXPECT_EQ(kind(), TasksPageKind::track);
}

TEST(TasksViewTest, TheExampleListIsShownBeforeAnAssistantOnAKeyHasWorked) {
    TasksViewFixture f(TasksSelection::logbook(), [](TarvikState& state) {
        state.preferences.assistantHasWorked = false;
        state.preferences.onboardingCompletedVersion = 4;
        state.preferences.assistantSourceRawValue = "key";
    });
    ASSERT_TRUE(f.view->samplesShown());
    EXPECT_EQ(f.view->shownState().pendingThreads.size(), 5u);
    EXPECT_FALSE(f.view->requestAddTask());
    EXPECT_EQ(f.view->selection(), TasksSelection::logbook());
    EXPECT_EQ(f.view->addFocusRequest(), 0);
    // Copying an example row works like any other.
    f.view->setHovered(SampleTasks::sampleID(3), true);
    EXPECT_TRUE(f.view->copyHoveredRow());
    EXPECT_EQ(f.clipboard.written.back().substr(0, 37), "Fix notarization failure on build 214");
    // Closes collected elsewhere are not looked for over the example list.
    f.view->select(TasksSelection::home());
    TarvikState after = f.model->state();
    after.pendingThreads[0].close(ThreadStatus::resolved, RowCloseSource::tarvik);
    after.closedTodoEntries = {{.threadID = fixedID(1, 1)}};
    f.view->stateChanged(f.model->state(), after);
    EXPECT_TRUE(f.view->closedRows().empty());
}

TEST(TasksViewTest, ARowThatLeavesTheListIsNoLongerHovered) {
    for (const bool stop : {false, true}) {
        TasksViewFixture f;
        f.view->setHovered(fixedID(1, 1), true);
        if (stop) f.view->stopTracking(f.row(1));
        else f.view->markDone(f.row(1));
        EXPECT_FALSE(f.view->hoveredRowID()) << stop;
        EXPECT_FALSE(f.view->copyHoveredRow()) << stop;
    }
    // Another row closed leaves the hovered one alone.
    TasksViewFixture f;
    f.view->setHovered(fixedID(1, 2), true);
    f.view->markDone(f.row(1));
    EXPECT_EQ(f.view->hoveredRowID(), fixedID(1, 2));
}

TEST(TasksViewTest, AddTaskOpensHome) {
    TasksViewFixture f(TasksSelection::waiting());
    EXPECT_TRUE(f.view->requestAddTask());
    EXPECT_TRUE(f.view->selection().isHome());
    EXPECT_EQ(f.view->addFocusRequest(), 1);
}

// Rows 1 and 3 on the To-do list, 40 high from y 100, the end strip at 180.
void reportTodoFrames(TasksView& view, const std::vector<Uuid>& ids) {
    TodoDragFrames frames{.list = {0, 60, 400, 140}, .end = {16, 100 + 40.0 * static_cast<double>(ids.size()), 380, 8}};
    for (size_t i = 0; i < ids.size(); ++i) frames.rows[ids[i]] = {16, 100 + 40.0 * static_cast<double>(i), 380, 40};
    view.setTodoDragFrames(frames);
}

std::vector<Uuid> todoIDs(const TarvikState& state) {
    std::vector<Uuid> ids;
    for (const TodoEntry& entry : state.todoEntries) ids.push_back(entry.threadID);
    return ids;
}

TEST(TasksViewTest, DraggingARowMovesItOnTheListAndLandsTheCopyInItsPlace) {
    TasksViewFixture f(TasksSelection::home(), [](TarvikState& state) {
        state.todoEntries.push_back({.threadID = fixedID(1, 3), .addedAt = Date{base}});
    });
    reportTodoFrames(*f.view, todoIDs(f.model->state()));
    const Uuid first = fixedID(1, 1);
    const ViewRect source{16, 100, 380, 40};
    f.view->updateTodoDrag(first, source, {50, 110}, {0, 0});
    f.view->updateTodoDrag(first, source, {50, 175}, {0, 65});
    EXPECT_EQ(f.view->todoInsertionIndex(), 2);
    EXPECT_EQ(f.view->todoDrag()->translation, (ViewPoint{0, 65}));
    f.view->finishTodoDrag(first, {50, 175});
    EXPECT_EQ(todoIDs(f.model->state()), (std::vector<Uuid>{fixedID(1, 3), first}));
    EXPECT_EQ(todoIDs(f.rig.saved()), todoIDs(f.model->state()));
    EXPECT_EQ(f.view->todoInsertionIndex(), std::nullopt);
    // The copy lands where the row now stands: the end strip's top less the row's own pitch.
    ASSERT_TRUE(f.view->todoDrag());
    EXPECT_TRUE(f.view->todoDrag()->isLanding);
    EXPECT_EQ(f.view->todoDrag()->translation, (ViewPoint{0, 40}));
    f.view->todoLandingFinished(first);
    EXPECT_EQ(f.view->todoDrag(), std::nullopt);
}

TEST(TasksViewTest, ADragReleasedOutsideOrCancelledChangesNothing) {
    TasksViewFixture f;
    reportTodoFrames(*f.view, todoIDs(f.model->state()));
    const std::vector<Uuid> before = todoIDs(f.model->state());
    // A Recents row dropped outside the section glides back where it came from.
    const Uuid waiting = fixedID(1, 2);
    f.view->updateTodoDrag(waiting, {500, 300, 300, 40}, {520, 320}, {0, 0});
    f.view->updateTodoDrag(waiting, {500, 300, 300, 40}, {700, 330}, {180, 10});
    EXPECT_EQ(f.view->todoInsertionIndex(), std::nullopt);
    f.view->finishTodoDrag(waiting, {700, 330});
    EXPECT_EQ(todoIDs(f.model->state()), before);
    EXPECT_EQ(f.view->todoDrag()->translation, (ViewPoint{0, 0}));
    // Grabbing another row while the first lands starts a fresh drag the old landing leaves alone.
    f.view->updateTodoDrag(fixedID(1, 1), {16, 100, 380, 40}, {50, 110}, {0, 2});
    f.view->todoLandingFinished(waiting);
    EXPECT_EQ(f.view->todoDrag()->id, fixedID(1, 1));
    // Escape: nothing moves and the copy goes.
    f.view->cancelTodoDrag();
    EXPECT_EQ(f.view->todoDrag(), std::nullopt);
    f.view->finishTodoDrag(fixedID(1, 1), {50, 170});
    EXPECT_EQ(todoIDs(f.model->state()), before);
    // A page change drops a drag in progress.
    f.view->updateTodoDrag(fixedID(1, 1), {16, 100, 380, 40}, {50, 150}, {0, 40});
    f.view->select(TasksSelection::waiting());
    EXPECT_EQ(f.view->todoDrag(), std::nullopt);
    EXPECT_EQ(f.view->todoInsertionIndex(), std::nullopt);
}

TEST(TasksViewTest, DraggingAnExampleRowReordersOnlyTheExamples) {
    TasksViewFixture f(TasksSelection::home(), [](TarvikState& state) {
        state.preferences.assistantHasWorked = false;
        state.preferences.onboardingCompletedVersion = 4;
        state.preferences.assistantSourceRawValue = "key";
    });
    ASSERT_TRUE(f.view->samplesShown());
    const std::vector<Uuid> shown = todoIDs(f.view->shownState());
    ASSERT_EQ(shown.size(), 2u);
    reportTodoFrames(*f.view, shown);
    f.view->updateTodoDrag(shown[1], {16, 140, 380, 40}, {50, 150}, {0, 0});
    f.view->finishTodoDrag(shown[1], {50, 105});
    EXPECT_EQ(todoIDs(f.view->shownState()), (std::vector<Uuid>{shown[1], shown[0]}));
    EXPECT_EQ(todoIDs(f.model->state()), (std::vector<Uuid>{fixedID(1, 1)}));
    f.view->sampleListEnded();
    EXPECT_EQ(f.view->sampleTodoOrder(), std::nullopt);
}

TEST(TasksViewTest, RowsLearnWhereTheirWorkReopensAndWhichApplicationTheyCameFrom) {
    const std::string page = "https://docs.example.com/plan";
    const auto citing = [&page](PendingThread row, const std::string& source) {
        row.sourceObservationIDs = {source};
        row.sourceApp = "Firefox";
        row.destination = WorkDestination{.url = page, .route = WorkDestinationRoute::browserHTTPS,
                                          .sourceObservationID = source, .observedAt = Date{base}, .selectedAt = Date{base}};
        return row;
    };
    TasksViewFixture f(TasksSelection::home(), [&](TarvikState& state) {
        state.pendingThreads[0] = citing(state.pendingThreads[0], "obs-1");
    });
    // What a capture of the page stored.
    Observation capture = sampleObservation("obs-1", base, "Firefox", "Plan", "notes");
    capture.sourceMetadata.bundleIdentifier = "firefox";
    capture.sourceMetadata.documentURL = page;
    Observation later = capture;
    later.id = "obs-2";
    f.rig.memory->storeObservations({capture, later});
    const WorkDestinationApplication browser{.applicationURL = "/usr/share/applications/firefox.desktop",
                                             .bundleIdentifier = "firefox", .displayName = "Firefox"};
    const Uuid first = fixedID(1, 1);
    const Uuid second = fixedID(1, 3);
    // As the window does after every change of the view model's state.
    const auto settle = [&] {
        f.rig.executor.drain();
        f.view->checkRowSources();
        f.rig.executor.drain();
    };

    // Nothing is looked up before the list shows; once it does, the row offers its page and
    // knows its application.
    settle();
    EXPECT_TRUE(f.model->destinationCapabilities().empty());
    EXPECT_FALSE(f.row(1).sourceBundleIdentifier);
    f.view->appeared();
    settle();
    EXPECT_FALSE(f.model->destinationCapabilities().contains(first)) << "no browser is installed yet";
    EXPECT_EQ(f.row(1).sourceBundleIdentifier, "firefox");
    EXPECT_EQ(f.rig.saved().pendingThreads[0].sourceBundleIdentifier, "firefox");

    // A browser installed meanwhile counts once another application comes to the front.
    f.rig.opener->setApplication(WorkDestinationRoute::browserHTTPS, browser);
    f.view->appeared();
    settle();
    EXPECT_FALSE(f.model->destinationCapabilities().contains(first)) << "only the first showing looks";
    f.view->applicationActivated();
    settle();
    EXPECT_TRUE(f.model->destinationCapabilities().contains(first));

    // A row that comes to cite a capture is looked at after the change.
    TarvikState changed = f.model->state();
    for (PendingThread& row : changed.pendingThreads) {
        if (row.id == second) row = citing(row, "obs-2");
    }
    f.model->setState(changed);
    settle();
    EXPECT_TRUE(f.model->destinationCapabilities().contains(second));

    // Blocking the browser takes the offers away.
    changed = f.model->state();
    changed.preferences.blockedApplications = {{.bundleIdentifier = "firefox", .displayName = "Firefox"}};
    f.model->setState(changed);
    settle();
    EXPECT_TRUE(f.model->destinationCapabilities().empty());
}

}  // namespace
}  // namespace tarvik
