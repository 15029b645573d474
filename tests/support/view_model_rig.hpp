#pragma once

// A view model over a real state file and a real memory database in a temporary folder, with
// the test's ManualExecutor as its main thread and as the runner of its database work, a manual
// clock and timer, and saves that can be made to fail.

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/clock.hpp"
#include "foundation/files.hpp"
#include "memory/memory_store.hpp"
#include "support/fake_capture_loop.hpp"
#include "support/fake_settings.hpp"
#include "support/fake_work_destination_opener.hpp"
#include "support/recording_analytics_sink.hpp"
#include "support/temp_data_folder.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik::testing {

class ViewModelRig {
public:
    ViewModelRig() {
        std::filesystem::create_directories(folder.path() / "Tarvik");
        store = std::make_shared<LocalStateStore>(
            folder.path() / "Tarvik" / "state.json",
            StateStoreCollaborators{.writeHooks = {.beforeRename = [this] {
                                        if (failingSaves > 0) {
                                            --failingSaves;
                                            throw FileError("The disk is full.");
                                        }
                                    }}});
        memory = std::make_shared<MemoryStore>(folder.path() / "Tarvik" / "memory.sqlite");
    }

    // The model goes first; the work it left queued then runs, so every coroutine it started
    // sees it gone and ends instead of being dropped suspended with the queue.
    ~ViewModelRig() {
        model.reset();
        executor.drain();
    }

    // The collaborators of a view model over this rig's files; change them before make().
    AppViewModel::Collaborators collaborators() {
        AppViewModel::Collaborators c;
        c.main = &executor;
        c.timer = &timer;
        c.runner = runOn(executor);
        // The edits' state-file writes happen at once, so each edit's outcome is known when it
        // returns; tests of the writes away from the main thread give a runner of their own.
        c.stateFileRunner = [](std::function<void()> job) { job(); };
        c.store = store;
        c.memoryStore = memory;
        c.initialCodexHealth = CodexHealthState::Ready{};
        c.initialState = initialState;
        c.sessionID = "session-1";
        c.destinationOpener = opener;
        c.stateMaintenanceNow = [this] { return clock->now(); };
        c.chatNow = [this] { return clock->now(); };
        c.currentTime = [this] { return clock->now(); };
        c.timeZone = "UTC";
        c.analyticsDefaults = settings;
        return c;
    }

    AppViewModel& make() { return make(collaborators()); }
    AppViewModel& make(AppViewModel::Collaborators c) {
        model = std::make_unique<AppViewModel>(std::move(c));
        return *model;
    }

    // The state as the file holds it now.
    TarvikState saved() const { return LocalStateStore(store->fileURL()).load(); }

    TempDataFolder folder;
    ManualExecutor executor;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1'765'000'000});
    ManualLoopTimer timer{clock};
    // Saves that fail next, each failing attempt using one; writes on a worker thread read it too.
    std::atomic<int> failingSaves = 0;
    std::shared_ptr<LocalStateStore> store;
    std::shared_ptr<MemoryStore> memory;
    std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
    std::shared_ptr<FakeWorkDestinationOpener> opener = std::make_shared<FakeWorkDestinationOpener>();
    TarvikState initialState{};
    std::unique_ptr<AppViewModel> model;
};

}  // namespace tarvik::testing
