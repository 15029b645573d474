import QtQuick
import QtQuick.Controls

// A menu that its button opens and closes with toggle(). A press on the button is left to the
// button: closed by the press first, the click would open it again.
Menu {
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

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
