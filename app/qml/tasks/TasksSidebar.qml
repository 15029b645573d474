import QtQuick
import QtQuick.Controls
import Tarvik

// The task window's sidebar: Home, the areas with their tracks, the tracks in no area, and the
// shelves, each with its count; one selection, bound to the page the list shows.
Rectangle {
    id: sidebar
    property var tasks: null
    color: Style.pick(Qt.rgba(0.92, 0.92, 0.93, 1), Qt.rgba(0.17, 0.17, 0.18, 1))
    Accessible.role: Accessible.List
    Accessible.name: qsTr("Sidebar")
    // An area opens and closes with the motion of a spring of response 0.2 s and damping 0.85,
    // which an ease-out cubic of 250 ms follows to within a few hundredths.
    readonly property int springMilliseconds: Style.duration(250)
    // The page shown, held here: the task list announces its page at every change (a count that
    // moved), and each line comparing with the list's own key read it again, though it rarely
    // differs.
    readonly property string selectedKey: tasks ? tasks.selectionKey : ""

    ListView {
        id: list
        objectName: "sidebarList"
        anchors.fill: parent
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        clip: true
        model: sidebar.tasks ? sidebar.tasks.sidebar : null
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        focus: true
        ScrollBar.vertical: ScrollBar {}
        // Return on a selected workstream track starts renaming it.
        Keys.onReturnPressed: event => { event.accepted = sidebar.tasks && sidebar.tasks.renameSelectedTrack() }
        Keys.onUpPressed: sidebar.step(-1)
        Keys.onDownPressed: sidebar.step(1)

        // An opened area's tracks fade in and push the lines below down; a closed one's fade out
        // as the lines below rise. A line caught mid-fade by another change ends wholly shown.
        add: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: sidebar.springMilliseconds; easing.type: Easing.OutCubic }
        }
        remove: Transition {
            NumberAnimation { property: "opacity"; to: 0; duration: sidebar.springMilliseconds; easing.type: Easing.OutCubic }
        }
        displaced: Transition {
            NumberAnimation { property: "y"; duration: sidebar.springMilliseconds; easing.type: Easing.OutCubic }
            NumberAnimation { property: "opacity"; to: 1; duration: sidebar.springMilliseconds; easing.type: Easing.OutCubic }
        }

        delegate: Item {
            id: line
            required property int index
            required property string lineKey
            required property string kind
            required property string title
            required property int count
            required property string symbol
            required property string tint
            required property bool dimmed
            required property string selectionKey
            required property bool isOpen
            required property string renameKey
            required property string fieldLabel
            required property bool hasOwnName
            readonly property bool selectable: selectionKey !== ""
            readonly property bool selected: selectable && sidebar.selectedKey === selectionKey
            readonly property bool header: kind === "sectionHeader" || kind === "areaHeader"

            objectName: "sidebar:" + lineKey
            width: ListView.view.width
            // An untitled section header is only the gap that starts a section.
            height: kind === "sectionHeader" ? (title === "" ? 12 : 28)
                  : kind === "areaHeader" ? Math.max(28, nameLoader.implicitHeight + 10)
                  : Math.max(28, nameLoader.implicitHeight + 8)
            Accessible.ignored: kind === "sectionHeader" && title === ""
            Accessible.role: selectable ? Accessible.ListItem : Accessible.Heading
            Accessible.name: title
            Accessible.selectable: selectable
            Accessible.selected: selected
            Accessible.onPressAction: if (selectable) sidebar.tasks.select(selectionKey)

            Rectangle {
                x: 10
                width: parent.width - 20
                height: parent.height - 2
                anchors.verticalCenter: parent.verticalCenter
                radius: 6
                visible: line.selected
                color: Style.alpha(Style.primaryText, 0.1)
            }
            TapHandler {
                enabled: line.selectable
                onTapped: { sidebar.tasks.select(line.selectionKey); list.forceActiveFocus() }
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: eventPoint => sidebar.showMenu(line, eventPoint.position.x, eventPoint.position.y)
            }

            Row {
                id: lead
                x: line.kind === "areaHeader" ? 12 : line.kind === "sectionHeader" ? 20 : 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: line.kind === "track" ? 9 : 7
                SidebarDisclosureButton {
                    visible: line.kind === "areaHeader"
                    anchors.verticalCenter: parent.verticalCenter
                    isOpen: line.isOpen
                    name: line.title
                    onClicked: sidebar.tasks.setAreaOpen(line.lineKey.substring(5), !line.isOpen)
                }
                SymbolIcon {
                    visible: line.symbol !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: line.symbol
                    size: 14
                    color: line.kind === "home" ? Style.blue : Style.secondaryText
                }
                TaskDot {
                    objectName: "dot"
                    visible: line.kind === "track"
                    anchors.verticalCenter: parent.verticalCenter
                    diameter: 8
                    color: Style.tintColor(line.tint)
                    opacity: line.dimmed ? 0.55 : 1
                }
            }
            Loader {
                id: nameLoader
                objectName: "name"
                anchors.left: lead.right
                anchors.leftMargin: line.kind === "sectionHeader" ? -lead.width : line.kind === "areaHeader" ? 2
                                  : line.kind === "track" ? 9 : 8
                anchors.right: parent.right
                anchors.rightMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: line.renameKey !== "" ? editableName : plainName
            }
            Component {
                id: plainName
                Item {
                    implicitHeight: 18
                    Text {
                        anchors.left: parent.left
                        anchors.right: badge.left
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        text: line.title
                        elide: Text.ElideRight
                        font: line.kind === "sectionHeader" ? Style.font(11, Font.DemiBold) : Style.bodyFont
                        color: line.kind === "sectionHeader" || line.dimmed ? Style.secondaryText : Style.primaryText
                    }
                    SidebarCount {
                        id: badge
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: line.count >= 0
                        count: Math.max(line.count, 0)
                    }
                }
            }
            Component {
                id: editableName
                SidebarName {
                    name: line.title
                    font: line.kind === "areaHeader" ? Style.font(11, Font.DemiBold) : Style.bodyFont
                    fieldLabel: line.fieldLabel
                    count: line.count
                    isEditing: sidebar.tasks && sidebar.tasks.renaming === line.renameKey
                    endEdit: function (text, keepingOpen) {
                        return sidebar.tasks.endNameEdit(line.renameKey, line.title, text, keepingOpen)
                    }
                    onStartEditing: sidebar.tasks.renaming = line.renameKey
                    onStopEditing: if (sidebar.tasks.renaming === line.renameKey) sidebar.tasks.renaming = ""
                    onReturnFocus: list.forceActiveFocus()
                }
            }
        }
    }

    // Up and down move the selection over the selectable lines.
    function step(direction) {
        if (!tasks) return
        const model = tasks.sidebar
        let current = -1
        for (let i = 0; i < list.count; ++i) {
            const item = list.itemAtIndex(i)
            if (item && item.selected) current = i
        }
        for (let i = current + direction; i >= 0 && i < list.count; i += direction) {
            const item = list.itemAtIndex(i)
            if (item && item.selectable) {
                tasks.select(item.selectionKey)
                list.positionViewAtIndex(i, ListView.Contain)
                return
            }
        }
    }

    property Item menuLine: null
    readonly property alias areaMenu: areaMenu
    readonly property alias trackMenu: trackMenu
    function showMenu(line, x, y) {
        menuLine = line
        if (line.kind === "areaHeader") {
            areaMenu.popup(line, x, y)
        } else if (line.kind === "track" && line.renameKey !== "") {
            trackMenu.popup(line, x, y)
        }
    }
    Menu {
        id: areaMenu
        MenuItem { text: qsTr("Rename"); onTriggered: sidebar.tasks.renaming = sidebar.menuLine.renameKey }
        MenuItem {
            text: sidebar.menuLine && sidebar.menuLine.isOpen ? qsTr("Collapse") : qsTr("Expand")
            onTriggered: sidebar.tasks.setAreaOpen(sidebar.menuLine.lineKey.substring(5), !sidebar.menuLine.isOpen)
        }
    }
    Menu {
        id: trackMenu
        MenuItem { text: qsTr("Rename"); onTriggered: sidebar.tasks.renaming = sidebar.menuLine.renameKey }
        MenuItem {
            text: qsTr("Use Tarvik's Name")
            visible: sidebar.menuLine !== null && sidebar.menuLine.hasOwnName
            height: visible ? implicitHeight : 0
            onTriggered: sidebar.tasks.useTarviksName(sidebar.menuLine.renameKey.substring(6))
        }
    }
}
