import QtQuick
import Tarvik

// The desktop's accessibility as it is on Linux: one switch for every app, which Tarvik sets
// itself, drawn off. There is no list of apps to turn on one by one.
Item {
    id: sketch
    property string paneName: "Accessibility"
    readonly property color windowBar: Style.pick(Qt.rgba(0.96, 0.96, 0.97, 1), Qt.rgba(0.25, 0.25, 0.27, 1))
    width: 470
    height: 236
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("The desktop's accessibility, one switch for every app, is off.")

    component Switch: Rectangle {
        property bool isOn: false
        width: 32; height: 18; radius: 9
        color: isOn ? Style.accentSolid : Style.quaternaryText
        Rectangle { x: parent.isOn ? parent.width - width - 1 : 1; y: 1; width: 16; height: 16; radius: 8; color: "white" }
    }
    SoftShadow { anchors.fill: parent; radius: 10; blur: 13; offsetY: 10; strength: 0.13 }
    Rectangle {
        anchors.fill: parent
        radius: 10
        clip: true
        color: sketch.windowBar
        border.width: 0.5
        border.color: Style.setupCardStroke
        Rectangle {
            id: sidebar
            width: 146; height: parent.height
            radius: 10
            color: Style.sketchBar
            // Square on its inner edge; the window's rounded corners stay round.
            Rectangle { x: parent.width - 10; width: 10; height: parent.height; color: Style.sketchBar }
            Column {
                x: 8; y: 8
                width: parent.width - 16
                spacing: 2
                Rectangle {
                    width: parent.width; height: 20; radius: 5
                    color: Style.sketchLine
                    Text { x: 6; anchors.verticalCenter: parent.verticalCenter; text: qsTr("Search"); font: Style.font(10.5); color: Style.tertiaryText }
                }
                Item { width: 1; height: 5 }
                Repeater {
                    model: [["Wi\u2011Fi", Style.blue], ["Bluetooth", Style.blue], ["Notifications", Style.red],
                            ["Privacy", Style.blue], [sketch.paneName, Style.blue]]
                    Rectangle {
                        required property var modelData
                        readonly property bool selected: modelData[0] === sketch.paneName
                        width: parent.width; height: 20; radius: 5
                        color: selected ? Style.accentSolid : "transparent"
                        Row {
                            x: 7; anchors.verticalCenter: parent.verticalCenter; spacing: 5
                            Rectangle { width: 12; height: 12; radius: 3; color: modelData[1] }
                            Text { text: modelData[0]; font: Style.font(10.5); color: parent.parent.selected ? "white" : Style.primaryText }
                        }
                    }
                }
            }
        }
        Column {
            x: sidebar.width + 12; y: 9
            width: parent.width - sidebar.width - 24
            spacing: 6
            Row {
                spacing: 4
                SymbolIcon { anchors.verticalCenter: parent.verticalCenter; symbol: "chevron.left"; size: 10; color: Style.secondaryText }
                Text { text: sketch.paneName; font: Style.font(13, Font.Bold); color: Style.primaryText }
            }
            Text { text: qsTr("Let assistive technology read what is on screen."); font: Style.font(10.5); color: Style.secondaryText }
            OnboardingCard {
                id: appCard
                width: parent.width; height: 72.5
                cornerRadius: 10
                Rectangle {
                    width: parent.width; height: 36; radius: 10
                    color: Style.accentSurface
                    border.width: 2
                    border.color: Style.accentLabel
                    Row {
                        x: 10; anchors.verticalCenter: parent.verticalCenter; spacing: 8
                        SymbolIcon { anchors.verticalCenter: parent.verticalCenter; symbol: "accessibility"; size: 18; color: Style.accentLabel }
                        Text { width: appCard.width - 20 - 18 - 32 - 16; anchors.verticalCenter: parent.verticalCenter; text: qsTr("Every app"); font: Style.font(12); color: Style.primaryText }
                        Switch { isOn: false; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
                Rectangle { x: 38; y: 36; width: parent.width - 38; height: 0.5; color: Style.separator }
                Row {
                    x: 10; y: 36.5; height: 36; spacing: 8
                    TarvikTile { anchors.verticalCenter: parent.verticalCenter; size: 20 }
                    Text { anchors.verticalCenter: parent.verticalCenter; text: qsTr("Tarvik, Orca and other readers use it"); font: Style.font(11); color: Style.secondaryText }
                }
            }
        }
    }
}
