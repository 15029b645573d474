#include "settings_window_model.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QStandardPaths>
#include <QProcess>
#include <QQmlEngine>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "backends/codex_installation.hpp"
#include "capture/capture_privacy.hpp"
#include "foundation/log.hpp"
#include "lifecycle/screen_reading_pause.hpp"
#include "model/data_folder.hpp"
#include "presentation/settings/settings_texts.hpp"
#include "thread_hand_over.hpp"

namespace tarvik {
namespace {

constexpr std::array<HistoryClearRange, 3> clearRanges = {HistoryClearRange::lastTenMinutes, HistoryClearRange::lastHour,
                                                          HistoryClearRange::lastDay};

QString qs(const std::string& text) { return QString::fromStdString(text); }
QString qs(const std::optional<std::string>& text) { return text ? QString::fromStdString(*text) : QString(); }
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString stateName(SettingsHealthState state) {
    switch (state) {
        case SettingsHealthState::healthy: return QStringLiteral("healthy");
        case SettingsHealthState::waiting: return QStringLiteral("waiting");
        case SettingsHealthState::needsAttention: return QStringLiteral("needsAttention");
    }
    return {};
}

QString loginStatusName(LoginItemStatus status) {
    switch (status) {
        case LoginItemStatus::enabled: return QStringLiteral("enabled");
        case LoginItemStatus::disabled: return QStringLiteral("disabled");
        case LoginItemStatus::requiresApproval: return QStringLiteral("requiresApproval");
        case LoginItemStatus::notFound: return QStringLiteral("notFound");
        case LoginItemStatus::unavailable: return QStringLiteral("unavailable");
    }
    return {};
}

// The first program of the list found on the PATH, with its arguments.
std::optional<std::vector<std::string>> installedCommand(const std::vector<std::vector<std::string>>& commands) {
    for (const std::vector<std::string>& command : commands) {
        if (!QStandardPaths::findExecutable(qs(command.front())).isEmpty()) return command;
    }
    return std::nullopt;
}

bool isWaylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    if (type != nullptr && std::string_view(type) == "wayland") return true;
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display != nullptr && *display != '\0' && std::getenv("DISPLAY") == nullptr;
}

}  // namespace

SettingsDesktop SettingsDesktop::system() {
    SettingsDesktop desktop;
    desktop.openURL = [](const std::string& url) { QDesktopServices::openUrl(QUrl(qs(url))); };
    desktop.startProgram = [](const std::vector<std::string>& command) {
        QStringList arguments;
        for (size_t i = 1; i < command.size(); ++i) arguments << qs(command[i]);
        if (!QProcess::startDetached(qs(command.front()), arguments))
            log(appSubsystem, "settings", LogLevel::error, "Could not start {}", {command.front()});
    };
    desktop.installedApplications = [] { return InstalledApplications::scan(InstalledApplications::standardDirectories()); };
    desktop.runningApplications = [](const std::vector<InstalledApplications::Entry>& installed) {
        return InstalledApplications::runningApplications(installed);
    };
    desktop.runAway = [](std::function<void()> job) { startOnPool(*QThreadPool::globalInstance(), std::move(job)); };
    desktop.connections.helperPath =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "tarvik-mcp";
    if (const char* home = std::getenv("HOME")) desktop.connections.home = home;
    // Only absolute PATH folders: a relative one would look wherever the application was started.
    if (const char* path = std::getenv("PATH")) {
        for (const QString& folder : QString::fromLocal8Bit(path).split(QLatin1Char(':'), Qt::SkipEmptyParts))
            if (folder.startsWith(QLatin1Char('/'))) desktop.connections.searchPath.emplace_back(folder.toStdString());
    }
    // The Codex tool and other agents' commands are where discovery finds them, which a launcher's
    // PATH may lack (~/.local/bin, where the tool's own install command puts it).
    desktop.connections.readSearchPath = [] { return CodexInstallation::defaultSearchFolders(DataFolder::processEnvironment()); };
    desktop.connections.applicationFolders = InstalledApplications::standardDirectories();
    desktop.connections.openURL = [](const std::string& url) { return QDesktopServices::openUrl(QUrl(qs(url))); };
    desktop.health = thisSession();
    return desktop;
}

SettingsHealthDesktop SettingsDesktop::thisSession() {
    return {.accessibilitySettingsCommand = installedCommand({{"gnome-control-center", "universal-access"},
                                                             {"systemsettings", "kcm_access"}}),
            .isWaylandSession = isWaylandSession()};
}

SettingsWindowModel::SettingsWindowModel(std::shared_ptr<AppViewModel> model, std::shared_ptr<SoftwareUpdater> updater,
                                         SettingsDesktop desktop, QObject* parent)
    : QObject(parent), model_(std::move(model)), updater_(std::move(updater)), desktop_(std::move(desktop)) {
    customPauseEnd_ = Date{now().secondsSince1970 + 3600};
    subscription_ = model_->changed().connect([this](ViewModelField field) { published(field); });
    pauseExpiry_.setSingleShot(true);
    connect(&pauseExpiry_, &QTimer::timeout, this, [this] { refresh(); });
    armPauseExpiry();
}

SettingsWindowModel::~SettingsWindowModel() {
    *alive_ = false;
    model_->changed().disconnect(subscription_);
}

std::vector<TarvikSettingsTab> SettingsWindowModel::tabsWithContent() {
    return {TarvikSettingsTab::general, TarvikSettingsTab::assistant, TarvikSettingsTab::health, TarvikSettingsTab::privacy,
            TarvikSettingsTab::connections};
}

AssistantSettingsController& SettingsWindowModel::assistantController() {
    if (!assistant_) {
        assistant_ = std::make_unique<AssistantSettingsController>(
            model_, [open = desktop_.openURL](const QString& url) {
                if (open) open(url.toStdString());
            });
    }
    return *assistant_;
}

ConnectionsSettingsController& SettingsWindowModel::connectionsController() {
    if (!connections_) connections_ = std::make_unique<ConnectionsSettingsController>(model_, desktop_.connections);
    return *connections_;
}

QObject* SettingsWindowModel::assistantTab() {
    QObject* controller = &assistantController();
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

QObject* SettingsWindowModel::connectionsTab() {
    QObject* controller = &connectionsController();
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

Date SettingsWindowModel::now() const { return model_->currentTime(); }

void SettingsWindowModel::published(ViewModelField field) {
    if (field == ViewModelField::presentsCustomPauseSheet && model_->presentsCustomPauseSheet()) {
        // Every opening proposes an hour from now and brings the Privacy tab forward behind it.
        customPauseError_.clear();
        customPauseEnd_ = Date{now().secondsSince1970 + 3600};
        model_->setSelectedSettingsTab(TarvikSettingsTab::privacy);
    }
    if (field == ViewModelField::dataBackupStatus) {
        // A backup just saved is listed at once.
        restoreBackups_ = model_->backupsForRestore();
    }
    if (field == ViewModelField::state) armPauseExpiry();
    refresh();
    if (field == ViewModelField::selectedSettingsTab) Q_EMIT selectedTabChanged();
}

void SettingsWindowModel::refresh() { Q_EMIT changed(); }

void SettingsWindowModel::armPauseExpiry() {
    const std::optional<Date> end = ScreenReadingPause::activeEnd(model_->state().preferences.observationPausedUntil, now());
    if (!end) {
        pauseExpiry_.stop();
        return;
    }
    const double seconds = end->secondsSince1970 - now().secondsSince1970;
    pauseExpiry_.start(static_cast<int>(std::clamp(seconds * 1000 + 50, 0.0, 86'400'000.0)));
}

QVariantList SettingsWindowModel::tabs() const {
    QVariantList tabs;
    for (const SettingsTabItem& item : TarvikSettingsTabs::builtTabs(tabsWithContent())) {
        tabs << QVariantMap{{QStringLiteral("tab"), qs(rawValue(item.tab))},
                            {QStringLiteral("title"), qs(item.title)},
                            {QStringLiteral("symbol"), qs(item.symbol)}};
    }
    return tabs;
}

QString SettingsWindowModel::selectedTab() const {
    return qs(rawValue(TarvikSettingsTabs::shownTab(model_->selectedSettingsTab(),
                                                    TarvikSettingsTabs::builtTabs(tabsWithContent()))));
}

void SettingsWindowModel::setSelectedTab(const QString& tab) {
    const std::optional<TarvikSettingsTab> value = enumFromRaw<TarvikSettingsTab>(tab.toStdString());
    if (value && *value != model_->selectedSettingsTab()) model_->setSelectedSettingsTab(*value);
}

QVariantMap SettingsWindowModel::general() const {
    const TarvikPreferences& preferences = model_->state().preferences;
    QStringList loginNotes;
    if (model_->loginItemStatus() == LoginItemStatus::requiresApproval) loginNotes << SettingsTexts::loginItemApproval;
    if (model_->loginItemStatus() == LoginItemStatus::unavailable) loginNotes << SettingsTexts::loginItemUnreadable;
    if (model_->loginItemErrorMessage()) loginNotes << qs(model_->loginItemErrorMessage());
    if (desktop_.health.isWaylandSession) loginNotes << qs(SettingsHealthRows::waylandShortcutSentence);
    else if (model_->hotKeyErrorMessage()) loginNotes << qs(model_->hotKeyErrorMessage());
    QVariantList priorities;
    for (const PriorityLine& line : preferences.priorities()) {
        priorities << QVariantMap{{QStringLiteral("id"), qs(line.id.text())},
                                  {QStringLiteral("text"), qs(line.text)},
                                  {QStringLiteral("until"), line.until ? QStringLiteral("Until ") + qs(*line.until) : QString()},
                                  {QStringLiteral("removeLabel"),
                                   QStringLiteral("Remove %1 from what matters to you").arg(qs(line.text))}};
    }
    QStringList ranges;
    for (HistoryClearRange range : clearRanges) ranges << qs(HistoryClearRanges::label(range));
    QVariantList retentionChoices;
    for (int64_t days : HistoryRetentionPolicy::supportedDays) retentionChoices << QVariant::fromValue(static_cast<int>(days));
    return {
        {QStringLiteral("launchesAtLogin"), model_->loginItemStatus() == LoginItemStatus::enabled},
        {QStringLiteral("loginItemStatus"), loginStatusName(model_->loginItemStatus())},
        {QStringLiteral("loginItemFootnote"), SettingsTexts::loginItemFootnote},
        {QStringLiteral("loginNotes"), loginNotes},
        {QStringLiteral("priorities"), priorities},
        {QStringLiteral("prioritiesFootnote"),
         preferences.priorities().empty() ? SettingsTexts::noPrioritiesFootnote : SettingsTexts::prioritiesFootnote},
        {QStringLiteral("hasUpdater"), updater_ != nullptr},
        {QStringLiteral("versionLine"), qs(SettingsTexts::versionLine(desktop_.version, desktop_.build))},
        {QStringLiteral("updatesFootnote"), SettingsTexts::noUpdater},
        {QStringLiteral("retentionDays"), static_cast<int>(preferences.historyRetentionDays)},
        {QStringLiteral("retentionChoices"), retentionChoices},
        {QStringLiteral("retentionFootnote"), qs(SettingsTexts::retentionFootnote(preferences))},
        {QStringLiteral("clearRanges"), ranges},
        {QStringLiteral("historyClearStatus"), qs(model_->historyClearStatus())},
        {QStringLiteral("asksSourcelessChoice"), !model_->sourcelessHistoryThreadTitles().empty()},
        {QStringLiteral("storedFootnote"), qs(SettingsTexts::storedFootnote(model_->analytics() != nullptr))},
        {QStringLiteral("backupStatus"), qs(model_->dataBackupStatus())},
        {QStringLiteral("automaticBackupNotice"), qs(model_->automaticBackupNotice())},
        {QStringLiteral("resetMessage"), SettingsTexts::resetMessage},
        {QStringLiteral("restoreMessage"), SettingsTexts::restoreMessage},
    };
}

std::vector<SettingsHealthRow> SettingsWindowModel::currentHealthRows() const {
    return SettingsHealthRows::rows(*model_, desktop_.health);
}

QVariantList SettingsWindowModel::healthRows() const {
    const std::optional<Date> pause = ScreenReadingPause::activeEnd(model_->state().preferences.observationPausedUntil, now());
    QVariantList rows;
    for (const SettingsHealthRow& row : currentHealthRows()) {
        QVariantList buttons;
        bool resumes = false;
        for (const SettingsHealthButton& button : row.buttons) {
            resumes = resumes || std::holds_alternative<SettingsHealthAction::ResumeObservation>(button.action.value);
            buttons << QVariantMap{
                {QStringLiteral("title"), qs(button.title)},
                {QStringLiteral("isLink"), std::holds_alternative<SettingsHealthAction::OpenLink>(button.action.value)}};
        }
        const bool paused = resumes && pause.has_value();
        rows << QVariantMap{
            {QStringLiteral("title"), qs(row.title)},
            {QStringLiteral("state"), stateName(row.state)},
            {QStringLiteral("sentence"), qs(row.sentence)},
            {QStringLiteral("buttons"), buttons},
            {QStringLiteral("helpLink"), qs(row.helpLink)},
            {QStringLiteral("usesPausedLayout"), paused},
            {QStringLiteral("pausedLine"), paused ? qs(PrivacyTab::pausedLine(pause, now(), model_->timeZone())) : QString()},
        };
    }
    return rows;
}

std::vector<AddApplicationMenuItem> SettingsWindowModel::addMenuItems() const {
    return BlockedApplicationAddMenu::items(installedApplications_, runningApplications_,
                                            model_->state().preferences.blockedApplications);
}

QVariantMap SettingsWindowModel::privacy() const {
    const TarvikPreferences& preferences = model_->state().preferences;
    const Date current = now();
    const std::string zone = model_->timeZone();
    const std::optional<Date> pause = ScreenReadingPause::activeEnd(preferences.observationPausedUntil, current);
    std::optional<std::string> backfill;
    if (model_->accountBackfillProgress) {
        if (const auto progress = model_->accountBackfillProgress()) backfill = progress->statusLine();
    }
    QVariantList applications;
    for (const BlockedApplicationRow& row : PrivacyTab::applicationRows(preferences.blockedApplications)) {
        applications << QVariantMap{{QStringLiteral("displayName"), qs(row.application.displayName)},
                                    {QStringLiteral("matchedByName"), row.matchedByName},
                                    {QStringLiteral("removeLabel"), qs(row.removeLabel)},
                                    {QStringLiteral("showsDivider"), row.showsDivider}};
    }
    QVariantList menu;
    for (const AddApplicationMenuItem& item : addMenuItems()) {
        const QString kind = item.kind == AddApplicationMenuItem::Kind::block    ? QStringLiteral("block")
                             : item.kind == AddApplicationMenuItem::Kind::choose ? QStringLiteral("choose")
                                                                                 : QStringLiteral("divider");
        menu << QVariantMap{{QStringLiteral("kind"), kind}, {QStringLiteral("title"), qs(item.title)}};
    }
    QVariantList websites;
    for (const BlockedWebsiteRow& row : PrivacyTab::websiteRows(preferences.blockedDomains)) {
        websites << QVariantMap{{QStringLiteral("domain"), qs(row.domain)},
                                {QStringLiteral("removeLabel"), qs(row.removeLabel)},
                                {QStringLiteral("showsDivider"), row.showsDivider}};
    }
    const auto preview = websiteState_.draftPreview();
    return {
        {QStringLiteral("isPaused"), pause.has_value()},
        {QStringLiteral("pausedLine"), qs(PrivacyTab::pausedLine(pause, current, zone))},
        {QStringLiteral("pauseTitle"), pause ? QStringLiteral("Pause Longer") : QStringLiteral("Pause Screen Reading")},
        {QStringLiteral("pauseMenu"), freshPauseMenu()},
        {QStringLiteral("backfillLine"), qs(backfill)},
        {QStringLiteral("readingFootnote"), SettingsTexts::readingFootnote},
        {QStringLiteral("applications"), applications},
        {QStringLiteral("addMenu"), menu},
        {QStringLiteral("passwordManagersSentence"),
         qs(SettingsTexts::passwordManagersSentence(CapturePrivacy::desktopPasswordManagerApplications()))},
        {QStringLiteral("systemApplicationsSentence"),
         qs(SettingsTexts::systemApplicationsSentence(CapturePrivacy::desktopSystemApplications()))},
        {QStringLiteral("secureEntryFootnote"), SettingsTexts::secureEntryFootnote},
        {QStringLiteral("privateWindowsFootnote"), SettingsTexts::privateWindowsFootnote},
        {QStringLiteral("websites"), websites},
        {QStringLiteral("canAdd"), websiteState_.canAdd()},
        {QStringLiteral("websiteError"), qs(websiteState_.errorMessage())},
        {QStringLiteral("previewLead"), preview ? qs(preview->lead) : QString()},
        {QStringLiteral("previewHost"), preview ? qs(preview->host) : QString()},
        {QStringLiteral("previewTrail"), preview ? qs(preview->trail) : QString()},
    };
}

QString SettingsWindowModel::clearPreviewMessage() const {
    return clearPreview_ ? qs(SettingsTexts::historyClearPreviewMessage(*clearPreview_)) : QString();
}

QVariantList SettingsWindowModel::restoreBackups() const {
    QVariantList listings;
    for (const BackupListing& listing : restoreBackups_) {
        listings << QVariantMap{{QStringLiteral("path"), qs(listing.fileURL.string())},
                                {QStringLiteral("label"), qs(listing.restoreLabel(model_->timeZone()))}};
    }
    return listings;
}

QString SettingsWindowModel::selectedRestoreBackup() const {
    return selectedRestoreBackup_ ? qs(selectedRestoreBackup_->string()) : QString();
}

QString SettingsWindowModel::selectedList() const {
    return qs(BlockedWebsiteSettingsState::label(websiteState_.selectedList()));
}

void SettingsWindowModel::setSelectedList(const QString& list) {
    websiteState_.setSelectedList(list == QLatin1String("Websites") ? BlockedWebsiteSettingsState::List::websites
                                                                     : BlockedWebsiteSettingsState::List::apps);
    refresh();
}

QString SettingsWindowModel::draft() const { return qs(websiteState_.draft()); }

void SettingsWindowModel::setDraft(const QString& draft) {
    if (draft.toStdString() == websiteState_.draft()) return;
    websiteState_.setDraft(draft.toStdString());
    refresh();
}

void SettingsWindowModel::setHelpPresented(bool presented) {
    websiteState_.setHelpPresented(presented);
    refresh();
}

bool SettingsWindowModel::presentsCustomPauseSheet() const { return model_->presentsCustomPauseSheet(); }

void SettingsWindowModel::setPresentsCustomPauseSheet(bool presents) { model_->setPresentsCustomPauseSheet(presents); }

QDateTime SettingsWindowModel::customPauseEnd() const {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(customPauseEnd_.secondsSince1970 * 1000));
}

void SettingsWindowModel::setCustomPauseEnd(const QDateTime& end) {
    customPauseEnd_ = Date{static_cast<double>(end.toMSecsSinceEpoch()) / 1000};
    refresh();
}

void SettingsWindowModel::refreshLoginItemStatus() { model_->refreshLoginItemStatus(); }

void SettingsWindowModel::setLaunchAtLogin(bool enabled) {
    model_->setLaunchAtLoginEnabled(enabled, true);
    // The switch shows what the view model publishes, so a refused change springs back.
    refresh();
}

void SettingsWindowModel::removePriority(const QString& id) {
    if (const std::optional<Uuid> uuid = Uuid::parse(id.toStdString())) model_->removePriority(*uuid);
}

void SettingsWindowModel::setRetentionDays(int days) {
    TarvikState state = model_->state();
    state.preferences.historyRetentionDays = HistoryRetentionPolicy{}.normalizedDays(days);
    model_->setState(std::move(state));
    model_->persist();
}

void SettingsWindowModel::chooseClearRange(int index) {
    if (index < 0 || index >= static_cast<int>(clearRanges.size())) return;
    runPreview(this, alive_, clearRanges[static_cast<size_t>(index)]).detach();
}

MainTask<void> SettingsWindowModel::runPreview(SettingsWindowModel* self, std::shared_ptr<bool> alive,
                                               HistoryClearRange range) {
    std::shared_ptr<AppViewModel> model = self->model_;
    std::optional<HistoryClearPreview> preview;
    try {
        preview = co_await model->historyClearPreview(range, model->currentTime());
    } catch (...) {
        preview.reset();
    }
    if (!*alive) co_return;
    if (preview) {
        self->clearPreview_ = std::move(preview);
        self->clearPreviewError_.clear();
    } else {
        self->clearPreviewError_ = QString::fromUtf8(SettingsTexts::clearPreviewFailure);
    }
    self->refresh();
}

void SettingsWindowModel::confirmClear() {
    if (!clearPreview_) return;
    const HistoryClearPreview preview = *std::exchange(clearPreview_, std::nullopt);
    model_->clearRecentHistory(preview);
    refresh();
}

void SettingsWindowModel::cancelClear() {
    clearPreview_.reset();
    refresh();
}

void SettingsWindowModel::keepTracking() { model_->keepTrackingSourcelessHistoryThreads(); }

void SettingsWindowModel::stopTracking() { model_->stopTrackingSourcelessHistoryThreads(now()); }

void SettingsWindowModel::saveBackup(const QUrl& folder) {
    if (!folder.isLocalFile()) return;
    runSave(model_, std::filesystem::path(folder.toLocalFile().toStdString())).detach();
}

MainTask<void> SettingsWindowModel::runSave(std::shared_ptr<AppViewModel> model, std::filesystem::path folder) {
    co_await model->saveBackup(folder);
}

void SettingsWindowModel::reloadBackups() {
    restoreBackups_ = model_->backupsForRestore();
    refresh();
}

void SettingsWindowModel::chooseRestoreBackup(const QUrl& file) {
    if (!file.isLocalFile()) return;
    selectedRestoreBackup_ = std::filesystem::path(file.toLocalFile().toStdString());
    refresh();
}

void SettingsWindowModel::chooseListedBackup(int index) {
    if (index < 0 || index >= static_cast<int>(restoreBackups_.size())) return;
    selectedRestoreBackup_ = restoreBackups_[static_cast<size_t>(index)].fileURL;
    refresh();
}

void SettingsWindowModel::confirmRestore() {
    if (!selectedRestoreBackup_) return;
    const std::filesystem::path archive = *std::exchange(selectedRestoreBackup_, std::nullopt);
    refresh();
    runRestore(model_, archive).detach();
}

MainTask<void> SettingsWindowModel::runRestore(std::shared_ptr<AppViewModel> model, std::filesystem::path archive) {
    model->setDataBackupStatus(std::nullopt);
    std::exception_ptr failure;
    try {
        co_await model->prepareRestore(archive);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) model->setDataBackupStatus(AppViewModel::restoreFailureMessage(failure));
}

void SettingsWindowModel::cancelRestore() {
    selectedRestoreBackup_.reset();
    refresh();
}

void SettingsWindowModel::requestReset() {
    confirmsDataReset_ = true;
    refresh();
}

void SettingsWindowModel::confirmReset() {
    confirmsDataReset_ = false;
    refresh();
    model_->resetAllData();
}

void SettingsWindowModel::cancelReset() {
    confirmsDataReset_ = false;
    refresh();
}

void SettingsWindowModel::openHelp() {
    const TarvikSettingsTab tab =
        TarvikSettingsTabs::shownTab(model_->selectedSettingsTab(), TarvikSettingsTabs::builtTabs(tabsWithContent()));
    desktop_.openURL(HelpCenterLink::settings(tab));
}

void SettingsWindowModel::openLink(const QString& url) {
    if (!url.isEmpty()) desktop_.openURL(url.toStdString());
}

void SettingsWindowModel::pressHealthButton(int rowIndex, int buttonIndex) {
    const std::vector<SettingsHealthRow> rows = currentHealthRows();
    if (rowIndex < 0 || rowIndex >= static_cast<int>(rows.size())) return;
    const SettingsHealthRow& row = rows[static_cast<size_t>(rowIndex)];
    if (buttonIndex < 0 || buttonIndex >= static_cast<int>(row.buttons.size())) return;
    const SettingsHealthAction& action = row.buttons[static_cast<size_t>(buttonIndex)].action;
    std::visit(
        [this](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, SettingsHealthAction::OpenApplication> ||
                          std::is_same_v<Value, SettingsHealthAction::OpenLink>) {
                desktop_.openURL(value.url);
            } else if constexpr (std::is_same_v<Value, SettingsHealthAction::RecheckCodex>) {
                model_->recheckCodex().detach();
            } else if constexpr (std::is_same_v<Value, SettingsHealthAction::ResumeObservation>) {
                model_->resumeObservation();
            } else if constexpr (std::is_same_v<Value, SettingsHealthAction::RequestInputMonitoring>) {
                if (model_->askForInputActivityAccess) model_->askForInputActivityAccess();
                if (!model_->screenReadingHold() && model_->startInputActivitySource) model_->startInputActivitySource();
            } else if constexpr (std::is_same_v<Value, SettingsHealthAction::RequestAccessibility>) {
                model_->requestAccessibilityPermission();
            } else if constexpr (std::is_same_v<Value, SettingsHealthAction::OpenAccessibilitySettings>) {
                if (!value.command.empty()) desktop_.startProgram(value.command);
            }
        },
        action.value);
}

QVariantList SettingsWindowModel::freshPauseMenu() const {
    QVariantList pauseMenu;
    for (const ScreenReadingPause::MenuEntry& entry :
         ScreenReadingPause::menu(model_->state().preferences.observationPausedUntil, false, now(), model_->timeZone())) {
        const QString kind = entry.kind == ScreenReadingPause::MenuEntry::Kind::choice  ? QStringLiteral("choice")
                             : entry.kind == ScreenReadingPause::MenuEntry::Kind::header ? QStringLiteral("header")
                                                                                         : QStringLiteral("separator");
        pauseMenu << QVariantMap{{QStringLiteral("kind"), kind},
                                 {QStringLiteral("title"), qs(entry.title)},
                                 {QStringLiteral("subtitle"), qs(entry.subtitle)},
                                 {QStringLiteral("tag"), entry.choice ? static_cast<int>(*entry.choice) : 0}};
    }
    return pauseMenu;
}

void SettingsWindowModel::choosePause(int tag) {
    const Date current = now();
    switch (static_cast<ScreenReadingPause::Choice>(tag)) {
        case ScreenReadingPause::Choice::oneHour:
            model_->pauseObservation(
                ScreenReadingPause::oneHourEnd(model_->state().preferences.observationPausedUntil, current), current);
            break;
        case ScreenReadingPause::Choice::untilTomorrowMorning:
            model_->pauseObservationUntilTomorrowMorning(current, model_->timeZone());
            break;
        case ScreenReadingPause::Choice::untilChosenTime: model_->setPresentsCustomPauseSheet(true); break;
        case ScreenReadingPause::Choice::resumeNow: model_->resumeObservation(); break;
    }
}

void SettingsWindowModel::resume() { model_->resumeObservation(); }

void SettingsWindowModel::privacyTabShown() { loadApplications(); }

void SettingsWindowModel::healthTabShown() { model_->checkAssistantReach().detach(); }

void SettingsWindowModel::addMenuOpened() { loadApplications(); }

void SettingsWindowModel::loadApplications() {
    if (!desktop_.runAway || !desktop_.installedApplications) return;
    // The scan reads folders and asks the accessibility bus; the window stays responsive meanwhile
    // and the menu offers what it has until the answer arrives.
    QPointer<SettingsWindowModel> self(this);
    const auto installed = desktop_.installedApplications;
    const auto running = desktop_.runningApplications;
    desktop_.runAway([self, installed, running] {
        std::vector<InstalledApplications::Entry> entries = installed();
        std::vector<BlockedApplication> runningNow = running ? running(entries) : std::vector<BlockedApplication>();
        invokeOnThreadOf(QCoreApplication::instance(), [self, entries = std::move(entries), runningNow = std::move(runningNow)] {
            if (!self) return;
            self->installedApplications_.clear();
            for (const InstalledApplications::Entry& entry : entries) self->installedApplications_.push_back(entry.application);
            self->installedApplications_.insert(self->installedApplications_.end(), runningNow.begin(), runningNow.end());
            self->runningApplications_ = runningNow;
            self->refresh();
        });
    });
}

bool SettingsWindowModel::chooseAddMenuItem(int index) {
    const std::vector<AddApplicationMenuItem> items = addMenuItems();
    if (index < 0 || index >= static_cast<int>(items.size())) return false;
    const AddApplicationMenuItem& item = items[static_cast<size_t>(index)];
    switch (item.kind) {
        case AddApplicationMenuItem::Kind::divider: return false;
        case AddApplicationMenuItem::Kind::choose: return true;
        case AddApplicationMenuItem::Kind::block:
            if (item.adds.size() == 1) model_->addBlockedApplication(item.adds.front());
            else model_->addBlockedApplications(item.adds);
            return false;
    }
    return false;
}

void SettingsWindowModel::blockApplicationFile(const QUrl& desktopFile) {
    if (!desktopFile.isLocalFile()) return;
    model_->addBlockedApplication(
        InstalledApplications::application(std::filesystem::path(desktopFile.toLocalFile().toStdString())).application);
}

void SettingsWindowModel::removeBlockedApplication(int index) {
    const std::vector<BlockedApplication>& blocked = model_->state().preferences.blockedApplications;
    if (index < 0 || index >= static_cast<int>(blocked.size())) return;
    const BlockedApplication application = blocked[static_cast<size_t>(index)];
    model_->removeBlockedApplication(application);
}

bool SettingsWindowModel::addWebsite() {
    const bool added = websiteState_.add([this](const std::string& typed) { return model_->addBlockedDomain(typed); });
    refresh();
    return added;
}

void SettingsWindowModel::removeWebsite(const QString& domain) { model_->removeBlockedDomain(domain.toStdString()); }

bool SettingsWindowModel::confirmCustomPause() {
    if (!model_->pauseObservation(customPauseEnd_, now())) {
        customPauseError_ = QString::fromUtf8(SettingsTexts::customPauseRefusal);
        refresh();
        return false;
    }
    customPauseError_.clear();
    model_->setPresentsCustomPauseSheet(false);
    refresh();
    return true;
}

void SettingsWindowModel::cancelCustomPause() {
    customPauseError_.clear();
    model_->setPresentsCustomPauseSheet(false);
    refresh();
}

void SettingsWindowModel::windowClosed() {
    websiteState_.reset();
    refresh();
}

}  // namespace tarvik
