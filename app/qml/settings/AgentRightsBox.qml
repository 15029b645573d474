import QtQuick
import QtQuick.Layouts
import Tarvik

// The connect sheet's rights: the rows stacked on a faint rounded box.
Rectangle {
    id: box
    default property alias rows: column.data
    implicitHeight: column.implicitHeight
    implicitWidth: column.implicitWidth + 24
    radius: 8
    color: Style.alpha(Style.primaryText, 0.04)
    ColumnLayout {
        id: column
        x: 12
        width: box.width - 24
        spacing: 0
    }
}
