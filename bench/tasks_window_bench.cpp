// The task window over a state of 2,000 rows (1,000 open, 100 on the To-do list), drawn
// offscreen: the time from "Open Tasks" (making the window's controller and showing it) to its
// first frame; the main-thread time of a change of one row, from the view model's operation
// through the list's publish to the redrawn frame (the state file's write excluded, the main
// thread's work when it comes back reported beside it); and the process's resident memory
// before the window, with it open, and five seconds after it closed.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "appearance.hpp"
#include "large_state.hpp"
#include "support/view_model_rig.hpp"
#include "tasks_view_adapter.hpp"
#include "tasks_window_controller.hpp"

Q_IMPORT_QML_PLUGIN(TarvikPlugin)

namespace tarvik {
namespace {

QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "tasks_window_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QStandardPaths::setTestModeEnabled(true);
    static auto* instance = new QGuiApplication(argc, argv);
    return *instance;
}

// One line of /proc/self/status, in megabytes.
double statusMegabytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0 && line.size() > key.size() && line[key.size()] == ':')
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
    }
    return 0;
}

// Milliseconds of processor time this thread has used: the main thread's own work, whatever
// else the machine runs.
double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double residentMegabytes() { return statusMegabytes("VmRSS"); }

// The resident memory the process holds itself: its anonymous pages and the engine's shared
// memory files, without the pages of libraries and fonts mapped from their files, which the
// kernel can drop and read again and which other processes share.
double anonymousMegabytes() { return statusMegabytes("RssAnon") + statusMegabytes("RssShmem"); }

void runFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The large state with the person's own task on the To-do list, renamed by the publish measure.
struct World {
    testing::ViewModelRig rig;
    std::vector<std::function<void()>> writes;
    std::shared_ptr<AppViewModel> model;
    std::unique_ptr<ViewModelAdapter> adapter;
    Uuid typed = largeStateID(9, 1);

    World() {
        application();
        TarvikState state = largeState();
        state.preferences.screenAwarenessConsented = true;
        state.preferences.assistantHasWorked = true;
        state.preferences.onboardingCompletedVersion = 4;
        PendingThread task;
        task.id = typed;
        task.title = "Prepare the quarterly budget";
        task.status = ThreadStatus::pending;
        task.detectedAt = Date{1'700'100'000};
        task.lastObservedAt = task.detectedAt;
        task.personEntry = PersonTaskEntry({.addedAt = task.detectedAt, .evidenceFloor = task.detectedAt});
        state.pendingThreads.push_back(task);
        state.todoEntries.insert(state.todoEntries.begin(), {.threadID = typed, .addedAt = task.detectedAt});
        rig.initialState = std::move(state);
        rig.clock->set(Date{1'700'200'000});
        AppViewModel::Collaborators c = rig.collaborators();
        // The state file's writes wait for the measure to pause.
        c.stateFileRunner = [this](std::function<void()> job) { writes.push_back(std::move(job)); };
        model = std::make_shared<AppViewModel>(std::move(c));
        adapter = std::make_unique<ViewModelAdapter>(model);
    }

    void write() {
        std::vector<std::function<void()>> pending;
        pending.swap(writes);
        for (auto& job : pending) job();
        rig.executor.drain();
    }

    // Makes the window's controller and shows it; the milliseconds to its first frame.
    std::pair<std::unique_ptr<TasksWindowController>, double> open() {
        QElapsedTimer timer;
        timer.start();
        auto controller = std::make_unique<TasksWindowController>(*adapter, TasksSelection::home(), [] {}, [] {}, [] {});
        bool drawn = false;
        QObject::connect(controller->window(), &QQuickWindow::frameSwapped, controller.get(), [&drawn] { drawn = true; });
        controller->show();
        while (!drawn && timer.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return {std::move(controller), timer.nsecsElapsed() / 1e6};
    }
};

void TasksWindowFirstFrame(benchmark::State& state) {
    World world;
    for (auto _ : state) {
        auto [controller, milliseconds] = world.open();
        state.SetIterationTime(milliseconds / 1000);
        state.PauseTiming();
        controller.reset();
        runFor(50);
        state.ResumeTiming();
    }
}
BENCHMARK(TasksWindowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Opening the window again after a closed one has given its memory back.
void TasksWindowReopenFirstFrame(benchmark::State& state) {
    World world;
    world.open().first->window()->close();
    runFor(1000);
    for (auto _ : state) {
        auto [controller, milliseconds] = world.open();
        state.SetIterationTime(milliseconds / 1000);
        state.PauseTiming();
        runFor(200);
        controller->window()->close();
        controller.reset();
        runFor(1000);
        state.ResumeTiming();
    }
}
BENCHMARK(TasksWindowReopenFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The wall time is the manual time; the main thread's processor time for the same span, the
// part of it the window's answers to the view model's change take (the list's publish), and
// the main thread's work when the state file's write comes back, are counters.
void TasksWindowOneRowPublish(benchmark::State& state) {
    World world;
    // Observers run in the order connected: these two bracket those the window connects.
    double publishStart = 0, publishCpu = 0;
    bool changing = false;
    const uint64_t before = world.model->changed().connect([&publishStart](ViewModelField) { publishStart = threadMilliseconds(); });
    auto [controller, milliseconds] = world.open();
    const uint64_t after = world.model->changed().connect([&](ViewModelField) {
        if (changing) publishCpu += threadMilliseconds() - publishStart;
    });
    runFor(200);
    int generation = 0;
    double changeCpu = 0, writeReturnCpu = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bool drawn = false;
        double drawnAt = 0;
        auto connection = QObject::connect(controller->window(), &QQuickWindow::frameSwapped, [&drawn, &drawnAt] {
            if (!drawn) drawnAt = threadMilliseconds();
            drawn = true;
        });
        changing = true;
        const double start = threadMilliseconds();
        world.model->renameTypedTask(world.typed, "Prepare the quarterly budget " + std::to_string(++generation));
        // Asleep until the frame: processEvents given a time polls, and the polling would count.
        if (!drawn) {
            QEventLoop loop;
            QObject::connect(controller->window(), &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
            QTimer::singleShot(5'000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        changeCpu += drawnAt - start;
        changing = false;
        QObject::disconnect(connection);
        state.PauseTiming();
        // The write runs here as on its own thread; what comes back to the main thread is timed.
        std::vector<std::function<void()>> pending;
        pending.swap(world.writes);
        for (auto& job : pending) job();
        const double returned = threadMilliseconds();
        world.rig.executor.drain();
        writeReturnCpu += threadMilliseconds() - returned;
        state.ResumeTiming();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["mainCpuMs"] = changeCpu / iterations;
    state.counters["listPublishCpuMs"] = publishCpu / iterations;
    state.counters["writeReturnCpuMs"] = writeReturnCpu / iterations;
    world.model->changed().disconnect(before);
    world.model->changed().disconnect(after);
}
BENCHMARK(TasksWindowOneRowPublish)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The view model's operation alone, no window open: the part of a one-row change that is not
// the window's.
void TasksWindowOneRowViewModelOnly(benchmark::State& state) {
    World world;
    int generation = 0;
    for (auto _ : state) {
        world.model->renameTypedTask(world.typed, "Prepare the quarterly budget " + std::to_string(++generation));
        state.PauseTiming();
        world.write();
        state.ResumeTiming();
    }
}
BENCHMARK(TasksWindowOneRowViewModelOnly)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same with the main thread's handling of the write's outcome (which lets go of the state the
// previous write carried): the view model's whole share of a one-row change on the main thread.
// The state file's write and the database's run where the application runs them, off the measure.
void TasksWindowOneRowViewModelWithWriteBack(benchmark::State& state) {
    World world;
    int generation = 0;
    for (auto _ : state) {
        world.model->renameTypedTask(world.typed, "Prepare the quarterly budget " + std::to_string(++generation));
        state.PauseTiming();
        // The database's writes (the application runs them on a worker) come first, then the
        // state file's write, whose outcome it posts to the main thread.
        world.rig.executor.drain();
        std::vector<std::function<void()>> pending;
        pending.swap(world.writes);
        for (auto& job : pending) job();
        state.ResumeTiming();
        world.rig.executor.drain();
    }
}
BENCHMARK(TasksWindowOneRowViewModelWithWriteBack)->Unit(benchmark::kMillisecond)->Iterations(20);

// The publish alone: the list's answer to a one-row change, before any redraw.
void TasksListPublishOnly(benchmark::State& state) {
    World world;
    auto [controller, milliseconds] = world.open();
    runFor(200);
    for (auto _ : state) controller->tasks()->publish();
}
BENCHMARK(TasksListPublishOnly)->Unit(benchmark::kMillisecond)->Iterations(20);

// An agent's change on a state of 2,000 rows with 500 on the To-do list, the list showing home
// and no window drawn: an open row off the list put on it and taken off again by turns. The
// manual time is the main thread's processor time in the list's answer to the change (its
// publish), the view model's own work left out.
void TasksListAgentTodoChange(benchmark::State& state) {
    application();
    struct NoClipboard final : Clipboard {
        bool writeText(const std::string&) override { return true; }
    } clipboard;
    testing::ViewModelRig rig;
    rig.clock->set(Date{std::floor(static_cast<double>(std::time(nullptr)))});
    rig.initialState = recentLargeState(500);
    AppViewModel& model = rig.make();
    // Observers run in the order connected: these two bracket the list's own.
    double publishStart = 0, publishCpu = 0;
    const uint64_t before = model.changed().connect([&publishStart](ViewModelField) { publishStart = threadMilliseconds(); });
    TasksViewAdapter tasks(model, clipboard, TasksSelection::home(), std::nullopt);
    const uint64_t after = model.changed().connect([&](ViewModelField) { publishCpu += threadMilliseconds() - publishStart; });
    const Uuid row = largeStateID(1, 1002);
    bool listed = false;
    for (auto _ : state) {
        TarvikState changed = model.state();
        if (listed) std::erase_if(changed.todoEntries, [&row](const TodoEntry& entry) { return entry.threadID == row; });
        else changed.todoEntries.push_back({.threadID = row, .addedAt = rig.clock->now()});
        listed = !listed;
        publishCpu = 0;
        if (!model.saveAgentChange(std::move(changed), std::nullopt)) {
            state.SkipWithError("the change was refused");
            break;
        }
        state.SetIterationTime(publishCpu / 1000);
        state.PauseTiming();
        rig.executor.drain();
        state.ResumeTiming();
    }
    model.changed().disconnect(before);
    model.changed().disconnect(after);
}
BENCHMARK(TasksListAgentTodoChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// Resident memory before the window, with it open and five seconds after it closed; then the
// same close once more, which shows whether each opening leaves something behind. The anonymous
// figures leave out the libraries' and fonts' pages the first opening maps in.
void TasksWindowResidentMemory(benchmark::State& state) {
    World world;
    runFor(200);
    double idle = 0, open = 0, closed = 0, closedAgain = 0;
    double idleAnonymous = 0, openAnonymous = 0, closedAnonymous = 0, closedAgainAnonymous = 0;
    for (auto _ : state) {
        idle = residentMegabytes();
        idleAnonymous = anonymousMegabytes();
        auto [controller, milliseconds] = world.open();
        runFor(1000);
        open = residentMegabytes();
        openAnonymous = anonymousMegabytes();
        controller->window()->close();
        controller.reset();
        runFor(5000);
        closed = residentMegabytes();
        closedAnonymous = anonymousMegabytes();
        state.PauseTiming();
        auto again = world.open().first;
        runFor(1000);
        again->window()->close();
        again.reset();
        runFor(5000);
        closedAgain = residentMegabytes();
        closedAgainAnonymous = anonymousMegabytes();
        state.ResumeTiming();
    }
    state.counters["idle_MB"] = idle;
    state.counters["open_MB"] = open;
    state.counters["closed_5s_MB"] = closed;
    state.counters["closed_again_5s_MB"] = closedAgain;
    state.counters["idle_anon_MB"] = idleAnonymous;
    state.counters["open_anon_MB"] = openAnonymous;
    state.counters["closed_5s_anon_MB"] = closedAnonymous;
    state.counters["closed_again_5s_anon_MB"] = closedAgainAnonymous;
}
BENCHMARK(TasksWindowResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvik
