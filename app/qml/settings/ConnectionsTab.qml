import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// The Connections tab: the agent applications connected to Tarvik in a sidebar with their state,
// the chosen one's access pane, and the menu that connects more (a catalogue application through
// its connect sheet, any other through ready-made snippets). It draws what the host gives it.
Item {
    id: tab
    // [{ identity, displayName, icon, line: { text, isWarning } }] in stored order.
    property var connections: []
    // The pane of the chosen connection (see AgentAccessPane), for `selection`.
    property var chosen: ({})
    property string selection: ""
    // [{ entryID, title, icon, isChecked }]
    property var menu: []
    property bool canConnect: true
    property string problem: ""
    // The open sheet: "" none, "app", "repair" or "other"; its entry and model.
    property string sheet: ""
    property string sheetEntry: ""
    property var sheetModel: ({})
    property string runOutput: ""
    property bool running: false
    property var otherApps: []
    property var snippetsFor: function (appID) { return [] }
    property var undoHandler: function (id) { return false }

    signal choose(string identity)
    signal openSheet(string kind, string entryID)
    signal closeSheet()
    signal connectEntry(string entryID, bool canChangeTasks, bool canReadWorkLog)
    signal runCommand(string entryID, bool isRepair)
    signal setChangeTasks(string identity, bool value)
    signal setReadWorkLog(string identity, bool value)
    signal setNoAccess(string identity, bool value)
    signal removeConnection(string identity)

    implicitWidth: 620
    implicitHeight: 520
    // The connect menu and the sheets' pop-ups take the window's light or dark colours.
    palette: Style.controls

    component ConnectMenu: PillButton {
        objectName: "connectMenu"
        text: "Connect an App \u25be"
        enabled: tab.canConnect
        // The tab shows this button in more than one place: the menu opens from the one pressed.
        onClicked: connectPopup.toggle(null, this)
    }
    component MoveWarning: RowLayout {
        spacing: 8
        SymbolIcon { Layout.preferredWidth: size; Layout.preferredHeight: size; symbol: "exclamationmark.triangle.fill"; color: Style.warningLabel; size: 14 }
        SelectableText {
            objectName: "moveWarning"
            Layout.fillWidth: true
            text: "Tarvik's helper tarvik-mcp is not installed beside it, so apps cannot connect."
            font: Style.font(12.5)
            wrapMode: TextEdit.Wrap
        }
    }

    // One entry per catalogue application, a separator, then "Other MCP App…". A Repeater would
    // add the rebuilt entries after the fixed ones each time the list changes, so the entries are
    // put in their place by hand. Every entry keeps a column for the check mark, so a connected
    // application's name lines up with the others.
    component ConnectMenuItem: MenuItem {
        id: entry
        property bool isChecked: false
        Accessible.checkable: isChecked
        Accessible.checked: isChecked
        contentItem: RowLayout {
            spacing: 6
            Item {
                implicitWidth: 14
                implicitHeight: 14
                SymbolIcon {
                    objectName: "checkMark"
                    anchors.centerIn: parent
                    visible: entry.isChecked
                    symbol: "checkmark"
                    size: 12
                    color: entry.highlighted ? Style.white : Style.primaryText
                }
            }
            Item {
                implicitWidth: 16
                implicitHeight: 16
                Image {
                    anchors.fill: parent
                    visible: source != ""
                    source: entry.icon.source
                    sourceSize: Qt.size(32, 32)
                    smooth: true
                }
            }
            Text {
                objectName: "label"
                Layout.fillWidth: true
                text: entry.text
                font: Style.bodyFont
                color: entry.highlighted ? Style.white : Style.primaryText
            }
        }
        background: Rectangle { radius: 4; color: entry.highlighted ? Style.accentSolid : "transparent" }
    }
    // A chosen entry closes the menu before its sheet opens: opening a sheet republishes the
    // entries, and an entry rebuilt while its choice is delivered would leave the menu open.
    function chooseFromMenu(kind, entryID) {
        connectPopup.close()
        tab.openSheet(kind, entryID)
    }
    // Opened with its button as its parent, which the button's press is left to.
    ButtonMenu {
        id: connectPopup
        objectName: "connectPopup"
        Instantiator {
            model: tab.menu
            delegate: ConnectMenuItem {
                required property var modelData
                objectName: "entry-" + modelData.entryID
                text: modelData.title
                isChecked: modelData.isChecked
                icon.source: modelData.icon || ""
                onTriggered: tab.chooseFromMenu("app", modelData.entryID)
            }
            onObjectAdded: (index, item) => connectPopup.insertItem(index, item)
            onObjectRemoved: (index, item) => connectPopup.removeItem(item)
        }
        MenuDivider {}
        ConnectMenuItem {
            objectName: "otherApp"
            text: "Other MCP App\u2026"
            onTriggered: tab.chooseFromMenu("other", "")
        }
    }

    // No connection yet.
    ColumnLayout {
        objectName: "emptyState"
        visible: tab.connections.length === 0
        anchors.fill: parent
        spacing: 0
        Rectangle {
            visible: !tab.canConnect
            Layout.fillWidth: true
            Layout.margins: 20
            Layout.bottomMargin: 0
            implicitHeight: emptyWarning.implicitHeight + 24
            radius: 8
            color: Style.alpha(Style.primaryText, 0.04)
            MoveWarning { id: emptyWarning; x: 12; y: 12; width: parent.width - 24 }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ColumnLayout {
                anchors.horizontalCenter: parent.horizontalCenter
                y: Math.max(0, (parent.height - implicitHeight) / 2 - parent.height * 0.15)
                width: parent.width - 80
                spacing: 8
                SymbolIcon {
                    Layout.preferredWidth: size
                    Layout.preferredHeight: size
                    Layout.alignment: Qt.AlignHCenter
                    Layout.bottomMargin: 4
                    symbol: "powerplug"
                    size: 34
                    color: Style.secondaryText
                }
                SelectableText {
                    objectName: "emptyTitle"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Connect an app"
                    font: Style.font(15, Font.DemiBold)
                    Accessible.role: Accessible.Heading
                }
                SelectableText {
                    objectName: "emptyLine"
                    Layout.fillWidth: true
                    horizontalAlignment: TextEdit.AlignHCenter
                    text: "Connect apps to Tarvik through MCP. Most AI apps support it."
                    font: Style.font(12)
                    color: Style.secondaryText
                    wrapMode: TextEdit.Wrap
                }
                ConnectMenu { Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 8 }
                SelectableText {
                    objectName: "emptyProblem"
                    visible: tab.problem !== ""
                    Layout.fillWidth: true
                    horizontalAlignment: TextEdit.AlignHCenter
                    text: tab.problem
                    font: Style.font(12)
                    color: Style.red
                    wrapMode: TextEdit.Wrap
                }
            }
        }
    }

    // The list and the chosen connection's pane.
    RowLayout {
        objectName: "list"
        visible: tab.connections.length > 0
        anchors.fill: parent
        spacing: 0
        ColumnLayout {
            Layout.preferredWidth: 210
            Layout.maximumWidth: 210
            Layout.fillHeight: true
            spacing: 0
            SelectableText {
                objectName: "appsHeading"
                Layout.leftMargin: 12
                Layout.topMargin: 10
                text: "Apps"
                font: Style.font(11, Font.DemiBold)
                color: Style.secondaryText
                Accessible.role: Accessible.Heading
            }
            ListView {
                id: sidebar
                objectName: "sidebar"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: tab.connections
                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    objectName: "sidebar-" + index
                    width: sidebar.width
                    topPadding: 2
                    bottomPadding: 2
                    // The chosen connection: the one picked, or the first until one is.
                    highlighted: modelData.identity === tab.chosen.identity
                    onClicked: tab.choose(modelData.identity)
                    Accessible.name: modelData.displayName + ", " + modelData.line.text
                    contentItem: RowLayout {
                        spacing: 8
                        AgentAppIconView { source: modelData.icon || ""; size: 22 }
                        ColumnLayout {
                            spacing: 1
                            Layout.fillWidth: true
                            Text {
                                Layout.fillWidth: true
                                text: modelData.displayName
                                font: Style.font(13)
                                color: Style.primaryText
                                elide: Text.ElideRight
                            }
                            Text {
                                objectName: "line"
                                Layout.fillWidth: true
                                text: modelData.line.text
                                font: Style.font(11)
                                color: modelData.line.isWarning ? Style.warningLabel : Style.secondaryText
                                elide: Text.ElideRight
                            }
                        }
                    }
                    background: Rectangle {
                        color: parent.highlighted ? Style.accentSurface : "transparent"
                        radius: 6
                    }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: 12
                spacing: 8
                ConnectMenu {}
                SelectableText {
                    objectName: "listLine"
                    Layout.fillWidth: true
                    text: "Connect apps to Tarvik through MCP. Most AI apps support it."
                    font: Style.font(11)
                    color: Style.secondaryText
                    wrapMode: TextEdit.Wrap
                }
                MoveWarning { visible: !tab.canConnect; Layout.fillWidth: true }
                SelectableText {
                    objectName: "listProblem"
                    visible: tab.problem !== ""
                    Layout.fillWidth: true
                    text: tab.problem
                    font: Style.font(12)
                    color: Style.red
                    wrapMode: TextEdit.Wrap
                }
            }
        }
        Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: Style.separator }
        Flickable {
            id: paneScroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 0
            clip: true
            contentWidth: width
            contentHeight: accessPane.implicitHeight + 24
            boundsBehavior: Flickable.StopAtBounds
            // Another connection's pane starts at its top.
            readonly property string shownIdentity: tab.chosen.identity || ""
            onShownIdentityChanged: contentY = 0
            ScrollBar.vertical: ScrollBar {}
            AgentAccessPane {
                id: accessPane
                objectName: "accessPane"
                x: 16
                y: 12
                width: paneScroller.width - 32
                connection: tab.chosen
                undoHandler: tab.undoHandler
                onSetChangeTasks: value => tab.setChangeTasks(tab.chosen.identity, value)
                onSetReadWorkLog: value => tab.setReadWorkLog(tab.chosen.identity, value)
                onSetNoAccess: value => tab.setNoAccess(tab.chosen.identity, value)
                onSetUp: tab.openSheet("app", tab.chosen.catalogID || "")
                onRepair: tab.openSheet("repair", tab.chosen.catalogID || "")
                onRemove: tab.removeConnection(tab.chosen.identity)
            }
        }
    }

    // A sheet comes down from the top of the tab, below the window's tab bar, as tall as its
    // content. Where the tab is too short it rises over the tab bar, which it blocks anyway; where
    // the window too is too short, the sheet's content scrolls above its buttons.
    Popup {
        id: sheetPopup
        objectName: "sheet"
        parent: Overlay.overlay
        visible: tab.sheet !== ""
        modal: true
        focus: true
        readonly property real margin: 6
        readonly property real room: parent ? parent.height - 2 * margin : tab.height
        // The tab's top in the window, taken as the sheet opens.
        property real tabTop: 0
        onAboutToShow: tabTop = tab.mapToItem(parent, 0, 0).y
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: Math.max(margin, Math.min(tabTop, margin + room - height))
        height: Math.min(implicitHeight, room)
        padding: 0
        closePolicy: Popup.CloseOnEscape
        onClosed: if (tab.sheet !== "") tab.closeSheet()
        background: Rectangle { color: Style.windowBackground; radius: 10; border.color: Style.separator }
        contentItem: Loader {
            id: sheetLoader
            // The sheet has the keyboard: Return is its main button, Escape its Cancel.
            focus: true
            sourceComponent: tab.sheet === "other" ? otherSheet : (tab.sheet !== "" ? connectSheet : null)
        }
    }
    Component {
        id: connectSheet
        AgentConnectSheet {
            objectName: "connectSheet"
            focus: true
            model: tab.sheetModel
            runOutput: tab.runOutput
            running: tab.running
            onConnect: (change, read) => tab.connectEntry(tab.sheetEntry, change, read)
            onRun: tab.runCommand(tab.sheetEntry, tab.sheet === "repair")
            onCancel: tab.closeSheet()
        }
    }
    Component {
        id: otherSheet
        OtherAgentAppSheet {
            objectName: "otherSheet"
            focus: true
            apps: tab.otherApps
            snippetsFor: tab.snippetsFor
            onDone: tab.closeSheet()
        }
    }
}
