import QtQuick
import QtQuick.Window
import Tarvik

// "Set up Tarvik": a fixed-size window holding the setup's pages, titled and closable, with no
// minimise or maximise button. 640 by 520 is its frame: the content is that less the frame's
// 28-point title bar.
Window {
    id: window
    property QtObject controller
    title: qsTr("Set up Tarvik")
    flags: Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    width: 640
    height: 492
    minimumWidth: 640
    maximumWidth: 640
    minimumHeight: 492
    maximumHeight: 492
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
