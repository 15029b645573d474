import QtQuick
import Tarvik

// A capsule button at least 28 points high, as wide as its label plus the given padding.
StyledButton {
    property real pillHeight: 28
    property real pillPadding: 11
    implicitHeight: Math.max(pillHeight, 28)
    implicitWidth: implicitContentWidth + 2 * pillPadding
    leftPadding: pillPadding
    rightPadding: pillPadding
    topPadding: 0
    bottomPadding: 0
}
