#include "viewmodel/app_view_model.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <numeric>
#include <thread>
#include <stdexcept>

#include "foundation/calendar.hpp"
#include "foundation/files.hpp"
#include "foundation/log.hpp"
#include "model/row_action_manager.hpp"
#include "model/todo_list.hpp"
#include "support/state_samples.hpp"
#include "support/view_model_rig.hpp"

namespace tarvik {
namespace {

using testing::sampleRow;
using testing::sampleState;
using testing::sampleTypedTask;
using testing::ViewModelRig;

const std::string saveFailure = "Tarvik couldn't save your latest changes on this computer. Keep Tarvik open and try again.";

// Collects the lines of one log category while alive.
class LogLines {
public:
    LogLines() {
        lines().clear();
        setLogSinkForTesting([](std::string_view, std::string_view category, LogLevel, std::string_view message) {
            if (category != "CompanionRecovery") return;
            std::lock_guard lock(mutex());
            lines().emplace_back(message);
        });
    }
    ~LogLines() { setLogSinkForTesting(nullptr); }
    std::vector<std::string> taken() {
        std::lock_guard lock(mutex());
        return lines();
    }

private:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> all;
        return all;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
};

// A state ready for the person's edits: consent given and an assistant that has worked.
TarvikState editableState(std::vector<PendingThread> rows) {
    TarvikState state = sampleState(std::move(rows));
    state.preferences.screenAwarenessConsented = true;
    state.preferences.assistantHasWorked = true;
    return state;
}

MemoryWrite recordingWrite(std::vector<int>& ran, std::mutex& lock, int number, int failures = 0) {
    auto left = std::make_shared<int>(failures);
    return {{}, [&ran, &lock, number, left](TarvikMemoryStoring&) {
                if (*left > 0) {
                    --*left;
                    throw std::runtime_error("database busy");
                }
                std::lock_guard guard(lock);
                ran.push_back(number);
            }};
}

// A map of one area with three workstreams: two carried by open tracks, one whose only track is
// completed.
void addWorkstreams(TarvikState& state) {
    WorkstreamMap& map = state.workstreamMap;
    map.areas = {{.id = "a1", .name = "Finance"}, {.id = "a2", .name = "Hiring"}};
    map.workstreams = {{.id = "e1", .title = "Quarterly figures", .areaID = "a1"},
                       {.id = "e2", .title = "Budget review", .areaID = "a1"},
                       {.id = "e3", .title = "Old audit", .areaID = "a1"}};
    map.nextWorkstreamNumber = 4;
    map.nextAreaNumber = 3;
    const std::pair<const char*, TrackStatus> carried[] = {
        {"e1", TrackStatus::open}, {"e2", TrackStatus::open}, {"e3", TrackStatus::completed}};
    for (const auto& [workstream, status] : carried) {
        Track track = testing::sampleTrack(std::string("Track of ") + workstream, {state.pendingThreads[0].id}, status);
        track.workstreamID = workstream;
        if (status == TrackStatus::completed) track.completedAt = Date{1'690'000'000};
        state.tracks.push_back(std::move(track));
    }
}

TEST(AppViewModelPersistTest, EachTaskEditIsSavedAndAFailedSaveLeavesTheListAsItWas) {
    struct Edit {
        const char* name;
        // Makes the edit; true when the operation reported success.
        std::function<bool(AppViewModel&, const TarvikState&)> apply;
    };
    const Edit edits[] = {
        {"add a typed task", [](AppViewModel& m, const TarvikState&) {
             return m.addTypedTask("Call the printer shop", Date{1'765'000'100}).has_value();
         }},
        {"rename a typed task",
         [](AppViewModel& m, const TarvikState& s) { return m.renameTypedTask(s.pendingThreads[1].id, "Renamed"); }},
        {"describe a typed task", [](AppViewModel& m, const TarvikState& s) {
             return m.editTypedDescription(s.pendingThreads[1].id, "Bring the receipt");
         }},
        {"move into the To-do list", [](AppViewModel& m, const TarvikState& s) {
             m.insertTodo(s.pendingThreads[0].id, 0, Date{1'765'000'100});
             return m.state().todoEntries.front().threadID == s.pendingThreads[0].id;
         }},
        {"stop tracking", [](AppViewModel& m, const TarvikState& s) {
             return m.stopTrackingThread(s.pendingThreads[0].id, Date{1'765'000'100}).has_value();
         }},
        // State files are not de-duplicated by id: the last two rows share one, the first closed.
        {"rename a typed task whose id a closed row has too",
         [](AppViewModel& m, const TarvikState& s) { return m.renameTypedTask(s.pendingThreads[3].id, "Renamed"); }},
        {"describe a typed task whose id a closed row has too", [](AppViewModel& m, const TarvikState& s) {
             return m.editTypedDescription(s.pendingThreads[3].id, "Bring the receipt");
         }},
        {"rename an area", [](AppViewModel& m, const TarvikState&) {
             return m.renameArea("a1", "Money") && m.state().workstreamMap.areas[0].name == "Money";
         }},
        {"rename a workstream", [](AppViewModel& m, const TarvikState&) {
             return m.renameTrack("e1", "Figures") && m.state().workstreamMap.workstreams[0].userName == "Figures";
         }},
    };
    for (const Edit& edit : edits) {
        ViewModelRig rig;
        PendingThread closed = sampleTypedTask("Closed task");
        closed.close(ThreadStatus::resolved, RowCloseSource::userMarkDone);
        // Recent enough to be kept by the maintenance before each save.
        closed.lastObservedAt = rig.clock->now();
        PendingThread reopened = sampleTypedTask("Reopened task");
        reopened.id = closed.id;
        rig.initialState = editableState({sampleRow("Observed work"), sampleTypedTask("Typed task"), closed, reopened});
        rig.initialState.todoEntries.push_back({.threadID = rig.initialState.pendingThreads[1].id, .addedAt = Date{1}});
        addWorkstreams(rig.initialState);
        AppViewModel& model = rig.make();
        const TarvikState before = model.state();

        EXPECT_TRUE(edit.apply(model, before)) << edit.name;
        EXPECT_EQ(rig.saved(), model.state()) << edit.name;
        EXPECT_FALSE(model.persistenceErrorMessage()) << edit.name;

        model.setState(before);
        ASSERT_TRUE(model.persist());
        rig.failingSaves = 2;
        EXPECT_FALSE(edit.apply(model, before)) << edit.name << " with a full disk";
        EXPECT_EQ(model.state().pendingThreads, before.pendingThreads) << edit.name;
        EXPECT_EQ(model.state().todoEntries, before.todoEntries) << edit.name;
        EXPECT_EQ(model.state().workstreamMap, before.workstreamMap) << edit.name;
        EXPECT_EQ(model.persistenceErrorMessage(), saveFailure) << edit.name;
        EXPECT_EQ(rig.saved().pendingThreads, before.pendingThreads) << edit.name;
    }
}

// Holds the state-file writes of the person's edits until the test runs them.
struct HeldWrites {
    std::vector<std::function<void()>> jobs;
    BlockingWorkRunner runner() {
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    // Runs the oldest held write and hands its outcome to the main thread.
    void runOne(ViewModelRig& rig) {
        ASSERT_FALSE(jobs.empty());
        std::function<void()> job = std::move(jobs.front());
        jobs.erase(jobs.begin());
        job();
        rig.executor.drain();
    }
    // The rig's view model, its state-file writes held here until run one by one.
    AppViewModel& make(ViewModelRig& rig) {
        AppViewModel::Collaborators c = rig.collaborators();
        c.stateFileRunner = runner();
        return rig.make(std::move(c));
    }
};

TEST(AppViewModelEditWritesTest, AnEditReturnsBeforeItsWriteAndAFailedWritePutsItBack) {
    ViewModelRig rig;
    rig.initialState = editableState({sampleTypedTask("Typed task")});
    HeldWrites held;
    AppViewModel& model = held.make(rig);
    const Uuid id = model.state().pendingThreads[0].id;
    const TarvikState before = model.state();

    ASSERT_TRUE(model.renameTypedTask(id, "Renamed"));
    EXPECT_EQ(model.state().pendingThreads[0].title, "Renamed");
    EXPECT_EQ(rig.saved().pendingThreads[0].title, "Typed task") << "not written yet";
    held.runOne(rig);
    EXPECT_EQ(rig.saved(), model.state());
    EXPECT_EQ(model.lastSavedState(), model.state());
    EXPECT_FALSE(model.persistenceErrorMessage());

    const TarvikState renamed = model.state();
    rig.failingSaves = 2;
    ASSERT_TRUE(model.renameTypedTask(id, "Not on disk"));
    EXPECT_EQ(model.state().pendingThreads[0].title, "Not on disk");
    held.runOne(rig);
    EXPECT_EQ(model.state().pendingThreads, renamed.pendingThreads) << "put back";
    EXPECT_EQ(model.persistenceErrorMessage(), saveFailure);
    EXPECT_EQ(rig.saved().pendingThreads[0].title, "Renamed");

    ASSERT_TRUE(model.renameTypedTask(id, "Saved at last"));
    held.runOne(rig);
    EXPECT_EQ(rig.saved().pendingThreads[0].title, "Saved at last");
    EXPECT_FALSE(model.persistenceErrorMessage()) << "a later save clears the text";
}

TEST(AppViewModelEditWritesTest, EditsDuringAWriteWaitAsOneWriteOfTheNewestState) {
    ViewModelRig rig;
    rig.initialState = editableState({sampleTypedTask("Typed task"), sampleRow("Observed")});
    HeldWrites held;
    AppViewModel& model = held.make(rig);
    const Uuid typed = model.state().pendingThreads[0].id;
    const Uuid observed = model.state().pendingThreads[1].id;

    ASSERT_TRUE(model.renameTypedTask(typed, "First"));
    ASSERT_TRUE(model.renameTypedTask(typed, "Second"));
    model.insertTodo(observed, 0, Date{1'765'000'100});
    EXPECT_EQ(held.jobs.size(), 1u) << "one write at a time";
    held.runOne(rig);
    ASSERT_EQ(held.jobs.size(), 1u) << "the two later edits wait as one write";
    EXPECT_EQ(rig.saved().pendingThreads[0].title, "First");
    held.runOne(rig);
    EXPECT_TRUE(held.jobs.empty());
    EXPECT_EQ(rig.saved(), model.state());
    EXPECT_EQ(rig.saved().todoEntries.front().threadID, observed);
}

// States share their unchanged rows with the write under way; an edit made after a write began
// must reach neither that write's file nor the written state the view model keeps.
TEST(AppViewModelEditWritesTest, EachWriteHoldsItsStateByteForByteWhateverIsEditedAfter) {
    ViewModelRig rig;
    rig.initialState = editableState({sampleTypedTask("Typed task"), sampleRow("Observed"), sampleRow("Other")});
    HeldWrites held;
    AppViewModel& model = held.make(rig);
    const Uuid typed = model.state().pendingThreads[0].id;
    const Uuid observed = model.state().pendingThreads[1].id;
    const Uuid other = model.state().pendingThreads[2].id;
    // The bytes a store of its own writes for the state as it is now.
    int written = 0;
    const auto bytesNow = [&] {
        const auto path = rig.folder.path() / ("expected-" + std::to_string(++written) + ".json");
        LocalStateStore(path).save(model.state());
        return readFile(path);
    };

    ASSERT_TRUE(model.renameTypedTask(typed, "First"));
    const std::string first = bytesNow();
    ASSERT_TRUE(model.renameTypedTask(typed, "Second"));
    ASSERT_TRUE(model.editTypedDescription(typed, "Bring the receipt"));
    model.insertTodo(observed, 0, Date{1'765'000'100});
    ASSERT_TRUE(model.markThreadDone(other, Date{1'765'000'200}).has_value());
    const std::string second = bytesNow();
    ASSERT_NE(first, second);

    held.runOne(rig);
    EXPECT_EQ(readFile(rig.store->fileURL()), first);
    held.runOne(rig);
    EXPECT_EQ(readFile(rig.store->fileURL()), second);

    // Every row is now shared with the written state; editing them again leaves it as written.
    const TarvikState lastWritten = model.lastSavedState();
    ASSERT_TRUE(model.renameTypedTask(typed, "Third"));
    model.insertTodo(other, 0, Date{1'765'000'300});
    EXPECT_EQ(model.lastSavedState(), lastWritten);
    EXPECT_EQ(model.lastSavedState().pendingThreads[0].title, "Second");
    held.runOne(rig);
    EXPECT_EQ(rig.saved(), model.state());
}

TEST(AppViewModelEditWritesTest, AFailedWriteFollowedByAnotherEditWaitsForTheNextWrite) {
    for (const bool nextWriteWorks : {true, false}) {
        SCOPED_TRACE(nextWriteWorks ? "the next write works" : "the next write fails too");
        ViewModelRig rig;
        rig.initialState = editableState({sampleTypedTask("Typed task"), sampleRow("Observed")});
        HeldWrites held;
        AppViewModel& model = held.make(rig);
        const TarvikState before = model.state();
        const Uuid typed = before.pendingThreads[0].id;

        ASSERT_TRUE(model.renameTypedTask(typed, "First"));
        ASSERT_TRUE(model.editTypedDescription(typed, "Bring the receipt"));
        rig.failingSaves = nextWriteWorks ? 2 : 4;
        held.runOne(rig);
        // The state changed after the failed write began: both edits stay until the next write.
        EXPECT_EQ(model.state().pendingThreads[0].title, "First");
        EXPECT_EQ(model.persistenceErrorMessage(), saveFailure);
        held.runOne(rig);
        if (nextWriteWorks) {
            EXPECT_EQ(rig.saved().pendingThreads, model.state().pendingThreads);
            EXPECT_EQ(model.state().pendingThreads[0].title, "First");
            EXPECT_FALSE(model.persistenceErrorMessage());
        } else {
            EXPECT_EQ(model.state().pendingThreads, before.pendingThreads) << "back to before the first edit";
            EXPECT_EQ(rig.saved().pendingThreads, before.pendingThreads);
            EXPECT_EQ(model.persistenceErrorMessage(), saveFailure);
        }
        EXPECT_TRUE(held.jobs.empty());
    }
}

TEST(AppViewModelEditWritesTest, AFailedWritePutsBackRowEditsAndWholeListEditsNewestFirst) {
    // A rename and a description remember only their row; a move into the To-do list remembers
    // the whole list. Put back in the wrong order, a row would come back with a later title.
    ViewModelRig rig;
    rig.initialState = editableState({sampleTypedTask("Typed task"), sampleRow("Observed")});
    HeldWrites held;
    AppViewModel& model = held.make(rig);
    const TarvikState before = model.state();
    const Uuid typed = before.pendingThreads[0].id;
    const Uuid observed = before.pendingThreads[1].id;

    rig.failingSaves = 4;
    ASSERT_TRUE(model.renameTypedTask(typed, "First"));
    model.insertTodo(observed, 0, Date{1'765'000'100});
    ASSERT_TRUE(model.editTypedDescription(typed, "Bring the receipt"));
    ASSERT_TRUE(model.renameTypedTask(typed, "Second"));
    held.runOne(rig);
    EXPECT_EQ(model.state().pendingThreads[0].title, "Second") << "changed since the write began: kept";
    held.runOne(rig);
    EXPECT_TRUE(held.jobs.empty());
    EXPECT_EQ(model.state().pendingThreads, before.pendingThreads) << "back to before the first edit";
    EXPECT_EQ(model.state().todoEntries, before.todoEntries);
    EXPECT_EQ(rig.saved().pendingThreads, before.pendingThreads);
    EXPECT_EQ(model.persistenceErrorMessage(), saveFailure);
}

// The same edits through the view model's own serial queue, as the application writes them.
TEST(AppViewModelEditWritesTest, OnTheRealQueueAFailedWritePutsBackOnlyWhatNoLaterWriteCarries) {
    // Drains the main thread until `done` holds; false when it never does.
    const auto settle = [](ViewModelRig& rig, const std::function<bool()>& done) {
        for (int round = 0; round < 400 && !done(); ++round) rig.executor.drainWaiting(0.05);
        return done();
    };
    // No runner given: the view model writes through its own serial queue.
    const auto onItsOwnQueue = [](ViewModelRig& rig) -> AppViewModel& {
        rig.initialState = editableState({sampleTypedTask("Typed task")});
        AppViewModel::Collaborators c = rig.collaborators();
        c.stateFileRunner = {};
        return rig.make(std::move(c));
    };
    {
        SCOPED_TRACE("one edit, its write fails");
        ViewModelRig rig;
        AppViewModel& model = onItsOwnQueue(rig);
        const TarvikState before = model.state();
        const Uuid id = before.pendingThreads[0].id;
        rig.failingSaves = 2;
        ASSERT_TRUE(model.renameTypedTask(id, "Not on disk"));
        EXPECT_EQ(model.state().pendingThreads[0].title, "Not on disk") << "shown at once";
        ASSERT_TRUE(settle(rig, [&] { return model.persistenceErrorMessage().has_value(); }));
        EXPECT_EQ(model.persistenceErrorMessage(), saveFailure);
        EXPECT_EQ(model.state().pendingThreads, before.pendingThreads) << "put back";
        EXPECT_EQ(rig.saved().pendingThreads, before.pendingThreads);
    }
    for (const bool retryWorks : {true, false}) {
        SCOPED_TRACE(retryWorks ? "two edits, the first write fails and the next works"
                                : "two edits, every write fails");
        ViewModelRig rig;
        AppViewModel& model = onItsOwnQueue(rig);
        const TarvikState before = model.state();
        const Uuid id = before.pendingThreads[0].id;
        rig.failingSaves = retryWorks ? 2 : 1'000;
        ASSERT_TRUE(model.renameTypedTask(id, "First"));
        ASSERT_TRUE(model.editTypedDescription(id, "Bring the receipt"));
        const TarvikState edited = model.state();
        if (retryWorks) {
            ASSERT_TRUE(settle(rig, [&] { return model.lastSavedState().pendingThreads == edited.pendingThreads; }));
            EXPECT_EQ(model.state().pendingThreads, edited.pendingThreads) << "both edits kept";
            EXPECT_EQ(rig.saved().pendingThreads, edited.pendingThreads);
            EXPECT_FALSE(model.persistenceErrorMessage());
        } else {
            ASSERT_TRUE(settle(rig, [&] { return model.state().pendingThreads == before.pendingThreads; }));
            EXPECT_EQ(model.persistenceErrorMessage(), saveFailure);
            EXPECT_EQ(rig.saved().pendingThreads, before.pendingThreads);
        }
    }
}

TEST(AppViewModelEditWritesTest, ADirectSaveWaitsForTheEditsWriteAndTheQuitFlushForBoth) {
    ViewModelRig rig;
    rig.initialState = editableState({sampleTypedTask("Typed task")});
    SerialQueue worker;
    AppViewModel::Collaborators c = rig.collaborators();
    c.stateFileRunner = [&worker](std::function<void()> job) { worker.post(std::move(job)); };
    AppViewModel& model = rig.make(std::move(c));
    const Uuid id = model.state().pendingThreads[0].id;

    ASSERT_TRUE(model.renameTypedTask(id, "First"));
    ASSERT_TRUE(model.renameTypedTask(id, "Second"));
    TarvikState changed = model.state();
    changed.taskPassAccountedThrough = Date{1'765'000'000};
    model.setState(changed);
    EXPECT_TRUE(model.persist());
    EXPECT_EQ(rig.saved(), model.state()) << "no older write lands after it";
    rig.executor.drain();
    EXPECT_EQ(rig.saved(), model.state());
    EXPECT_EQ(model.lastSavedState(), model.state());
    EXPECT_FALSE(model.persistenceErrorMessage());

    ASSERT_TRUE(model.renameTypedTask(id, "Third"));
    bool flushed = false;
    [](AppViewModel& m, bool& done) -> MainTask<void> {
        co_await m.flushPendingPersistence(5);
        done = true;
    }(model, flushed).detach();
    for (int round = 0; round < 100 && !flushed; ++round) rig.executor.drainWaiting(5);
    EXPECT_EQ(rig.saved().pendingThreads[0].title, "Third");
}

TEST(AppViewModelPersistTest, StopTrackingIsUndoneWithItsReversal) {
    ViewModelRig rig;
    rig.initialState = editableState({sampleRow("Observed work")});
    const Uuid id = rig.initialState.pendingThreads[0].id;
    rig.initialState.todoEntries.push_back({.threadID = id, .addedAt = Date{1}});
    AppViewModel& model = rig.make();
    const TarvikState before = model.state();

    const std::optional<RowActionReversal> reversal = model.stopTrackingThread(id, Date{1'765'000'100});
    ASSERT_TRUE(reversal);
    EXPECT_NE(rig.saved().pendingThreads[0].status, ThreadStatus::pending);
    ASSERT_TRUE(model.undoRowAction(*reversal, Date{1'765'000'200}));
    EXPECT_EQ(model.state().pendingThreads[0].status, ThreadStatus::pending);
    EXPECT_EQ(model.state().todoEntries.size(), 1u);
    EXPECT_EQ(rig.saved().pendingThreads[0].status, ThreadStatus::pending);
    // Undoing twice is refused: the row changed since.
    EXPECT_FALSE(model.undoRowAction(*reversal, Date{1'765'000'300}));
}

TEST(AppViewModelPersistTest, EditsThatChangeNothingSaveNothing) {
    ViewModelRig rig;
    rig.initialState = editableState({sampleRow("Listed")});
    rig.initialState.todoEntries.push_back({.threadID = rig.initialState.pendingThreads[0].id, .addedAt = Date{1}});
    addWorkstreams(rig.initialState);
    rig.initialState.workstreamMap.workstreams[0].userName = "Quarterly figures";
    AppViewModel& model = rig.make();
    const auto revision = model.state().evidenceDelivery.stateRevision;
    rig.failingSaves = 100;  // any save would fail and show the failure text

    model.insertTodo(model.state().pendingThreads[0].id, 0, Date{1'765'000'100});
    EXPECT_TRUE(model.saveWorkstreamMap(model.state().workstreamMap));
    EXPECT_TRUE(model.renameArea("a1", "Finance"));
    EXPECT_TRUE(model.renameTrack("e1", "Quarterly figures"));
    EXPECT_FALSE(model.addTypedTask("   ", Date{1'765'000'100}));
    EXPECT_FALSE(model.addTypedTask(std::string(101, 'x'), Date{1'765'000'100}));
    EXPECT_FALSE(model.persistenceErrorMessage());
    EXPECT_EQ(model.state().evidenceDelivery.stateRevision, revision);
}

TEST(AppViewModelPersistTest, RenamesAreCheckedAgainstTheNamesInView) {
    ViewModelRig rig;
    rig.initialState = editableState({sampleRow("Listed")});
    addWorkstreams(rig.initialState);
    AppViewModel& model = rig.make();
    const WorkstreamMap before = model.state().workstreamMap;

    struct Case {
        const char* name;
        std::function<bool(AppViewModel&)> rename;
    };
    const Case refused[] = {
        {"an unknown area", [](AppViewModel& m) { return m.renameArea("a9", "Money"); }},
        {"another area's name", [](AppViewModel& m) { return m.renameArea("a1", "hiring"); }},
        {"an empty area name", [](AppViewModel& m) { return m.renameArea("a1", "  "); }},
        {"an unknown workstream", [](AppViewModel& m) { return m.renameTrack("e9", "Figures"); }},
        {"a name an open track shows", [](AppViewModel& m) { return m.renameTrack("e1", "budget review"); }},
        {"an over-long name", [](AppViewModel& m) { return m.renameTrack("e1", std::string(81, 'x')); }},
    };
    for (const Case& test : refused) {
        EXPECT_FALSE(test.rename(model)) << test.name;
        EXPECT_EQ(model.state().workstreamMap, before) << test.name;
    }

    // Only open tracks count as shown: the completed track's workstream is not in the way.
    ASSERT_TRUE(model.renameTrack("e1", "Old audit"));
    EXPECT_EQ(WorkstreamMap::sidebarName(*model.state().workstreamMap.workstream("e1")), "Old audit");
    EXPECT_EQ(rig.saved().workstreamMap, model.state().workstreamMap);
}

TEST(AppViewModelPersistTest, NoTypedTaskWhileTheSampleListIsShown) {
    ViewModelRig rig;
    rig.initialState = editableState({});
    rig.initialState.preferences.assistantHasWorked = false;
    rig.initialState.preferences.onboardingCompletedVersion = 4;
    rig.initialState.preferences.assistantSourceRawValue = "key";
    AppViewModel::Collaborators c = rig.collaborators();
    c.initialCodexHealth = CodexHealthState::KeyMissing{};
    rig.make(std::move(c));
    EXPECT_FALSE(rig.model->addTypedTask("A task", Date{1'765'000'100}));
    EXPECT_TRUE(rig.model->state().pendingThreads.empty());
}

TEST(AppViewModelPersistTest, ASaveThatFailsOnceIsRetriedAtOnce) {
    ViewModelRig rig;
    rig.initialState = editableState({sampleRow("Work")});
    AppViewModel& model = rig.make();
    LogLines logs;
    rig.failingSaves = 1;
    TarvikState changed = model.state();
    changed.pendingThreads[0].title = "Work, renamed";
    model.setState(changed);

    EXPECT_TRUE(model.persist());
    EXPECT_EQ(rig.saved().pendingThreads[0].title, "Work, renamed");
    EXPECT_EQ(model.lastSavedState(), model.state());
    EXPECT_FALSE(model.persistenceErrorMessage());
    const std::vector<std::string> lines = logs.taken();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Local state save failed; retrying once for error type tarvik::FileError");
}

TEST(AppViewModelPersistTest, ASaveThatFailsTwiceShowsTheTextUntilALaterSaveWorks) {
    ViewModelRig rig;
    rig.initialState = editableState({sampleRow("Work")});
    AppViewModel& model = rig.make();
    const TarvikState lastOnDisk = model.lastSavedState();
    std::vector<ViewModelField> told;
    model.changed().connect([&](ViewModelField field) { told.push_back(field); });

    rig.failingSaves = 2;
    TarvikState changed = model.state();
    changed.pendingThreads[0].title = "Not on disk";
    model.setState(changed);
    EXPECT_FALSE(model.persist());
    // persist() itself keeps the change in memory; edits put their own copy back.
    EXPECT_EQ(model.state().pendingThreads[0].title, "Not on disk");
    EXPECT_EQ(model.lastSavedState(), lastOnDisk);
    EXPECT_EQ(model.persistenceErrorMessage(), saveFailure);
    EXPECT_NE(std::find(told.begin(), told.end(), ViewModelField::persistenceErrorMessage), told.end());
    EXPECT_EQ(rig.saved().pendingThreads[0].title, "Work");

    EXPECT_TRUE(model.persist());
    EXPECT_FALSE(model.persistenceErrorMessage());
    EXPECT_EQ(rig.saved().pendingThreads[0].title, "Not on disk");
}

TEST(AppViewModelPersistTest, AFailedFirstSaveUndoesTheMintedTokenButKeepsTheRevisionStep) {
    ViewModelRig rig;
    rig.failingSaves = 2;
    AppViewModel& model = rig.make();
    EXPECT_TRUE(model.state().evidenceDelivery.resetToken.empty());
    EXPECT_FALSE(model.evidenceDeliveryStoreReady());
    EXPECT_EQ(model.persistenceErrorMessage(), saveFailure);
    EXPECT_FALSE(model.evidenceDeliveryGeneration());

    rig.failingSaves = 2;
    const auto revision = model.state().evidenceDelivery.stateRevision;
    EXPECT_FALSE(model.persist());
    EXPECT_TRUE(model.state().evidenceDelivery.resetToken.empty());
    EXPECT_FALSE(model.state().evidenceDelivery.liveSince);
    EXPECT_EQ(model.state().evidenceDelivery.stateRevision, revision + 1);

    EXPECT_TRUE(model.persist());
    const std::string token = model.state().evidenceDelivery.resetToken;
    EXPECT_EQ(token.size(), 36u);
    EXPECT_EQ(token, Uuid::parse(token)->text());
    EXPECT_TRUE(model.evidenceDeliveryStoreReady());
    EXPECT_EQ(model.evidenceDeliveryGeneration(), token);
    EXPECT_FALSE(model.persistenceErrorMessage());
    EXPECT_EQ(rig.saved().evidenceDelivery.resetToken, token);
}

TEST(AppViewModelPersistTest, TheRevisionMovesOnlyForChangesBeyondTheCursors) {
    ViewModelRig rig;
    rig.initialState = editableState({sampleRow("Work")});
    AppViewModel& model = rig.make();
    ASSERT_TRUE(model.persist());
    const auto revision = model.state().evidenceDelivery.stateRevision;

    ASSERT_TRUE(model.persist());
    EXPECT_EQ(model.state().evidenceDelivery.stateRevision, revision);
    TarvikState cursor = model.state();
    cursor.taskPassAccountedThrough = Date{1'765'000'000};
    model.setState(cursor);
    ASSERT_TRUE(model.persist());
    EXPECT_EQ(model.state().evidenceDelivery.stateRevision, revision);
    TarvikState renamed = model.state();
    renamed.pendingThreads[0].title = "Renamed";
    model.setState(renamed);
    ASSERT_TRUE(model.persist());
    EXPECT_EQ(model.state().evidenceDelivery.stateRevision, revision + 1);
}

TEST(AppViewModelPersistTest, ChipsAndATodoUndoThatNoLongerFitAreDropped) {
    ViewModelRig rig;
    const Uuid kept = Uuid::random();
    const Uuid gone = Uuid::random();
    rig.initialState = editableState({sampleRow("Work")});
    rig.initialState.appliedChangeSummariesByMessageID[kept] = {"Added a row"};
    rig.initialState.appliedChangeReferencesByMessageID[gone] = {{.summary = "Moved", .entity = AppliedChangeEntity::todo}};
    AppViewModel::Collaborators c = rig.collaborators();
    c.initialMessages = {ChatMessage{.id = kept, .role = MessageRole::companion, .text = "Done.", .createdAt = rig.clock->now()}};
    AppViewModel& model = rig.make(std::move(c));
    ASSERT_EQ(model.appliedChangesByMessageID().size(), 2u);

    TarvikState listed = model.state();
    const std::optional<TodoListReversal> reversal =
        TodoList::insert(listed.pendingThreads[0].id, 0, listed, Date{1'765'000'000});
    ASSERT_TRUE(reversal);
    model.setState(listed);
    model.setActiveUndo(ActiveUndo{.id = Uuid::random(),
                                   .change = {.summary = "Listed", .entity = AppliedChangeEntity::todo,
                                              .undo = UndoPayload{TodoUndo{.reversal = *reversal}}},
                                   .messageID = kept});
    ASSERT_TRUE(model.persist());
    EXPECT_TRUE(model.activeUndo());
    EXPECT_EQ(model.appliedChangesByMessageID().size(), 1u);
    EXPECT_TRUE(model.appliedChangesByMessageID().contains(kept));

    TarvikState cleared = model.state();
    cleared.todoEntries.clear();
    model.setState(cleared);
    ASSERT_TRUE(model.persist());
    EXPECT_FALSE(model.activeUndo());
}

TEST(AppViewModelPersistTest, ARemindedFactsWriteReachesTheDatabaseEvenAfterAFailedSave) {
    ViewModelRig rig;
    rig.initialState = editableState({});
    MemoryRecord fact;
    fact.id = Uuid::random();
    fact.text = "Prefers morning meetings";
    rig.initialState.memories = {};
    AppViewModel::Collaborators c = rig.collaborators();
    c.initialMemories = {fact};
    AppViewModel& model = rig.make(std::move(c));
    rig.failingSaves = 2;
    EXPECT_FALSE(model.persist());
    rig.executor.drain();
    const std::vector<MemoryRecord> stored = rig.memory->searchMemories("", 10);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].text, "Prefers morning meetings");
}

TEST(MemoryWriteQueueTest, WritesRunOneAtATimeInQueueOrder) {
    ViewModelRig rig;
    AppViewModel& model = rig.make();
    std::vector<int> ran;
    std::mutex lock;
    for (int i = 0; i < 200; ++i) model.enqueueMemoryWrite(recordingWrite(ran, lock, i, i % 7 == 0 ? 1 : 0));
    rig.executor.drain();
    std::vector<int> expected(200);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(ran, expected);
    EXPECT_FALSE(model.persistenceErrorMessage());
}

TEST(MemoryWriteQueueTest, AWriteThatFailsTwiceIsHeldAndRetriedByTheNextSave) {
    ViewModelRig rig;
    AppViewModel& model = rig.make();
    LogLines logs;
    std::vector<int> ran;
    std::mutex lock;
    model.enqueueMemoryWrite(recordingWrite(ran, lock, 1, 2));
    model.enqueueMemoryWrite(recordingWrite(ran, lock, 2));
    rig.executor.drain();
    EXPECT_EQ(ran, std::vector<int>{2});
    EXPECT_EQ(model.persistenceErrorMessage(), saveFailure);
    EXPECT_EQ(logs.taken(), std::vector<std::string>{
                                "Serialized persistence operation failed; retrying once for error type std::runtime_error"});

    EXPECT_TRUE(model.trySavingAgain());
    EXPECT_EQ(model.persistenceErrorMessage(), saveFailure);  // until the held write has run
    rig.executor.drain();
    EXPECT_EQ(ran, (std::vector<int>{2, 1}));
    EXPECT_FALSE(model.persistenceErrorMessage());
}

TEST(MemoryWriteQueueTest, ANewerWholeWriteReplacesAHeldOlderOne) {
    ViewModelRig rig;
    AppViewModel& model = rig.make();
    std::vector<std::string> stored;
    auto failing = std::make_shared<int>(2);
    model.enqueueMemoryWrite({"memories", [&stored, failing](TarvikMemoryStoring&) {
                                  if ((*failing)-- > 0) throw std::runtime_error("busy");
                                  stored.push_back("old");
                              }});
    rig.executor.drain();
    EXPECT_EQ(model.persistenceErrorMessage(), saveFailure);
    model.enqueueMemoryWrite({"memories", [&stored](TarvikMemoryStoring&) { stored.push_back("new"); }});
    EXPECT_FALSE(model.persistenceErrorMessage());
    rig.executor.drain();
    EXPECT_TRUE(model.persist());
    rig.executor.drain();
    EXPECT_EQ(stored, std::vector<std::string>{"new"});
}

// Saves that come faster than the database: a whole write waiting for its turn takes the newer
// content in its place, so the queue holds one of each name however many saves come, writes that
// add keep theirs, and a wait for the older write ends once the newer content is written.
TEST(MemoryWriteQueueTest, AWaitingWholeWriteTakesTheNewerContentInItsPlace) {
    ViewModelRig rig;
    AppViewModel::Collaborators c = rig.collaborators();
    std::vector<std::function<void()>> held;
    // The database: each write runs when the test lets it.
    c.runner = [&held](std::function<void()> job) { held.push_back(std::move(job)); };
    AppViewModel& model = rig.make(std::move(c));
    std::vector<std::string> stored;
    const auto whole = [&stored](std::string content) {
        return MemoryWrite{"memories", [&stored, content](TarvikMemoryStoring&) { stored.push_back(content); }};
    };
    model.enqueueMemoryWrite(whole("running"));
    model.enqueueMemoryWrite(whole("waiting 0"));
    bool waited = false;
    [](AppViewModel& m, bool& done) -> MainTask<void> {
        co_await m.waitForPendingPersistence();
        done = true;
    }(model, waited).detach();
    model.enqueueMemoryWrite({{}, [&stored](TarvikMemoryStoring&) { stored.push_back("added"); }});
    for (int save = 1; save <= 1000; ++save) model.enqueueMemoryWrite(whole("waiting " + std::to_string(save)));

    size_t writes = 0;
    while (!held.empty()) {
        std::function<void()> job = std::move(held.front());
        held.erase(held.begin());
        job();
        ++writes;
        rig.executor.drain();
        if (stored.size() == 2) {
            EXPECT_TRUE(waited) << "the wait ended with the newer content written";
        }
    }
    EXPECT_EQ(writes, 3u);
    EXPECT_EQ(stored, (std::vector<std::string>{"running", "waiting 1000", "added"}));
}

TEST(MemoryWriteQueueTest, AFailingDatabaseShowsTheTextAndTheWriteLandsOnceItWorks) {
    ViewModelRig rig;
    AppViewModel& model = rig.make();
    rig.memory->deleteAllMemory();
    model.appendMessage(ChatMessage{.id = Uuid::random(), .role = MessageRole::user, .text = "remember the printer",
                                    .createdAt = Date{1'765'000'000}});
    rig.executor.drain();
    EXPECT_EQ(model.persistenceErrorMessage(), saveFailure);

    rig.memory->resumeMemoryAfterReset();
    EXPECT_TRUE(model.trySavingAgain());
    rig.executor.drain();
    EXPECT_FALSE(model.persistenceErrorMessage());
    EXPECT_EQ(rig.memory->searchMessages("printer", std::nullopt, std::nullopt, 10).size(), 1u);
}

// Starts the quit flush (5 seconds at most) and the wait for pending writes; each sets its
// flag when it resumes.
void startQuitWaits(AppViewModel& model, bool& flushed, bool& waited) {
    flushed = false;
    waited = false;
    [](AppViewModel& m, bool& done) -> MainTask<void> {
        co_await m.flushPendingPersistence(5);
        done = true;
    }(model, flushed).detach();
    [](AppViewModel& m, bool& done) -> MainTask<void> {
        co_await m.waitForPendingPersistence();
        done = true;
    }(model, waited).detach();
}

TEST(MemoryWriteQueueTest, WaitsAndTheQuitFlush) {
    ViewModelRig rig;
    AppViewModel::Collaborators c = rig.collaborators();
    std::vector<std::function<void()>> held;
    // A runner that never runs its jobs: the write never ends.
    c.runner = [&held](std::function<void()> job) { held.push_back(std::move(job)); };
    AppViewModel& model = rig.make(std::move(c));

    bool flushed = false;
    [](AppViewModel& m, bool& done) -> MainTask<void> {
        co_await m.flushPendingPersistence(5);
        done = true;
    }(model, flushed).detach();
    rig.executor.drain();
    EXPECT_TRUE(flushed) << "nothing queued: returns at once";

    model.enqueueMemoryWrite({{}, [](TarvikMemoryStoring&) {}});
    bool waited = false;
    startQuitWaits(model, flushed, waited);
    rig.executor.drain();
    EXPECT_FALSE(flushed);
    rig.timer.advance(4.9);
    rig.executor.drain();
    EXPECT_FALSE(flushed);
    rig.timer.advance(0.1);
    rig.executor.drain();
    EXPECT_TRUE(flushed);
    EXPECT_FALSE(waited);

    ASSERT_EQ(held.size(), 1u);
    held[0]();
    rig.executor.drain();
    EXPECT_TRUE(waited);

    // An edit's state-file write that never ends holds both waits too, the flush only until
    // its limit.
    HeldWrites stateWrites;
    ViewModelRig second;
    second.initialState = editableState({sampleTypedTask("Typed task")});
    AppViewModel::Collaborators d = second.collaborators();
    d.stateFileRunner = stateWrites.runner();
    AppViewModel& edited = second.make(std::move(d));
    ASSERT_TRUE(edited.renameTypedTask(edited.state().pendingThreads[0].id, "Renamed"));
    second.executor.drain();
    startQuitWaits(edited, flushed, waited);
    second.executor.drain();
    EXPECT_FALSE(flushed);
    second.timer.advance(5);
    second.executor.drain();
    EXPECT_TRUE(flushed);
    EXPECT_FALSE(waited);
    stateWrites.runOne(second);
    second.executor.drain();
    EXPECT_TRUE(waited);
}

TEST(AppViewModelConstructionTest, TheInitialStateAndStatus) {
    struct Case {
        const char* name;
        CodexHealthState health;
        bool brain;
        size_t messages;
        std::optional<std::string> status;
        bool loadsEarlier;
        bool assistantHasWorked;
    };
    const Case cases[] = {
        {"signed out without a brain", CodexHealthState::SignedOut{}, false, 99,
         "Codex is signed out. Run codex login and sign in.", false, false},
        {"recovering", CodexHealthState::Recovering{}, false, 100, std::nullopt, true, false},
        {"ready", CodexHealthState::Ready{}, false, 0, std::nullopt, false, true},
    };
    for (const Case& test : cases) {
        ViewModelRig rig;
        rig.initialState = sampleState({sampleRow("Work")});
        rig.initialState.version = 30;
        rig.initialState.preferences.screenAwarenessConsented = true;
        rig.initialState.conversation = {ChatMessage{.id = Uuid::random(), .text = "kept only in the file"}};
        AppViewModel::Collaborators c = rig.collaborators();
        c.initialCodexHealth = test.health;
        for (size_t i = 0; i < test.messages; ++i) {
            c.initialMessages.push_back(ChatMessage{.id = Uuid::random(), .text = "message " + std::to_string(i)});
        }
        AppViewModel& model = rig.make(std::move(c));
        EXPECT_EQ(model.state().version, 41) << test.name;
        EXPECT_EQ(model.state().conversation.size(), test.messages) << test.name;
        EXPECT_EQ(model.statusMessage(), test.status) << test.name;
        EXPECT_EQ(model.canLoadEarlierMessages(), test.loadsEarlier) << test.name;
        EXPECT_EQ(model.state().preferences.assistantHasWorked, test.assistantHasWorked) << test.name;
        EXPECT_EQ(model.isChatAvailable(), test.brain) << test.name;
        // The first token is minted and saved at construction.
        EXPECT_FALSE(model.state().evidenceDelivery.resetToken.empty()) << test.name;
        EXPECT_EQ(rig.saved().evidenceDelivery.resetToken, model.state().evidenceDelivery.resetToken) << test.name;
        EXPECT_TRUE(model.evidenceDeliveryStoreReady()) << test.name;
    }
}

TEST(AppViewModelConstructionTest, TheAssistantCountsAsChosenPastTheChoiceStep) {
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, false}, {"welcome", false}, {"choose", false}, {"codex", true}, {"finish", true}, {"bogus", false}};
    for (const auto& [step, chosen] : cases) {
        ViewModelRig rig;
        rig.initialState.preferences.onboardingLastStep = step;
        EXPECT_EQ(rig.make().assistantSourceIsChosen(), chosen) << step.value_or("none");
    }
}

TEST(AppViewModelChatLinesTest, AppendOnceAndTheChatColumn) {
    ViewModelRig rig;
    AppViewModel& model = rig.make();
    model.appendMessage(ChatMessage{.id = Uuid::random(), .role = MessageRole::user, .text = "Hello"});
    model.appendOnce("Hello");
    model.appendOnce("Hello");
    ASSERT_EQ(model.state().conversation.size(), 2u);
    EXPECT_EQ(model.state().conversation[1].role, MessageRole::companion);
    rig.executor.drain();
    EXPECT_EQ(rig.memory->searchMessages("Hello", std::nullopt, std::nullopt, 10).size(), 2u);

    const Uuid divider = Uuid::random();
    model.setUnreadDividerAnchorID(divider);
    model.setChatVisible(true);
    EXPECT_EQ(model.unreadDividerAnchorID(), divider);
    model.setChatVisible(false);
    EXPECT_FALSE(model.unreadDividerAnchorID());
}

TEST(AppViewModelChatLinesTest, CelebrationsEndFourSecondsAfterTheFirst) {
    ViewModelRig rig;
    AppViewModel& model = rig.make();
    model.celebrate();
    rig.timer.advance(3);
    rig.executor.drain();
    model.celebrate();
    rig.timer.advance(0.9);
    rig.executor.drain();
    EXPECT_EQ(model.mood(), PetMood::celebrating);
    rig.timer.advance(0.1);
    rig.executor.drain();
    EXPECT_EQ(model.mood(), PetMood::content);
}

TEST(EvidenceGenerationTest, AFencedGenerationMovesToTheSavedTokenAndAFailedMoveIsRetried) {
    ViewModelRig rig;
    AppViewModel& model = rig.make();
    rig.memory->activateEvidenceDeliveryGeneration("UNRELATED");

    // A reset switched the store to its own generation and left a state without a token.
    model.fenceEvidenceDelivery("FENCE");
    TarvikState fresh;
    model.setState(fresh);
    ASSERT_TRUE(model.persist());
    rig.executor.drain();
    EXPECT_FALSE(model.evidenceDeliveryStoreReady());
    EXPECT_EQ(model.persistenceErrorMessage(), saveFailure);
    EXPECT_FALSE(model.evidenceDeliveryGeneration());

    // Once the store holds the fence, the next save moves it on; evidence flows again.
    ASSERT_TRUE(rig.memory->replaceEvidenceDeliveryGeneration("FENCE", "UNRELATED"));
    ASSERT_TRUE(model.persist());
    rig.executor.drain();
    EXPECT_TRUE(model.evidenceDeliveryStoreReady());
    EXPECT_FALSE(model.persistenceErrorMessage());
    EXPECT_EQ(model.evidenceDeliveryGeneration(), model.state().evidenceDelivery.resetToken);
    EXPECT_TRUE(rig.memory->replaceEvidenceDeliveryGeneration("CHECK", model.state().evidenceDelivery.resetToken));
}

TEST(EvidenceGenerationTest, ASecondResetMakesTheOlderActivationHarmless) {
    ViewModelRig rig;
    AppViewModel& model = rig.make();
    rig.memory->activateEvidenceDeliveryGeneration("FIRST");
    model.fenceEvidenceDelivery("FIRST");
    model.setState(TarvikState{});
    ASSERT_TRUE(model.persist());
    model.fenceEvidenceDelivery("SECOND");
    rig.executor.drain();
    EXPECT_FALSE(model.evidenceDeliveryStoreReady());
}

TEST(HistoryMutationTest, InvalidatingRaisesTheRevisionOnceAndEmptiesTheListsEvenWhenTheSaveFails) {
    for (const bool diskFull : {false, true}) {
        ViewModelRig rig;
        rig.initialState.evidenceDelivery.resetToken = "TOKEN";
        rig.initialState.evidenceDelivery.reconciliationObservationIDs = {"o1"};
        rig.initialState.evidenceDelivery.reconciliationActionEventIDs = {"e1"};
        rig.initialState.evidenceDelivery.reconciliationPendingObservationIDs = {"o2"};
        rig.initialState.evidenceDelivery.reconciliationReusedObservationIDs = {"o3"};
        rig.initialState.evidenceDelivery.reconciliationActionSnapshotIDs = {{"e1", "o1"}};
        AppViewModel& model = rig.make();
        const auto revision = model.state().evidenceDelivery.stateRevision;
        rig.failingSaves = diskFull ? 2 : 0;
        model.invalidateEvidenceRequestsForHistoryMutation();
        const EvidenceDeliveryState& delivery = model.state().evidenceDelivery;
        EXPECT_EQ(delivery.stateRevision, revision + 1);
        EXPECT_TRUE(delivery.reconciliationObservationIDs.empty());
        EXPECT_TRUE(delivery.reconciliationActionEventIDs.empty());
        EXPECT_TRUE(delivery.reconciliationPendingObservationIDs.empty());
        EXPECT_TRUE(delivery.reconciliationReusedObservationIDs.empty());
        EXPECT_TRUE(delivery.reconciliationActionSnapshotIDs.empty());
        EXPECT_EQ(model.lastLocalStateSaveSucceeded(), !diskFull);
        EXPECT_EQ(model.persistenceErrorMessage().has_value(), diskFull);
    }
}

TEST(HistoryMutationTest, DeletedSourcesLeaveRowsAndAPendingChoice) {
    ViewModelRig rig;
    PendingThread cited = sampleRow("Budget review");
    cited.sourceObservationIDs = {"obs-1", "obs-2"};
    rig.initialState = editableState({cited});
    AppViewModel& model = rig.make();

    model.applyDeletedObservationSources({"obs-1"}, {});
    EXPECT_EQ(model.state().pendingThreads[0].sourceObservationIDs, std::vector<std::string>{"obs-2"});
    EXPECT_FALSE(model.historyClearStatus());
    EXPECT_FALSE(model.pendingSourcelessThreadChoice());
    EXPECT_EQ(rig.saved().pendingThreads[0].sourceObservationIDs, std::vector<std::string>{"obs-2"});

    model.applyDeletedObservationSources({"obs-2"}, {.sourcelessThreadIDs = {cited.id},
                                                     .sourcelessThreadTitles = {"Budget review"}});
    EXPECT_TRUE(model.state().pendingThreads[0].sourceObservationIDs.empty());
    EXPECT_EQ(model.historyClearStatus(),
              "Sources no longer stored for \u201c" "Budget review\u201d. Keep or stop tracking below.");
    EXPECT_EQ(model.sourcelessHistoryThreadTitles(), std::vector<std::string>{"Budget review"});
    ASSERT_TRUE(model.pendingSourcelessThreadChoice());
    EXPECT_EQ(model.pendingSourcelessThreadChoice()->threadIDs, std::vector<Uuid>{cited.id});
}

TEST(HistoryMutationTest, AnUnsavedAnswersAuditIsQueuedAsFailedToSave) {
    ViewModelRig rig;
    AppViewModel& model = rig.make();
    ReconciliationReceiptAudit audit;
    audit.persistenceOutcome = "state_saved";
    model.recordUnsavedReconciliationAttempt(audit);
    rig.executor.drain();
    const std::vector<ReconciliationAttemptAudit> attempts = rig.memory->reconciliationAttempts(10);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].details.persistenceOutcome, "state_save_failed");
}

TEST(HistoryMutationTest, ValidationLogLinesAndInputs) {
    LogLines logs;
    AppViewModel::logReconciliationValidation({});
    AppViewModel::logReconciliationValidation(
        {.codes = {ReconciliationValidationCode::unknownEvidenceID, ReconciliationValidationCode::missingDisposition},
         .droppedMutationIDs = {"m1", "m2"},
         .droppedDetectionIDs = {"d1"}});
    AppViewModel::logProvenanceDiagnostics({"cited obs-9 is unknown"});
    EXPECT_EQ(logs.taken(), (std::vector<std::string>{
                                "Reconciliation validation kept the rest: codes=unknown_evidence_id,missing_disposition "
                                "droppedMutations=2 droppedDetections=1 auditsWithoutTheirChange=0",
                                "Brain provenance validation: <private>"}));

    PendingThread first = sampleRow("First");
    first.workPresentation = WorkPresentation({.summary = "first"});
    PendingThread twin = first;
    twin.workPresentation = WorkPresentation({.summary = "later"});
    const auto presentations = AppViewModel::currentWorkPresentations(sampleState({first, twin, sampleRow("None")}));
    ASSERT_EQ(presentations.size(), 1u);
    EXPECT_EQ(presentations.at(first.id).summary, "later");
}

TEST(CaptureHooksTest, HoldsGenerationAndThePauseRule) {
    ViewModelRig rig;
    rig.initialState.preferences.onboardingCompletedVersion = 3;
    AppViewModel::Collaborators c = rig.collaborators();
    c.initialCodexHealth = CodexHealthState::Recovering{};
    AppViewModel& model = rig.make(std::move(c));
    EXPECT_EQ(model.screenReadingHold(), CompanionScreenAvailability::noAssistantYet);
    EXPECT_FALSE(model.shouldCaptureObservations(rig.clock->now()));

    TarvikState ready = model.state();
    ready.preferences.assistantHasWorked = true;
    ready.preferences.observationPausedUntil = rig.clock->now().addingSeconds(60);
    model.setState(ready);
    ASSERT_TRUE(model.persist());
    EXPECT_FALSE(model.screenReadingHold());
    EXPECT_FALSE(model.shouldCaptureObservations(rig.clock->now()));
    EXPECT_FALSE(model.observationCapturePolicy(rig.clock->now()).isEnabled);

    int saves = 0;
    model.changed().connect([&](ViewModelField field) { saves += field == ViewModelField::state; });
    const Date later = rig.clock->now().addingSeconds(61);
    EXPECT_TRUE(model.shouldCaptureObservations(later));
    EXPECT_FALSE(model.state().preferences.observationPausedUntil);
    EXPECT_FALSE(rig.saved().preferences.observationPausedUntil);
    const int afterFirst = saves;
    EXPECT_TRUE(model.shouldCaptureObservations(later));
    EXPECT_EQ(saves, afterFirst);
    EXPECT_EQ(model.evidenceDeliveryGeneration(), model.state().evidenceDelivery.resetToken);

    TarvikState noConsent = model.state();
    noConsent.preferences.onboardingCompletedVersion.reset();
    model.setState(noConsent);
    EXPECT_EQ(model.screenReadingHold(), CompanionScreenAvailability::setupIncomplete);
}

TEST(CaptureHooksTest, CaptureStatesAreReportedOnChange) {
    ViewModelRig rig;
    rig.initialState = editableState({});
    AppViewModel::Collaborators c = rig.collaborators();
    auto sink = std::make_shared<testing::RecordingAnalyticsSink>();
    c.analytics = sink;
    AppViewModel& model = rig.make(std::move(c));
    model.recordCaptureAvailability(CompanionScreenAvailability::ready);
    model.recordCaptureAvailability(CompanionScreenAvailability::ready);
    model.recordCaptureAvailability(CompanionScreenAvailability::ownWindow);
    model.recordCaptureAvailability(CompanionScreenAvailability::paused);
    ASSERT_EQ(sink->events.size(), 2u);
    EXPECT_EQ(sink->events[0], AnalyticsEvent(AnalyticsEvent::CaptureState{.state = AnalyticsCaptureState::reading}));
    EXPECT_EQ(sink->events[1], AnalyticsEvent(AnalyticsEvent::CaptureState{.state = AnalyticsCaptureState::paused}));

    TarvikState held = model.state();
    held.preferences.assistantHasWorked = false;
    model.setState(held);
    model.recordCaptureAvailability(CompanionScreenAvailability::ready);
    EXPECT_EQ(sink->events.back(),
              AnalyticsEvent(AnalyticsEvent::CaptureState{.state = AnalyticsCaptureState::noAssistantYet}));
}

TEST(ViewModelAnalyticsTest, RowEventsFollowSavesAndCarryTheTodoCause) {
    ViewModelRig rig;
    rig.initialState = editableState({});
    AppViewModel::Collaborators c = rig.collaborators();
    auto sink = std::make_shared<testing::RecordingAnalyticsSink>();
    c.analytics = sink;
    AppViewModel& model = rig.make(std::move(c));

    rig.failingSaves = 2;
    EXPECT_FALSE(model.addTypedTask("Failed task", rig.clock->now()));
    EXPECT_TRUE(sink->events.empty());
    ASSERT_TRUE(model.addTypedTask("Saved task", rig.clock->now()));
    bool addedByButton = false;
    for (const AnalyticsEvent& event : sink->events) {
        if (const auto* added = std::get_if<AnalyticsEvent::RowAddedToTodo>(&event.payload)) {
            addedByButton = added->how == AnalyticsTodoChange::button;
        }
    }
    EXPECT_TRUE(addedByButton);
    // The first save of an install starts the daily record.
    EXPECT_TRUE(rig.settings->values.contains("TarvikAnalyticsDailySnapshot"));
}

TEST(ViewModelAnalyticsTest, ARowChangedAndSavedIsNoLongerHeldAsItWasWithOrWithoutAnalytics) {
    for (const bool withAnalytics : {false, true}) {
        ViewModelRig rig;
        rig.initialState = editableState({sampleTypedTask("Typed task")});
        AppViewModel::Collaborators c = rig.collaborators();
        if (withAnalytics) c.analytics = std::make_shared<testing::RecordingAnalyticsSink>();
        AppViewModel& model = rig.make(std::move(c));
        // The rig's copy shares its rows with the model.
        rig.initialState = {};
        const std::weak_ptr<const PendingThread> loaded = model.state().pendingThreads.sharedAt(0);

        ASSERT_TRUE(model.editTypedDescription(model.state().pendingThreads[0].id, "Bring the receipt"));
        EXPECT_EQ(rig.saved(), model.state()) << withAnalytics;
        // The state as it was started with, kept for the next save's row events, goes once that
        // save is recorded; without analytics nothing records it.
        EXPECT_TRUE(loaded.expired()) << withAnalytics;
    }
}

TEST(ViewModelAnalyticsTest, PagesAssistantAndSetupSteps) {
    ViewModelRig rig;
    rig.initialState.preferences.screenAwarenessConsented = true;
    rig.initialState.preferences.assistantSourceRawValue = "something new";
    AppViewModel::Collaborators c = rig.collaborators();
    auto sink = std::make_shared<testing::RecordingAnalyticsSink>();
    c.analytics = sink;
    c.initialCodexHealth = CodexHealthState::Recovering{};
    AppViewModel& model = rig.make(std::move(c));

    const Date t{1'765'000'000};
    model.recordTasksPageShown(true, t);
    model.recordTasksPageShown(true, t.addingSeconds(0.5));
    model.recordTasksPageShown(false, t.addingSeconds(0.6));
    model.recordTasksPageShown(true, t.addingSeconds(1.7));
    ASSERT_EQ(sink->events.size(), 3u);

    model.recordLaunchAssistantResult();
    EXPECT_EQ(sink->events.size(), 3u) << "nothing while recovering";
    model.setCodexHealth(CodexHealthState::Ready{});
    model.recordLaunchAssistantResult();
    model.recordLaunchAssistantResult();
    ASSERT_EQ(sink->events.size(), 4u);
    EXPECT_EQ(sink->events.back(), AnalyticsEvent(AnalyticsEvent::AssistantSourceResult{
                                       .source = AnalyticsAssistantSource::chatGPT,
                                       .failure = AnalyticsAssistantFailure::none}));

    model.recordOnboardingStepShown(OnboardingStep::blockedApplications);
    model.recordOnboardingStepCompleted(OnboardingStep::codex);
    EXPECT_EQ(sink->events[4], AnalyticsEvent(AnalyticsEvent::OnboardingStepShown{
                                   .step = AnalyticsOnboardingStep::privateApps}));
    EXPECT_EQ(sink->events[5], AnalyticsEvent(AnalyticsEvent::OnboardingStepCompleted{
                                   .step = AnalyticsOnboardingStep::chatGPT}));
}

#if defined(__SANITIZE_THREAD__)
constexpr bool underThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool underThreadSanitizer = true;
#else
constexpr bool underThreadSanitizer = false;
#endif
#else
constexpr bool underThreadSanitizer = false;
#endif

TEST(AppViewModelThreadTest, UseOffTheMainThreadAborts) {
    if (underThreadSanitizer) GTEST_SKIP() << "ThreadSanitizer cannot follow a death test's fork of a threaded process";
    ViewModelRig rig;
    AppViewModel& model = rig.make();
    EXPECT_DEATH(std::thread([&] { model.persist(); }).join(), "off the main thread");
}

}  // namespace
}  // namespace tarvik
