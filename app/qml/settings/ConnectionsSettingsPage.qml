import QtQuick
import Tarvik

// The Connections tab in the settings window, bound to its controller.
ConnectionsTab {
    id: page
    // A ConnectionsSettingsController.
    required property var host
    objectName: "connectionsTab"
    connections: host.connections
    chosen: host.chosen
    selection: host.selection
    menu: host.menu
    canConnect: host.canConnect
    problem: host.problem
    sheet: host.sheet
    sheetEntry: host.sheetEntry
    sheetModel: host.sheetModel
    runOutput: host.runOutput
    running: host.running
    otherApps: host.otherApps
    snippetsFor: function (appID) { return page.host.snippetsFor(appID) }
    undoHandler: function (id) { return page.host.undo(id) }
    onChoose: identity => host.choose(identity)
    onOpenSheet: (kind, entryID) => host.openSheet(kind, entryID)
    onCloseSheet: host.closeSheet()
    onConnectEntry: (entryID, canChangeTasks, canReadWorkLog) => host.connectEntry(entryID, canChangeTasks, canReadWorkLog)
    onRunCommand: (entryID, isRepair) => host.runCommand(entryID, isRepair)
    onSetChangeTasks: (identity, value) => host.setChangeTasks(identity, value)
    onSetReadWorkLog: (identity, value) => host.setReadWorkLog(identity, value)
    onSetNoAccess: (identity, value) => host.setNoAccess(identity, value)
    onRemoveConnection: identity => host.removeConnection(identity)
}
