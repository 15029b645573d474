import QtQuick
import QtQuick.Templates as T
import Tarvik

// The shared body of the pill and icon buttons: a capsule or circle in the colours of its role,
// outlined 2 points when focused, shrinking while pressed, faded when disabled.
T.Button {
    id: control
    property string role: "secondary"
    property bool circle: false
    readonly property var colors: Style.buttonColors(role, pressed, hovered, visualFocus)

    hoverEnabled: true
    // An assistive tool's press: the template's own press action does not reach clicked here.
    Accessible.onPressAction: if (control.enabled) control.clicked()
    opacity: enabled ? 1 : 0.46
    scale: pressed ? 0.96 : 1
    font: Style.bodyFont
    Behavior on scale { NumberAnimation { duration: Style.duration(120); easing.type: Easing.OutQuad } }

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.colors.foreground
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideNone
    }
    background: Rectangle {
        radius: height / 2
        color: control.colors.background
        border.color: control.colors.border
        border.width: control.visualFocus ? 2 : 1
        Behavior on color { ColorAnimation { duration: Style.duration(120); easing.type: Easing.OutQuad } }
    }
}
