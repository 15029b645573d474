import QtQuick
import QtQuick.Templates as T
import Tarvik

// A small text button in the accent colour, without any button chrome.
T.AbstractButton {
    id: link
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    hoverEnabled: true
    Accessible.role: Accessible.Link
    Accessible.name: text
    contentItem: Text {
        id: label
        text: link.text
        font: Style.font(11, Font.Medium)
        color: Style.accentLabel
        opacity: link.pressed ? 0.7 : 1
    }
}
