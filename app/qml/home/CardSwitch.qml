import QtQuick
import QtQuick.Templates as T
import Tarvik

// A small switch that shows the value it is given and reports a flip through `toggled`
// without keeping the new value itself.
T.Switch {
    id: control
    property bool isOn: false

    checked: isOn
    implicitWidth: 26
    implicitHeight: 15
    hoverEnabled: true
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: isOn
    // The caller decides: put the shown value back until it answers.
    onToggled: checked = Qt.binding(() => control.isOn)

    indicator: Rectangle {
        implicitWidth: 26
        implicitHeight: 15
        radius: height / 2
        color: control.isOn ? Style.accentSolid : Style.alpha(Style.primaryText, 0.12)
        border.width: control.visualFocus ? 2 : 0
        border.color: Style.accentLabel
        Rectangle {
            x: control.isOn ? parent.width - width - 1.5 : 1.5
            anchors.verticalCenter: parent.verticalCenter
            width: 12; height: 12; radius: 6
            color: Style.white
            border.width: 0.5
            border.color: Style.alpha("#000000", 0.12)
            Behavior on x { NumberAnimation { duration: Style.duration(120) } }
        }
    }
    contentItem: Item {}
}
