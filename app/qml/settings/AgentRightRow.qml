import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// One right: its name, a short note (after a lock when it cannot be switched) and its switch.
// The switch shows `checked` as given; a flip is reported, and what it shows next comes back
// through `checked` from the state.
RowLayout {
    id: row
    property string title
    property string note
    property bool locked: false
    property bool checked: false
    signal toggled(bool value)
    spacing: 8

    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        spacing: 2
        Text { text: row.title; font: Style.font(13); color: Style.primaryText }
        RowLayout {
            spacing: 4
            SymbolIcon {
                Layout.preferredWidth: size
                Layout.preferredHeight: size
                visible: row.locked
                symbol: "lock.fill"
                size: 10
                color: Style.secondaryText
            }
            Text {
                Layout.fillWidth: true
                text: row.note
                font: Style.font(11.5)
                color: Style.secondaryText
                wrapMode: Text.Wrap
            }
        }
    }
    Switch {
        objectName: "switch"
        Layout.leftMargin: 8
        checked: row.checked
        enabled: !row.locked
        Accessible.name: row.title
        onToggled: {
            const wanted = checked
            // The state decides what the switch shows.
            checked = Qt.binding(() => row.checked)
            row.toggled(wanted)
        }
    }
}
