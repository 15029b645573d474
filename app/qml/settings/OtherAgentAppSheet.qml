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
    implicitHeight: column.implicitHeight + 40
    // "Done" is the default button.
    Keys.onReturnPressed: sheet.done()
    Keys.onEnterPressed: sheet.done()

    ColumnLayout {
        id: column
        x: 20
        y: 20
        width: sheet.width - 40
        spacing: 10

        RowLayout {
            spacing: 10
            AgentAppIconView { size: 32 }
            Text { text: "Connect another app"; font: Style.font(15, Font.DemiBold); color: Style.primaryText }
        }
        RowLayout {
            spacing: 8
            Text { text: "App"; font: Style.font(13); color: Style.primaryText }
            ChoicePicker {
                objectName: "appPicker"
                model: sheet.apps
                textRole: "name"
                valueRole: "id"
                label: "App"
                currentIndex: Math.max(0, sheet.apps.findIndex(a => a.id === sheet.app))
                onActivated: index => sheet.app = sheet.apps[index].id
                implicitContentWidthPolicy: ComboBox.WidestText
                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    width: ListView.view ? ListView.view.width : implicitWidth
                    text: modelData.name
                    highlighted: ListView.view && ListView.view.currentIndex === index
                    // The divider before "Something else".
                    Rectangle {
                        visible: modelData.id === "somethingElse"
                        width: parent.width
                        height: 1
                        color: Style.separator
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
                Text {
                    Layout.fillWidth: true
                    text: modelData.lead
                    font: Style.font(13)
                    color: Style.primaryText
                    wrapMode: Text.Wrap
                }
                AgentCodeBox { Layout.fillWidth: true; text: modelData.text }
            }
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 4
            text: "Only apps on this computer can connect. ChatGPT chat and other apps that run in the cloud cannot start Tarvik's helper. When the app first calls Tarvik, it shows in the list with No access. You choose what it can do."
            font: Style.font(12)
            color: Style.secondaryText
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 6
            Item { Layout.fillWidth: true }
            PillButton {
                objectName: "doneButton"
                text: "Done"
                role: "primary"
                onClicked: sheet.done()
            }
        }
    }
}
