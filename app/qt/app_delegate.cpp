#include "app_delegate.hpp"

#include <QClipboard>
#include "tasks_window_controller.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QQuickWindow>
#include <QElapsedTimer>
#include <QSettings>
#include <QPointer>
#include <QTimer>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <chrono>

#include "analytics/analytics_wire_policy.hpp"
#include "analytics/crash_reports.hpp"
#include "analytics/product_analytics.hpp"
#include "backends/codex_exec_runner.hpp"
#include "backup/backup_manifest.hpp"
#include "backup/backup_restore.hpp"
#include "backup/before_update_backup.hpp"
#include "foundation/calendar.hpp"
#include "foundation/clock.hpp"
#include "foundation/http.hpp"
#include "foundation/log.hpp"
#include "lifecycle/login_item_reminder_policy.hpp"
#include "presentation/pet/launch_greeting.hpp"
#include "presentation/shell/launch_notices.hpp"
#include "memory/history_retention.hpp"
#include "memory/semantic_recall_service.hpp"
#include "model/assistant_source.hpp"
#include "worklog/account_backfill.hpp"
#include "activity/focused_window_activity_event_source.hpp"
#include "activity/lifecycle_activity_event_source.hpp"
#include "agent_protocol/agent_app_launch.hpp"
#include "agent_protocol/agent_socket.hpp"
#include "agents/agent_standing_reply.hpp"
#include "viewmodel/agent_bridge.hpp"
#include "platform/linux/atspi_bus.hpp"
#include "platform/linux/atspi_focused_window_observer.hpp"
#include "platform/linux/atspi_tree_client.hpp"
#include "platform/linux/installed_applications.hpp"
#include "platform/linux/linux_platform_probes.hpp"
#include "platform/linux/linux_workspace_notifications.hpp"
#include "platform/linux/secret_service_store.hpp"
#include "platform/linux/system_work_destination_opener.hpp"
#include "platform/linux/xdg_autostart_login_item.hpp"
#include "platform/linux/xinput_input_tap.hpp"
#include "add_key_window_controller.hpp"
#include "app_commands.hpp"
#include "appearance.hpp"
#include "command_line.hpp"
#include "presentation/settings/settings_texts.hpp"
#include "analytics_build.hpp"
#include "service_origins_build.hpp"
#include "qt_settings_store.hpp"
#include "settings_window_controller.hpp"
#include "start_failure_dialog.hpp"
#include "startup_hooks.hpp"
#include "views_engine.hpp"
#include "window_identity.hpp"

namespace tarvik {

namespace {

// Code that runs before the application has a window writes plain lines without a category.
constexpr std::string_view lifecycleCategory = "";
constexpr std::string_view ownIdentifier = "com.vostrand.tarvik";
constexpr double quitBudgetSeconds = 5;

Date now() { return SystemWallClock().now(); }

LocalStateStore::Collaborators storeCollaborators(const Environment& environment) {
    LocalStateStore::Collaborators collaborators;
    // A reset also takes the backups' staged and finished restore material and pending clone.
    collaborators.discardRestoreMaterial = [](const std::filesystem::path& dataFolder) {
        discardBackupMaterialForReset(dataFolder);
    };
    collaborators.environment = environment;
    return collaborators;
}

// $XDG_CACHE_HOME when set and absolute, else ~/.cache; none without a home.
std::optional<std::filesystem::path> cacheHome(const Environment& environment) {
    if (const auto found = environment.find("XDG_CACHE_HOME");
        found != environment.end() && std::filesystem::path(found->second).is_absolute())
        return std::filesystem::path(found->second);
    if (const auto home = environment.find("HOME"); home != environment.end() && !home->second.empty())
        return std::filesystem::path(home->second) / ".cache";
    return std::nullopt;
}

// Open at login: the person's autostart entry, which starts this program.
std::shared_ptr<XdgAutostartLoginItem> systemLoginItemManager() {
    return std::make_shared<XdgAutostartLoginItem>(
        XdgAutostartLoginItem::Options{.program = QCoreApplication::applicationFilePath().toStdString()});
}

void removeObsoleteRecallFolders(const std::filesystem::path& dataFolder) {
    for (const char* name : {"models", "semantic-index"}) {
        std::error_code error;
        const std::filesystem::path folder = dataFolder / name;
        if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error))) continue;
        std::filesystem::remove_all(folder, error);
        if (error) {
            log(appSubsystem, lifecycleCategory, LogLevel::error, "Tarvik could not remove obsolete {} folder; error type: {}",
                {name, "std::filesystem::filesystem_error"});
        }
    }
}

// Runs what other threads posted to this one, and what that work posts in turn, a few rounds deep.
void runPostedWork() {
    for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
}

}  // namespace

AppDelegate::AppDelegate(Environment environment, bool startedByAgent, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      timers_(std::make_shared<SystemTimerService>()),
      startedByAgent_(startedByAgent) {}

AppDelegate::~AppDelegate() { releaseAll(); }

bool AppDelegate::launch() {
    // Earlier builds may have left an HTTP cache in the person's cache folder; nothing is cached now.
    if (const std::optional<std::filesystem::path> caches = cacheHome(environment_))
        UncachedNetwork::removeHTTPCache(*caches / std::string(ownIdentifier));
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments()) arguments.push_back(argument.toStdString());
    startAnalytics();
    // The test crash, asked for on a custom data folder only, comes while launch goes on.
    if (QACrash::isAsked(environment_)) QTimer::singleShot(3000, [] { QACrash::crashOnPurpose(); });
    launchedAtLogin_ = systemLoginItemManager()->startedAtLogin(arguments);
    // The whole application takes the dark appearance, whatever the desktop's.
    Appearance::instance()->setDark(true);
    installApplicationCommands();
    // When the task window will be among the first windows, its views load on the engine's own
    // thread while the launch goes on and start-up reads the data folder. The relaunch record is
    // not read yet: a relaunch that reopens other windows loads them all the same.
    if (opensTasksWindowFirst(false)) TasksWindowController::preloadViews();
    // The desktop-entry id by which the capture rules know the application's own windows, and
    // taskbars show them as Tarvik's, with its icon; before any window, the lock's dialog included.
    WindowIdentity::install(QString::fromUtf8(ownIdentifier.data(), static_cast<qsizetype>(ownIdentifier.size())));
    if (!takeDataFolderLock()) return false;
    // An autostart entry of an earlier build is written again while this program exists, so it is
    // ignored once the package is removed.
    try {
        systemLoginItemManager()->refreshOutdatedEntry();
    } catch (const std::exception& error) {
        log(appSubsystem, lifecycleCategory, LogLevel::error, "Tarvik could not update its autostart entry: {}", {error.what()});
    }
    // Start-up runs on the event loop, like every later main-thread step.
    QMetaObject::invokeMethod(this, [this] { startApplication(); }, Qt::QueuedConnection);
    eventLoopRunning_ = true;
    return true;
}

void AppDelegate::installApplicationCommands() {
    const QPointer<AppDelegate> delegate(this);
    AppCommands::instance()->setHandlers({
        // Through the window routing, which exists once start-up has built it.
        .openSettings =
            [delegate] {
                if (delegate && delegate->windowController_) delegate->windowController_->openSettingsHealthAware();
            },
        .openHelp = [] { QDesktopServices::openUrl(QUrl(QString::fromStdString(HelpCenterLink::home()))); },
        // After the key or click that asked has been handled: the quit closes the window it came from.
        .quit =
            [delegate] {
                if (!delegate) return;
                QMetaObject::invokeMethod(
                    delegate.data(),
                    [delegate] {
                        if (delegate) delegate->requestQuit();
                    },
                    Qt::QueuedConnection);
            },
    });
    trayHost_ = std::make_unique<TrayHostWatch>([delegate](bool present) {
        if (delegate) delegate->trayHostChanged(present);
    });
    AppCommands::instance()->setHasTray(trayHost_->isPresent());
}

void AppDelegate::trayHostChanged(bool present) {
    AppCommands::instance()->setHasTray(present);
    if (onboarding_) onboarding_->setHasTrayHost(present);
    if (!present) return;
    if (windowController_) windowController_->tray().showItem();
    // The task window no longer needs to say that it is the only way in.
    viewModel_->setStatusMessage(LaunchNotices::removing(viewModel_->statusMessage(), LaunchNotices::noTray));
}

void AppDelegate::startAnalytics() {
    std::optional<std::filesystem::path> dataFolder;
    try {
        dataFolder = LocalStateStore::forEnvironment(environment_, storeCollaborators(environment_)).dataFolder();
    } catch (const std::exception&) {
        // Without a data folder the launch stops at the lock; nothing to report from here.
    }
    const std::optional<std::string> host =
        ProductAnalytics::host(environment_, AnalyticsBuild::projectToken(), AnalyticsBuild::defaultHost());
    // A report left by an earlier run is read once, sent or not.
    std::optional<CrashReports::Report> crash = dataFolder ? CrashReports::takePending(*dataFolder) : std::nullopt;
    if (!host) return;
    AnalyticsClient::Configuration configuration;
    configuration.token = AnalyticsBuild::projectToken();
    configuration.host = *host;
    const ProductAnalytics::OperatingSystem system = ProductAnalytics::operatingSystem();
    configuration.standardProperties = ProductAnalytics::standardProperties({
        .version = QCoreApplication::applicationVersion().toStdString(),
        .build = BuildRecord::current().value_or(""),
        .osName = system.name,
        .osVersion = system.version,
        .sessionID = Uuid::random().text(),
    });
    analytics_ = std::make_shared<AnalyticsClient>(
        std::move(configuration),
        AnalyticsClient::Dependencies{.session = UncachedNetwork::session(),
                                      .timers = timers_,
                                      .settings = std::make_shared<QtSettingsStore>(),
                                      .now = [] { return SystemWallClock().now(); }});
    if (crash) analytics_->capture(AnalyticsWirePolicy::crashEvent, CrashReports::exceptionProperties(*crash));
    if (dataFolder) CrashReports::install(*dataFolder, BuildRecord::current().value_or(""));
}

bool AppDelegate::takeDataFolderLock() {
    std::filesystem::path dataFolder;
    try {
        dataFolder = LocalStateStore::forEnvironment(environment_, storeCollaborators(environment_)).dataFolder();
        DataFolderLock::Outcome outcome = DataFolderLock::acquire(dataFolder, static_cast<int32_t>(::getpid()));
        if (std::holds_alternative<DataFolderLock::HeldByOtherCopy>(outcome)) {
            exitCode_ = 0;
            // An agent's start is not the person's: the copy that runs serves the agent as it is.
            if (startedByAgent_) {
                log(appSubsystem, lifecycleCategory, LogLevel::notice,
                    "Tarvik is already running on this data folder; an agent started this copy, so it quits "
                    "without bringing it forward.");
                return false;
            }
            log(appSubsystem, lifecycleCategory, LogLevel::notice,
                "Tarvik is already running on this data folder; bringing it forward and quitting.");
            SecondCopyListener::post(QString::fromStdString(DataFolderLock::canonicalPath(dataFolder)));
            return false;
        }
        dataFolderLock_ = std::move(std::get<std::unique_ptr<DataFolderLock>>(outcome));
        secondCopy_ = std::make_unique<SecondCopyListener>(QString::fromStdString(dataFolderLock_->canonicalDataFolder()),
                                                           [this] { showForAnotherLaunch(); });
        return true;
    } catch (const std::exception& error) {
        // Only Quit, except on a full disk: once the person has made room, Try Again starts a new
        // copy, after this one has ended.
        const bool diskFull = StartFailureRecovery::isDiskFull(error);
        const std::string message = dataFolder.empty() ? error.what() : StartFailureRecovery::message(error, dataFolder);
        if (StartFailureDialog::present(message, StartFailureRecovery::actions(false, std::nullopt, std::nullopt, diskFull),
                                        std::nullopt, false) == StartFailureRecovery::Action::tryAgain) {
            relaunchRequested_ = true;
        }
        exitCode_ = 1;
        return false;
    }
}

void AppDelegate::showForAnotherLaunch() {
    if (windowController_ && windowController_->canShowTasks()) {
        log(appSubsystem, lifecycleCategory, LogLevel::notice, "Tarvik was opened again; showing its window.");
        AppViewModel& model = *viewModel_;
        if (!model.state().preferences.onboardingCompletedVersion && model.onOnboardingRequested) {
            model.onOnboardingRequested(OnboardingReason::firstRun);
            // Brought forward as the person's request to another program is: restored when
            // minimised, activated through the window manager.
            if (onboarding_) bringForward(onboarding_->window());
            return;
        }
        // Setup on screen (after an update asked for it again) comes forward in place of the
        // task window.
        if (QWindow* setup = onboarding_ ? onboarding_->window() : nullptr; setup && setup->isVisible()) {
            bringForward(setup);
            return;
        }
        windowController_->showTasksKeepingPage();
        return;
    }
    // Still starting: the first windows are the person's, whoever started this copy.
    if (!firstWindowsShown_) {
        openedAgainWhileStarting_ = true;
        log(appSubsystem, lifecycleCategory, LogLevel::notice,
            "Tarvik was opened again while starting; its window shows once it has started.");
        return;
    }
    // There is no window to bring forward: say what happens instead.
    log(appSubsystem, lifecycleCategory, LogLevel::notice,
        trayHost_->isPresent() ? "Tarvik was opened again; it keeps running in the tray."
                                                 : "Tarvik was opened again; it keeps running without a tray item.");
}

namespace {

// The task window as the routing drives it.
class TasksWindowAdapter final : public TasksWindowRoute {
public:
    TasksWindowAdapter(ViewModelAdapter& model, TasksSelection initialPage, TasksWindowActions actions)
        : controller_(model, std::move(initialPage), std::move(actions.onClose), std::move(actions.onOpenSettings),
                      std::move(actions.onFixAssistant)) {}
    QWindow* window() const override { return controller_.window(); }
    void show(std::optional<TasksSelection> page, std::optional<Uuid> expandedThreadID, uint32_t activationTime) override {
        controller_.show(std::move(page), expandedThreadID, WindowActivation{.x11Time = activationTime});
    }
    void setChatColumnOpen(bool open) override { controller_.setChatColumnOpen(open); }
    TasksSelection shownPage() const override { return controller_.selection(); }
    TasksWindowController& controller() { return controller_; }

private:
    TasksWindowController controller_;
};

}  // namespace

WindowMakers AppDelegate::windowMakers() {
    WindowMakers makers;
    const std::shared_ptr<AppViewModel> model = viewModel_;
    makers.settings = [model](std::function<void()> onClose) -> std::unique_ptr<WindowRoute> {
        SettingsDesktop desktop = SettingsDesktop::system();
        desktop.version = QCoreApplication::applicationVersion().toStdString();
        desktop.build = BuildRecord::current();
        // No Linux build updates itself, so the window is given no updater.
        return std::make_unique<SettingsWindowController>(model, nullptr, std::move(onClose), std::move(desktop));
    };
    makers.presentCustomPauseSheet = [model] { model->setPresentsCustomPauseSheet(true); };
    makers.addKey = [this, model](std::function<void()> onClose) -> std::unique_ptr<WindowRoute> {
        return std::make_unique<AddKeyWindowController>(model, std::move(onClose), viewsEngine(), [](const std::string& url) {
            QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
        });
    };
    makers.tasks = [this](TasksSelection initialPage, TasksWindowActions actions) -> std::unique_ptr<TasksWindowRoute> {
        if (!viewModelAdapter_) return nullptr;
        auto window = std::make_unique<TasksWindowAdapter>(*viewModelAdapter_, std::move(initialPage), std::move(actions));
        if (workspace_) {
            window->controller().watchApplicationSwitches(*workspace_, main_);
        } else {
            unwatchedTasksWindow_ = &window->controller();
        }
        return window;
    };
    return makers;
}

void AppDelegate::showFirstWindows() {
    firstWindowsShown_ = true;
    // The record is used at most once, whether or not setup takes its place.
    QtSettingsStore settings;
    const std::vector<RelaunchWindow> windows = RelaunchWindows::take(settings);
    const std::optional<int64_t> completed = viewModel_->state().preferences.onboardingCompletedVersion;
    if (!completed || *completed < 4) {
        if (viewModel_->onOnboardingRequested)
            viewModel_->onOnboardingRequested(completed ? OnboardingReason::versionUpgrade : OnboardingReason::firstRun);
        return;
    }
    windowController_->reopen(windows);
    if (opensTasksWindowFirst(!windows.empty()) && windowController_->canShowTasks() &&
        !windowController_->hasTasksWindow())
        windowController_->openTasksFromShortcut();
    if (!trayHost_->isPresent() && windowController_->canShowTasks()) {
        // After what start-up said about the person's data (a repaired memory), not in its place.
        viewModel_->setStatusMessage(LaunchNotices::adding(viewModel_->statusMessage(), LaunchNotices::noTray));
    }
}

bool AppDelegate::opensTasksWindowFirst(bool reopensWindows) const {
    // A person who opens the application sees it (a start at login, or an agent's, stays quiet);
    // without a tray the application would have no way in, so its window opens at every start but
    // an agent's, which the person did not ask for: launching Tarvik again brings it forward.
    const bool openedByPerson = (!launchedAtLogin_ && !startedByAgent_ && !reopensWindows) || openedAgainWhileStarting_;
    return openedByPerson || (!trayHost_->isPresent() && !startedByAgent_);
}

void AppDelegate::startApplication() {
    // A quit that came during the launch, before start-up's turn, leaves nothing to start: run
    // now, start-up would build on what the quit has released and stay suspended past its end.
    if (quitting_) return;
    [](AppDelegate* self) -> MainTask<void> {
        try {
            co_await self->startUp();
        } catch (const std::exception& error) {
            // Every expected failure is handled inside; this keeps an unexpected one from ending
            // the process without a word.
            self->presentStartFailureAndRecover(
                error, self->store_ ? std::optional(self->store_->dataFolder()) : std::nullopt, std::nullopt);
        }
    }(this).detach();
}

MainTask<void> AppDelegate::startUp() {
    // Data folder and files.
    std::optional<std::filesystem::path> dataDirectory;
    const std::optional<std::string> build = BuildRecord::current();
    try {
        store_ = std::make_shared<LocalStateStore>(LocalStateStore::forEnvironment(environment_, storeCollaborators(environment_)));
        dataDirectory = store_->dataFolder();
        store_->completePendingReset();
        BackupRestore(*dataDirectory).completePendingRestore(now());
        (void)BeforeUpdateBackup::prepare(*dataDirectory, build, now());
        if (std::filesystem::create_directories(*dataDirectory)) {
            std::filesystem::permissions(*dataDirectory, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
        }
    } catch (const std::exception& error) {
        presentStartFailureAndRecover(error, dataDirectory, std::nullopt);
        co_return;
    }
    const std::filesystem::path dataFolder = *dataDirectory;
    removeObsoleteRecallFolders(dataFolder);
    try {
        store_->removeStaleTemporaries();
    } catch (const std::exception& error) {
        log(appSubsystem, lifecycleCategory, LogLevel::error, "Tarvik could not remove stale temporary files: {}",
            {Private{error.what()}});
    }

    // State.
    TarvikState state;
    std::optional<std::string> freshSettingsNotice;
    try {
        state = store_->load();
    } catch (const StateStoreError& error) {
        if (error.kind() != StateStoreError::Kind::corruptState) {
            presentStartFailureAndRecover(error, dataFolder, std::nullopt);
            co_return;
        }
        // The parser's own words are for the log; the dialog says what they mean to the person.
        log(appSubsystem, lifecycleCategory, LogLevel::error, "Tarvik could not read its saved settings: {}",
            {Private{error.reason()}});
        // Agents that call meanwhile are told the person has a choice to make, not that Tarvik is
        // not running; the quit stops this server like the real one, which takes its place later.
        tellAgentsToWait(dataFolder, StartFailureRecovery::agentsWaitForChoice);
        const bool startsFresh = StartFailureDialog::confirmFreshStateAfterCorruption(
            error.backupPath(), std::string(StartFailureRecovery::unreadableStateReason), dataFolder);
        agentServer_.reset();
        if (!startsFresh) {
            terminate(0);
            co_return;
        }
        try {
            std::filesystem::remove(store_->fileURL());
        } catch (const std::exception& removal) {
            presentStartFailureAndRecover(removal, dataFolder, std::nullopt);
            co_return;
        }
        state = TarvikState();
        freshSettingsNotice = "Tarvik started with fresh settings. The unreadable state was preserved at " +
                              error.backupPath().string() + ".";
    } catch (const std::exception& error) {
        presentStartFailureAndRecover(error, dataFolder, std::nullopt);
        co_return;
    }
    const TarvikPreferences preferences = state.preferences;

    // Assistant discovery: a key source needs none; ChatGPT, or a source that names none, waits
    // for the Codex tool's discovery, which runs away from the main thread. Setup does not wait:
    // its window opens at once, and the view model's one discovery, which the setup's own check
    // joins, brings the assistant while the person reads the welcome page.
    captureWorkers_ = std::make_unique<WorkerPool>(2);
    const std::optional<AssistantSource> source = enumFromRaw<AssistantSource>(preferences.assistantSourceRawValue);
    const bool needsOnboarding = !preferences.onboardingCompletedVersion || *preferences.onboardingCompletedVersion < 4;
    // Setup comes first, in an engine of its own.
    if (needsOnboarding) releaseApplicationViewPreloads();
    CodexDiscoveryOutcome discovery = CodexDiscoveryOutcome::transientFailure();
    // Discovery links the person's Codex sign-in into a folder of the data folder; a start that
    // ends on a full disk takes that folder away again when it made it.
    const std::filesystem::path codexHome = BrainFactories::codexSite(dataFolder).codexHome;
    std::error_code codexHomeProbe;
    const bool codexHomeExisted = std::filesystem::exists(std::filesystem::symlink_status(codexHome, codexHomeProbe));
    if ((!source || !AssistantSources::usesKey(*source)) && !needsOnboarding) {
        const Environment* environment = &environment_;
        // A named local, captured by address: GCC 12 can destroy a co_await's temporaries twice.
        const CodexInstallation::CheckSite site = BrainFactories::codexSite(dataFolder);
        const CodexInstallation::CheckSite* checkSite = &site;
        discovery = co_await runBlocking(
            [workers = captureWorkers_.get()](std::function<void()> job) { workers->submit(std::move(job)); }, main_,
            [environment, checkSite] { return BrainFactories::discover(*environment, *checkSite); });
        // A quit asked for while discovery ran ends start-up here.
        if (quitting_) co_return;
    }
    const CodexHealthState initialHealth = BrainFactories::initialHealth(discovery);

    // A quit asked for meanwhile, still queued behind this step, finds nothing more started.
    if (quitAsked_) co_return;

    // Memory.
    MemoryStore::StartupLoads loads;
    loads.legacyMessages = state.conversation;
    loads.legacyMemories = state.memories;
    loads.recentMessagesAfter = HistoryRetentionPolicy().cutoff(preferences.historyRetentionDays, now());
    loads.recentMessageLimit = 100;
    // The pet's first line, once setup is behind the person.
    if (const std::optional<std::string> greeting = TarvikCopy::launchGreeting(initialHealth, needsOnboarding)) {
        loads.initialMessage = ChatMessage{.id = Uuid::random(), .role = MessageRole::companion, .text = *greeting, .createdAt = now()};
    }
    std::optional<std::string> memoryRepairNotice;
    try {
        MemoryStore::Recovery recovery =
            MemoryStore::recovering(dataFolder / std::string(DataFolder::memoryDatabaseName), loads);
        memoryStore_ = std::shared_ptr<MemoryStore>(std::move(recovery.store));
        if (recovery.quarantineDirectory) {
            memoryRepairNotice = "Tarvik repaired its local memory and kept a safety copy in Tarvik's data folder. "
                                 "Your other Tarvik data is ready.";
        }
    } catch (const std::exception& error) {
        if (!codexHomeExisted && StartFailureRecovery::isDiskFull(error)) {
            std::error_code ignored;
            std::filesystem::remove_all(codexHome, ignored);
        }
        presentStartFailureAndRecover(error, dataFolder, preferences);
        co_return;
    }

    // Build record and background upkeep.
    try {
        BeforeUpdateBackup::startSucceeded(dataFolder, build);
    } catch (const std::exception& error) {
        log(appSubsystem, lifecycleCategory, LogLevel::error, "Tarvik could not record its build; error type: {}",
            {errorTypeName(error)});
    }
    upkeepWorkers_ = std::make_unique<WorkerPool>(1);
    const std::string version = QCoreApplication::applicationVersion().toStdString();
    backupCoordinator_ = std::make_shared<AutomaticBackupCoordinator>(dataFolder, *memoryStore_, version, build.value_or(""));
    sessionPruner_ = std::make_shared<CodexRolloutRetention>(CodexRolloutRetention::defaultSessionsDirectory(environment_),
                                                             dataFolder);
    upkeepWorkers_->submit([pruner = sessionPruner_] { pruner->pruneIfDue(now()); });

    // The brain.
    usageLedger_ = std::make_shared<CodexUsageLedger>(dataFolder / std::string(CodexUsageLedger::fileName),
                                                      CodexModelPricing::assumed());
    upkeepWorkers_->submit([ledger = usageLedger_] { ledger->prune(now()); });
    BrainFactories::Settings brainSettings;
    brainSettings.usageLedger = usageLedger_;
    brainSettings.environment = environment_;
    const CodexInstallation::CheckSite codexSite = BrainFactories::codexSite(dataFolder);
    brainSettings.temporaryRoot = codexSite.temporaryRoot;
    brainSettings.codexHome = codexSite.codexHome;
    brainSettings.keepsRollouts = QtSettingsStore().boolean(CodexBrain::keepRolloutsDefaultsKey);
    brainSettings.openRouterOrigin = ServiceOriginsBuild::openRouter(environment_);
    brainSettings.anthropicOrigin = ServiceOriginsBuild::anthropic(environment_);
    brainSettings.sendsAnalytics = analytics_ != nullptr;
    // Every brain looks into the stored history through the one recall service over the store.
    brainSettings.recall = std::make_shared<SemanticRecallService>(memoryStore_);
    brains_ = std::make_shared<BrainFactories>(std::move(brainSettings));
    std::shared_ptr<BrainServing> brain;
    if (const std::optional<CodexInstallation>& installation = discovery.installation()) {
        brain = brains_->codexBrain(*installation);
    }

    // Capture settings.
    const char* pollSetting = nullptr;
    if (const auto found = environment_.find("TARVIK_POLL_INTERVAL_SECONDS"); found != environment_.end())
        pollSetting = found->second.c_str();
    const double pollInterval = ActivityMonitor::pollIntervalSetting(pollSetting);
    snapshot_ = std::make_shared<CapturePolicySnapshot>(preferences);
    // The capture's gates, asked one after another around each read, share their answers.
    const auto probeClients = std::make_shared<LinuxProbeClients>();
    observer_ = ScreenObserver::makeWithReaders(
        std::make_shared<LinuxAccessibilityPermission>(), std::make_shared<LinuxSecureInputDetector>(probeClients),
        std::make_shared<LinuxScreenLockState>(probeClients), std::make_shared<LinuxFrontmostApplicationProvider>(probeClients),
        std::make_shared<LinuxRunningApplicationsProvider>(probeClients), AtspiTreeClient::factory(), std::string(ownIdentifier),
        [snapshot = snapshot_](Date at) { return snapshot->policy(at); }, timers_);

    // The view model: the one owner of the state from here on.
    const BlockingWorkRunner captureRunner = [workers = captureWorkers_.get()](std::function<void()> job) {
        workers->submit(std::move(job));
    };
    // The monitor comes later; the view model and the notifications ask it for a poll through
    // this, and nothing happens before it exists or after it is gone.
    const auto monitorLink = std::make_shared<std::weak_ptr<ActivityMonitor>>();
    const auto requestPoll = [this, monitorLink] {
        main_.post([monitorLink] {
            if (const std::shared_ptr<ActivityMonitor> running = monitorLink->lock()) running->poll().detach();
        });
    };
    const std::optional<std::string> dataDirectorySetting =
        environment_.contains("TARVIK_DATA_DIRECTORY") ? std::optional(environment_.at("TARVIK_DATA_DIRECTORY"))
                                                       : std::nullopt;
    // The quit ends a keyring call that waits on, say, an unlock prompt.
    const auto keyring = std::make_shared<SecretServiceStore>(quitStop_.get_token());
    AppViewModel::Collaborators collaborators;
    collaborators.main = &main_;
    collaborators.timer = timers_.get();
    collaborators.runner = captureRunner;
    collaborators.store = store_;
    collaborators.memoryStore = memoryStore_;
    collaborators.brain = brain;
    collaborators.initialCodexHealth = initialHealth;
    collaborators.initialMessages = memoryStore_->initialRecentMessages();
    collaborators.initialMemories = memoryStore_->initialMemories();
    collaborators.initialState = std::move(state);
    collaborators.initialStatusMessage = memoryRepairNotice ? memoryRepairNotice : freshSettingsNotice;
    collaborators.sessionID = Uuid::random().text();
    collaborators.destinationOpener = std::make_shared<SystemWorkDestinationOpener>();
    collaborators.capturePolicySnapshot = snapshot_;
    collaborators.capturePreferencesDidChange = [snapshot = snapshot_, observer = observer_](const TarvikPreferences& changed) {
        if (!snapshot->update(changed)) return;
        observer->handle(ScreenObserverEvent::capturePolicyChanged);
    };
    collaborators.analyticsDefaults = std::make_shared<QtSettingsStore>();
    collaborators.hasAccessibilityAccess = [observer = observer_] { return observer->hasAccessibilityAccess(); };
    collaborators.requestAccessibilityAccess = [observer = observer_] { return observer->requestAccessibilityAccess(); };
    collaborators.requestImmediateScreenRefresh = requestPoll;
    collaborators.makeBrain = [brains = brains_, environment = environment_,
                               site = BrainFactories::codexSite(dataFolder)](std::stop_token stop) {
        return brains->discoveryResult(BrainFactories::discover(environment, site, stop));
    };
    collaborators.makeKeyBrain = [brains = brains_](const std::string& key, AssistantModel model) {
        return std::shared_ptr<BrainServing>(brains->keyBrain(key, model));
    };
    collaborators.makeAnthropicBrain = [brains = brains_](const std::string& key) {
        return std::shared_ptr<BrainServing>(brains->anthropicBrain(key));
    };
    collaborators.checkOpenRouterModel = [brains = brains_](const std::string& key, AssistantModel model,
                                                            std::stop_token stop) {
        return brains->checkOpenRouterModel(key, model, stop);
    };
    collaborators.keyStore =
        std::make_shared<OpenRouterKeyStore>(BrainFactories::openRouterKeyStore(dataDirectorySetting, keyring));
    collaborators.anthropicKeyStore =
        std::make_shared<AnthropicKeyStore>(BrainFactories::anthropicKeyStore(dataDirectorySetting, keyring));
    collaborators.keyStatusSession = UncachedNetwork::session();
    collaborators.openRouterOrigin = ServiceOriginsBuild::openRouter(environment_);
    collaborators.anthropicOrigin = ServiceOriginsBuild::anthropic(environment_);
    collaborators.loginItemManager = systemLoginItemManager();
    // Text captured again after a history clear or a reset is not dropped as already seen.
    collaborators.resetObservationDedupForClearedRange = [observer = observer_](Date from, Date through) {
        observer->clearStoredObservations(from, through);
    };
    collaborators.readOpenWindows =
        StartupHooks::openWindowsReader(observer_, std::make_shared<SystemWallClock>(), quitStop_.get_token());
    collaborators.appVersion = version.empty() ? std::nullopt : std::optional(version);
    collaborators.appBuild = build;
    collaborators.usageLedger = usageLedger_;
    // Without a project token analytics are off: no sink, no identity to reset, no install id.
    if (analytics_) collaborators.analytics = std::make_shared<ProductAnalyticsSink>(analytics_);
    collaborators.resetLocalStateDidDelete = [client = analytics_] {
        if (client) client->reset();
    };
    collaborators.installID = [client = analytics_]() -> std::optional<std::string> {
        if (!client) return std::nullopt;
        return client->anonymousID();
    };
    // A staged restore ends the application by the ordinary quit, once the view model's step that
    // asked for it has returned; the application then starts again, which completes the restore,
    // and brings back the windows that were open.
    collaborators.terminateAfterRestore = [delegate = QPointer<AppDelegate>(this)] {
        if (!delegate) return;
        QMetaObject::invokeMethod(
            delegate.data(),
            [delegate] {
                if (!delegate) return;
                if (delegate->windowController_) {
                    QtSettingsStore settings;
                    RelaunchWindows::save(delegate->windowController_->windowsForRelaunch(), settings);
                }
                delegate->relaunchRequested_ = true;
                delegate->requestQuit();
            },
            Qt::QueuedConnection);
    };
    chatWorkers_ = std::make_unique<WorkerPool>(1);
    collaborators.chatRunner = [workers = chatWorkers_.get()](std::function<void()> job) { workers->submit(std::move(job)); };
    collaborators.deliverContact =
        StartupHooks::contactDelivery(std::string(ContactDelivery::url), UncachedNetwork::session(), quitStop_.get_token());
    viewModel_ = std::make_shared<AppViewModel>(std::move(collaborators));
    viewModelAdapter_ = std::make_unique<ViewModelAdapter>(viewModel_);
    viewModel_->markUnansweredChatQuestion();
    // A contact answer left pending by an earlier run is sent once now; start-up goes on.
    viewModel_->deliverPendingContact().detach();
    if (viewModel_->analytics()) viewModel_->analytics()->record(AnalyticsEvent::AppOpened{});
    viewModel_->recordLaunchAssistantResult();
    // A key source gets its brain and its health here, before anything is saved; setup's own
    // check does it when setup opens.
    if (source && AssistantSources::usesKey(*source) && !needsOnboarding) {
        co_await viewModel_->recheckCodex();
        if (quitting_) co_return;
    }
    // The tray item.
    windowController_ = std::make_unique<CompanionWindowController>(CompanionWindowController::Dependencies{
        .model = viewModelAdapter_.get(),
        .windows = windowMakers(),
        .quit = [this] { requestQuit(); },
        .trayHostPresent = trayHost_->isPresent()});

    // The agent socket: agents reach the view model from here on; without it the application
    // runs on without agent access.
    startAgentSocket(dataFolder, captureRunner);

    // The login this launch belongs to, and whether that login started it, for the open-at-login
    // reminder.
    viewModel_->noteLaunch(LoginSession::currentID(), launchedAtLogin_);
    // Setup until it has been completed at the current version; every window request meanwhile
    // (the first window of the run included) comes here through the view model's hook.
    viewModel_->onOnboardingRequested = [delegate = QPointer<AppDelegate>(this)](OnboardingReason reason) {
        if (!delegate) return;
        if (delegate->onboarding_) {
            delegate->onboarding_->show(delegate->viewsEngine());
        } else {
            delegate->showOnboarding(reason);
        }
    };
    // Nor a window built, which holds the main thread and so the quit.
    if (quitAsked_) co_return;
    showFirstWindows();
    releaseApplicationViewPreloads();

    // What the first window does not need waits until it is painted: the launch's save, the
    // capture and the background work, and the desktop's watches.
    afterFirstFrame([this, dataFolder, services = ServicesStart{captureRunner, monitorLink, requestPoll, pollInterval,
                                                                !freshSettingsNotice.has_value()}] {
        // Outside start-up's own turn now: an unexpected failure still gets its word.
        try {
            startServices(services);
        } catch (const std::exception& error) {
            presentStartFailureAndRecover(error, dataFolder, std::nullopt);
        }
    });
}

void AppDelegate::afterFirstFrame(std::function<void()> next) {
    std::vector<QQuickWindow*> shown;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible()) shown.push_back(quick);
    }
    if (shown.empty()) {
        next();
        return;
    }
    // Goes with its connections once it has run, whichever came first; a window the desktop keeps
    // unmapped paints nothing, so the wait is bounded.
    auto* gate = new QObject(this);
    const auto run = [gate, ran = std::make_shared<bool>(false), next = std::move(next)] {
        if (*ran) return;
        *ran = true;
        gate->deleteLater();
        next();
    };
    for (QQuickWindow* window : shown) {
        // The frame is drawn on the render loop's thread; the rest runs on the main thread, after it.
        connect(window, &QQuickWindow::frameSwapped, gate, run, Qt::QueuedConnection);
        connect(window, &QWindow::visibleChanged, gate, [run](bool visible) {
            if (!visible) run();
        }, Qt::QueuedConnection);
    }
    QTimer::singleShot(firstFrameBound, gate, run);
}

void AppDelegate::startServices(const ServicesStart& start) {
    // A quit that came while the first window was painted leaves nothing to start.
    if (quitting_ || quitAsked_) return;
    const BlockingWorkRunner& captureRunner = start.captureRunner;
    const std::function<void()>& requestPoll = start.requestPoll;
    if (start.persistsState) viewModel_->persist();
    // The first backup waits for the first save: a fresh data folder has no state file before it.
    upkeepWorkers_->submit([coordinator = backupCoordinator_] { coordinator->trigger(); });

    // The background scheduler, which the capture loop hands over to after every poll.
    // One model pass, one watch check, and their store calls.
    reasoningWorkers_ = std::make_unique<WorkerPool>(3);
    const BlockingWorkRunner reasoningRunner = [workers = reasoningWorkers_.get()](std::function<void()> job) {
        workers->submit(std::move(job));
    };
    // The other applications' windows are swept after each poll, in front of the scheduler.
    const auto captureStore = std::make_shared<MemoryCaptureLoopStore>(memoryStore_);
    BackgroundWorkDependencies backgroundDependencies;
    backgroundDependencies.viewModel = viewModel_;
    backgroundDependencies.memoryStore = memoryStore_;
    backgroundDependencies.captureStore = captureStore;
    backgroundDependencies.observer = observer_;
    backgroundDependencies.clock = std::make_shared<SystemWallClock>();
    backgroundDependencies.main = &main_;
    backgroundDependencies.runBlocking = reasoningRunner;
    backgroundDependencies.calendar = AccountCalendar::current();
    backgroundDependencies.timeZone = calendar::TimeZoneSource::host();
    // A test walking the whole application shortens the work log's windows (seconds, at least 10).
    if (const auto found = environment_.find("TARVIK_QA_ACCOUNT_WINDOW_SECONDS"); found != environment_.end()) {
        char* end = nullptr;
        const double seconds = std::strtod(found->second.c_str(), &end);
        if (end != found->second.c_str() && *end == '\0' && seconds >= 10 && seconds < ReasoningScheduler::windowDuration) {
            backgroundDependencies.accountWindowDuration = seconds;
            backgroundDependencies.accountWriteGrace = seconds / 10;
        }
    }
    BackgroundWork background = BackgroundWork::make(std::move(backgroundDependencies));
    backgroundHost_ = std::move(background.host);
    backgroundViewModel_ = std::move(background.viewModel);
    scheduler_ = std::move(background.scheduler);
    backgroundWindows_ = std::move(background.windows);

    // The activity monitor.
    ActivityMonitorDependencies dependencies;
    dependencies.viewModel = viewModel_;
    dependencies.observer = observer_;
    dependencies.memoryStore = captureStore;
    dependencies.backgroundWork = backgroundWindows_;
    dependencies.main = &main_;
    dependencies.runBlocking = captureRunner;
    dependencies.timer = timers_;
    dependencies.clock = std::make_shared<SystemWallClock>();
    activityMonitor_ = ActivityMonitor::make(std::move(dependencies), start.pollInterval, 2);
    activityMonitor_->setOnPeriodicTick(StartupHooks::periodicTick(
        [workers = upkeepWorkers_.get()](std::function<void()> job) { workers->submit(std::move(job)); }, main_, viewModel_,
        [coordinator = backupCoordinator_] {
            coordinator->trigger();
            return coordinator->status();
        },
        [pruner = sessionPruner_] { pruner->pruneIfDue(now()); }));
    *start.monitorLink = activityMonitor_;
    StartupHooks::installChatHooks(*viewModel_, activityMonitor_, backgroundWindows_, backgroundViewModel_);
    backgroundWindows_->setCaptureLoop(captureLoopOf(activityMonitor_));

    // System notifications reach the screen observer and ask for a poll where they matter.
    const LinuxWorkspaceNotifications::Peers peers = LinuxWorkspaceNotifications::desktopPeers();
    workspace_ = std::make_shared<LinuxWorkspaceNotifications>(peers);
    observationLifecycle_ = ScreenObservationLifecycle::make(observer_, requestPoll, *workspace_, main_);
    // The shortcut is tried again at wake; the observer runs on the center's thread.
    wakeWatch_ = workspace_->observe([this](WorkspaceNotification notification, const std::optional<FrontmostApplicationContext>&) {
        if (notification != WorkspaceNotification::didWake) return;
        main_.post([this] {
            if (windowController_ && !quitting_) windowController_->retryHotKeyRegistrationIfNeeded();
        });
    });

    // Activity events: the sources read the policy from the snapshot and never wait for the main
    // thread, and neither does the gate, so stopping the recorder at quit cannot wait on it.
    const auto sourcePolicy = [snapshot = snapshot_] { return snapshot->policy(SystemWallClock().now()); };
    auto lifecycleSource = std::make_shared<LifecycleActivityEventSource>(workspace_, std::make_shared<SystemWallClock>());
    const std::shared_ptr<GDBusConnection> accessibilityBus = peers.accessibilityBus;
    auto focusSource = std::make_shared<FocusedWindowActivityEventSource>(
        [sourcePolicy, workspace = workspace_, accessibilityBus] {
            return std::make_unique<AtspiFocusedWindowObserver>(AtspiFocusedWindowObserver::Dependencies{
                sourcePolicy, workspace, accessibilityBus, std::string(ownIdentifier)});
        });
    inputSource_ = std::make_shared<InputActivityEventSource>(
        [sourcePolicy, workspace = workspace_, display = peers.display, timers = timers_] {
            return std::make_unique<XInputInputTap>(XInputInputTap::Dependencies{.display = display,
                                                                                 .capturePolicy = sourcePolicy,
                                                                                 .workspace = workspace,
                                                                                 .ownBundleIdentifier = std::string(ownIdentifier),
                                                                                 .timers = timers});
        });
    auto gate = std::make_shared<CaptureEligibilityEventGate>(
        sourcePolicy,
        [observer = observer_] { return observer->currentSessionState() == CompanionSessionState::locked; },
        [] { return LinuxSecureInputDetector().isSecureInputActive(); });
    activityEventRecorder_ = std::make_shared<ActivityEventRecorder>(
        std::vector<std::shared_ptr<ActivityEventSource>>{lifecycleSource, focusSource, inputSource_}, gate, memoryStore_,
        ActivityEventRecorder::IDMaker{}, [adapter = viewModelAdapter_.get()] { return adapter->captureGeneration(); });
    interactionWatch_ = activityEventRecorder_->recordedEvents([this](const ActivityEvent& event) {
        main_.post([this, event] { noteInteraction(event); });
    });
    // Recording starts once nothing holds screen reading back: at once, or when setup or the
    // assistant lets go of it.
    viewModel_->startActivityRecordingWhenConsented(StartupHooks::activityRecordingStart(
        main_, viewModel_, activityEventRecorder_, inputSource_, quitStop_.get_token()));
    // With consent recorded, access is asked for at every launch, as at the moment of consent:
    // the desktop's accessibility may have been off since (a new login, another desktop).
    if (viewModel_->hasScreenAwarenessConsent()) viewModel_->requestAccessibilityPermission();
    // A task window made before the workspace's notifications existed watches them from now on.
    if (unwatchedTasksWindow_) unwatchedTasksWindow_->watchApplicationSwitches(*workspace_, main_);

    activityMonitor_->start();
}

QQmlEngine& AppDelegate::viewsEngine() {
    if (!viewsEngine_) {
        viewsEngine_ = std::make_unique<QQmlEngine>();
        prepareViewsEngine(*viewsEngine_);
    }
    return *viewsEngine_;
}

void AppDelegate::showOnboarding(OnboardingReason reason) {
    onboarding_.reset();
    if (onboardingPresenting_ || quitting_) return;
    onboardingPresenting_ = true;
    presentOnboarding(reason).detach();
}

MainTask<void> AppDelegate::presentOnboarding(OnboardingReason reason) {
    const QPointer<AppDelegate> delegate(this);
    const std::shared_ptr<AppViewModel> model = viewModel_;
    const auto resumeStep = [model]() -> std::optional<OnboardingStep> {
        const std::optional<std::string>& saved = model->state().preferences.onboardingLastStep;
        return saved ? enumFromRaw<OnboardingStep>(*saved) : std::nullopt;
    };
    // The first pages need no standing of the assistant or of screen reading: the window opens
    // at once and takes it when the check ends. A setup resumed further on starts where the
    // standing says, so it waits.
    const bool opensBeforeCheck = !resumeStep() || !OnboardingSteps::isPastChoose(*resumeStep());
    OnboardingStepStatus status;
    if (!opensBeforeCheck) {
        status = co_await model->onboardingStatus();
        if (!delegate) co_return;
    }
    onboardingPresenting_ = false;
    if (quitting_) co_return;
    const TarvikPreferences& preferences = model->state().preferences;
    const AssistantSource source =
        enumFromRaw<AssistantSource>(preferences.assistantSourceRawValue).value_or(AssistantSource::chatGPT);
    const std::optional<OnboardingStep> resume = resumeStep();
    OnboardingWindowController::Dependencies dependencies;
    dependencies.viewModel = model;
    dependencies.main = &main_;
    dependencies.timer = timers_.get();
    dependencies.runner = [workers = captureWorkers_.get()](std::function<void()> job) { workers->submit(std::move(job)); };
    dependencies.openURL = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
    dependencies.spawn = [](const std::vector<std::string>& argv) {
        if (argv.empty()) return false;
        QStringList arguments;
        for (size_t index = 1; index < argv.size(); ++index) arguments << QString::fromStdString(argv[index]);
        return QProcess::startDetached(QString::fromStdString(argv.front()), arguments);
    };
    dependencies.isInstalled = [](const std::string& program) {
        return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
    };
    dependencies.copyText = [](const std::string& text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); };
    dependencies.desktop = SettingsDesktop::thisSession();
    dependencies.desktop.hasTrayHost = trayHost_->isPresent();
    // The applications come from the XDG applications folders and the accessibility bus, as the
    // privacy settings find them.
    dependencies.installedApplications = [] {
        const std::vector<InstalledApplications::Entry> entries = InstalledApplications::scan(InstalledApplications::standardDirectories());
        std::vector<BlockedApplication> found;
        for (const InstalledApplications::Entry& entry : entries) found.push_back(entry.application);
        const std::vector<BlockedApplication> running = InstalledApplications::runningApplications(entries);
        found.insert(found.end(), running.begin(), running.end());
        return found;
    };
    dependencies.runningApplications = [] {
        return InstalledApplications::runningApplications(InstalledApplications::scan(InstalledApplications::standardDirectories()));
    };
    dependencies.applicationAt = [](const std::string& path) -> std::optional<BlockedApplication> {
        const std::filesystem::path file(path);
        if (file.extension() != ".desktop" || !std::filesystem::is_regular_file(file)) return std::nullopt;
        return InstalledApplications::application(file).application;
    };
    onboarding_ = std::make_unique<OnboardingWindowController>(
        std::move(dependencies), OnboardingFlowModel::make(status, reason, source, resume),
        [delegate](OnboardingReason finished, bool consent) {
            if (delegate) delegate->finishOnboarding(finished, consent);
        },
        [delegate] {
            if (delegate) delegate->openSettingsFromSetup();
        });
    onboarding_->show(viewsEngine());
    if (!opensBeforeCheck) co_return;
    const QPointer<OnboardingWindowController> window(onboarding_.get());
    const OnboardingStepStatus found = co_await model->onboardingStatus();
    if (delegate && window && !quitting_) window->settleStatus(found);
}

void AppDelegate::finishOnboarding(OnboardingReason reason, bool screenAwarenessConsented) {
    viewModel_->finishOnboarding(reason, screenAwarenessConsented);
    // The window may be the one calling: it goes once its call has returned.
    if (onboarding_) onboarding_.release()->deleteLater();
    if (windowController_) windowController_->openChat();
}

void AppDelegate::openSettingsFromSetup() {
    if (windowController_) windowController_->openSettingsHealthAware();
}

void AppDelegate::startAgentSocket(const std::filesystem::path& dataFolder, const BlockingWorkRunner& runner) {
    // Only the helper installed beside this application may call; what started it decides its rights.
    std::error_code error;
    const std::filesystem::path application = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without the application's own path no helper is known, and every call is refused.
    const std::filesystem::path helper =
        error ? std::filesystem::path() : application.parent_path() / std::string(AgentAppLaunch::helperName);
    auto bridge = std::make_shared<AgentBridge>(AgentBridge::Collaborators{
        .model = viewModel_.get(),
        .main = &main_,
        .accounts = memoryStore_,
        .runner = runner,
        .identifyCaller = AgentBridge::identifyingHelper(helper),
    });
    try {
        agentServer_ = AgentSocketServer::start(AgentSocket::path(dataFolder), std::move(bridge), main_, *timers_);
    } catch (const std::exception& failure) {
        log(appSubsystem, lifecycleCategory, LogLevel::error, "Tarvik could not open the agent socket: {}", {failure.what()});
    }
}

void AppDelegate::tellAgentsToWait(const std::filesystem::path& dataFolder, std::string_view sentence) {
    try {
        agentServer_ = AgentSocketServer::start(AgentSocket::path(dataFolder), std::make_shared<AgentStandingReply>(sentence),
                                                main_, *timers_);
    } catch (const std::exception& failure) {
        log(appSubsystem, lifecycleCategory, LogLevel::error, "Tarvik could not open the agent socket: {}", {failure.what()});
    }
}

void AppDelegate::noteInteraction(const ActivityEvent& event) {
    if (quitting_ || !activityMonitor_) return;
    if (!event.appName || event.appName->empty() || !isPhysicalInput(event.kind)) return;
    // Input in this application's own windows is no interaction with another application.
    if (event.bundleIdentifier && QString::fromStdString(*event.bundleIdentifier)
                                          .compare(QString::fromUtf8(ownIdentifier.data(), ownIdentifier.size()),
                                                   Qt::CaseInsensitive) == 0)
        return;
    activityMonitor_->captureSilenceWatch().noteInteraction(*event.appName, event.timestamp);
}

void AppDelegate::presentStartFailureAndRecover(const std::exception& error,
                                                const std::optional<std::filesystem::path>& dataDirectory,
                                                const std::optional<TarvikPreferences>& preferences) {
    // Updates come from the package manager: the application never updates itself.
    const std::vector<StartFailureRecovery::Action> actions =
        StartFailureRecovery::actions(false, preferences, dataDirectory, StartFailureRecovery::isDiskFull(error));
    // A full disk is told with the room free now, wherever start-up met it.
    const std::string message = dataDirectory ? StartFailureRecovery::message(error, *dataDirectory) : error.what();
    // Try Again starts a new copy once this one has let go of the data folder.
    if (StartFailureDialog::present(message, actions, dataDirectory, preferences.has_value()) ==
        StartFailureRecovery::Action::tryAgain) {
        relaunchRequested_ = true;
    }
    terminate(1);
}

void AppDelegate::relaunch(const std::vector<std::string>& arguments) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        log(appSubsystem, lifecycleCategory, LogLevel::error, "Tarvik could not start again: {}", {error.message()});
        return;
    }
    std::vector<std::string> words{program.string()};
    for (const std::string& argument : arguments) {
        // A copy started again is not one the login started.
        if (argument != CommandLine::autostartOption) words.push_back(argument);
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attributes);
    // This process blocks its quit signals to read them from a descriptor; the new copy starts
    // with none blocked and sets its own.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_init(&actions);
    for (const int descriptor : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, descriptor, "/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t child = 0;
    const int result = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        log(appSubsystem, lifecycleCategory, LogLevel::error, "Tarvik could not start again: {}", {std::strerror(result)});
    }
}

void AppDelegate::terminate(int code) {
    exitCode_ = code;
    // Before the event loop runs, a dialog of the launch may run its own: that one ends too.
    if (eventLoopRunning_ || QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(code);
}

void AppDelegate::requestQuit() {
    if (quitting_) return;
    quitting_ = true;
    QElapsedTimer elapsed;
    elapsed.start();
    const auto withinBudget = [&elapsed] { return elapsed.elapsed() < quitBudgetSeconds * 1000; };

    // Producers first, so nothing is recorded after the last save.
    stopProducers();
    // The view model's queued database writes get what is left of the budget; meanwhile the
    // capture loop's coroutines see the stop and let go of what they hold.
    const auto flushed = std::make_shared<bool>(viewModel_ == nullptr);
    if (viewModel_) {
        [](std::shared_ptr<AppViewModel> model, std::shared_ptr<bool> done, double seconds) -> MainTask<void> {
            co_await model->flushPendingPersistence(seconds);
            *done = true;
        }(viewModel_, flushed, quitBudgetSeconds).detach();
    }
    while ((!*flushed || (activityMonitor_ && activityMonitor_.use_count() > 1)) && withinBudget()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // A saved change's reply is posted to this thread as its write settles: it reaches its agent
    // before the socket closes, or the agent, told nothing, would make the change again. The
    // socket file goes with the server, whose thread has ended when stop returns.
    runPostedWork();
    if (agentServer_) agentServer_->stop();
    if (viewModel_) viewModel_->shutdown();
    if (endsProcessAfterQuit_ && !relaunchRequested_) endProcess();
#if defined(__SANITIZE_ADDRESS__)
    // Qt's accessibility bridge holds a copy of each key event until the accessibility registry
    // has answered about it, and frees it only by delivering it to a window that still exists:
    // the key released as the quit came is still waiting. The sanitizer build, which takes the
    // windows apart and checks for leaks, lets the answers come first.
    QElapsedTimer answering;
    answering.start();
    while (answering.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
#endif
    releaseAll();
    // The workers are joined: what they finished during the quit (a keyring read the quit cut
    // short) has posted its coroutine's resumption. Run those now, so each sees the quit and
    // ends, rather than staying suspended past the event loop's end.
    runPostedWork();
    terminate(0);
}

void AppDelegate::endProcess() {
    // The assistant's runs were told to stop but are not waited for: their folders, which hold
    // the prompt and so screen text, go now rather than stay in the temporary folder.
    CodexExecRunner::removeWorkFoldersInUse();
    // Work still queued on the database runs first; the log is folded in and the file closed.
    if (memoryStore_) memoryStore_->close();
    // Settings changed during the quit are written now rather than at the event loop's next turn.
    QSettings(QStringLiteral("Tarvik"), QStringLiteral("Tarvik")).sync();
    std::fflush(nullptr);
    ::_exit(0);
}

void AppDelegate::endOverdueQuit() {
    log(appSubsystem, lifecycleCategory, LogLevel::error,
        "Tarvik did not finish quitting within {} seconds; it ends now", {quitBound.count() / 1000});
    CodexExecRunner::removeWorkFoldersInUse();
    std::fflush(nullptr);
    ::_exit(0);
}

void AppDelegate::stopProducers() {
    // What the start-up hooks started or wait for ends too.
    quitStop_.request_stop();
    if (activityMonitor_) activityMonitor_->stop();
    // Agents change tasks too: nothing they send starts after the last save. The replies of
    // changes under way still go out: the quit stops the server once its saves have settled.
    if (agentServer_) agentServer_->stopTaking();
    if (backgroundWindows_) backgroundWindows_->stop();
    if (scheduler_) scheduler_->stop();
    interactionWatch_.cancel();
    wakeWatch_.end();
    // A daily backup copying a large database would hold the join of the upkeep workers.
    if (backupCoordinator_) backupCoordinator_->cancel();
    if (activityEventRecorder_) activityEventRecorder_->stop();
    observationLifecycle_.reset();
}

void AppDelegate::releaseAll() {
    stopProducers();
    onboarding_.reset();
    windowController_.reset();
    // It holds the bridge, which works on the view model.
    agentServer_.reset();
    activityMonitor_.reset();
    backgroundWindows_.reset();
    scheduler_.reset();
    backgroundViewModel_.reset();
    // It keeps the view model alive.
    backgroundHost_.reset();
    activityEventRecorder_.reset();
    inputSource_.reset();
    workspace_.reset();
    viewModelAdapter_.reset();
    viewModel_.reset();
    // Work in flight ends (reads at their own time limits) before what it reads goes away. The
    // pools stay until the delegate goes: a task that a finished job resumes after this (a setup
    // check, a first look) still holds the view model and may hand them work, which they drop.
    for (WorkerPool* pool : {captureWorkers_.get(), reasoningWorkers_.get(), chatWorkers_.get(), upkeepWorkers_.get()}) {
        if (pool) pool->close();
    }
    observer_.reset();
    backupCoordinator_.reset();
    // The last holder: the database closes here.
    memoryStore_.reset();
}

}  // namespace tarvik
