import QtQuick
import QtQuick.Controls
import Tarvik

// The last page: where Tarvik lives and open at login, or what is still missing.
Column {
    id: page
    property bool canFinish: false
    // Each: id, title, detail.
    property var items: []
    property bool opensAtLogin: true
    // Each: kind ("tray", "shortcut", "launcher"), label, spokenLabel; the ways in this session has.
    property var tiles: []
    // Said once where the tray or the shortcut is missing.
    property string note: ""
    readonly property color ink: Qt.rgba(0.17, 0.17, 0.18, 1)
    signal opensAtLoginToggled(bool on)
    signal openSettings()
    spacing: 14

    OnboardingHeading {
        width: parent.width
        title: page.canFinish ? qsTr("Find Tarvik here") : qsTr("Tarvik needs one thing")
        line: !page.canFinish ? qsTr("Finish this so Tarvik can work.")
              : page.tiles.length > 1 ? qsTr("Tarvik opens from any of these.") : qsTr("Tarvik opens from here.")
    }
    Row {
        objectName: "tiles"
        visible: page.canFinish
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12
        Repeater {
            model: page.tiles
            FinishTile {
                required property var modelData
                objectName: "tile_" + modelData.kind
                label: modelData.label
                spokenLabel: modelData.spokenLabel
                art: modelData.kind === "tray" ? trayArt : modelData.kind === "shortcut" ? shortcutArt : launcherArt
            }
        }
    }
    SelectableText {
        objectName: "finishNote"
        visible: page.canFinish && page.note !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, 420)
        horizontalAlignment: Text.AlignHCenter
        text: page.note
        font: Style.font(11.5)
        color: Style.secondaryText
        wrapMode: Text.WordWrap
    }
    Component {
        id: trayArt
        Wallpaper {
            Rectangle {
                width: parent.width; height: 22
                color: Qt.rgba(1, 1, 1, 0.85)
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; color: Qt.rgba(0, 0, 0, 0.1) }
                Row {
                    anchors.right: parent.right; anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    SymbolIcon { anchors.verticalCenter: parent.verticalCenter; symbol: "wifi"; size: 10; color: page.ink }
                    Rectangle {
                        width: 18; height: 18; radius: 4
                        color: Qt.rgba(0.41, 0.29, 0.77, 0.10)
                        border.width: 1.5
                        border.color: Qt.rgba(0.41, 0.29, 0.77, 1)
                        TarvikPetView { anchors.centerIn: parent; width: 14; height: 14; Accessible.ignored: true }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Qt.formatDateTime(new Date(), "ddd h:mm AP")
                        font: Style.font(10, Font.DemiBold)
                        color: page.ink
                    }
                }
            }
        }
    }
    Component {
        id: shortcutArt
        Rectangle {
            color: Style.sketchBar
            Row {
                anchors.centerIn: parent
                spacing: 10
                Repeater {
                    model: ["Super", "\u21E7", "P"]
                    Rectangle {
                        required property string modelData
                        width: Math.max(30, keyText.implicitWidth + 12); height: 30; radius: 7
                        border.width: 0.5
                        border.color: Qt.rgba(0, 0, 0, 0.22)
                        gradient: Gradient {
                            GradientStop { position: 0; color: "white" }
                            GradientStop { position: 1; color: Qt.rgba(0.95, 0.95, 0.96, 1) }
                        }
                        Rectangle { z: -1; y: 2; width: parent.width; height: parent.height; radius: 7; color: Qt.rgba(0.81, 0.81, 0.84, 1) }
                        Text { id: keyText; anchors.centerIn: parent; text: modelData; font: Style.font(13, Font.Medium); color: Qt.rgba(0.23, 0.23, 0.25, 1) }
                    }
                }
            }
        }
    }
    // The desktop's application launcher searched for Tarvik, its entry picked; drawn light like
    // the tray picture.
    Component {
        id: launcherArt
        Wallpaper {
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 9
                width: 112; height: 20; radius: 10
                color: Qt.rgba(1, 1, 1, 0.9)
                border.width: 0.5
                border.color: Qt.rgba(0, 0, 0, 0.12)
                Row {
                    x: 8; anchors.verticalCenter: parent.verticalCenter
                    spacing: 5
                    SymbolIcon { anchors.verticalCenter: parent.verticalCenter; symbol: "magnifyingglass"; size: 9; color: page.ink }
                    Text { anchors.verticalCenter: parent.verticalCenter; text: "tarvik"; font: Style.font(10); color: page.ink }
                }
            }
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 34
                spacing: 2
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 32; height: 32; radius: 8
                    color: Qt.rgba(1, 1, 1, 0.55)
                    border.width: 1.5
                    border.color: Qt.rgba(0.41, 0.29, 0.77, 1)
                    TarvikTile { anchors.centerIn: parent; size: 24 }
                }
                Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Tarvik"; font: Style.font(9.5, Font.DemiBold); color: page.ink }
            }
        }
    }
    OnboardingCard {
        visible: page.canFinish
        anchors.horizontalCenter: parent.horizontalCenter
        width: 400
        height: loginRow.implicitHeight + 18
        cornerRadius: 10
        Row {
            id: loginRow
            x: 12; y: 9
            width: parent.width - 24
            spacing: 10
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 28; height: 28; radius: 7
                color: Style.accentSurface
                Accessible.ignored: true
                TarvikPetView { anchors.centerIn: parent; width: 20; height: 20; Accessible.ignored: true }
            }
            Column {
                width: parent.width - 28 - loginSwitch.width - 20
                spacing: 2
                Accessible.ignored: true
                // The switch speaks both lines; here they are only for the eye and to be copied.
                SelectableText {
                    objectName: "loginTitle"
                    text: qsTr("Open at login"); font: Style.font(13, Font.Medium)
                    Accessible.ignored: true
                }
                SelectableText {
                    objectName: "loginDetail"
                    width: parent.width
                    text: qsTr("Tarvik can't notice tasks while it is closed. Keep it always on for a complete list.")
                    font: Style.font(11.5); color: Style.secondaryText; wrapMode: TextEdit.WordWrap
                    Accessible.ignored: true
                }
            }
            SettingsSwitch {
                id: loginSwitch
                objectName: "openAtLogin"
                anchors.verticalCenter: parent.verticalCenter
                width: implicitWidth
                on: page.opensAtLogin
                spokenText: qsTr("Open at login. Tarvik can't notice tasks while it is closed. Keep it always on for a complete list.")
                onToggled: function (value) { page.opensAtLoginToggled(value) }
            }
        }
    }
    OnboardingCard {
        objectName: "unresolved"
        visible: !page.canFinish
        anchors.horizontalCenter: parent.horizontalCenter
        width: 400
        height: unresolvedColumn.implicitHeight
        cornerRadius: 10
        Column {
            id: unresolvedColumn
            width: parent.width
            Repeater {
                model: page.items
                Item {
                    required property int index
                    required property var modelData
                    width: unresolvedColumn.width
                    height: 44
                    Rectangle { visible: index > 0; x: 40; width: parent.width - 40; height: 0.5; color: Style.separator }
                    Row {
                        x: 12; anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 24
                        spacing: 10
                        SymbolIcon { width: 20; symbol: "exclamationmark.circle.fill"; size: 16; color: Style.warningLabel }
                        SelectableText { width: parent.width - 20 - detailText.width - 20; text: modelData.title; font: Style.font(13, Font.Medium); color: Style.primaryText }
                        SelectableText { id: detailText; text: modelData.detail; font: Style.font(12); color: Style.secondaryText }
                    }
                }
            }
        }
    }
    SetupLinkText {
        objectName: "openSettings"
        visible: !page.canFinish
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("Open Tarvik's settings")
        fontSize: 13
        onActivated: page.openSettings()
    }
}
