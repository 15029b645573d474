import QtQuick
import Tarvik

// A sidebar count: digits of equal width in the secondary colour; 0 shows too.
EqualDigitsText {
    property int count: 0
    text: Number(count).toLocaleString(Qt.locale(), "f", 0)
    font: Style.font(10.5, Font.Medium)
    color: Style.secondaryText
}
