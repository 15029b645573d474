import QtQuick
import QtQuick.Controls

// A menu that its button opens and closes with toggle(). A press on the button is left to the
// button: closed by the press first, the click would open it again.
Menu {
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    // As wide as its widest entry: the menu does not widen for entries put in after it was made
    // (a reloaded list of backups), and cut them without an ellipsis.
    width: {
        let widest = implicitWidth
        for (let index = 0; index < count; ++index) {
            const entry = itemAt(index)
            if (entry) widest = Math.max(widest, entry.implicitWidth + leftPadding + rightPadding)
        }
        return widest
    }

    // Opens the menu, or closes it when open; `beforeOpening`, when given, runs just before it opens.
    function toggle(beforeOpening) {
        if (visible) {
            close()
            return
        }
        if (beforeOpening) beforeOpening()
        open()
    }
}
