import QtQuick
import QtQuick.Controls
import Tarvik

// "Updates every 10 min" in the tool bar of the home page; a click tells why.
Item {
    id: pill
    readonly property string title: qsTr("Updates every 10 min")
    readonly property string explanation: qsTr("Tarvik waits to see the whole picture. You get better tasks, and your AI plan lasts longer.")
    implicitWidth: content.implicitWidth + 20
    implicitHeight: 26
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: explanation
    Accessible.onPressAction: popup.visible ? popup.close() : popup.open()

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Style.alpha(Style.accentLabel, 0.09)
        border.width: 0.5
        border.color: Style.alpha(Style.accentLabel, 0.22)
    }
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 5
        SymbolIcon { anchors.verticalCenter: parent.verticalCenter; symbol: "clock"; size: 12; color: Style.accentLabel }
        Text { text: pill.title; font: Style.font(12, Font.DemiBold); color: Style.accentLabel }
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: popup.visible ? popup.close() : popup.open() }
    ToolTip.visible: hover.hovered && !popup.visible
    ToolTip.delay: 700
    ToolTip.text: explanation

    Popup {
        id: popup
        objectName: "updatesCadencePopup"
        // A press on the pill is left to the pill, which closes it: closed by the press first,
        // the tap would open it again.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        // It takes the keys while open, so Escape reaches it.
        focus: true
        y: pill.height + 6
        x: (pill.width - width) / 2
        width: 300
        padding: 14
        background: Rectangle { radius: 10; color: Style.textBackground; border.color: Style.separator }
        contentItem: Column {
            spacing: 4
            // Left to the pill, whose name it repeats: read twice, it would also be found twice.
            Text { text: pill.title; font: Style.font(13.5, Font.DemiBold); color: Style.primaryText }
            Text {
                width: 272
                text: pill.explanation
                wrapMode: Text.Wrap
                font: Style.font(12.5)
                color: Style.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
