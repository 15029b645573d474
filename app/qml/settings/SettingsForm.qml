import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// A scrolling grouped form at least 540 points wide; its sections stack with room between them.
ScrollView {
    id: form
    default property alias sections: column.data
    contentWidth: availableWidth
    clip: true
    // Controls take the window's light or dark colours.
    palette: Style.controls

    ColumnLayout {
        id: column
        x: 20
        width: Math.max(form.availableWidth, 540) - 40
        spacing: 18
        Item { implicitHeight: 2 }
    }
}
