import QtQuick
import QtQuick.Controls
import Tarvik

// A row's context menu, drawn from the items its builder gives: each an object with `text` and
// `action` (the name handed back when chosen), optionally `enabled: false` and `destructive:
// true`; `{ divider: true }` is a separator.
Menu {
    id: menu
    property var items: []
    signal chosen(string action)

    palette.window: Style.textBackground
    palette.windowText: Style.primaryText
    palette.base: Style.textBackground
    palette.text: Style.primaryText
    palette.buttonText: Style.primaryText
    palette.highlight: Style.accentSolid
    palette.highlightedText: Style.white

    onItemsChanged: rebuild()
    Component.onCompleted: rebuild()

    function rebuild() {
        // Counted down once: while the menu is being torn down an index can already be empty.
        for (let index = menu.count - 1; index >= 0; --index) {
            const item = menu.takeItem(index)
            if (item) item.destroy()
        }
        for (const entry of menu.items) {
            if (entry.divider) menu.addItem(separator.createObject(null))
            else menu.addItem(choiceItem.createObject(null, { text: entry.text, choice: entry.action,
                                                          enabled: entry.enabled !== false,
                                                          destructive: entry.destructive === true }))
        }
    }

    Component { id: separator; MenuSeparator {} }
    Component {
        id: choiceItem
        MenuItem {
            property string choice
            property bool destructive: false
            palette.windowText: destructive ? Style.red : Style.primaryText
            palette.text: destructive ? Style.red : Style.primaryText
            palette.buttonText: destructive ? Style.red : Style.primaryText
            opacity: enabled ? 1 : 0.45
            // Closed first and told after: the choice can change the row's items, and rebuilding
            // them inside the trigger left the menu open over the row.
            onTriggered: {
                const action = choice
                menu.close()
                Qt.callLater(menu.chosen, action)
            }
        }
    }
}
