import QtQuick
import QtQuick.Layouts
import Tarvik

// One part of a compact date and time picker: its value between a step back and a step on;
// the arrow keys step too.
RowLayout {
    id: stepper
    property string text
    signal step(int by)
    spacing: 2
    activeFocusOnTab: true
    Accessible.role: Accessible.SpinBox
    Accessible.description: text
    Keys.onUpPressed: stepper.step(1)
    Keys.onDownPressed: stepper.step(-1)

    IconButton { objectName: "back"; symbol: "chevron.left"; diameter: 22; role: "quiet"; onClicked: stepper.step(-1); Accessible.name: "Earlier" }
    Text {
        objectName: "value"
        text: stepper.text
        font: Style.bodyFont
        color: Style.primaryText
        horizontalAlignment: Text.AlignHCenter
        Layout.minimumWidth: 26
    }
    IconButton { objectName: "on"; symbol: "chevron.right"; diameter: 22; role: "quiet"; onClicked: stepper.step(1); Accessible.name: "Later" }
}
