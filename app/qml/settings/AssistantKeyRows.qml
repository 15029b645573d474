import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// Under a key source's row: the key field while its entry is open, else the saved key in masked
// form with Replace… and Remove, and the sentence of a removal that failed.
ColumnLayout {
    id: rows
    // "anthropic" or "key".
    property string source
    property string maskedKey
    property bool editing: false
    property bool checking: false
    property string draft
    // The refusal's case ("unreachable" turns Save into Try again) and its sentence.
    property string errorCase
    property string errorText
    property bool removeFailed: false
    readonly property string prefix: source === "anthropic" ? "sk-ant-" : "sk-or-"
    readonly property alias field: keyField

    signal draftEdited(string text)
    signal save()
    signal cancel()
    signal replace()
    signal remove()

    spacing: 6
    visible: editing || maskedKey !== "" || removeFailed

    ColumnLayout {
        visible: rows.editing
        Layout.fillWidth: true
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            SettingsTextField {
                id: keyField
                objectName: "keyField"
                Layout.fillWidth: true
                text: rows.draft
                placeholderText: rows.prefix + "\u2026"
                font: Style.fontOf({ family: "monospace", pointSize: Style.points(12) })
                enabled: !rows.checking
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
                Accessible.name: rows.source === "anthropic" ? "Claude" : "OpenRouter"
                onTextEdited: rows.draftEdited(text)
                onAccepted: rows.save()
            }
            PillButton {
                objectName: "saveButton"
                text: rows.errorCase === "unreachable" ? "Try again" : "Save"
                role: "primary"
                enabled: !rows.checking && rows.draft !== ""
                onClicked: rows.save()
            }
            PillButton {
                objectName: "cancelButton"
                text: "Cancel"
                enabled: !rows.checking
                onClicked: rows.cancel()
            }
        }
        RowLayout {
            visible: rows.checking
            spacing: 6
            SmallSpinner {
                objectName: "checkingIndicator"
                running: rows.checking
            }
            SelectableText {
                objectName: "checkingLine"
                text: "Checking\u2026"
                font: Style.font(12)
                color: Style.secondaryText
            }
        }
        SelectableText {
            objectName: "entryError"
            visible: !rows.checking && rows.errorText !== ""
            Layout.fillWidth: true
            text: rows.errorText
            font: Style.font(12)
            color: Style.red
            wrapMode: TextEdit.Wrap
            // Spoken when it appears; a plain text's name would keep the empty text it started with.
            Accessible.role: Accessible.AlertMessage
            Accessible.name: rows.errorText
        }
    }
    RowLayout {
        objectName: "savedKeyRow"
        visible: !rows.editing && rows.maskedKey !== ""
        Layout.fillWidth: true
        spacing: 10
        SelectableText {
            objectName: "maskedKey"
            text: rows.maskedKey
            font.family: "monospace"
            font.pointSize: Style.points(12)
            color: Style.secondaryText
            // On one line. Wrapping, it measured itself at the narrow width the row first gives
            // it, and the row kept that height: Replace… and Remove stood a row lower.
            clip: true
            Layout.fillWidth: true
            Accessible.name: "Saved key ending in " + rows.maskedKey.slice(-4)
        }
        PillButton {
            objectName: "replaceButton"
            text: "Replace\u2026"
            onClicked: rows.replace()
        }
        PillButton {
            objectName: "removeButton"
            text: "Remove"
            onClicked: rows.remove()
        }
    }
    SelectableText {
        objectName: "removeFailed"
        visible: rows.removeFailed
        Layout.fillWidth: true
        text: "Tarvik could not remove the key from the keyring."
        font: Style.font(12)
        color: Style.secondaryText
        wrapMode: TextEdit.Wrap
    }
}
