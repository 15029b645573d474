import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// The settings window's content: the tab bar over the selected tab's content (only that tab is
// built), the help button along the bottom, and what belongs to the window as a whole: the
// reset confirmation and the custom pause sheet.
Control {
    id: root
    property var settings
    padding: 0
    background: Rectangle { color: Style.windowBackground }
    palette: Style.controls

    // The desktop's choosers; tests hand in their own.
    property var choosers: defaultChoosers

    // The content of a tab by its name; tabs without content here are not in the bar.
    function contentFor(tab) {
        switch (tab) {
        case "general": return generalTab
        case "assistant": return assistantTab
        case "health": return healthTab
        case "privacy": return privacyTab
        case "connections": return connectionsTab
        }
        return null
    }
    function tabIndex(tab) {
        for (let i = 0; i < root.settings.tabs.length; ++i)
            if (root.settings.tabs[i].tab === tab) return i
        return 0
    }

    SettingsChoosers { id: defaultChoosers }
    Component { id: generalTab; GeneralTab { settings: root.settings; choosers: root.choosers } }
    Component { id: healthTab; HealthTab { settings: root.settings } }
    Component { id: privacyTab; PrivacyTab { settings: root.settings; choosers: root.choosers } }
    // Their controllers are made by the settings when the tab is first shown.
    Component { id: assistantTab; AssistantSettingsPage { host: root.settings.assistantTab() } }
    Component { id: connectionsTab; ConnectionsSettingsPage { host: root.settings.connectionsTab() } }

    contentItem: ColumnLayout {
        spacing: 0
        TabBar {
            id: bar
            objectName: "tabBar"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 10
            Layout.bottomMargin: 8
            currentIndex: root.tabIndex(root.settings.selectedTab)
            Repeater {
                model: root.settings.tabs
                TabButton {
                    required property var modelData
                    objectName: "tab_" + modelData.tab
                    text: modelData.title
                    width: implicitWidth
                    leftPadding: 14
                    rightPadding: 14
                    // Room above the icon and below the title: the style's two points put the icon
                    // against the button's top edge.
                    topPadding: 7
                    bottomPadding: 6
                    icon.source: "image://symbol/" + modelData.symbol + "?color=" + String(checked ? Style.accentLabel : Style.secondaryText).substring(1)
                    icon.width: 16
                    icon.height: 16
                    display: AbstractButton.TextUnderIcon
                    font: Style.font(12)
                    onClicked: root.settings.selectedTab = modelData.tab
                    // A tab offers only the focus to a screen reader unless it answers the press itself.
                    Accessible.onPressAction: clicked()
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Style.separator }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Repeater {
                model: root.settings.tabs
                Loader {
                    required property var modelData
                    objectName: "content_" + modelData.tab
                    anchors.fill: parent
                    active: root.settings.selectedTab === modelData.tab
                    visible: active
                    sourceComponent: root.contentFor(modelData.tab)
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Style.separator }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            // The standard help button: a small round button with a question mark, drawn here
            // where the icon theme's help icon is a life ring.
            StyledButton {
                id: helpButton
                objectName: "help"
                circle: true
                implicitWidth: 24
                implicitHeight: 24
                padding: 0
                contentItem: Text {
                    text: "?"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font: Style.font(14, Font.DemiBold)
                    color: helpButton.shownForeground
                    Accessible.ignored: true
                }
                Accessible.name: "Open Tarvik Help for this tab"
                ToolTip.visible: hovered
                ToolTip.text: "Open Tarvik Help for this tab"
                onClicked: root.settings.openHelp()
            }
            Item { Layout.fillWidth: true }
        }
    }

    ConfirmationDialog {
        objectName: "resetConfirmation"
        title: "Reset Tarvik?"
        message: root.settings.general.resetMessage
        confirmText: "Reset Tarvik"
        shown: root.settings.confirmsDataReset
        onConfirmed: root.settings.confirmReset()
        onCancelled: root.settings.cancelReset()
    }
    CustomPauseSheet {
        objectName: "customPauseSheet"
        settings: root.settings
    }
}
