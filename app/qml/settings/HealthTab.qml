import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// The Health tab: one section per health row, with its state, sentence, fixes and help link;
// a paused screen-reading row shows the pause and its controls instead.
SettingsForm {
    id: tab
    property var settings
    Component.onCompleted: settings.healthTabShown()

    Repeater {
        objectName: "rows"
        model: tab.settings.healthRows
        SettingsSection {
            id: section
            required property var modelData
            required property int index
            readonly property var row: modelData
            objectName: "row" + index

            RowLayout {
                visible: section.row.usesPausedLayout
                spacing: 12
                Layout.fillWidth: true
                SymbolIcon { symbol: "pause.circle.fill"; color: Style.warningLabel; size: 16; Layout.preferredWidth: 16; Layout.preferredHeight: 16 }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    SelectableText { objectName: "pausedTitle"; text: section.row.title; font: Style.font(13, Font.DemiBold) }
                    Footnote { objectName: "pausedLine"; text: section.row.pausedLine; Layout.fillWidth: true }
                }
                PauseControls { settings: tab.settings }
            }
            ColumnLayout {
                visible: !section.row.usesPausedLayout
                spacing: 8
                Layout.fillWidth: true
                // The icon and the title stand on the title's first baseline.
                RowLayout {
                    spacing: 8
                    SymbolIcon {
                        id: stateIcon
                        objectName: "stateIcon"
                        size: 14
                        Layout.preferredWidth: 14
                        Layout.preferredHeight: 14
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: Math.max(0, stateTitle.baselineOffset - baselineOffset)
                        symbol: section.row.state === "healthy" ? "checkmark.circle.fill"
                              : section.row.state === "waiting" ? "info.circle.fill" : "exclamationmark.triangle.fill"
                        color: section.row.state === "healthy" ? Style.green
                             : section.row.state === "waiting" ? Style.secondaryText : Style.warningLabel
                    }
                    SelectableText {
                        id: stateTitle
                        objectName: "title"
                        text: section.row.title
                        font: Style.font(13, Font.DemiBold)
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: Math.max(0, stateIcon.baselineOffset - baselineOffset)
                    }
                }
                Footnote { objectName: "sentence"; text: section.row.sentence; Layout.fillWidth: true }
                RowLayout {
                    objectName: "buttons"
                    visible: section.row.buttons.length > 0 || section.row.helpLink !== ""
                    spacing: 12
                    // A button that opens a page is a link in the accent colour, never a grey pill.
                    Repeater {
                        model: section.row.buttons
                        Item {
                            required property var modelData
                            required property int index
                            objectName: "button" + index
                            implicitWidth: modelData.isLink ? linkButton.implicitWidth : pillButton.implicitWidth
                            implicitHeight: pillButton.implicitHeight
                            PillButton {
                                id: pillButton
                                visible: !parent.modelData.isLink
                                text: parent.modelData.title
                                onClicked: tab.settings.pressHealthButton(section.index, parent.index)
                            }
                            LinkText {
                                id: linkButton
                                visible: parent.modelData.isLink
                                anchors.verticalCenter: parent.verticalCenter
                                text: parent.modelData.title
                                onActivated: tab.settings.pressHealthButton(section.index, parent.index)
                            }
                        }
                    }
                    LinkText {
                        objectName: "getHelp"
                        visible: section.row.helpLink !== ""
                        text: "Get Help"
                        onActivated: tab.settings.openLink(section.row.helpLink)
                    }
                }
            }
        }
    }
    Item { implicitHeight: 8 }
}
