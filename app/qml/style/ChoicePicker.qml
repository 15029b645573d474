import QtQuick
import QtQuick.Controls
import Tarvik

// A combo box whose list builds its choices only while it is open. Left in a closed list, the
// choices outlive the box's own model when the page holding it goes, and with a screen reader
// listening the toolkit then reads the half-destroyed box and crashes.
//
// Its list opens under the box where it fits, else over it, never on it: a list that covered the
// box (the style's own place) took the box's second press, meant to close it, as a choice.
ComboBox {
    id: box
    // Between the box and its list, and the least between the list and the window's edges.
    property real listGap: 4
    property real listEdge: 8
    // The room on the side the list opens to; where neither side has it all, the list scrolls.
    property real listRoom: Infinity
    // Drawn from the shared style, light and dark, wherever the box sits: a sheet over the
    // window's overlay takes no colours from the view under it.
    palette.button: Style.pick("#ffffff", "#4a4a4a")
    palette.buttonText: Style.primaryText
    palette.base: Style.textBackground
    palette.text: Style.primaryText
    palette.window: Style.windowBackground
    palette.windowText: Style.primaryText
    palette.highlight: Style.accentSolid
    palette.highlightedText: Style.white
    palette.mid: Style.separator
    // What the box is for, as the text beside it says. A screen reader hears it with the shown
    // choice: the toolkit offers that choice only as the box's name, which a name of our own hides.
    property string label
    Accessible.name: label && displayText ? label + ": " + displayText : label || displayText
    // A rounded box, as the text fields beside it are, and a list with the same corners.
    background: Rectangle {
        objectName: "pickerBox"
        implicitWidth: 120
        implicitHeight: 24
        radius: 6
        color: box.down ? Style.over(Style.alpha(Style.primaryText, 0.06), box.palette.button) : box.palette.button
        border.width: 1
        border.color: box.visualFocus ? Style.accentSolid : Style.alpha(Style.primaryText, 0.18)
    }
    // The list opens over the window's overlay, away from the box: it takes the box's colours.
    popup.palette: box.palette
    popup.background: Rectangle {
        objectName: "pickerList"
        radius: 6
        color: box.palette.window
        border.width: 1
        border.color: Style.alpha(Style.primaryText, 0.18)
    }
    // Decided as the list opens: whether it goes over the box, for want of room under it.
    property bool listAbove: false
    popup.y: listAbove ? -box.popup.height - listGap : box.height + listGap
    popup.height: Math.min(box.popup.contentItem.implicitHeight + box.popup.topPadding + box.popup.bottomPadding, box.listRoom)
    // Placed as it shows, and again as its choices come in and give it its height: the list is
    // given them only once shown.
    Connections {
        target: box.popup
        function onVisibleChanged() { if (box.popup.visible) box.placeList() }
    }
    Connections {
        target: box.popup.contentItem
        function onImplicitHeightChanged() { if (box.popup.visible) box.placeList() }
    }
    function placeList() {
        const window = box.Window.window
        if (!window) return
        if (popup.contentItem.forceLayout) popup.contentItem.forceLayout()
        const top = box.mapToItem(null, 0, 0)
        const below = window.height - (top.y + box.height + listGap) - listEdge
        const above = top.y - listGap - listEdge
        const wanted = popup.contentItem.implicitHeight + popup.topPadding + popup.bottomPadding
        listAbove = !(wanted <= below || below >= above)
        listRoom = Math.max(0, listAbove ? above : below)
    }
    popup.contentItem: ListView {
        clip: true
        implicitHeight: contentHeight
        model: box.popup.visible ? box.delegateModel : null
        currentIndex: box.highlightedIndex
        highlightRangeMode: ListView.ApplyRange
        highlightMoveDuration: 0
        ScrollBar.vertical: ScrollBar {}
    }
}
