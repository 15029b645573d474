import QtQuick
import QtQuick.Window
import Tarvik

// The small window for adding an API key outside setup: 640 by 520, titled "Tarvik", closable
// but not resizable. Closing it keeps whatever the key page saved.
Window {
    id: window
    property alias controller: view.controller
    readonly property alias keyWorks: view.keyWorks

    title: "Tarvik"
    width: 640
    height: 520
    minimumWidth: 640
    maximumWidth: 640
    minimumHeight: 520
    maximumHeight: 520
    flags: Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    color: Style.windowBackground
    // Menus and pop-up lists open over the window and take its colours.
    palette: Style.controls

    AppCommandShortcuts {}
    AddKeyView {
        id: view
        anchors.fill: parent
        focus: true
        onClose: window.close()
    }
}
