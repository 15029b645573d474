import QtQuick
import QtQuick.Layouts
import Tarvik

// One section of a grouped settings form: its title above a rounded box whose rows are the
// section's content.
ColumnLayout {
    id: section
    property string title
    default property alias content: rows.data
    spacing: 6
    Layout.fillWidth: true

    SelectableText {
        objectName: "sectionTitle"
        visible: section.title !== ""
        text: section.title
        font: Style.font(13, Font.DemiBold)
        Layout.leftMargin: 4
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: rows.implicitHeight + 20
        radius: 8
        color: Style.pick(Qt.rgba(1, 1, 1, 0.72), Qt.rgba(1, 1, 1, 0.05))
        border.color: Style.separator
        ColumnLayout {
            id: rows
            x: 12
            y: 10
            width: parent.width - 24
            spacing: 8
        }
    }
}
