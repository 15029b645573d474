#pragma once

// What the settings window's views bind to: the view model's published settings as values the
// QML reads, the window's own view state (open confirmations, the pause sheet's proposal, the
// blocked-website editor, the applications found installed), and the operations its controls
// call. One per settings window; it lives as long as the window. Main thread only.

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assistant_settings_controller.hpp"
#include "connections_settings_controller.hpp"
#include "foundation/main_task.hpp"
#include "platform/linux/installed_applications.hpp"
#include "memory/history_clear_range.hpp"
#include "presentation/settings/blocked_website_settings_state.hpp"
#include "presentation/settings/privacy_tab.hpp"
#include "presentation/settings/settings_health_rows.hpp"
#include "presentation/settings/settings_tabs.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {

// The updater whose rows the General tab would show. No Linux build updates itself
// (AppUpdater::isConfigured), so none is ever made and the window shows the version line and
// that this copy does not check for updates.
class SoftwareUpdater;

// What the window needs of the desktop; each member has a real default (SettingsDesktop::system).
struct SettingsDesktop {
    // Opens an address in the person's browser or its handler.
    std::function<void(const std::string&)> openURL{};
    // Starts a program with its arguments, without a shell, not waiting for it.
    std::function<void(const std::vector<std::string>&)> startProgram{};
    // Blocking, run away from the main thread: the applications installed, then the running
    // ones named by those entries.
    std::function<std::vector<InstalledApplications::Entry>()> installedApplications{};
    std::function<std::vector<BlockedApplication>(const std::vector<InstalledApplications::Entry>&)> runningApplications{};
    // Runs a blocking job away from the main thread.
    std::function<void(std::function<void()>)> runAway{};
    SettingsHealthDesktop health{};
    // What the Connections tab reads and opens: the helper beside the application, the home and
    // search path agents are configured in, the applications folders.
    ConnectionsSettingsController::Desktop connections{};
    std::optional<std::string> version{};
    std::optional<std::string> build{};

    static SettingsDesktop system();
    // The session's kind and its accessibility settings program; the tray host is left to the
    // caller, which has the tray. Main thread only.
    static SettingsHealthDesktop thisSession();
};

class SettingsWindowModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    // Told apart from the rest: a tab's loader switches on when the selection changes, and a tab
    // asking for fresh values as it is built publishes again while that switch is under way.
    Q_PROPERTY(QString selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QVariantMap general READ general NOTIFY changed)
    Q_PROPERTY(QVariantList healthRows READ healthRows NOTIFY changed)
    Q_PROPERTY(QVariantMap privacy READ privacy NOTIFY changed)
    // View state of the General tab.
    Q_PROPERTY(QString clearPreviewMessage READ clearPreviewMessage NOTIFY changed)
    Q_PROPERTY(QString clearPreviewError READ clearPreviewError NOTIFY changed)
    Q_PROPERTY(QVariantList restoreBackups READ restoreBackups NOTIFY changed)
    Q_PROPERTY(QString selectedRestoreBackup READ selectedRestoreBackup NOTIFY changed)
    Q_PROPERTY(bool confirmsDataReset READ confirmsDataReset NOTIFY changed)
    // The blocked-website editor.
    Q_PROPERTY(QString selectedList READ selectedList WRITE setSelectedList NOTIFY changed)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY changed)
    Q_PROPERTY(bool isHelpPresented READ isHelpPresented WRITE setHelpPresented NOTIFY changed)
    // The custom pause sheet.
    Q_PROPERTY(bool presentsCustomPauseSheet READ presentsCustomPauseSheet WRITE setPresentsCustomPauseSheet NOTIFY changed)
    Q_PROPERTY(QDateTime customPauseEnd READ customPauseEnd WRITE setCustomPauseEnd NOTIFY changed)
    Q_PROPERTY(QString customPauseError READ customPauseError NOTIFY changed)

public:
    SettingsWindowModel(std::shared_ptr<AppViewModel> model, std::shared_ptr<SoftwareUpdater> updater,
                        SettingsDesktop desktop, QObject* parent = nullptr);
    ~SettingsWindowModel() override;

    // The tabs this window has content for, in order.
    static std::vector<TarvikSettingsTab> tabsWithContent();

    QVariantList tabs() const;
    QString selectedTab() const;
    void setSelectedTab(const QString& tab);
    QVariantMap general() const;
    QVariantList healthRows() const;
    QVariantMap privacy() const;
    QString clearPreviewMessage() const;
    QString clearPreviewError() const { return clearPreviewError_; }
    QVariantList restoreBackups() const;
    QString selectedRestoreBackup() const;
    bool confirmsDataReset() const { return confirmsDataReset_; }
    QString selectedList() const;
    void setSelectedList(const QString& list);
    QString draft() const;
    void setDraft(const QString& draft);
    bool isHelpPresented() const { return websiteState_.isHelpPresented(); }
    void setHelpPresented(bool presented);
    bool presentsCustomPauseSheet() const;
    void setPresentsCustomPauseSheet(bool presents);
    QDateTime customPauseEnd() const;
    void setCustomPauseEnd(const QDateTime& end);
    QString customPauseError() const { return customPauseError_; }

    // The General tab.
    Q_INVOKABLE void refreshLoginItemStatus();
    Q_INVOKABLE void setLaunchAtLogin(bool enabled);
    Q_INVOKABLE void removePriority(const QString& id);
    Q_INVOKABLE void setRetentionDays(int days);
    Q_INVOKABLE void chooseClearRange(int index);
    Q_INVOKABLE void confirmClear();
    Q_INVOKABLE void cancelClear();
    Q_INVOKABLE void keepTracking();
    Q_INVOKABLE void stopTracking();
    Q_INVOKABLE void saveBackup(const QUrl& folder);
    Q_INVOKABLE void reloadBackups();
    Q_INVOKABLE void chooseRestoreBackup(const QUrl& file);
    // A backup of the restore menu, by its place in `restoreBackups`.
    Q_INVOKABLE void chooseListedBackup(int index);
    Q_INVOKABLE void confirmRestore();
    Q_INVOKABLE void cancelRestore();
    Q_INVOKABLE void requestReset();
    Q_INVOKABLE void confirmReset();
    Q_INVOKABLE void cancelReset();
    // The help page of the tab selected now.
    Q_INVOKABLE void openHelp();
    Q_INVOKABLE void openLink(const QString& url);
    // The Health tab: the button `button` of row `row`.
    Q_INVOKABLE void pressHealthButton(int row, int button);
    // The pause controls: the pause menu's entries for this moment, which the picker takes each
    // time it opens (the published ones date from the last change, and a day may have turned
    // since); a choice by its tag; and Resume.
    Q_INVOKABLE QVariantList freshPauseMenu() const;
    Q_INVOKABLE void choosePause(int tag);
    Q_INVOKABLE void resume();
    // The Privacy tab.
    Q_INVOKABLE void privacyTabShown();
    // Asks the assistant again when its calls got no answer.
    Q_INVOKABLE void healthTabShown();
    Q_INVOKABLE void addMenuOpened();
    // True when the item asks for the application chooser.
    Q_INVOKABLE bool chooseAddMenuItem(int index);
    Q_INVOKABLE void blockApplicationFile(const QUrl& desktopFile);
    Q_INVOKABLE void removeBlockedApplication(int index);
    // True when the website was added.
    Q_INVOKABLE bool addWebsite();
    Q_INVOKABLE void removeWebsite(const QString& domain);
    // The custom pause sheet; Pause answers whether the sheet may close.
    Q_INVOKABLE bool confirmCustomPause();
    Q_INVOKABLE void cancelCustomPause();

    // The Assistant and Connections tabs' controllers, made when their tab is first shown and
    // kept while the window lives, so a tab never shown reads no agent configuration.
    Q_INVOKABLE QObject* assistantTab();
    Q_INVOKABLE QObject* connectionsTab();
    AssistantSettingsController& assistantController();
    ConnectionsSettingsController& connectionsController();

    // What the window does when it closes: the editor goes back to its first state.
    void windowClosed();
    const BlockedWebsiteSettingsState& websiteState() const { return websiteState_; }
    // The installed applications last found, as the add menu offers them.
    const std::vector<BlockedApplication>& installedApplications() const { return installedApplications_; }

Q_SIGNALS:
    void changed();
    void selectedTabChanged();

private:
    void published(ViewModelField field);
    void refresh();
    void armPauseExpiry();
    Date now() const;
    std::vector<SettingsHealthRow> currentHealthRows() const;
    std::vector<AddApplicationMenuItem> addMenuItems() const;
    void loadApplications();
    static MainTask<void> runPreview(SettingsWindowModel* self, std::shared_ptr<bool> alive, HistoryClearRange range);
    static MainTask<void> runSave(std::shared_ptr<AppViewModel> model, std::filesystem::path folder);
    static MainTask<void> runRestore(std::shared_ptr<AppViewModel> model, std::filesystem::path archive);

    std::shared_ptr<AppViewModel> model_;
    std::shared_ptr<SoftwareUpdater> updater_;
    SettingsDesktop desktop_;
    uint64_t subscription_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    BlockedWebsiteSettingsState websiteState_;
    std::optional<HistoryClearPreview> clearPreview_;
    QString clearPreviewError_;
    std::vector<BackupListing> restoreBackups_;
    std::optional<std::filesystem::path> selectedRestoreBackup_;
    bool confirmsDataReset_ = false;
    Date customPauseEnd_{};
    QString customPauseError_;
    std::vector<BlockedApplication> installedApplications_;
    std::vector<BlockedApplication> runningApplications_;
    // Redraws when a running pause ends.
    QTimer pauseExpiry_;
    std::unique_ptr<AssistantSettingsController> assistant_;
    std::unique_ptr<ConnectionsSettingsController> connections_;
};

}  // namespace tarvik
