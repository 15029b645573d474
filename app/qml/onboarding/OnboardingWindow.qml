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
    // What opens over the window itself, the in-window app chooser among them, takes its
    // colours; the content takes the controls' own.
    palette: Style.choosers
    AppCommandShortcuts {}
    OnboardingContent {
        anchors.fill: parent
        controller: window.controller
    }
}
