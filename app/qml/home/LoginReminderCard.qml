import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// The card that asks to open Tarvik at login: the pet, what is lost while it is closed, a
// switch and "Not Now". The switch shows `isOn` as given; flipping it reports the new value.
Item {
    id: card
    // "listFilled" or "newLoginSession".
    property string moment: "listFilled"
    property bool isOn: false
    property real scrollerGutter: 0
    signal switched(bool on)
    signal closed()

    implicitHeight: body.implicitHeight + 10

    Rectangle {
        id: body
        x: 16
        y: 10
        width: card.width - 32 - card.scrollerGutter
        implicitHeight: row.implicitHeight + 16
        height: implicitHeight
        radius: 9
        color: Style.accentSurface
        border.width: 0.5
        border.color: Style.accentSurfaceStroke

        RowLayout {
            id: row
            x: 10
            y: 8
            width: parent.width - 10 - 8
            spacing: 10
            TarvikPetView { objectName: "pet"; implicitWidth: 24; implicitHeight: 24; mood: card.isOn ? "celebrating" : "content" }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1
                // Left unread: the switch beside it carries the same name.
                Text {
                    objectName: "title"
                    Layout.fillWidth: true
                    text: HomeGuidance.reminderTitle()
                    font: Style.font(12.5, Font.DemiBold)
                    color: Style.primaryText
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "subtitle"
                    Layout.fillWidth: true
                    text: HomeGuidance.reminderSubtitle(card.moment, card.isOn)
                    font: Style.font(11.5)
                    color: Style.secondaryText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            CardSwitch {
                objectName: "loginSwitch"
                isOn: card.isOn
                Accessible.name: HomeGuidance.reminderTitle()
                onToggled: card.switched(!card.isOn)
            }
            AbstractButton {
                objectName: "closeButton"
                implicitWidth: 18
                implicitHeight: 18
                hoverEnabled: true
                Accessible.role: Accessible.Button
                readonly property string tooltip: "Not Now"
                Accessible.name: tooltip
                ToolTip.text: tooltip
                ToolTip.visible: hovered
                ToolTip.delay: 700
                onClicked: card.closed()
                contentItem: Item {}
                background: Item {
                    SymbolIcon {
                        anchors.centerIn: parent
                        symbol: "xmark"
                        size: 10
                        color: Style.secondaryText
                    }
                }
            }
        }
    }
}
