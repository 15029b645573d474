import QtQuick
import QtQuick.Controls

// A combo box whose list builds its choices only while it is open. Left in a closed list, the
// choices outlive the box's own model when the page holding it goes, and with a screen reader
// listening the toolkit then reads the half-destroyed box and crashes.
ComboBox {
    id: box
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
