import QtQuick
import QtQuick.Controls
import Tarvik

// The line between groups of a menu's entries, in the window's separator colour: the toolkit's
// own is a fixed dark shade that vanishes on a dark menu.
MenuSeparator {
    objectName: "menuDivider"
    topPadding: 4
    bottomPadding: 4
    contentItem: Rectangle {
        implicitWidth: 188
        implicitHeight: 1
        color: Style.pick(Qt.rgba(0, 0, 0, 0.12), Qt.rgba(1, 1, 1, 0.16))
    }
}
