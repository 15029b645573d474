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
        // A switch that cannot be changed keeps an outline that reads at 3:1 on any form, light
        // and dark: on, a pale accent inside the full accent; off, the off track with a grey knob,
        // filled as an off switch is rather than drawn as a ring.
        color: control.checked ? Style.alpha(Style.accentSolid, control.enabled ? 1 : 0.45)
             : Style.alpha(Style.primaryText, control.down ? 0.2 : 0.13)
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? Style.accentLabel
                    : !control.enabled ? (control.checked ? Style.accentLabel : Style.alpha(Style.primaryText, 0.55))
                    : control.checked ? "transparent" : Style.separator
        Rectangle {
            objectName: "knob"
            x: control.checked ? parent.width - width - 2 : 2
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            radius: 8
            // Full white only on the accent: an off knob in the dark stays a soft grey, and one
            // that cannot be switched is a grey dot.
            color: !control.enabled && !control.checked ? Style.alpha(Style.primaryText, 0.4)
                 : control.checked || !Style.dark ? Style.white : Qt.rgba(0.82, 0.82, 0.84, 1)
            border.width: control.enabled ? 0.5 : 0
            border.color: Style.alpha("#000000", 0.15)
            Behavior on x { NumberAnimation { duration: Style.duration(120) } }
        }
    }
    contentItem: Item {}
}
