#pragma once

// The application's spine: takes the data-folder lock at launch, runs the ordered start-up on
// the main thread, owns the long-lived objects and quits in order. Start-up steps whose
// subsystems are not built yet are left out.

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

#include "activity/activity_event_recorder.hpp"
#include "analytics/analytics_client.hpp"
#include "activity/activity_monitor.hpp"
#include "activity/input_activity_event_source.hpp"
#include "activity/screen_observation_lifecycle.hpp"
#include "activity/workspace_notifications.hpp"
#include "agents/agent_socket_server.hpp"
#include "background/background_windows.hpp"
#include "background/reasoning_scheduler.hpp"
#include "backends/codex_rollout_retention.hpp"
#include "backends/codex_usage_ledger.hpp"
#include "backup/automatic_backup_coordinator.hpp"
#include "capture/screen_observer.hpp"
#include "foundation/environment.hpp"
#include "foundation/timer_service.hpp"
#include "foundation/worker_pool.hpp"
#include "lifecycle/data_folder_lock.hpp"
#include "memory/memory_store.hpp"
#include "model/local_state_store.hpp"
#include "qt_main_executor.hpp"
#include "background_work.hpp"
#include "brain_factories.hpp"
#include "foundation/main_task.hpp"
#include "second_copy.hpp"
#include "tray_host_watch.hpp"
#include "companion_window_controller.hpp"
#include "onboarding_window_controller.hpp"
#include "tasks_window_controller.hpp"
#include "view_model_adapter.hpp"

namespace tarvik {

class AppDelegate final : public QObject {
    Q_OBJECT
public:
    // `startedByAgent`: tarvik-mcp started this process for an agent, not the person; it brings
    // no window forward.
    explicit AppDelegate(Environment environment, bool startedByAgent = false, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch steps. False when this process must end at once with exitCode(): another copy
    // holds the data folder, or the lock could not be taken. Start-up follows on the event loop.
    bool launch();
    int exitCode() const { return exitCode_; }
    // Whether the application asked to start again once it has ended (after a staged restore,
    // which the next start-up completes, or Try Again after a start on a full disk), also when
    // launch() was false.
    bool relaunchRequested() const { return relaunchRequested_; }
    // Starts a new copy of this program, in a session of its own with no terminal, once this
    // one has let go of the data folder. `arguments` without the program.
    static void relaunch(const std::vector<std::string>& arguments);

    // The ordinary quit (the tray's Quit, SIGTERM, SIGINT): stops the producers (the capture
    // loop and its readers), lets the work in flight and the pending saves finish (up to
    // 5 seconds), closes the database, then ends the event loop. The lock ends with the process.
    void requestQuit();
    // Called from the quit signals' thread as a quit is asked for, before requestQuit() reaches
    // the main thread: start-up builds nothing more (the first window above all) once it is set.
    void noteQuitAsked() { quitAsked_ = true; }
    // For the application's own process: once the quit has saved and closed the database, the
    // process ends there with exitCode(), without taking its windows and views apart. A quit
    // that relaunches still lets go of everything first.
    void endProcessAfterQuit() { endsProcessAfterQuit_ = true; }
    // How long a quit asked for by a signal may take before endOverdueQuit() ends the process:
    // the quit's 5 seconds of saving, and time for its last steps.
    static constexpr std::chrono::milliseconds quitBound{8000};
    // The longest the services wait for the first window's frame.
    static constexpr std::chrono::milliseconds firstFrameBound{2000};
    // Ends the process at once, from any thread, when the main thread has not finished a quit in
    // time: the assistant's work folders go, as in an ordinary quit, and the rest is what a crash
    // leaves, which every start recovers from.
    [[noreturn]] static void endOverdueQuit();

private:
    // Analytics start when the build carries a project token; a report of an earlier crash
    // leaves as one event, and the crash handler is set for this run.
    void startAnalytics();
    // "Settings…" and "Tarvik Help", which every window answers.
    void installApplicationCommands();
    bool takeDataFolderLock();
    void showForAnotherLaunch();
    // The windows the routing can open: each one built so far.
    WindowMakers windowMakers();
    // The first window of the run: setup, or the windows open before the application relaunched
    // itself; without a tray, the task window.
    void showFirstWindows();
    // Whether the task window opens among the first windows: for a person who opened the
    // application, and at every start but an agent's without a tray. `reopensWindows` when the
    // relaunch record names windows to open again.
    bool opensTasksWindowFirst(bool reopensWindows) const;
    // What start-up wires once the first window is painted.
    struct ServicesStart {
        BlockingWorkRunner captureRunner;
        std::shared_ptr<std::weak_ptr<ActivityMonitor>> monitorLink;
        std::function<void()> requestPoll;
        double pollInterval = 0;
        // The launch saves the state it read (not when it started afresh after an unreadable one).
        bool persistsState = true;
    };
    // Runs `next` on the main thread once a shown window has painted its first frame, when that
    // window hides first, or after firstFrameBound; at once when no window shows.
    void afterFirstFrame(std::function<void()> next);
    // The launch's save, the capture loop and the background work, and the desktop's watches;
    // nothing once a quit has come.
    void startServices(const ServicesStart& start);
    void startApplication();
    MainTask<void> startUp();
    void presentStartFailureAndRecover(const std::exception& error, const std::optional<std::filesystem::path>& dataDirectory,
                                       const std::optional<TarvikPreferences>& preferences);
    // Ends the event loop (or the launch, before it runs) with `code`.
    void terminate(int code);
    void startAgentSocket(const std::filesystem::path& dataFolder, const BlockingWorkRunner& runner);
    // Serves the agent socket with one standing answer, `sentence`, until agentServer_ is reset.
    void tellAgentsToWait(const std::filesystem::path& dataFolder, std::string_view sentence);
    void noteInteraction(const ActivityEvent& event);
    // The one engine of the application's windows, made on first use.
    QQmlEngine& viewsEngine();
    // Opens the setup window for `reason` once the view model has re-checked what is ready; a
    // held window is closed first, and a presentation already under way is left to finish.
    void showOnboarding(OnboardingReason reason);
    MainTask<void> presentOnboarding(OnboardingReason reason);
    void finishOnboarding(OnboardingReason reason, bool screenAwarenessConsented);
    void openSettingsFromSetup();
    // A tray host came or went: the tray item, the windows' Quit and what they say follow.
    void trayHostChanged(bool present);
    // Stops what records: the capture loop, the event sources and the recorder.
    void stopProducers();
    void releaseAll();
    // The end of a quit in the application's process: the database closed, the settings written.
    [[noreturn]] void endProcess();

    Environment environment_;
    QtMainExecutor main_;
    std::shared_ptr<TimerService> timers_;
    // Reads and database calls of the capture loop, the view model and the scheduler, and the
    // assistant's discovery.
    std::unique_ptr<WorkerPool> captureWorkers_;
    // Model passes and their store calls, so a long pass never holds a capture read back.
    std::unique_ptr<WorkerPool> reasoningWorkers_;
    // Backups and pruning, at low priority, never awaited.
    std::unique_ptr<WorkerPool> upkeepWorkers_;
    // The chat's model calls, one at a time.
    std::unique_ptr<WorkerPool> chatWorkers_;

    // Absent when analytics are off for this run.
    std::shared_ptr<AnalyticsClient> analytics_;
    std::unique_ptr<DataFolderLock> dataFolderLock_;
    std::unique_ptr<SecondCopyListener> secondCopy_;
    // Whether the desktop shows a tray, as its host comes and goes.
    std::unique_ptr<TrayHostWatch> trayHost_;
    std::shared_ptr<LocalStateStore> store_;
    std::shared_ptr<MemoryStore> memoryStore_;
    std::shared_ptr<CodexUsageLedger> usageLedger_;
    std::shared_ptr<AutomaticBackupCoordinator> backupCoordinator_;
    std::shared_ptr<CodexRolloutRetention> sessionPruner_;
    std::shared_ptr<CapturePolicySnapshot> snapshot_;
    std::shared_ptr<ScreenObserver> observer_;
    std::shared_ptr<BrainFactories> brains_;
    std::shared_ptr<AppViewModel> viewModel_;
    std::unique_ptr<ViewModelAdapter> viewModelAdapter_;
    std::unique_ptr<CompanionWindowController> windowController_;
    // The shortcut is tried again when the machine wakes.
    WorkspaceObservation wakeWatch_;
    std::unique_ptr<QQmlEngine> viewsEngine_;
    std::unique_ptr<OnboardingWindowController> onboarding_;
    bool onboardingPresenting_ = false;
    std::shared_ptr<AppViewModelBackground> backgroundHost_;
    std::shared_ptr<BackgroundViewModel> backgroundViewModel_;
    std::shared_ptr<ReasoningScheduler> scheduler_;
    std::shared_ptr<BackgroundWindows> backgroundWindows_;
    std::shared_ptr<ActivityMonitor> activityMonitor_;
    std::shared_ptr<WorkspaceNotificationCenter> workspace_;
    // The task window made before the workspace's notifications, which watches them once they come.
    QPointer<TasksWindowController> unwatchedTasksWindow_;
    std::shared_ptr<ScreenObservationLifecycle> observationLifecycle_;
    std::shared_ptr<InputActivityEventSource> inputSource_;
    std::shared_ptr<ActivityEventRecorder> activityEventRecorder_;
    RecordedEventSubscription interactionWatch_;

    // The agent socket. Its handler is the agent bridge, which answers on the main thread; one
    // thread of the server serves every connection. Absent when the socket could not be opened.
    std::unique_ptr<AgentSocketServer> agentServer_;

    // The start-up hooks given to the view model. The quit stops what they started or wait for:
    // a contact answer being sent, a window read, a recording start not yet run.
    std::stop_source quitStop_;
    // Whether the person's autostart entry started this process.
    bool launchedAtLogin_ = false;
    // Whether tarvik-mcp started it for an agent.
    bool startedByAgent_ = false;
    // The first windows are shown; until then a second launch is remembered, not answered.
    bool firstWindowsShown_ = false;
    // The person opened the application again while it started: its first windows are a person's.
    bool openedAgainWhileStarting_ = false;

    bool relaunchRequested_ = false;
    bool eventLoopRunning_ = false;
    bool quitting_ = false;
    std::atomic<bool> quitAsked_ = false;
    bool endsProcessAfterQuit_ = false;
    int exitCode_ = 0;
};

}  // namespace tarvik
