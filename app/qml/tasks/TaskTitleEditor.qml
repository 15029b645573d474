import QtQuick
import QtQuick.Controls
import Tarvik

// The in-row editor of a typed task's title: Return, leaving the field, a click elsewhere in the
// window or the window losing the focus saves, Escape cancels, at most 100 characters. A refused
// save keeps the editor with the typed text.
Item {
    id: editor
    property string text
    // Saves the text; answers whether it was taken.
    property var saveHandler: function (text) { return false }
    signal cancel()
    // The editor was taken down unsettled (its row scrolled away or moved) with a changed title.
    signal dropped(string text)
    property bool finished: false
    Component.onDestruction: drop()
    // Ends the edit unsettled, keeping a changed title through `dropped`.
    function drop() {
        if (finished) return
        finished = true
        if (!TextLimit.isBlank(field.text) && field.text !== editor.text) dropped(field.text)
    }

    implicitHeight: Math.max(field.implicitHeight, 16.8)

    // Settled before the row hears of it: closing the editor takes the focus from the field,
    // and that must not save (after Escape) or save twice (after Return).
    function save() {
        if (finished) return
        finished = true
        if (TextLimit.isBlank(field.text)) {
            editor.cancel()
            return
        }
        finished = saveHandler(field.text)
    }
    function cancelEditing() {
        if (finished) return
        finished = true
        editor.cancel()
    }
    // When Return or Escape has closed the editor, the keys go back to the list holding the row,
    // as after the sidebar's name editor; a refused save keeps them in the field.
    function returnFocusToList() {
        if (!finished) return
        let list = editor.parent
        while (list && typeof list.positionViewAtIndex !== "function") list = list.parent
        if (list) Qt.callLater(function () { list.forceActiveFocus() })
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: -3
        radius: 4
        color: "transparent"
        border.width: 1.5
        border.color: Style.blue
    }
    ClickAwayBoundary { anchors.fill: parent; onOutside: editor.save() }
    MouseArea { anchors.fill: parent }
    TextField {
        id: field
        objectName: "titleField"
        anchors.left: parent.left
        anchors.right: counter.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        padding: 0
        background: Item {}
        font: Style.titleFont
        color: Style.primaryText
        selectionColor: Style.textSelection
        selectedTextColor: Style.selectedText
        text: editor.text
        Accessible.name: qsTr("Task title")
        onTextEdited: {
            const cut = TextLimit.clip(text, 100)
            if (cut !== text) text = cut
        }
        Keys.onReturnPressed: { editor.save(); editor.returnFocusToList() }
        Keys.onEnterPressed: { editor.save(); editor.returnFocusToList() }
        Keys.onEscapePressed: { editor.cancelEditing(); editor.returnFocusToList() }
        onActiveFocusChanged: if (!activeFocus) editor.save()
        Component.onCompleted: {
            forceActiveFocus()
            // All of it selected with the caret at its start, so the title shows from its beginning.
            select(length, 0)
        }
    }
    EqualDigitsText {
        id: counter
        objectName: "titleCounter"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: TextLimit.count(field.text) + "/100"
        font: Style.font(11)
        color: Style.secondaryText
    }
}
