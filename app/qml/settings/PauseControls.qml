import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// The screen-reading pause controls: a pull-down of the pause choices, built afresh each time
// it opens, and while a pause runs a prominent "Resume".
RowLayout {
    id: controls
    property var settings
    readonly property var privacy: settings.privacy
    spacing: 8

    PillButton {
        id: picker
        objectName: "pausePicker"
        text: controls.privacy.pauseTitle + "  \u25BE"
        pillHeight: 24
        Accessible.name: controls.privacy.pauseTitle
        Accessible.role: Accessible.ButtonMenu
        onClicked: menu.toggle()
        ButtonMenu {
            id: menu
            objectName: "pauseMenu"
            // Taken afresh as the menu opens: the published entries date from the last change of
            // the pause, and their wording ("tomorrow", the end of one more hour) from that moment.
            property var entries: []
            onAboutToShow: entries = controls.settings.freshPauseMenu()
            Repeater {
                model: menu.entries
                SettingsMenuItem {
                    required property var modelData
                    kind: modelData.kind === "separator" ? "divider" : modelData.kind
                    text: modelData.title
                    subtitle: modelData.subtitle
                    onTriggered: controls.settings.choosePause(modelData.tag)
                }
            }
        }
    }
    PillButton {
        objectName: "resume"
        visible: controls.privacy.isPaused
        text: "Resume"
        role: "primary"
        pillHeight: 24
        onClicked: controls.settings.resume()
    }
}
