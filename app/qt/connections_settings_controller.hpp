#pragma once

// The Connections tab's link to the view model: the connected applications, the chosen one's
// pane, the connect menu and sheets as plain values QML binds to, redrawn when the state changes
// and every 30 seconds; rights, undo and removal go to the view model; the agents' own
// configuration is read, and a connect command run, away from the main thread. Main thread only.

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "presentation/settings/connections_tab.hpp"

namespace tarvik {

class AppViewModel;

class ConnectionsSettingsController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList connections READ connections NOTIFY changed)
    Q_PROPERTY(QVariantMap chosen READ chosen NOTIFY changed)
    Q_PROPERTY(QString selection READ selection NOTIFY changed)
    Q_PROPERTY(QVariantList menu READ menu NOTIFY changed)
    Q_PROPERTY(bool canConnect READ canConnect CONSTANT)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(QString sheet READ sheet NOTIFY changed)
    Q_PROPERTY(QString sheetEntry READ sheetEntry NOTIFY changed)
    Q_PROPERTY(QVariantMap sheetModel READ sheetModel NOTIFY changed)
    Q_PROPERTY(QString runOutput READ runOutput NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QVariantList otherApps READ otherApps CONSTANT)
public:
    struct Desktop {
        // The helper agents start: the tarvik-mcp installed beside the application, absolute.
        std::filesystem::path helperPath{};
        // Where the agents keep their configuration.
        std::filesystem::path home{};
        // The folders searched for a command's program, in order (PATH).
        std::vector<std::filesystem::path> searchPath{};
        // Blocking, asked once away from the main thread: the folders searched from then on, in
        // place of `searchPath`. None: `searchPath` stays.
        std::function<std::vector<std::filesystem::path>()> readSearchPath{};
        // The folders holding applications' desktop entries (XDG data folders + "applications").
        std::vector<std::filesystem::path> applicationFolders{};
        // Opens a link with the desktop's URL handler; false when nothing opened it.
        std::function<bool(const std::string& url)> openURL{};
        // Reads one agent's configuration; the set-up check's own reading when empty.
        std::function<AgentSetup(const AgentAppCatalog::Entry&)> readSetup{};
        // The person's time zone; the system's when empty.
        std::string timeZone{};
        std::function<Date()> now{};
    };

    ConnectionsSettingsController(std::shared_ptr<AppViewModel> model, Desktop desktop, QObject* parent = nullptr);
    ~ConnectionsSettingsController() override;

    QVariantList connections() const { return connections_; }
    QVariantMap chosen() const { return chosen_; }
    QString selection() const { return selection_; }
    QVariantList menu() const { return menu_; }
    bool canConnect() const { return canConnect_; }
    QString problem() const { return problem_; }
    QString sheet() const { return sheet_; }
    QString sheetEntry() const { return sheetEntry_; }
    QVariantMap sheetModel() const { return sheetModel_; }
    QString runOutput() const { return runOutput_; }
    bool running() const { return running_; }
    QVariantList otherApps() const;

    Q_INVOKABLE void choose(const QString& identity);
    // "app", "repair" or "other".
    Q_INVOKABLE void openSheet(const QString& kind, const QString& entryID);
    // Reads the set-ups again, as every closing sheet does.
    Q_INVOKABLE void closeSheet();
    Q_INVOKABLE void connectEntry(const QString& entryID, bool canChangeTasks, bool canReadWorkLog);
    // Runs the sheet's command as argument vectors, one after the other, never through a shell.
    Q_INVOKABLE void runCommand(const QString& entryID, bool isRepair);
    Q_INVOKABLE void setChangeTasks(const QString& identity, bool value);
    Q_INVOKABLE void setReadWorkLog(const QString& identity, bool value);
    Q_INVOKABLE void setNoAccess(const QString& identity, bool value);
    Q_INVOKABLE void removeConnection(const QString& identity);
    Q_INVOKABLE bool undo(const QString& id);
    Q_INVOKABLE QVariantList snippetsFor(const QString& appID) const;
    Q_INVOKABLE void readSetups();

    // The program a command starts, found on the search path; none when it is not installed.
    static std::optional<std::filesystem::path> findProgram(const std::string& program,
                                                            const std::vector<std::filesystem::path>& searchPath);

Q_SIGNALS:
    void changed();

private:
    void rebuild();
    void readSearchPath();
    bool canRun(const std::vector<std::vector<std::string>>& commands) const;
    std::optional<std::string> appPath(const AgentAppCatalog::Entry& entry) const;
    bool isInstalled(const AgentAppCatalog::Entry& entry) const;
    QString icon(const AgentAppCatalog::Entry* entry) const;
    Date now() const;

    std::shared_ptr<AppViewModel> model_;
    Desktop desktop_;
    uint64_t subscription_ = 0;
    bool canConnect_ = false;
    QTimer clock_;
    ConnectionsSettingsTab::Setups setups_;
    std::vector<std::string> readCatalogIDs_;
    uint64_t setupReading_ = 0;
    QVariantList connections_;
    QVariantMap chosen_;
    QString selection_;
    QVariantList menu_;
    QString problem_;
    QString sheet_;
    QString sheetEntry_;
    QVariantMap sheetModel_;
    QString runOutput_;
    bool running_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarvik
