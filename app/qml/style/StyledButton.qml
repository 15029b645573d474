import QtQuick
import QtQuick.Templates as T
import Tarvik

// The shared body of the pill and icon buttons: a capsule or circle in the colours of its role,
// outlined 2 points when focused, shrinking while pressed, faded when disabled.
T.Button {
    id: control
    property string role: "secondary"
    property bool circle: false
    // Drawn under the fill where the button floats over content, so what lies behind does not
    // show through its translucent fill; none by default.
    property color underlay: "transparent"
    readonly property var colors: Style.buttonColors(role, pressed, hovered, visualFocus)
    // The colours as drawn: label, fill and outline each move to the role's colour for a new
    // hover or press over 0.12 s, together.
    property color shownForeground: colors.foreground
    property color shownBackground: colors.background
    property color shownBorder: colors.border
    Behavior on shownForeground { ColorAnimation { duration: Style.duration(120); easing.type: Easing.OutQuad } }
    Behavior on shownBackground { ColorAnimation { duration: Style.duration(120); easing.type: Easing.OutQuad } }
    Behavior on shownBorder { ColorAnimation { duration: Style.duration(120); easing.type: Easing.OutQuad } }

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
        color: control.shownForeground
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideNone
    }
    background: Rectangle {
        radius: height / 2
        color: control.shownBackground
        border.color: control.shownBorder
        border.width: control.visualFocus ? 2 : 1
        Rectangle {
            objectName: "underlay"
            z: -1
            anchors.fill: parent
            radius: height / 2
            color: control.underlay
        }
    }
}
