#include "connections_settings_controller.hpp"

#include <QCoreApplication>
#include <QThreadPool>

#include <unistd.h>

#include <algorithm>

#include "backends/codex_installation.hpp"
#include "foundation/child_process.hpp"
#include "foundation/clock.hpp"
#include "thread_hand_over.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {

namespace fs = std::filesystem;

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

QVariantMap markedLine(const ConnectionsSettingsTab::MarkedLine& line) {
    return {{QStringLiteral("text"), text(line.text)}, {QStringLiteral("isWarning"), line.isWarning}};
}

QString markName(ConnectionsSettingsTab::SetupRows::Mark mark) {
    using Mark = ConnectionsSettingsTab::SetupRows::Mark;
    switch (mark) {
        case Mark::ok: return QStringLiteral("ok");
        case Mark::warning: return QStringLiteral("warning");
        case Mark::checking: break;
    }
    return QStringLiteral("checking");
}

QVariantMap setupValue(const ConnectionsSettingsTab::SetupRows& rows) {
    QVariantMap value{{QStringLiteral("mark"), markName(rows.mark)},
                      {QStringLiteral("text"), text(rows.text)},
                      {QStringLiteral("detail"), rows.detail ? text(*rows.detail) : QString()},
                      {QStringLiteral("button"), rows.button ? text(*rows.button) : QString()},
                      {QStringLiteral("isRepair"), rows.isRepair}};
    if (rows.use) {
        value.insert(QStringLiteral("use"), QVariantMap{{QStringLiteral("used"), rows.use->used},
                                                        {QStringLiteral("text"), text(rows.use->text)},
                                                        {QStringLiteral("detail"), text(rows.use->detail)}});
    }
    return value;
}

const AgentAppCatalog::Entry* entryOf(const AgentConnection& connection) {
    return connection.catalogID ? AgentAppCatalog::entry(*connection.catalogID) : nullptr;
}

bool isExecutableFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// Runs each command after the other (as the shell's ";" would) and keeps what they printed.
std::string runCommands(const std::vector<std::vector<std::string>>& commands,
                        const std::vector<fs::path>& searchPath) {
    std::string output;
    for (const std::vector<std::string>& words : commands) {
        if (words.empty()) continue;
        const std::optional<fs::path> program = ConnectionsSettingsController::findProgram(words.front(), searchPath);
        if (!program) {
            output += words.front() + ": not found\n";
            continue;
        }
        try {
            // The program's own folder leads PATH, as for the Codex tool's own calls: a Node tool
            // installed by nvm finds the node beside it, which a launcher's PATH lacks.
            std::shared_ptr<ChildProcess> child = ChildProcess::start(
                {.executable = *program,
                 .arguments = std::vector<std::string>(words.begin() + 1, words.end()),
                 .environment = CodexInstallation{.executableURL = *program}.processEnvironment(currentEnvironment()),
                 .output = ChildStream::pipe(64 * 1024),
                 .errorOutput = ChildStream::pipe(64 * 1024)});
            SystemMonotonicClock clock;
            if (child->wait(clock.seconds() + 60) != ChildProcess::WaitEnd::exited) {
                child->terminate(2);
                output += words.front() + ": stopped after a minute\n";
            }
            output += child->output() + child->errorOutput();
        } catch (const std::exception& error) {
            output += std::string(error.what()) + "\n";
        }
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    return output;
}

}  // namespace

ConnectionsSettingsController::ConnectionsSettingsController(std::shared_ptr<AppViewModel> model, Desktop desktop,
                                                             QObject* parent)
    : QObject(parent), model_(std::move(model)), desktop_(std::move(desktop)) {
    canConnect_ = desktop_.helperPath.is_absolute() && isExecutableFile(desktop_.helperPath);
    if (!desktop_.readSetup) {
        desktop_.readSetup = [helper = desktop_.helperPath.string(), home = desktop_.home](const AgentAppCatalog::Entry& entry) {
            return AgentSetup::read(entry, helper, home);
        };
    }
    subscription_ = model_->changed().connect([this](ViewModelField field) {
        if (field == ViewModelField::state) rebuild();
    });
    clock_.setInterval(30 * 1000);
    connect(&clock_, &QTimer::timeout, this, &ConnectionsSettingsController::rebuild);
    clock_.start();
    rebuild();
    readSetups();
    readSearchPath();
}

ConnectionsSettingsController::~ConnectionsSettingsController() { model_->changed().disconnect(subscription_); }

Date ConnectionsSettingsController::now() const { return desktop_.now ? desktop_.now() : model_->currentTime(); }

std::optional<fs::path> ConnectionsSettingsController::findProgram(const std::string& program,
                                                                  const std::vector<fs::path>& searchPath) {
    if (program.empty()) return std::nullopt;
    if (program.find('/') != std::string::npos) {
        if (fs::path(program).is_absolute() && isExecutableFile(program)) return fs::path(program);
        return std::nullopt;
    }
    for (const fs::path& folder : searchPath) {
        if (folder.is_absolute() && isExecutableFile(folder / program)) return folder / program;
    }
    return std::nullopt;
}

// The folder an application is installed in, as its command templates name it: VS Code's holds
// bin/code, which the code on the search path leads to.
std::optional<std::string> ConnectionsSettingsController::appPath(const AgentAppCatalog::Entry& entry) const {
    if (entry.kind != AgentAppCatalog::Entry::Kind::application) return std::nullopt;
    const std::optional<fs::path> program = findProgram(entry.desktopEntryID, desktop_.searchPath);
    if (!program) return std::nullopt;
    std::error_code error;
    const fs::path real = fs::canonical(*program, error);
    if (error || real.parent_path().filename() != "bin") return std::nullopt;
    return real.parent_path().parent_path().string();
}

bool ConnectionsSettingsController::isInstalled(const AgentAppCatalog::Entry& entry) const {
    if (entry.kind != AgentAppCatalog::Entry::Kind::application) return true;
    std::error_code error;
    for (const fs::path& folder : desktop_.applicationFolders) {
        if (fs::exists(folder / (entry.desktopEntryID + ".desktop"), error)) return true;
    }
    return false;
}

QString ConnectionsSettingsController::icon(const AgentAppCatalog::Entry* entry) const {
    if (!entry || entry->kind != AgentAppCatalog::Entry::Kind::application || !isInstalled(*entry)) return {};
    return QStringLiteral("image://sourceicon/app/") + text(entry->desktopEntryID);
}

void ConnectionsSettingsController::rebuild() {
    const TarvikState& state = model_->state();
    const std::vector<AgentConnection> list = state.preferences.agentConnections.value_or(std::vector<AgentConnection>{});
    const Date at = now();
    const std::string& tz = desktop_.timeZone;

    QVariantList rows;
    const AgentConnection* chosen = nullptr;
    for (const AgentConnection& connection : list) {
        if (text(connection.identity) == selection_) chosen = &connection;
        rows.append(QVariantMap{{QStringLiteral("identity"), text(connection.identity)},
                                {QStringLiteral("displayName"), text(connection.displayName)},
                                {QStringLiteral("icon"), icon(entryOf(connection))},
                                {QStringLiteral("line"), markedLine(ConnectionsSettingsTab::sidebarLine(connection, setups_))}});
    }
    if (!chosen && !list.empty()) chosen = &list.front();
    connections_ = rows;

    chosen_.clear();
    if (chosen) {
        const AgentAppCatalog::Entry* entry = entryOf(*chosen);
        std::optional<AgentSetup> setup;
        if (entry) {
            const auto found = setups_.find(entry->id);
            if (found != setups_.end()) setup = found->second;
        }
        const ConnectionsSettingsTab::Switches on = ConnectionsSettingsTab::switches(*chosen);
        QVariantList activity;
        for (const auto& row : ConnectionsSettingsTab::activityRows(state.agentActivity, chosen->identity, at, tz)) {
            activity.append(QVariantMap{{QStringLiteral("id"), text(row.id.text())},
                                        {QStringLiteral("sentence"), text(row.sentence)},
                                        {QStringLiteral("time"), text(row.time)},
                                        {QStringLiteral("canUndo"), row.canUndo},
                                        {QStringLiteral("undone"), row.undone}});
        }
        chosen_ = {{QStringLiteral("identity"), text(chosen->identity)},
                   {QStringLiteral("displayName"), text(chosen->displayName)},
                   {QStringLiteral("catalogID"), entry ? text(entry->id) : QString()},
                   {QStringLiteral("icon"), icon(entry)},
                   {QStringLiteral("headline"), markedLine(ConnectionsSettingsTab::headline(*chosen, entry, setup, at, tz))},
                   {QStringLiteral("switches"), QVariantMap{{QStringLiteral("readTasks"), on.readTasks},
                                                            {QStringLiteral("changeTasks"), on.changeTasks},
                                                            {QStringLiteral("readWorkLog"), on.readWorkLog},
                                                            {QStringLiteral("noAccess"), on.noAccess}}},
                   {QStringLiteral("activity"), activity}};
        if (entry) chosen_.insert(QStringLiteral("setup"), setupValue(ConnectionsSettingsTab::setupRows(*entry, setup, *chosen, at)));
    }

    QVariantList items;
    for (const auto& item : ConnectionsSettingsTab::connectMenu(
             list, [this](const AgentAppCatalog::Entry& entry) { return isInstalled(entry); })) {
        items.append(QVariantMap{{QStringLiteral("entryID"), text(item.entryID)},
                                 {QStringLiteral("title"), text(item.title)},
                                 {QStringLiteral("icon"), icon(AgentAppCatalog::entry(item.entryID))},
                                 {QStringLiteral("isChecked"), item.isChecked}});
    }
    menu_ = items;

    // A change of the connected catalogue applications reads their set-ups again.
    std::vector<std::string> ids;
    for (const AgentConnection& connection : list) {
        if (connection.catalogID) ids.push_back(*connection.catalogID);
    }
    Q_EMIT changed();
    if (ids != readCatalogIDs_) readSetups();
}

void ConnectionsSettingsController::readSetups() {
    std::vector<AgentAppCatalog::Entry> entries;
    readCatalogIDs_.clear();
    for (const AgentConnection& connection : model_->state().preferences.agentConnections.value_or(std::vector<AgentConnection>{})) {
        if (!connection.catalogID) continue;
        readCatalogIDs_.push_back(*connection.catalogID);
        if (const AgentAppCatalog::Entry* entry = AgentAppCatalog::entry(*connection.catalogID)) entries.push_back(*entry);
    }
    const uint64_t reading = ++setupReading_;
    std::weak_ptr<bool> alive = alive_;
    startOnPool(*QThreadPool::globalInstance(), [this, alive, reading, entries, read = desktop_.readSetup] {
        ConnectionsSettingsTab::Setups found;
        for (const AgentAppCatalog::Entry& entry : entries) found.emplace(entry.id, read(entry));
        invokeOnThreadOf(QCoreApplication::instance(), [this, alive, reading, found = std::move(found)] {
            // Overlapping reads: the newest one started wins.
            if (alive.expired() || reading != setupReading_) return;
            setups_ = found;
            rebuild();
        });
    });
}

QVariantList ConnectionsSettingsController::otherApps() const {
    QVariantList apps;
    for (AgentAppCatalog::OtherApp app : AgentAppCatalog::otherApps()) {
        apps.append(QVariantMap{{QStringLiteral("id"), text(std::string(AgentAppCatalog::id(app)))},
                                {QStringLiteral("name"), text(std::string(AgentAppCatalog::name(app)))}});
    }
    return apps;
}

QVariantList ConnectionsSettingsController::snippetsFor(const QString& appID) const {
    QVariantList list;
    for (AgentAppCatalog::OtherApp app : AgentAppCatalog::otherApps()) {
        if (text(std::string(AgentAppCatalog::id(app))) != appID) continue;
        for (const auto& snippet : AgentAppCatalog::snippets(app, desktop_.helperPath.string())) {
            list.append(QVariantMap{{QStringLiteral("lead"), text(snippet.lead)}, {QStringLiteral("text"), text(snippet.text)}});
        }
    }
    return list;
}

void ConnectionsSettingsController::choose(const QString& identity) {
    selection_ = identity;
    rebuild();
}

void ConnectionsSettingsController::openSheet(const QString& kind, const QString& entryID) {
    runOutput_.clear();
    if (kind == QLatin1String("other")) {
        sheet_ = kind;
        sheetEntry_.clear();
        sheetModel_.clear();
        Q_EMIT changed();
        return;
    }
    const AgentAppCatalog::Entry* entry = AgentAppCatalog::entry(entryID.toStdString());
    if (!entry) return;
    const bool isRepair = kind == QLatin1String("repair");
    const auto& list = model_->state().preferences.agentConnections;
    const bool isListed = list && std::any_of(list->begin(), list->end(),
                                              [entry](const AgentConnection& c) { return c.catalogID == entry->id; });
    const ConnectionsSettingsTab::ConnectSheet sheet =
        ConnectionsSettingsTab::connectSheet(*entry, desktop_.helperPath.string(), appPath(*entry), isListed, isRepair);
    sheet_ = kind;
    sheetEntry_ = entryID;
    sheetModel_ = {{QStringLiteral("title"), text(sheet.title)},
                   {QStringLiteral("explanation"), sheet.explanation ? text(*sheet.explanation) : QString()},
                   {QStringLiteral("asksRights"), sheet.asksRights},
                   {QStringLiteral("question"), text(sheet.question)},
                   {QStringLiteral("command"), sheet.command ? text(*sheet.command) : QString()},
                   {QStringLiteral("canRun"), canRun(sheet.commandArguments)},
                   {QStringLiteral("note"), text(sheet.note)},
                   {QStringLiteral("mainButton"), text(sheet.mainButton)},
                   {QStringLiteral("icon"), icon(entry)}};
    Q_EMIT changed();
}

bool ConnectionsSettingsController::canRun(const std::vector<std::vector<std::string>>& commands) const {
    return !commands.empty() && std::all_of(commands.begin(), commands.end(), [this](const std::vector<std::string>& words) {
        return !words.empty() && findProgram(words.front(), desktop_.searchPath).has_value();
    });
}

void ConnectionsSettingsController::readSearchPath() {
    if (!desktop_.readSearchPath) return;
    std::weak_ptr<bool> alive = alive_;
    startOnPool(*QThreadPool::globalInstance(), [this, alive, read = desktop_.readSearchPath] {
        std::vector<fs::path> folders = read();
        invokeOnThreadOf(QCoreApplication::instance(), [this, alive, folders = std::move(folders)] {
            if (alive.expired()) return;
            desktop_.searchPath = folders;
            // A sheet already open offers its Run button by the new places, keeping what ran.
            if (sheet_ != QLatin1String("app") && sheet_ != QLatin1String("repair")) return;
            const QString output = runOutput_;
            openSheet(QString(sheet_), QString(sheetEntry_));
            runOutput_ = output;
            Q_EMIT changed();
        });
    });
}

void ConnectionsSettingsController::closeSheet() {
    sheet_.clear();
    sheetEntry_.clear();
    sheetModel_.clear();
    runOutput_.clear();
    Q_EMIT changed();
    readSetups();
}

void ConnectionsSettingsController::connectEntry(const QString& entryID, bool canChangeTasks, bool canReadWorkLog) {
    const AgentAppCatalog::Entry* entry = AgentAppCatalog::entry(entryID.toStdString());
    if (!entry) return;
    problem_.clear();
    using Kind = AgentAppCatalog::Connect::Kind;
    // The desktop extension starts Tarvik from its one fixed place, where this copy never is.
    if (entry->connect.kind == Kind::openExtension) {
        problem_ = text(ConnectionsSettingsTab::extensionCannotReach(*entry));
        closeSheet();
        return;
    }
    TarvikState state = model_->state();
    AgentAccess::add(*entry, canChangeTasks, canReadWorkLog, state, now());
    if (state != model_->state()) {
        model_->setState(std::move(state));
        model_->persist();
    }
    if (entry->connect.kind == Kind::installLink) {
        const std::optional<std::string> link = entry->installURL(desktop_.helperPath.string());
        if (!link || !desktop_.openURL || !desktop_.openURL(*link)) {
            problem_ = text(ConnectionsSettingsTab::installLinkFailed(*entry));
        }
    }
    closeSheet();
}

void ConnectionsSettingsController::runCommand(const QString& entryID, bool isRepair) {
    const AgentAppCatalog::Entry* entry = AgentAppCatalog::entry(entryID.toStdString());
    if (!entry || running_) return;
    const auto commands = isRepair ? entry->repairCommandArguments(desktop_.helperPath.string(), appPath(*entry))
                                   : entry->commandArguments(desktop_.helperPath.string(), appPath(*entry));
    if (!commands) return;
    running_ = true;
    runOutput_.clear();
    Q_EMIT changed();
    std::weak_ptr<bool> alive = alive_;
    startOnPool(*QThreadPool::globalInstance(), [this, alive, commands = *commands, searchPath = desktop_.searchPath] {
        std::string output = runCommands(commands, searchPath);
        invokeOnThreadOf(QCoreApplication::instance(), [this, alive, output = std::move(output)] {
            if (alive.expired()) return;
            running_ = false;
            runOutput_ = text(output);
            Q_EMIT changed();
            // What the command changed shows in the set-up at once.
            readSetups();
        });
    });
}

void ConnectionsSettingsController::setChangeTasks(const QString& identity, bool value) {
    model_->setAgentCanChangeTasks(identity.toStdString(), value);
}

void ConnectionsSettingsController::setReadWorkLog(const QString& identity, bool value) {
    model_->setAgentCanReadWorkLog(identity.toStdString(), value);
}

void ConnectionsSettingsController::setNoAccess(const QString& identity, bool value) {
    model_->setAgentNoAccess(identity.toStdString(), value);
}

void ConnectionsSettingsController::removeConnection(const QString& identity) {
    model_->removeAgentConnection(identity.toStdString());
}

bool ConnectionsSettingsController::undo(const QString& id) {
    const std::optional<Uuid> uuid = Uuid::parse(id.toStdString());
    return uuid && model_->undoAgentActivity(*uuid);
}

}  // namespace tarvik
