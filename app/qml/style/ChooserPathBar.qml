import QtQuick
import Tarvik

// The toolkit's in-window chooser (a desktop without a portal) draws its path bar on a fixed
// white, on which the path's buttons cannot be read in the dark appearance: each time the
// chooser `target` shows, its bar takes the colour of the window's fields.
Connections {
    function onVisibleChanged() { if (target.visible) Qt.callLater(recolour) }
    function recolour() {
        const window = target.parentWindow
        if (window) paint(window.contentItem)
    }
    function paint(item) {
        if (!item) return
        // The bar is the one item with an up button and a text field of its own.
        if (item.upButton !== undefined && item.textField !== undefined && item.background)
            item.background.color = Qt.binding(() => Style.textBackground)
        for (let i = 0; i < item.children.length; ++i) paint(item.children[i])
    }
}
