import QtQuick
import QtQuick.Controls
import Tarvik

// The "Add a task" field at the top of the To-do list. Return, leaving the field, a click
// elsewhere in the window or the window losing the focus adds the task; Escape empties it; at
// most 100 characters. A refused add keeps the text.
Rectangle {
    id: box
    property int focusRequest: 0
    // Adds a task with the text; answers whether it was added.
    property var addHandler: function (text) { return false }
    property bool submitting: false
    property alias text: field.text

    implicitHeight: Math.max(field.implicitHeight, hint.implicitHeight) + 16
    radius: 7
    color: Style.alpha(Style.primaryText, 0.025)
    border.width: field.activeFocus ? 1.5 : 0.5
    border.color: field.activeFocus ? Style.blue : Style.alpha(Style.primaryText, 0.12)

    onFocusRequestChanged: field.forceActiveFocus()

    function submit() {
        if (submitting) return
        if (TextLimit.isBlank(field.text)) {
            field.text = ""
            return
        }
        submitting = true
        if (addHandler(field.text)) {
            field.text = ""
            field.forceActiveFocus()
        }
        submitting = false
    }

    // Behind the whole box: a click on the plus or the hint is inside and adds nothing. A click
    // elsewhere in the window also ends the editing, so the keys go to the window again (Ctrl+C
    // copies the row under the pointer); a window that only stops being active keeps its field.
    ClickAwayBoundary {
        anchors.fill: parent
        onOutside: {
            box.submit()
            if (box.Window.active) field.focus = false
        }
    }
    MouseArea { anchors.fill: parent; onClicked: field.forceActiveFocus() }
    SymbolIcon {
        id: plus
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        symbol: "plus"
        size: 13
        color: Style.secondaryText
    }
    TextField {
        id: field
        objectName: "addTaskField"
        anchors.left: plus.right
        anchors.leftMargin: 8
        anchors.right: hint.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        padding: 0
        background: Item {}
        font: Style.font(13)
        color: Style.primaryText
        selectionColor: Style.textSelection
        selectedTextColor: Style.selectedText
        placeholderText: qsTr("Add a task")
        placeholderTextColor: Style.placeholderText
        Accessible.name: qsTr("Add a task")
        onTextEdited: {
            const cut = TextLimit.clip(text, 100)
            if (cut !== text) text = cut
        }
        Keys.onReturnPressed: box.submit()
        Keys.onEnterPressed: box.submit()
        Keys.onEscapePressed: text = ""
        onActiveFocusChanged: if (!activeFocus) box.submit()
    }
    // With no text the shortcut in a key cap; with text the counter against 100.
    Item {
        id: hint
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        readonly property bool empty: field.text === ""
        implicitWidth: empty ? keyCap.width : counter.implicitWidth
        implicitHeight: empty ? keyCap.height : counter.implicitHeight
        width: implicitWidth
        height: implicitHeight
        Rectangle {
            id: keyCap
            objectName: "addTaskKeyCap"
            visible: hint.empty
            width: keyText.implicitWidth + 8
            height: keyText.implicitHeight + 2
            radius: 3
            color: "transparent"
            border.width: 0.5
            border.color: Style.alpha(Style.secondaryText, 0.25)
            // The letters' ink, not their advances, is centred: the advances of "C" and "N"
            // leave unequal room beside them, and the N then nearly touched the outline.
            TextMetrics { id: keyInk; font: keyText.font; text: keyText.text }
            Text {
                id: keyText
                x: (keyCap.width - keyInk.tightBoundingRect.width) / 2 - keyInk.tightBoundingRect.x
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Ctrl+N")
                font: Style.font(11)
                color: Style.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        EqualDigitsText {
            id: counter
            objectName: "addTaskCounter"
            visible: !hint.empty
            anchors.verticalCenter: parent.verticalCenter
            text: TextLimit.count(field.text) + "/100"
            font: Style.font(11)
            color: Style.secondaryText
        }
    }
}
