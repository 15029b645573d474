import QtQuick
import Tarvik

// A typed task's description in its open row: the text (or the placeholder inviting one) as a
// block a click turns into the editor.
Item {
    id: area
    required property Item row
    readonly property string placeholder: qsTr("Add details that help Tarvik spot this work: a PR or ticket number, a person, a file, a website.")
    implicitHeight: row.editingDescription ? editor.implicitHeight : resting.height

    Item {
        id: resting
        visible: !area.row.editingDescription
        width: area.width
        height: Math.max(restingText.implicitHeight, area.row.hasDescription ? 40 : 80) + 16
        objectName: "restingDescription"
        // Screen readers read the shown text (description or placeholder) as the block's value,
        // which Qt Quick takes from the text of an item in the editable-text role.
        readonly property string text: restingText.text
        Accessible.role: Accessible.EditableText
        Accessible.name: qsTr("Task description")
        Accessible.description: qsTr("Edit details for this task")
        Accessible.onPressAction: area.row.editingDescription = true
        Rectangle {
            visible: !area.row.hasDescription
            anchors.fill: parent
            anchors.margins: 0
            radius: 5
            color: "transparent"
            border.width: 0.5
            border.color: Style.alpha(Style.primaryText, 0.18)
        }
        Text {
            id: restingText
            x: 8; y: 8
            width: parent.width - 16
            text: area.row.hasDescription ? area.row.descriptionText : area.placeholder
            font: Style.font(12)
            color: area.row.hasDescription ? Style.primaryText : Style.alpha(Style.secondaryText, 0.65)
            wrapMode: Text.Wrap
        }
        MouseArea { anchors.fill: parent; onClicked: area.row.editingDescription = true }
    }
    // Keeps a changed text of an open editor for the row, as the editor's going would.
    function dropEditor() {
        if (editor.item) editor.item.drop()
    }
    Loader {
        id: editor
        active: area.row.editingDescription
        width: area.width
        sourceComponent: TaskDescriptionEditor {
            text: area.row.descriptionText
            saveHandler: function (text) {
                const taken = area.row.descriptionHandler(text)
                if (taken) area.row.editingDescription = false
                return taken
            }
            onCancel: area.row.editingDescription = false
            onDropped: text => area.row.keep("description", text)
        }
    }
}
