import QtQuick
import QtQuick.Window
import Tarvik

// "Set up Tarvik": a fixed-size window holding the setup's pages.
Window {
    id: window
    property QtObject controller
    title: qsTr("Set up Tarvik")
    width: 640
    height: 520
    minimumWidth: 640
    maximumWidth: 640
    minimumHeight: 520
    maximumHeight: 520
    color: Style.windowBackground
    // Menus and pop-up lists open over the window and take its colours.
    palette: Style.controls
    AppCommandShortcuts {}
    OnboardingContent {
        anchors.fill: parent
        controller: window.controller
    }
}
