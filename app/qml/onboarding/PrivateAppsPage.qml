import QtQuick
import QtQuick.Controls
import QtQml.Models
import Tarvik

// Private apps: the installed ones the catalogue suggests, blocked one by one or all at once,
// any other app added, and blocked ones removed again.
Column {
    id: page
    // Each suggestion and blocked entry: bundleIdentifier, displayName.
    property var suggestions: []
    property var blocked: []
    // Running apps offered by "Add App…": displayName.
    property var running: []
    property var heights: ({ suggested: 0, blocked: 1, spare: 0 })
    property string blockAllLabel: ""
    signal blockAll()
    signal block(int index)
    signal unblock(int index)
    signal blockRunning(int index)
    signal chooseFromFiles()
    signal addMenuOpening()
    spacing: 14
    topPadding: 12
    bottomPadding: 12

    component AppRow: Item {
        id: appRow
        property string bundleIdentifier
        property string name
        property bool isFirst: false
        property string buttonText
        property string buttonLabel
        signal act()
        width: parent ? parent.width : 0
        height: 34
        Rectangle { visible: !appRow.isFirst; x: 36; width: parent.width - 36; height: 0.5; color: Style.separator }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            OnboardingAppIcon { bundleIdentifier: appRow.bundleIdentifier; appName: appRow.name; size: 24; Accessible.ignored: true }
            // Selectable, as every text of the window: a name too long for the row is clipped.
            SelectableText {
                objectName: "appName"
                width: appRow.width - 24 - 80 - 24
                anchors.verticalCenter: parent.verticalCenter
                clip: true
                text: appRow.name
                font: Style.font(13)
            }
            PillButton {
                objectName: "button"
                width: 80
                anchors.verticalCenter: parent.verticalCenter
                text: appRow.buttonText
                Accessible.name: appRow.buttonLabel
                ToolTip.text: appRow.buttonLabel
                ToolTip.visible: hovered
                ToolTip.delay: 700
                onClicked: appRow.act()
            }
        }
    }
    component Header: Item {
        id: header
        property string title
        property string count
        default property alias control: controlSlot.data
        width: parent ? parent.width : 0
        height: 36
        Row {
            x: 16; anchors.verticalCenter: parent.verticalCenter
            Accessible.role: Accessible.Heading
            Accessible.name: header.title + (header.count !== "" ? " \u00B7 " + header.count : "")
            // The row speaks as one heading; its two parts are only for the eye and to be copied.
            SelectableText { objectName: "headerTitle"; text: header.title; font: Style.font(13, Font.DemiBold); Accessible.ignored: true }
            SelectableText {
                visible: header.count !== ""
                text: " \u00B7 " + header.count
                font: Style.font(13, Font.DemiBold)
                color: Style.secondaryText
                Accessible.ignored: true
            }
        }
        Item { id: controlSlot; x: parent.width - 16 - 80; width: 80; height: parent.height }
    }

    OnboardingHeading {
        width: parent.width
        title: qsTr("Keep private apps private")
        line: qsTr("Tarvik never reads a blocked app.")
    }
    OnboardingCard {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 432
        height: cardColumn.implicitHeight
        cornerRadius: 10
        Column {
            id: cardColumn
            width: parent.width
            topPadding: 4
            bottomPadding: 12
            Column {
                objectName: "suggestedSection"
                visible: page.suggestions.length > 0
                width: parent.width
                Header {
                    title: qsTr("Suggested on this computer")
                    count: String(page.suggestions.length)
                    PillButton {
                        objectName: "blockAll"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 80
                        text: qsTr("Block All")
                        Accessible.name: page.blockAllLabel
                        ToolTip.text: page.blockAllLabel
                        ToolTip.visible: hovered
                        onClicked: page.blockAll()
                    }
                }
                BoundedRows {
                    objectName: "suggestedRows"
                    width: parent.width
                    height: page.heights.suggested * 34
                    Repeater {
                        model: page.suggestions
                        AppRow {
                            required property int index
                            required property var modelData
                            objectName: "suggestion" + index
                            bundleIdentifier: modelData.bundleIdentifier
                            name: modelData.displayName
                            isFirst: index === 0
                            buttonText: qsTr("Block")
                            buttonLabel: qsTr("Block ") + modelData.displayName
                            onAct: page.block(index)
                        }
                    }
                }
                Rectangle { x: 16; width: parent.width - 32; height: 0.5; color: Style.separator; Item { height: 4 } }
                Item { width: 1; height: 4 }
            }
            Header {
                title: qsTr("Blocked apps")
                PillButton {
                    id: addButton
                    objectName: "addApp"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 80
                    text: qsTr("Add App\u2026")
                    Accessible.role: Accessible.ButtonMenu
                    onClicked: addMenu.toggle(() => page.addMenuOpening())
                    // The settings' pull-down, ending with the button: in the window's colours
                    // with a divider that shows.
                    ButtonMenu {
                        id: addMenu
                        objectName: "addMenu"
                        alignsTrailing: true
                        Instantiator {
                            model: page.running
                            delegate: SettingsMenuItem {
                                required property int index
                                required property var modelData
                                text: modelData.displayName
                                // Closed first: blocking lists the running apps anew, and an
                                // entry rebuilt while its choice is delivered keeps the menu open.
                                onTriggered: { addMenu.close(); page.blockRunning(index) }
                            }
                            onObjectAdded: function (index, item) { addMenu.insertItem(index, item) }
                            onObjectRemoved: function (index, item) { addMenu.removeItem(item) }
                        }
                        SettingsMenuItem { objectName: "addMenuDivider"; kind: "divider" }
                        SettingsMenuItem { objectName: "chooseApplication"; text: qsTr("Choose from Applications\u2026"); onTriggered: page.chooseFromFiles() }
                    }
                }
            }
            SelectableText {
                objectName: "noneYet"
                visible: page.blocked.length === 0
                x: 52; height: 34
                verticalAlignment: TextEdit.AlignVCenter
                text: qsTr("None yet")
                font: Style.font(13)
                color: Style.secondaryText
            }
            BoundedRows {
                objectName: "blockedRows"
                visible: page.blocked.length > 0
                width: parent.width
                height: page.suggestions.length > 0 ? page.heights.blocked * 34 : Math.min(page.blocked.length, page.heights.blocked) * 34
                Repeater {
                    model: page.blocked
                    AppRow {
                        required property int index
                        required property var modelData
                        objectName: "blocked" + index
                        bundleIdentifier: modelData.bundleIdentifier
                        name: modelData.displayName
                        isFirst: index === 0
                        buttonText: qsTr("Remove")
                        buttonLabel: qsTr("Remove ") + modelData.displayName + qsTr(" from blocked apps")
                        onAct: page.unblock(index)
                    }
                }
            }
            SelectableText {
                objectName: "alwaysBlockedLine"
                x: 16; topPadding: 8
                text: qsTr("Password managers are always blocked.")
                font: Style.font(11.5)
                color: Style.secondaryText
            }
            Item { width: 1; height: page.heights.spare * 34 }
        }
    }
}
