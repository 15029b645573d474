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
    palette.window: Style.windowBackground
    palette.windowText: Style.primaryText
    palette.base: Style.textBackground
    palette.text: Style.primaryText
    palette.button: Style.pick("#f6f6f6", "#3a3a3a")
    palette.buttonText: Style.primaryText
    palette.highlight: Style.accentSolid
    palette.highlightedText: Style.white
    palette.placeholderText: Style.placeholderText
    palette.mid: Style.separator

    SettingsTabs {
        anchors.fill: parent
        settings: window.settings
    }
}
