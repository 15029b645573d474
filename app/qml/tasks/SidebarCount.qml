import QtQuick
import Tarvik

// A sidebar count: digits of equal width in the secondary colour; 0 shows too.
Text {
    property int count: 0
    text: Number(count).toLocaleString(Qt.locale(), "f", 0)
    font.family: Style.fontFamily
    font.pointSize: Style.points(10.5)
    font.weight: Font.Medium
    color: Style.secondaryText
}
