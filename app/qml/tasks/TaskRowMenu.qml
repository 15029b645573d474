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

    // The items made for the menu, held here: made without a parent they belong to the script
    // engine, whose collector does not count the menu's list of items as a hold, so once the menu
    // had been shown a collection took them, and one deleted while still placed in the menu
    // brought the application down.
    property var made: []

    onItemsChanged: rebuild()
    Component.onCompleted: rebuild()

    function rebuild() {
        // Counted down once: while the menu is being torn down an index can already be empty.
        for (let index = menu.count - 1; index >= 0; --index) {
            const item = menu.takeItem(index)
            if (item) item.destroy()
        }
        const next = []
        for (const entry of menu.items) {
            next.push(entry.divider ? separator.createObject(null)
                                    : choiceItem.createObject(null, { text: entry.text, choice: entry.action,
                                                                      enabled: entry.enabled !== false,
                                                                      destructive: entry.destructive === true }))
        }
        made = next
        for (const item of next) menu.addItem(item)
    }

    Component { id: separator; MenuDivider {} }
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
