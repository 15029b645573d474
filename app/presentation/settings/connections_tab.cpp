#include "presentation/settings/connections_tab.hpp"

#include "foundation/calendar.hpp"
#include "model/elapsed_phrase.hpp"

namespace tarvik::ConnectionsSettingsTab {

namespace {

constexpr std::string_view dot = " \u00b7 ";

std::string zone(const std::string& timeZone) { return timeZone.empty() ? calendar::currentTimeZone() : timeZone; }

bool isWants(const AgentStatus& status) { return std::holds_alternative<AgentConnectionStatus::Wants>(status); }

}  // namespace

std::string statusLine(const AgentStatus& status, Date now, const std::string& timeZone, const std::string& locale) {
    using namespace AgentConnectionStatus;
    if (const auto* connected = std::get_if<Connected>(&status)) {
        return "Connected" + std::string(dot) + "last seen " + ElapsedPhrase::describing(connected->lastSeen, now);
    }
    if (const auto* wants = std::get_if<Wants>(&status)) {
        return "Wants to " + std::string(wantsPhrase(wants->right)) + std::string(dot) +
               clock(wants->at, now, timeZone, locale);
    }
    if (std::holds_alternative<NotConnected>(status)) return "Added" + std::string(dot) + "not connected yet";
    return "Connected" + std::string(dot) + "waiting for your choice";
}

std::string clock(Date date, Date now, const std::string& timeZone, const std::string& locale) {
    const std::string tz = zone(timeZone);
    if (calendar::isSameDay(date, now, tz)) return calendar::formatSkeleton(date, u"jm", tz, locale);
    return calendar::formatSkeleton(date, u"dMMMjm", tz, locale);
}

MarkedLine sidebarLine(const AgentConnection& connection, const Setups& setups) {
    const AgentStatus current = status(connection);
    if (const auto* wants = std::get_if<AgentConnectionStatus::Wants>(&current)) {
        return {"Wants to " + std::string(wantsPhrase(wants->right)), true};
    }
    if (connection.catalogID) {
        const auto found = setups.find(*connection.catalogID);
        if (found != setups.end()) {
            switch (found->second.kind) {
                case AgentSetup::Kind::oldPath: return {"Needs repair", true};
                case AgentSetup::Kind::cannotCheck: return {"Can't check setup", true};
                case AgentSetup::Kind::notAdded: return {"Not set up", true};
                case AgentSetup::Kind::added: break;
            }
        }
    }
    return {accessSummary(connection), false};
}

MarkedLine headline(const AgentConnection& connection, const AgentAppCatalog::Entry* entry,
                    const std::optional<AgentSetup>& setup, Date now, const std::string& timeZone,
                    const std::string& locale) {
    const AgentStatus current = status(connection);
    if (!entry || isWants(current)) return {statusLine(current, now, timeZone, locale), isWants(current)};
    if (!setup) return {"Checking setup\u2026", false};
    switch (setup->kind) {
        case AgentSetup::Kind::added: return {"Set up", false};
        case AgentSetup::Kind::notAdded: return {"Not set up", true};
        case AgentSetup::Kind::oldPath: return {"Needs repair", true};
        case AgentSetup::Kind::cannotCheck: return {"Can't check setup", true};
    }
    return {};
}

SetupRows setupRows(const AgentAppCatalog::Entry& entry, const std::optional<AgentSetup>& setup,
                    const AgentConnection& connection, Date now) {
    using Mark = SetupRows::Mark;
    SetupRows rows;
    if (!setup) {
        rows.text = "Checking " + entry.name + "\u2026";
        return rows;
    }
    switch (setup->kind) {
        case AgentSetup::Kind::added:
            rows.mark = Mark::ok;
            rows.text = "Added to " + entry.name;
            if (!entry.hosts.empty()) rows.detail = entry.name + " and " + entry.hosts.front().name + " share this setup.";
            if (connection.lastSeen) {
                rows.use = SetupRows::Use{true, "Used in " + connection.lastSeenHost.value_or(entry.name),
                                          ElapsedPhrase::describing(*connection.lastSeen, now)};
            } else {
                rows.use = SetupRows::Use{false, "Not used yet", entry.note};
            }
            break;
        case AgentSetup::Kind::notAdded:
            rows.mark = Mark::warning;
            rows.text = "Not added to " + entry.name;
            rows.button = "Set Up\u2026";
            break;
        case AgentSetup::Kind::oldPath:
            rows.mark = Mark::warning;
            rows.text = "Added, but with an old path";
            rows.detail = setup->text;
            rows.button = "Repair\u2026";
            rows.isRepair = true;
            break;
        case AgentSetup::Kind::cannotCheck:
            rows.mark = Mark::warning;
            rows.text = setup->text;
            break;
    }
    return rows;
}

Switches switches(const AgentConnection& connection) {
    const bool access = !connection.noAccess;
    return {access, access && connection.canChangeTasks, access && connection.canReadWorkLog, connection.noAccess};
}

std::vector<ActivityRow> activityRows(const AgentActivityList& log, const std::string& identity,
                                      Date now, const std::string& timeZone, const std::string& locale) {
    std::vector<ActivityRow> rows;
    for (const AgentActivityEntry& entry : log) {
        if (entry.identity != identity) continue;
        if (rows.size() == AgentActivityLog::shownLimit) break;
        rows.push_back({entry.id, sentence(entry), clock(entry.at, now, timeZone, locale), entry.undo.has_value(),
                        entry.undone});
    }
    return rows;
}

std::vector<MenuItem> connectMenu(const std::vector<AgentConnection>& connections,
                                  const std::function<bool(const AgentAppCatalog::Entry&)>& isInstalled) {
    std::vector<MenuItem> items;
    for (const AgentAppCatalog::Entry& entry : AgentAppCatalog::entries()) {
        if (entry.kind == AgentAppCatalog::Entry::Kind::application && !(isInstalled && isInstalled(entry))) continue;
        const bool listed = std::any_of(connections.begin(), connections.end(),
                                        [&entry](const AgentConnection& c) { return c.catalogID == entry.id; });
        items.push_back({entry.id, entry.name, listed});
    }
    return items;
}

ConnectSheet connectSheet(const AgentAppCatalog::Entry& entry, const std::string& helperPath,
                          const std::optional<std::string>& appPath, bool isListed, bool isRepair) {
    ConnectSheet sheet;
    sheet.title = (isRepair ? "Repair " : "Connect ") + entry.name;
    if (isRepair) {
        sheet.explanation = entry.name + " points to an old copy of Tarvik. This puts in the current one.";
    } else if (isListed) {
        sheet.explanation = entry.name + " is already in the list. Choose it there to change what it can do.";
    } else {
        sheet.asksRights = true;
        sheet.question = "What can " + entry.name + " do with your tasks?";
    }
    sheet.command = isRepair ? entry.repairCommand(helperPath, appPath) : entry.command(helperPath, appPath);
    if (sheet.command) {
        sheet.commandArguments = (isRepair ? entry.repairCommandArguments(helperPath, appPath)
                                           : entry.commandArguments(helperPath, appPath))
                                     .value_or(std::vector<std::vector<std::string>>{});
        sheet.note = "Then: " + entry.note;
    }
    sheet.mainButton = sheet.command ? "Done" : "Open in " + entry.name;
    return sheet;
}

std::string extensionCannotReach(const AgentAppCatalog::Entry& entry) {
    return entry.name + " starts Tarvik from " + std::string(AgentAppCatalog::extensionAppPath) + ". " +
           "Move this copy there, named Tarvik, to connect " + entry.name + ".";
}

std::string installLinkFailed(const AgentAppCatalog::Entry& entry) {
    return "Tarvik could not open " + entry.name + "'s install link.";
}

std::string notInstalled(const AgentAppCatalog::Entry& entry) { return entry.name + " is not installed."; }

std::string noExtensionBundle(const AgentAppCatalog::Entry& entry) {
    return "This copy of Tarvik has no Tarvik.mcpb, so it cannot open " + entry.name + ".";
}

}  // namespace tarvik::ConnectionsSettingsTab
