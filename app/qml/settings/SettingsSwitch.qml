import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// A labelled switch that shows the value it is given, not one of its own: a change is handed
// to `toggled` and the published value comes back through `on`.
RowLayout {
    id: row
    property string text
    property bool on: false
    // What a screen reader hears; a switch without a shown title still has one.
    property string spokenText: text
    signal toggled(bool value)
    Layout.fillWidth: true

    // The switch speaks the title; the text is only for the eye and to be copied.
    SelectableText {
        objectName: "switchTitle"
        visible: row.text !== ""
        text: row.text
        font: Style.bodyFont
        Layout.fillWidth: true
        // One line: a selectable text that wraps measures itself at the narrow width the row
        // first gives it, and the row keeps that height for its switch, off its line.
        Accessible.ignored: true
    }
    StyledSwitch {
        id: control
        objectName: "switch"
        checked: row.on
        Accessible.name: row.spokenText
        onToggled: {
            const wanted = checked
            checked = Qt.binding(function () { return row.on })
            row.toggled(wanted)
        }
    }
}
