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
    palette.window: Style.windowBackground
    palette.windowText: Style.primaryText
    palette.base: Style.textBackground
    palette.alternateBase: Style.windowBackground
    palette.text: Style.primaryText
    palette.button: Style.pick("#f6f6f6", "#3a3a3a")
    palette.buttonText: Style.primaryText
    palette.highlight: Style.accentSolid
    palette.highlightedText: Style.white
    palette.mid: Style.separator
    palette.light: Style.pick("#ffffff", "#4a4a4a")
    palette.dark: Style.pick("#b8b8b8", "#202020")
    palette.shadow: Style.pick("#909090", "#000000")
    palette.toolTipBase: Style.textBackground
    palette.toolTipText: Style.primaryText

    ColumnLayout {
        id: column
        x: 20
        width: Math.max(form.availableWidth, 540) - 40
        spacing: 18
        Item { implicitHeight: 2 }
    }
}
