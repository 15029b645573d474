import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// The General tab: open at login, what matters to the person, updates and history with its
// backups, restore and reset. Every change goes to `settings`; the tab shows what it publishes.
SettingsForm {
    id: tab
    property var settings
    // The desktop's choosers (see SettingsChoosers).
    property var choosers
    readonly property var general: settings.general

    Component.onCompleted: settings.refreshLoginItemStatus()

    SettingsSection {
        title: "Startup"
        SettingsSwitch {
            objectName: "launchAtLogin"
            text: "Launch Tarvik at login"
            on: tab.general.launchesAtLogin
            onToggled: function (value) { tab.settings.setLaunchAtLogin(value) }
        }
        Footnote { text: tab.general.loginItemFootnote; Layout.fillWidth: true }
        Repeater {
            model: tab.general.loginNotes
            Footnote { required property string modelData; text: modelData; Layout.fillWidth: true }
        }
    }

    SettingsSection {
        title: "What Matters to You"
        Repeater {
            objectName: "priorities"
            model: tab.general.priorities
            // Aligned on the first text baseline: the button's label sits on the line's first
            // line, and a line that wraps grows downwards beside it, never under it.
            RowLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: 8
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: Math.max(0, remove.baselineOffset - line.baselineOffset)
                    SelectableText {
                        id: line
                        objectName: "priorityText"
                        text: modelData.text
                        font: Style.bodyFont
                        wrapMode: TextEdit.Wrap
                        Layout.fillWidth: true
                    }
                    Footnote { visible: modelData.until !== ""; text: modelData.until; Layout.fillWidth: true }
                }
                PillButton {
                    id: remove
                    objectName: "remove"
                    text: "Remove"
                    role: "quiet"
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: Math.max(0, line.baselineOffset - remove.baselineOffset)
                    Accessible.name: modelData.removeLabel
                    onClicked: tab.settings.removePriority(modelData.id)
                }
            }
        }
        Footnote { objectName: "prioritiesFootnote"; text: tab.general.prioritiesFootnote; Layout.fillWidth: true }
    }

    // Which copy this is; a copy the package manager updates says that it does not check itself.
    SettingsSection {
        objectName: "updatesSection"
        title: "Updates"
        SelectableText {
            objectName: "versionLine"
            text: tab.general.versionLine
            font: Style.bodyFont
            Layout.fillWidth: true
        }
        Footnote {
            objectName: "updatesFootnote"
            visible: !tab.general.hasUpdater
            text: tab.general.updatesFootnote
            Layout.fillWidth: true
        }
    }

    SettingsSection {
        title: "History"
        RowLayout {
            Layout.fillWidth: true
            SelectableText {
                objectName: "retentionLabel"
                text: "Keep detailed accounts for"
                font: Style.bodyFont
                Layout.fillWidth: true
            }
            ChoicePicker {
                id: retention
                objectName: "retention"
                label: "Keep detailed accounts for"
                model: tab.general.retentionChoices
                currentIndex: tab.general.retentionChoices.indexOf(tab.general.retentionDays)
                displayText: currentIndex < 0 ? "" : tab.general.retentionChoices[currentIndex] + " days"
                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    width: retention.width
                    text: modelData + " days"
                    highlighted: retention.highlightedIndex === index
                }
                onActivated: function (index) {
                    tab.settings.setRetentionDays(tab.general.retentionChoices[index])
                    currentIndex = Qt.binding(function () { return tab.general.retentionChoices.indexOf(tab.general.retentionDays) })
                }
                contentItem: Text {
                    leftPadding: 8
                    text: retention.displayText
                    font: Style.bodyFont
                    color: Style.primaryText
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
        Footnote { objectName: "retentionFootnote"; text: tab.general.retentionFootnote; Layout.fillWidth: true }
        PillButton {
            id: clearButton
            objectName: "clearRecentHistory"
            text: "Clear recent history\u2026"
            onClicked: clearMenu.toggle()
            ButtonMenu {
                id: clearMenu
                objectName: "clearMenu"
                Repeater {
                    model: tab.general.clearRanges
                    SettingsMenuItem {
                        required property string modelData
                        required property int index
                        kind: "destructive"
                        text: modelData
                        onTriggered: tab.settings.chooseClearRange(index)
                    }
                }
            }
        }
        Footnote {
            objectName: "historyClearStatus"
            visible: text !== ""
            text: tab.general.historyClearStatus
            Layout.fillWidth: true
        }
        Footnote {
            objectName: "clearPreviewError"
            visible: text !== ""
            text: tab.settings.clearPreviewError
            Layout.fillWidth: true
        }
        RowLayout {
            objectName: "sourcelessChoice"
            visible: tab.general.asksSourcelessChoice
            spacing: 12
            PillButton { objectName: "keepTracking"; text: "Keep tracking"; onClicked: tab.settings.keepTracking() }
            PillButton {
                objectName: "stopTracking"
                text: "Stop tracking"
                role: "destructive"
                onClicked: tab.settings.stopTracking()
            }
        }
        Footnote { text: tab.general.storedFootnote; Layout.fillWidth: true }
        RowLayout {
            spacing: 12
            PillButton {
                objectName: "saveBackup"
                text: "Save a backup to\u2026"
                onClicked: tab.choosers.chooseFolder(function (folder) { tab.settings.saveBackup(folder) })
            }
            PillButton {
                id: restoreButton
                objectName: "restoreBackup"
                text: "Restore from a backup\u2026"
                Component.onCompleted: tab.settings.reloadBackups()
                onClicked: restoreMenu.toggle(() => tab.settings.reloadBackups())
                ButtonMenu {
                    id: restoreMenu
                    objectName: "restoreMenu"
                    // Put in their place by hand: a Repeater would add a reloaded list after
                    // "Choose a file…".
                    Instantiator {
                        model: tab.settings.restoreBackups
                        SettingsMenuItem {
                            required property var modelData
                            required property int index
                            text: modelData.label
                            onTriggered: tab.settings.chooseListedBackup(index)
                        }
                        onObjectAdded: (index, item) => restoreMenu.insertItem(index, item)
                        onObjectRemoved: (index, item) => restoreMenu.removeItem(item)
                    }
                    SettingsMenuItem { kind: "divider" }
                    SettingsMenuItem {
                        objectName: "chooseFile"
                        text: "Choose a file\u2026"
                        onTriggered: tab.choosers.chooseBackup(function (file) { tab.settings.chooseRestoreBackup(file) })
                    }
                }
            }
            PillButton {
                objectName: "reset"
                text: "Reset Tarvik\u2026"
                role: "destructive"
                onClicked: tab.settings.requestReset()
            }
        }
        Footnote {
            objectName: "backupStatus"
            visible: text !== ""
            text: tab.general.backupStatus
            Layout.fillWidth: true
        }
        Footnote {
            objectName: "automaticBackupNotice"
            visible: text !== ""
            text: tab.general.automaticBackupNotice
            Layout.fillWidth: true
        }
    }
    Item { implicitHeight: 8 }

    ConfirmationDialog {
        id: clearConfirmation
        objectName: "clearConfirmation"
        title: "Clear recent history?"
        message: tab.settings.clearPreviewMessage
        confirmText: "Remove history"
        shown: tab.settings.clearPreviewMessage !== ""
        onConfirmed: tab.settings.confirmClear()
        onCancelled: tab.settings.cancelClear()
    }
    ConfirmationDialog {
        id: restoreConfirmation
        objectName: "restoreConfirmation"
        title: "Restore from a backup?"
        message: tab.general.restoreMessage
        confirmText: "Restore"
        shown: tab.settings.selectedRestoreBackup !== ""
        onConfirmed: tab.settings.confirmRestore()
        onCancelled: tab.settings.cancelRestore()
    }
}
