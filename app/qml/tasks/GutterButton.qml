import QtQuick
import QtQuick.Templates as T
import Tarvik

// A 26 x 24 icon button of an open row's gutter; while the pointer rests on it, its name shows
// in a small pill to its right that takes no clicks.
T.AbstractButton {
    id: button
    property string symbol
    property string label
    property color tint

    implicitWidth: 26
    implicitHeight: 24
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.name: label
    Accessible.role: Accessible.Button
    Accessible.onPressAction: clicked()

    background: Rectangle {
        radius: 6
        color: Style.greyFill
        opacity: button.hovered ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Style.hoverMilliseconds; easing.type: Easing.OutQuad } }
    }
    contentItem: Item {
        SymbolIcon { anchors.centerIn: parent; symbol: button.symbol; size: 15; color: button.tint }
    }

    Rectangle {
        id: pill
        z: 10
        x: 30 + (button.hovered ? 0 : -4)
        anchors.verticalCenter: parent.verticalCenter
        width: pillText.implicitWidth + 16
        height: pillText.implicitHeight + 6
        radius: height / 2
        color: Style.textBackground
        opacity: button.hovered ? 1 : 0
        visible: opacity > 0
        Accessible.ignored: true
        Behavior on opacity { NumberAnimation { duration: Style.hoverMilliseconds; easing.type: Easing.OutQuad } }
        Behavior on x { NumberAnimation { duration: Style.hoverMilliseconds; easing.type: Easing.OutQuad } }
        // Its shadow, black at 0.18 a point down, fading over 3 points: three widening capsules
        // under the pill.
        Repeater {
            model: 3
            Rectangle {
                required property int index
                z: -1
                x: -(index + 1)
                y: -(index + 1) + 1
                width: pill.width + 2 * (index + 1)
                height: pill.height + 2 * (index + 1)
                radius: height / 2
                color: Qt.rgba(0, 0, 0, 0.06)
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Style.alpha(button.tint, 0.16)
            border.width: 0.5
            border.color: Style.alpha(button.tint, 0.28)
        }
        Text {
            id: pillText
            anchors.centerIn: parent
            text: button.label
            color: button.tint
            font: Style.font(11.5, Font.DemiBold)
        }
    }
}
