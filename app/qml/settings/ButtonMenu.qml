import QtQuick
import QtQuick.Controls

// A menu that its button opens and closes with toggle(). A press on the button is left to the
// button: closed by the press first, the click would open it again.
//
// It opens under its button where it fits, else over it, never on it: a menu that covered its
// button took the button's second press for its own entry. Across, it starts at the button's
// leading edge (its trailing edge with `alignsTrailing`) and is moved to stay inside the window.
Menu {
    id: menu
    // What the menu opens from; its parent unless toggle() is handed another.
    property Item button: parent
    property bool alignsTrailing: false
    // Between the button and the menu, and the least between the menu and the window's edges.
    property real gap: 4
    property real edge: 8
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
    // Where neither side has the room, it takes the larger and scrolls.
    property real room: Infinity
    height: Math.min(implicitHeight, room)

    // Opens the menu, or closes it when open; `beforeOpening`, when given, runs just before it
    // opens. `from` is the button it opens from when that is not its parent.
    function toggle(beforeOpening, from) {
        if (visible) {
            close()
            return
        }
        if (from) {
            parent = from
            button = from
        }
        if (beforeOpening) beforeOpening()
        place()
        open()
    }

    // Entries put in or taken out while it shows move it to where it then fits.
    onImplicitHeightChanged: if (visible) place()
    onWidthChanged: if (visible) place()

    // Puts the menu beside its button, in the button's coordinates (a menu's parent is its button).
    function place() {
        const window = button ? button.Window.window : null
        if (!window) return
        // The list of entries sizes itself at its next layout: measured now, so a menu that has
        // just been given its entries is placed by its full height.
        if (contentItem && contentItem.forceLayout) contentItem.forceLayout()
        const top = button.mapToItem(null, 0, 0)
        const below = window.height - (top.y + button.height + gap) - edge
        const above = top.y - gap - edge
        const wanted = implicitHeight
        const under = wanted <= below || below >= above
        room = Math.max(0, under ? below : above)
        const tall = Math.min(wanted, room)
        y = under ? button.height + gap : -tall - gap
        const leading = alignsTrailing ? button.width - width : 0
        const left = Math.max(edge, Math.min(top.x + leading, window.width - edge - width))
        x = left - top.x
    }
}
