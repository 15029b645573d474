import QtQuick
import QtQuick.Controls
import Tarvik

// The tool bar across the task window: the sidebar toggle, the title and the page's subtitle,
// "Updates every 10 min" on the home page, the pet mark and the conversation search while the
// chat column is open, Settings and the chat toggle; on a desktop without the tray item, the
// application's menu, which holds Quit.
Rectangle {
    id: bar
    property var controller: null
    property bool sidebarShown: true
    signal toggleSidebar()
    readonly property bool columnOpen: controller && controller.chatColumn.isOpen

    implicitHeight: 52
    color: Style.pick(Qt.rgba(0.96, 0.96, 0.96, 1), Qt.rgba(0.21, 0.21, 0.22, 1))
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Style.separator }

    Row {
        id: leading
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        ToolbarButton {
            objectName: "sidebarToggle"
            symbol: "sidebar.left"
            help: bar.sidebarShown ? qsTr("Hide Sidebar") : qsTr("Show Sidebar")
            onClicked: bar.toggleSidebar()
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text {
                text: bar.controller ? bar.controller.title : ""
                font: Style.font(15, Font.Bold)
                color: Style.primaryText
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                visible: text !== ""
                text: bar.controller ? bar.controller.subtitle : ""
                font: Style.font(11)
                color: Style.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    // Over the task list: just before the chat column's edge while the column is open.
    UpdatesCadencePill {
        objectName: "updatesCadence"
        visible: bar.controller && bar.controller.homeShown
        anchors.verticalCenter: parent.verticalCenter
        x: (bar.columnOpen ? bar.width - bar.controller.chatColumnWidth - 12 : trailing.x - 10) - width
    }
    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        // The pet mark and the conversation search exist only while the chat column is open.
        Loader {
            active: bar.columnOpen
            visible: active
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: Row {
                spacing: 10
                Item {
                    objectName: "chatPetMark"
                    width: 20
                    height: 20
                    anchors.verticalCenter: parent.verticalCenter
                    TarvikPetView {
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        mood: bar.controller ? bar.controller.petMood : "content"
                    }
                }
                TextField {
                    objectName: "searchConversation"
                    width: 180
                    anchors.verticalCenter: parent.verticalCenter
                    placeholderText: qsTr("Search conversation")
                    font: Style.font(13)
                    // The window's own light or dark colours, whatever the style's palette says.
                    color: Style.primaryText
                    placeholderTextColor: Style.placeholderText
                    background: Rectangle {
                        implicitHeight: 24
                        radius: 6
                        color: Style.textBackground
                        border.width: 1
                        border.color: Style.separator
                    }
                    text: bar.controller ? bar.controller.chatColumn.searchQuery : ""
                    onTextEdited: bar.controller.chatColumn.searchQuery = text
                    Accessible.name: qsTr("Search")
                    ToolTip.visible: hovered
                    ToolTip.delay: 700
                    ToolTip.text: qsTr("Search conversation")
                }
            }
        }
        ToolbarButton {
            objectName: "openSettings"
            symbol: "gearshape"
            label: qsTr("Settings")
            help: qsTr("Open settings")
            onClicked: bar.controller.openSettings()
        }
        ToolbarButton {
            objectName: "toggleChat"
            symbol: "bubble.left.and.bubble.right"
            label: qsTr("Chat")
            help: bar.controller ? bar.controller.chatToggleTooltip : ""
            checked: bar.columnOpen
            onClicked: bar.controller.toggleChat()
        }
        // Where the tray's menu is missing, Quit is here, where a desktop's own windows keep it.
        ToolbarButton {
            id: menuButton
            objectName: "applicationMenu"
            visible: !AppCommands.hasTray
            symbol: "line.3.horizontal"
            label: qsTr("Main Menu")
            help: qsTr("Main menu")
            checked: applicationMenu.visible
            menuOpen: applicationMenu.visible
            onClicked: applicationMenu.visible ? applicationMenu.close()
                                               : applicationMenu.popup(menuButton, menuButton.width - applicationMenu.width, menuButton.height + 4)
            TaskRowMenu {
                id: applicationMenu
                objectName: "applicationMenuPopup"
                // A press on the button is left to the button, which closes it: closed by the
                // press first, the click would open it again.
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                items: [{ text: qsTr("Tarvik Help"), action: "help" }, { divider: true },
                        { text: qsTr("Quit Tarvik"), action: "quit" }]
                onChosen: (action) => action === "quit" ? AppCommands.quit() : AppCommands.openHelp()
            }
        }
    }
}
