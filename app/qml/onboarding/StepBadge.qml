import QtQuick
import Tarvik

// A step's round badge: a green check when done, a red mark on a problem, else its number.
Rectangle {
    id: badge
    property int number: 1
    property bool isDone: false
    property bool isBad: false
    readonly property string kind: isDone ? "done" : isBad ? "bad" : "number"
    width: 22
    height: 22
    radius: 11
    color: isDone ? Style.green : isBad ? Style.red : Style.quaternaryText
    Accessible.role: Accessible.StaticText
    Accessible.name: isDone ? qsTr("Done") : isBad ? qsTr("Problem") : qsTr("Step %1").arg(number)
    SymbolIcon {
        visible: badge.isDone
        anchors.centerIn: parent
        symbol: "checkmark"
        size: 11
        color: Style.white
    }
    Text {
        visible: !badge.isDone
        anchors.centerIn: parent
        text: badge.isBad ? "!" : String(badge.number)
        font: badge.isBad ? Style.font(12, Font.Black) : Style.font(12, Font.DemiBold)
        color: badge.isBad ? Style.white : Style.secondaryText
    }
}
