import QtQuick
import Tarvik

// One right: its name, a short note (after a lock when it cannot be switched) and its switch.
// The switch shows `checked` as given; a flip is reported, and what it shows next comes back
// through `checked` from the state. Laid out by anchors: the row's height follows its text at
// the width it has, and the switch stays centred beside it.
Item {
    id: row
    property string title
    property string note
    property bool locked: false
    property bool checked: false
    signal toggled(bool value)
    implicitWidth: 240
    implicitHeight: texts.implicitHeight + 16

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: control.left
        anchors.rightMargin: 16
        y: 8
        spacing: 2
        // The switch speaks the title; the text is only for the eye and to be copied.
        SelectableText {
            objectName: "title"
            width: parent.width
            text: row.title
            font: Style.font(13)
            maximumLineCount: 1
            Accessible.ignored: true
        }
        // The note, after the lock when the right cannot be switched; the lock stays beside its
        // first line.
        SelectableText {
            objectName: "note"
            width: parent.width
            leftPadding: row.locked ? 14 : 0
            text: row.note
            font: Style.font(11.5)
            color: Style.secondaryText
            wrapMode: TextEdit.Wrap
            SymbolIcon {
                visible: row.locked
                y: 2
                symbol: "lock.fill"
                size: 10
                color: Style.secondaryText
            }
        }
    }
    StyledSwitch {
        id: control
        objectName: "switch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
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
