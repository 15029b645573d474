import QtQuick
import Tarvik

// A card: the setup's card colour under a hairline border, with the page's own corner radius.
Rectangle {
    property real cornerRadius: 10
    radius: cornerRadius
    color: Style.setupCard
    border.width: 0.5
    border.color: Style.setupCardStroke
}
