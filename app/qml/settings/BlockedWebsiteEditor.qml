import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// The blocked-websites list: a field with Add, one line under it (the refusal in red, or what
// Add would block), and the blocked websites with their remove buttons.
ColumnLayout {
    id: editor
    property var settings
    readonly property var privacy: settings.privacy
    spacing: 8

    ColumnLayout {
        spacing: 6
        Layout.fillWidth: true
        RowLayout {
            Layout.fillWidth: true
            SettingsTextField {
                id: field
                objectName: "websiteField"
                placeholderText: "Domain or URL"
                Accessible.name: "Website"
                text: editor.settings.draft
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhUrlCharactersOnly
                Layout.fillWidth: true
                onTextEdited: editor.settings.draft = text
                onAccepted: editor.add()
            }
            PillButton {
                objectName: "addWebsite"
                text: "Add"
                enabled: editor.privacy.canAdd
                onClicked: editor.add()
            }
        }
        SelectableText {
            objectName: "websiteLine"
            // What the line says, as a screen reader and a copy get it; the host is drawn in bold.
            readonly property string plain: editor.privacy.websiteError !== "" ? editor.privacy.websiteError
                : editor.privacy.previewHost !== ""
                  ? editor.privacy.previewLead + editor.privacy.previewHost + editor.privacy.previewTrail : ""
            visible: plain !== ""
            textFormat: TextEdit.RichText
            wrapMode: TextEdit.Wrap
            Layout.fillWidth: true
            font: Style.font(12)
            color: editor.privacy.websiteError !== "" ? Style.red : Style.secondaryText
            Accessible.name: plain
            text: editor.privacy.websiteError !== "" ? editor.escaped(editor.privacy.websiteError)
                : editor.privacy.previewHost !== ""
                  ? editor.escaped(editor.privacy.previewLead) + "<b><font color=\"" + Style.primaryText + "\">"
                    + editor.escaped(editor.privacy.previewHost) + "</font></b>" + editor.escaped(editor.privacy.previewTrail)
                  : ""
        }
    }
    Footnote {
        objectName: "noBlockedWebsites"
        visible: editor.privacy.websites.length === 0
        text: "No blocked websites yet."
    }
    ColumnLayout {
        spacing: 0
        Layout.fillWidth: true
        Repeater {
            objectName: "blockedWebsites"
            model: editor.privacy.websites
            ColumnLayout {
                required property var modelData
                spacing: 0
                Layout.fillWidth: true
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    SelectableText {
                        objectName: "domain"
                        text: modelData.domain
                        font: Style.font(12, Font.DemiBold)
                        wrapMode: TextEdit.WrapAnywhere
                        Layout.fillWidth: true
                    }
                    IconButton {
                        objectName: "remove"
                        symbol: "xmark.circle.fill"
                        role: "borderless"
                        symbolSize: 16
                        diameter: 28
                        Accessible.name: modelData.removeLabel
                        ToolTip.visible: hovered
                        ToolTip.text: modelData.removeLabel
                        onClicked: editor.settings.removeWebsite(modelData.domain)
                    }
                }
                Rectangle {
                    objectName: "divider"
                    visible: modelData.showsDivider
                    color: Style.separator
                    implicitHeight: 1
                    Layout.fillWidth: true
                }
            }
        }
    }

    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }
    // Return and Add both add; the field keeps the focus after every attempt.
    function add() {
        if (editor.privacy.canAdd) editor.settings.addWebsite()
        field.forceActiveFocus()
    }
}
