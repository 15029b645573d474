import QtQuick
import QtQuick.Layouts
import Tarvik

// One section of a settings form: its header over a rounded group whose rows are divided by thin
// lines. Rows go in as children and lay themselves out in a column.
ColumnLayout {
    id: section
    property string header
    default property alias rows: group.data
    spacing: 6

    SelectableText {
        objectName: "sectionHeader"
        visible: section.header !== ""
        text: section.header
        font: Style.font(13, Font.DemiBold)
        leftPadding: 2
        Accessible.role: Accessible.Heading
        Accessible.name: section.header
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: group.implicitHeight + 20
        radius: 8
        color: Style.pick(Qt.rgba(1, 1, 1, 0.55), Qt.rgba(1, 1, 1, 0.05))
        border.color: Style.separator
        border.width: 1
        ColumnLayout {
            id: group
            x: 12
            y: 10
            width: parent.width - 24
            spacing: 10
        }
    }
}
