import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// The Privacy tab: the screen-reading pause and the lists of blocked applications and websites
// beside what is always blocked. Each time it is shown it looks for the installed applications.
SettingsForm {
    id: tab
    property var settings
    property var choosers
    readonly property var privacy: settings.privacy

    Component.onCompleted: settings.privacyTabShown()

    SettingsSection {
        title: "Screen Reading"
        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            SymbolIcon {
                visible: tab.privacy.isPaused
                symbol: "pause.circle.fill"
                color: Style.warningLabel
                size: 16
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
            }
            SelectableText {
                objectName: "pausedLine"
                visible: tab.privacy.isPaused
                text: tab.privacy.pausedLine
                font: Style.bodyFont
            }
            Item { Layout.fillWidth: true }
            PauseControls { settings: tab.settings }
        }
        Footnote {
            objectName: "backfillLine"
            visible: text !== ""
            text: tab.privacy.backfillLine
            Layout.fillWidth: true
        }
        Footnote { text: tab.privacy.readingFootnote; Layout.fillWidth: true }
    }

    ColumnLayout {
        spacing: 6
        Layout.fillWidth: true
        RowLayout {
            spacing: 4
            Layout.leftMargin: 4
            SelectableText {
                id: blockedHeading
                objectName: "blockedHeading"
                text: "Blocked apps and websites"
                font: Style.font(13, Font.DemiBold)
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            // The button stands out above and below the heading's line: the header keeps the
            // heading's height whichever list is selected, so the list below does not move.
            Item {
                visible: tab.settings.selectedList === "Websites"
                implicitWidth: infoButton.implicitWidth
                implicitHeight: blockedHeading.implicitHeight
                IconButton {
                    id: infoButton
                    objectName: "websiteHelpButton"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "info.circle"
                    role: "borderless"
                    diameter: 28
                    Accessible.name: "About blocked websites"
                    // Not over the help it holds open.
                    ToolTip.visible: hovered && !tab.settings.isHelpPresented
                    ToolTip.text: "About blocked websites"
                    onClicked: tab.settings.isHelpPresented = !tab.settings.isHelpPresented
                    Popup {
                        objectName: "websiteHelp"
                        y: infoButton.height
                        visible: tab.settings.isHelpPresented
                        padding: 14
                        // A press on the button itself is left to the button, which closes the help:
                        // closed by the press first, the click would open it again.
                        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                        onClosed: if (tab.settings.isHelpPresented) tab.settings.isHelpPresented = false
                        contentItem: BlockedWebsiteHelp {}
                    }
                }
            }
        }
        SettingsSection {
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 0
                Repeater {
                    model: ["Apps", "Websites"]
                    PillButton {
                        required property string modelData
                        objectName: "segment" + modelData
                        text: modelData
                        implicitWidth: 110
                        pillHeight: 24
                        role: tab.settings.selectedList === modelData ? "selected" : "quiet"
                        Accessible.role: Accessible.PageTab
                        Accessible.checked: tab.settings.selectedList === modelData
                        onClicked: tab.settings.selectedList = modelData
                    }
                }
            }
            BlockedWebsiteEditor {
                visible: tab.settings.selectedList === "Websites"
                settings: tab.settings
                Layout.fillWidth: true
            }
            // A column that places each line below the one before as that line's height is:
            // a layout here kept a wrapped footnote one line high, and the next was drawn over it.
            Column {
                id: applications
                objectName: "applications"
                visible: tab.settings.selectedList === "Apps"
                spacing: 8
                Layout.fillWidth: true
                RowLayout {
                    width: applications.width
                    // Level with the button beside it.
                    Footnote {
                        objectName: "blockedAppsLine"
                        text: "Tarvik never reads text from a blocked app."
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        Layout.preferredHeight: addButton.implicitHeight
                        verticalAlignment: TextEdit.AlignVCenter
                    }
                    PillButton {
                        id: addButton
                        objectName: "addApp"
                        text: "Add app\u2026"
                        Accessible.role: Accessible.ButtonMenu
                        onClicked: addMenu.toggle(() => tab.settings.addMenuOpened())
                        ButtonMenu {
                            id: addMenu
                            objectName: "addMenu"
                            // The button stands at the trailing edge: the menu hangs from its right
                            // end, leftwards, clear of the window's edges, its corners whole.
                            alignsTrailing: true
                            Repeater {
                                model: tab.privacy.addMenu
                                SettingsMenuItem {
                                    required property var modelData
                                    required property int index
                                    kind: modelData.kind === "divider" ? "divider" : "choice"
                                    text: modelData.title
                                    onTriggered: {
                                        if (tab.settings.chooseAddMenuItem(index))
                                            tab.choosers.chooseApplication(function (file) { tab.settings.blockApplicationFile(file) })
                                    }
                                }
                            }
                        }
                    }
                }
                Repeater {
                    objectName: "blockedApplications"
                    model: tab.privacy.applications
                    ColumnLayout {
                        required property var modelData
                        required property int index
                        spacing: 8
                        width: applications.width
                        RowLayout {
                            Layout.fillWidth: true
                            ColumnLayout {
                                spacing: 2
                                Layout.fillWidth: true
                                // Whole, wrapping where it is long: a cut name would copy cut.
                                SelectableText {
                                    objectName: "applicationName"
                                    text: modelData.displayName
                                    font: Style.font(12, Font.DemiBold)
                                    wrapMode: TextEdit.Wrap
                                    Layout.fillWidth: true
                                }
                                Footnote { visible: modelData.matchedByName; text: "Matched by app name" }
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
                                onClicked: tab.settings.removeBlockedApplication(index)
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
                Footnote {
                    objectName: "noBlockedApps"
                    visible: tab.privacy.applications.length === 0
                    text: "No blocked apps yet."
                }
                Footnote { text: tab.privacy.passwordManagersSentence; width: applications.width }
                Footnote { text: tab.privacy.systemApplicationsSentence; width: applications.width }
                Footnote { text: tab.privacy.secureEntryFootnote; width: applications.width }
                Footnote { text: tab.privacy.privateWindowsFootnote; width: applications.width }
            }
        }
    }
    Item { implicitHeight: 8 }
}
