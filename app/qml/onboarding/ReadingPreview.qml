import QtQuick
import Tarvik

// What Tarvik reads in a window and what it leaves alone, on a sketched browser window in front
// of a private window.
Item {
    id: well
    readonly property color wellTop: Style.pick(Qt.rgba(0.89, 0.90, 0.94, 1), Qt.rgba(0.20, 0.20, 0.23, 1))
    readonly property color wellBottom: Style.pick(Qt.rgba(0.93, 0.91, 0.91, 1), Qt.rgba(0.23, 0.21, 0.22, 1))
    readonly property color windowBar: Style.pick(Qt.rgba(0.96, 0.96, 0.97, 1), Qt.rgba(0.25, 0.25, 0.27, 1))
    readonly property color privateWindow: Style.pick(Qt.rgba(0.17, 0.17, 0.18, 1), Qt.rgba(0.07, 0.07, 0.08, 1))
    width: 472
    height: 212
    DiagonalFill { anchors.fill: parent; radius: 10; from: well.wellTop; to: well.wellBottom }
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Tarvik reads a window's text, skips password fields and recognized private windows, and does not read photos.")

    component Lights: Row {
        property real diameter: 9
        property var colors: [Qt.rgba(1, 0.37, 0.34, 1), Qt.rgba(1, 0.74, 0.18, 1), Qt.rgba(0.86, 0.86, 0.88, 1)]
        spacing: diameter * 2 / 3
        Repeater { model: parent.colors; Rectangle { required property color modelData; width: diameter; height: diameter; radius: diameter / 2; color: modelData } }
    }
    component Callout: Text { property bool isRead: false; font: Style.font(11, Font.Medium); color: isRead ? Style.accentLabel : Style.alpha(Style.primaryText, 0.8); height: 14; verticalAlignment: Text.AlignVCenter }
    component Tick: Rectangle { property bool isRead: false; height: 1; color: isRead ? Style.accentLabel : Style.secondaryText }

    SoftShadow { x: 186; y: 22; width: 220; height: 104; radius: 10; blur: 9; offsetY: 6; strength: 0.14 }
    Rectangle {
        x: 186; y: 22; width: 220; height: 104
        radius: 10
        color: well.privateWindow
        Row {
            x: 9; height: 22; spacing: 6
            Lights { anchors.verticalCenter: parent.verticalCenter; diameter: 8; colors: [Qt.rgba(1, 1, 1, 0.22), Qt.rgba(1, 1, 1, 0.22), Qt.rgba(1, 1, 1, 0.22)] }
            SymbolIcon { anchors.verticalCenter: parent.verticalCenter; symbol: "eye.slash"; size: 10; color: Qt.rgba(1, 1, 1, 0.55) }
            Text { anchors.verticalCenter: parent.verticalCenter; text: qsTr("Private"); font: Style.font(11); color: Qt.rgba(1, 1, 1, 0.55) }
        }
    }
    SoftShadow { x: browser.x; y: browser.y; width: browser.width; height: browser.height; radius: 10; blur: 14; offsetY: 10; strength: 0.12 }
    Rectangle {
        id: browser
        x: 96; y: 50; width: 280; height: 140
        radius: 10
        clip: true
        color: Style.setupCard
        border.width: 0.5
        border.color: Style.setupCardStroke
        Rectangle {
            width: parent.width; height: 24
            color: well.windowBar
            Lights { x: 11; anchors.verticalCenter: parent.verticalCenter }
            Text { anchors.centerIn: parent; text: "Firefox"; font: Style.font(12, Font.Medium); color: Style.secondaryText }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; color: Style.setupCardStroke }
        }
        Rectangle {
            x: 12; y: 36; width: 144; height: 42
            radius: 6
            color: Style.alpha(Style.accentLabel, 0.09)
            Column {
                x: 8; anchors.verticalCenter: parent.verticalCenter
                Text { text: qsTr("Passport slot"); font: Style.font(12, Font.Medium); color: Style.primaryText }
                Text { text: qsTr("Friday at 10 am"); font: Style.font(11); color: Style.secondaryText }
            }
        }
        Column {
            x: 12; y: 88
            opacity: 0.42
            spacing: 4
            Text { text: qsTr("Password"); font: Style.font(11); color: Style.secondaryText }
            Rectangle {
                width: 144; height: 20; radius: 5
                color: "transparent"
                border.width: 1
                border.color: Style.secondaryText
                Text { x: 8; anchors.verticalCenter: parent.verticalCenter; text: "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"; font.family: Style.fontFamily; font.pointSize: Style.points(9); font.letterSpacing: 2; color: Style.secondaryText }
            }
        }
        Item {
            x: 168; y: 36; width: 100; height: 92
            opacity: 0.42
            clip: true
            Rectangle { anchors.fill: parent; radius: 6; color: Qt.rgba(0.78, 0.78, 0.78, 1) }
            Rectangle { x: 68; y: 16; width: 20; height: 20; radius: 10; color: Qt.rgba(0.88, 0.88, 0.88, 1) }
            Rectangle { x: -20; y: 50; width: 90; height: 90; radius: 45; color: Qt.rgba(0.62, 0.62, 0.62, 1) }
            Rectangle { x: 40; y: 62; width: 100; height: 80; radius: 40; color: Qt.rgba(0.5, 0.5, 0.5, 1) }
        }
    }
    Callout { isRead: true; text: qsTr("Read"); x: 82 - width; y: 100 }
    Tick { isRead: true; x: 86; y: 107; width: 22 }
    Callout { text: qsTr("Skipped"); x: 82 - width; y: 161 }
    Tick { x: 86; y: 168; width: 22 }
    Tick { x: 364; y: 132; width: 26 }
    Callout { text: qsTr("Not read"); x: 394; y: 125 }
    Tick { x: 406; y: 33; width: 10 }
    Callout { text: qsTr("Skipped"); x: 419; y: 26 }
    // The well's inner edge, over everything in it.
    Rectangle { anchors.fill: parent; radius: 10; color: "transparent"; border.width: 0.5; border.color: Style.setupCardStroke }
}
