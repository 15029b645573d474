import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// Ready-made configuration for an MCP application outside the catalogue: pick its kind and copy
// the snippets. Nothing is stored; the application shows in the list when it first calls.
Item {
    id: sheet
    // [{ id, name }] in menu order; a divider goes before "somethingElse".
    property var apps: []
    property string app: "codingAgent"
    // function(appID) → [{ lead, text }]
    property var snippetsFor: function (appID) { return [] }
    readonly property var snippets: snippetsFor(app)
    signal done()

    implicitWidth: 600
    // The height follows the content; given less, the snippets scroll above "Done".
    implicitHeight: column.implicitHeight + 20 + 6 + 10 + doneRow.implicitHeight + 20
    // "Done" is the default button.
    Keys.onReturnPressed: sheet.done()
    Keys.onEnterPressed: sheet.done()

    Flickable {
        objectName: "sheetBody"
        width: sheet.width
        height: Math.max(0, doneRow.y - 16)
        contentWidth: width
        contentHeight: column.implicitHeight + 20
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 20
            y: 20
            width: sheet.width - 40
            spacing: 10

            RowLayout {
                spacing: 10
                AgentAppIconView { size: 32 }
                SelectableText {
                    objectName: "title"
                    text: "Connect another app"
                    font: Style.font(15, Font.DemiBold)
                }
            }
            RowLayout {
                spacing: 8
                SelectableText { objectName: "appLabel"; text: "App"; font: Style.font(13) }
                ChoicePicker {
                    objectName: "appPicker"
                    model: sheet.apps
                    textRole: "name"
                    valueRole: "id"
                    label: "App"
                    currentIndex: Math.max(0, sheet.apps.findIndex(a => a.id === sheet.app))
                    onActivated: index => sheet.app = sheet.apps[index].id
                    // Return is the sheet's default button's once a choice is made: the box
                    // keeps the focus, and would take the key to open its list again.
                    Keys.onReturnPressed: event => returnPressed(event)
                    Keys.onEnterPressed: event => returnPressed(event)
                    function returnPressed(event) {
                        if (popup.visible) event.accepted = false
                        else sheet.done()
                    }
                    implicitContentWidthPolicy: ComboBox.WidestText
                    delegate: ItemDelegate {
                        id: choice
                        required property var modelData
                        required property int index
                        readonly property bool afterDivider: modelData.id === "somethingElse"
                        objectName: "choice-" + modelData.id
                        width: ListView.view ? ListView.view.width : implicitWidth
                        text: modelData.name
                        highlighted: ListView.view && ListView.view.currentIndex === index
                        // The divider before "Something else" gets a gap of its own above the row.
                        topInset: afterDivider ? 9 : 0
                        topPadding: afterDivider ? 13 : 4
                        bottomPadding: 4
                        contentItem: Text {
                            text: choice.text
                            font: Style.font(13)
                            color: choice.highlighted ? Style.white : Style.primaryText
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            radius: 4
                            color: choice.highlighted ? Style.accentSolid : "transparent"
                        }
                        Rectangle {
                            objectName: "divider"
                            visible: choice.afterDivider
                            x: 6
                            y: 4
                            width: choice.width - 12
                            height: 1
                            color: Style.alpha(Style.primaryText, 0.25)
                        }
                    }
                }
            }
            Repeater {
                model: sheet.snippets
                delegate: ColumnLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    spacing: 6
                    SelectableText {
                        objectName: "lead"
                        Layout.fillWidth: true
                        text: modelData.lead
                        font: Style.font(13)
                        wrapMode: TextEdit.Wrap
                    }
                    AgentCodeBox { Layout.fillWidth: true; text: modelData.text }
                }
            }
            SelectableText {
                objectName: "footnote"
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: "Only apps on this computer can connect. ChatGPT chat and other apps that run in the cloud cannot start Tarvik's helper. When the app first calls Tarvik, it shows in the list with No access. You choose what it can do."
                font: Style.font(12)
                color: Style.secondaryText
                wrapMode: TextEdit.Wrap
            }
        }
    }
    RowLayout {
        id: doneRow
        x: 20
        y: sheet.height - 20 - height
        width: sheet.width - 40
        Item { Layout.fillWidth: true }
        PillButton {
            objectName: "doneButton"
            text: "Done"
            role: "primary"
            onClicked: sheet.done()
        }
    }
}
