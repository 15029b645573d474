#pragma once

// What the Connections tab shows: the one-line status of a connection and the compact time of
// its entries, the sidebar rows, the access pane (headline, set-up rows, the four switches and
// the recent activity), the connect menu, the connect sheet and the problems of a connect.
// Pure; the view draws what it is given and every change goes through the view model.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "agents/agent_access.hpp"
#include "agents/agent_app_catalog.hpp"
#include "agents/agent_setup.hpp"
#include "agents/agent_activity_log.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik::ConnectionsSettingsTab {

// "Connected · last seen 5 minutes ago", "Wants to change tasks · 14:05", "Added · not connected
// yet" or "Connected · waiting for your choice". The time zone and locale are the person's when
// empty.
std::string statusLine(const AgentStatus& status, Date now, const std::string& timeZone = {},
                       const std::string& locale = {});
// The time alone on the same day as `now`; else the day, the abbreviated month and the time.
std::string clock(Date date, Date now, const std::string& timeZone = {}, const std::string& locale = {});

// A line with whether it asks for the person ("Wants to …", a set-up that needs repair).
struct MarkedLine {
    std::string text{};
    bool isWarning = false;
    bool operator==(const MarkedLine&) const = default;
};

// The set-ups read so far, by catalogue id.
using Setups = std::map<std::string, AgentSetup>;

// The sidebar's second line of a connection.
MarkedLine sidebarLine(const AgentConnection& connection, const Setups& setups);
// The pane header's line under the name.
MarkedLine headline(const AgentConnection& connection, const AgentAppCatalog::Entry* entry,
                    const std::optional<AgentSetup>& setup, Date now, const std::string& timeZone = {},
                    const std::string& locale = {});

// The "Setup" section of a catalogue application's pane.
struct SetupRows {
    enum class Mark { checking, ok, warning };
    Mark mark = Mark::checking;
    std::string text{};
    // Under the text: the shared-setup note of `added`, or the old helper's command of `oldPath`.
    std::optional<std::string> detail{};
    // "Set Up…" (notAdded) or "Repair…" (oldPath).
    std::optional<std::string> button{};
    bool isRepair = false;
    // The use row, only for `added`.
    struct Use {
        bool used = false;
        std::string text{};
        // The entry's note while unused; the elapsed phrase once used.
        std::string detail{};
        bool operator==(const Use&) const = default;
    };
    std::optional<Use> use{};
    bool operator==(const SetupRows&) const = default;
};
SetupRows setupRows(const AgentAppCatalog::Entry& entry, const std::optional<AgentSetup>& setup,
                    const AgentConnection& connection, Date now);

// What the four switches show.
struct Switches {
    bool readTasks = false;
    bool changeTasks = false;
    bool readWorkLog = false;
    bool noAccess = false;
    bool operator==(const Switches&) const = default;
};
Switches switches(const AgentConnection& connection);

struct ActivityRow {
    Uuid id{};
    std::string sentence{};
    std::string time{};
    bool canUndo = false;
    bool undone = false;
    bool operator==(const ActivityRow&) const = default;
};
// The application's newest logged calls (at most 20), newest first, matched by identity.
std::vector<ActivityRow> activityRows(const AgentActivityList& log, const std::string& identity,
                                      Date now, const std::string& timeZone = {}, const std::string& locale = {});

// One item of the "Connect an App" menu.
struct MenuItem {
    std::string entryID{};
    std::string title{};
    bool isChecked = false;
    bool operator==(const MenuItem&) const = default;
};
// Command-line entries always; an application only when `isInstalled` finds it.
std::vector<MenuItem> connectMenu(const std::vector<AgentConnection>& connections,
                                  const std::function<bool(const AgentAppCatalog::Entry&)>& isInstalled);

// The connect sheet of a catalogue application.
struct ConnectSheet {
    std::string title{};
    // The repair or already-listed sentence; none when the rights are asked.
    std::optional<std::string> explanation{};
    bool asksRights = false;
    std::string question{};
    std::optional<std::string> command{};
    // The same command as argument vectors, run one after the other without a shell.
    std::vector<std::vector<std::string>> commandArguments{};
    std::string note{};
    std::string mainButton{};
    bool operator==(const ConnectSheet&) const = default;
};
ConnectSheet connectSheet(const AgentAppCatalog::Entry& entry, const std::string& helperPath,
                          const std::optional<std::string>& appPath, bool isListed, bool isRepair);

// The sentences of a connect that did not get through.
std::string extensionCannotReach(const AgentAppCatalog::Entry& entry);
std::string installLinkFailed(const AgentAppCatalog::Entry& entry);
std::string notInstalled(const AgentAppCatalog::Entry& entry);
std::string noExtensionBundle(const AgentAppCatalog::Entry& entry);

inline constexpr std::string_view undoFailed = "Tarvik could not undo that. The task changed since.";

}  // namespace tarvik::ConnectionsSettingsTab
