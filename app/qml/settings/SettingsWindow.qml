import QtQuick
import QtQuick.Window
import Tarvik

// The settings window: 620 by 520 points at first, never smaller than 560 by 420.
Window {
    id: window
    required property var settings
    title: "Tarvik Settings"
    width: 620
    height: 520
    minimumWidth: 560
    minimumHeight: 420
    color: Style.windowBackground
    // What opens over the window itself, the in-window backup and app choosers among them,
    // takes its colours; the tabs take the controls' own.
    palette: Style.choosers

    AppCommandShortcuts {}
    SettingsTabs {
        anchors.fill: parent
        settings: window.settings
    }
}
