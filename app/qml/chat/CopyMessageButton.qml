import QtQuick
import QtQuick.Controls
import Tarvik

// The quiet round button that copies a message, drawn as the quiet icon button is but shown only
// while its row is under the pointer. Every message has one, so it is a plain item rather than a
// control, and what draws it (and its tooltip) is made only while it shows: a control with its
// background, content and tooltip cost a new row more than the row's own text did. It stays in
// the focus chain and the accessibility tree as a named button the whole time.
Item {
    id: button
    // Whether its row is under the pointer.
    property bool shown: false
    readonly property bool hovered: mouse.containsMouse
    readonly property bool pressed: mouse.pressed || spaceHeld
    property bool spaceHeld: false
    signal clicked()

    implicitWidth: 26
    implicitHeight: 26
    opacity: shown ? 1 : 0
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: "Copy message"
    Accessible.focusable: true
    Accessible.onPressAction: button.clicked()
    // As a button does: Space presses it, its release clicks.
    Keys.onPressed: function (event) {
        if (event.key !== Qt.Key_Space || event.isAutoRepeat) return
        button.spaceHeld = true
        event.accepted = true
    }
    Keys.onReleased: function (event) {
        if (event.key !== Qt.Key_Space || event.isAutoRepeat || !button.spaceHeld) return
        button.spaceHeld = false
        event.accepted = true
        button.clicked()
    }
    onActiveFocusChanged: if (!activeFocus) spaceHeld = false

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }

    Loader {
        anchors.fill: parent
        active: button.shown
        sourceComponent: Item {
            id: look
            readonly property var colors: Style.buttonColors("quiet", button.pressed, button.hovered, button.activeFocus)
            // As a styled button's: label, fill and outline move together over 0.12 s.
            property color shownForeground: colors.foreground
            property color shownBackground: colors.background
            property color shownBorder: colors.border
            Behavior on shownForeground { ColorAnimation { duration: Style.duration(120); easing.type: Easing.OutQuad } }
            Behavior on shownBackground { ColorAnimation { duration: Style.duration(120); easing.type: Easing.OutQuad } }
            Behavior on shownBorder { ColorAnimation { duration: Style.duration(120); easing.type: Easing.OutQuad } }
            scale: button.pressed ? 0.96 : 1
            Behavior on scale { NumberAnimation { duration: Style.duration(120); easing.type: Easing.OutQuad } }
            ToolTip.text: "Copy message"
            ToolTip.visible: button.hovered
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: look.shownBackground
                border.color: look.shownBorder
                border.width: button.activeFocus ? 2 : 1
            }
            SymbolIcon {
                anchors.centerIn: parent
                symbol: "doc.on.doc"
                size: 13
                color: look.shownForeground
            }
        }
    }
}
