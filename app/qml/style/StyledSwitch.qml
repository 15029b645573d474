import QtQuick
import QtQuick.Templates as T
import Tarvik

// The switch of the application's forms and cards, drawn from the shared style in light and
// dark: a rounded track in the accent colour when on and a faint one when off, with a round
// knob. A drop-in for a Switch: `checked` and `toggled` behave as its own.
T.Switch {
    id: control
    implicitWidth: implicitIndicatorWidth + leftPadding + rightPadding
    implicitHeight: implicitIndicatorHeight + topPadding + bottomPadding
    padding: 0
    hoverEnabled: true

    indicator: Rectangle {
        objectName: "track"
        implicitWidth: 34
        implicitHeight: 20
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        // A switch that cannot be changed is drawn lighter, yet keeps its outline: faded as a
        // whole, an off track and its white knob vanish into a light form.
        opacity: control.enabled || !control.checked ? 1 : 0.5
        color: control.checked ? Style.accentSolid
             : Style.alpha(Style.primaryText, !control.enabled ? 0.07 : control.down ? 0.2 : 0.13)
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? Style.accentLabel
                    : control.checked ? "transparent"
                    : control.enabled ? Style.separator : Style.alpha(Style.primaryText, 0.25)
        Rectangle {
            objectName: "knob"
            x: control.checked ? parent.width - width - 2 : 2
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            radius: 8
            // Full white only on the accent: an off knob in the dark stays a soft grey.
            color: control.checked || !Style.dark ? Style.white : Qt.rgba(0.82, 0.82, 0.84, 1)
            opacity: control.enabled || control.checked ? 1 : 0.75
            border.width: control.enabled ? 0.5 : 1
            border.color: Style.alpha("#000000", control.enabled ? 0.15 : 0.3)
            Behavior on x { NumberAnimation { duration: Style.duration(120) } }
        }
    }
    contentItem: Item {}
}
