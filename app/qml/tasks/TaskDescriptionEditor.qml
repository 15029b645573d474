import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// The in-row editor of a typed task's description: a growing text area (80 to 160 points) of at
// most 500 characters with its count, and Cancel and Save. Ctrl+Return, a click elsewhere in the
// window or the window losing the focus saves, Escape cancels, Tab moves to Cancel.
Item {
    id: editor
    property string text
    property var saveHandler: function (text) { return false }
    signal cancel()
    // The editor was taken down unsettled (its row scrolled away or moved) with a changed text.
    signal dropped(string text)
    property bool finishing: false
    Component.onDestruction: drop()
    // Ends the edit unsettled, keeping a changed text through `dropped`.
    function drop() {
        if (finishing) return
        finishing = true
        if (area.text !== editor.text) dropped(area.text)
    }
    readonly property string placeholder: qsTr("Add details that help Tarvik spot this work: a PR or ticket number, a person, a file, a website.")
    implicitHeight: layout.implicitHeight

    function save() {
        if (finishing) return
        finishing = true
        if (!saveHandler(area.text)) finishing = false
    }
    function cancelEditing() {
        if (finishing) return
        finishing = true
        editor.cancel()
    }
    Keys.onEscapePressed: cancelEditing()

    // Behind the whole editor: its own buttons are inside and save or cancel by themselves.
    ClickAwayBoundary { anchors.fill: parent; onOutside: editor.save() }

    ColumnLayout {
        id: layout
        width: parent.width
        spacing: 6
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: box.implicitHeight + 16
            radius: 5
            color: "transparent"
            border.width: 1.5
            border.color: Style.blue
            ColumnLayout {
                id: box
                x: 8; y: 8
                width: parent.width - 16
                spacing: 3
                ScrollView {
                    id: scroller
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(160, Math.max(80, Math.ceil(area.contentHeight)))
                    ScrollBar.vertical.policy: area.contentHeight > 160 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    TextArea {
                        id: area
                        objectName: "descriptionArea"
                        padding: 0
                        background: Item {}
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        font: Style.font(12)
                        color: Style.primaryText
                        selectionColor: Style.textSelection
                        selectedTextColor: Style.selectedText
                        placeholderText: editor.placeholder
                        placeholderTextColor: Style.placeholderText
                        text: editor.text
                        Accessible.name: qsTr("Task description")
                        KeyNavigation.priority: KeyNavigation.BeforeItem
                        KeyNavigation.tab: cancelButton
                        onTextChanged: {
                            // Input methods compose first; the cut waits for the composed text.
                            if (inputMethodComposing) return
                            const cut = TextLimit.clip(text, 500)
                            if (cut !== text) {
                                const caret = Math.min(cursorPosition, cut.length)
                                text = cut
                                cursorPosition = caret
                            }
                        }
                        Keys.onPressed: event => {
                            if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && (event.modifiers & Qt.ControlModifier)) {
                                editor.save()
                                event.accepted = true
                            } else if (event.key === Qt.Key_Escape) {
                                editor.cancelEditing()
                                event.accepted = true
                            }
                        }
                        Component.onCompleted: forceActiveFocus()
                    }
                }
                EqualDigitsText {
                    objectName: "descriptionCounter"
                    Layout.alignment: Qt.AlignRight
                    text: TextLimit.count(area.text) + "/500"
                    font: Style.font(11)
                    color: Style.secondaryText
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                id: cancelButton
                objectName: "descriptionCancel"
                text: qsTr("Cancel")
                palette.button: Style.textBackground
                palette.buttonText: Style.primaryText
                palette.window: Style.windowBackground
                palette.windowText: Style.primaryText
                flat: true
                font: Style.font(11.5)
                KeyNavigation.tab: saveButton
                Keys.onBacktabPressed: area.forceActiveFocus()
                onClicked: editor.cancelEditing()
            }
            Button {
                id: saveButton
                objectName: "descriptionSave"
                text: qsTr("Save")
                font: Style.font(11.5)
                implicitHeight: 23
                leftPadding: 10
                rightPadding: 10
                KeyNavigation.backtab: cancelButton
                onClicked: editor.save()
                contentItem: Text { text: saveButton.text; font: saveButton.font; color: "white"; verticalAlignment: Text.AlignVCenter; horizontalAlignment: Text.AlignHCenter }
                background: Rectangle { radius: 4; color: Style.blue; border.width: saveButton.visualFocus ? 2 : 0; border.color: Style.accentLabel }
            }
        }
    }
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        onActivated: editor.save()
    }
}
