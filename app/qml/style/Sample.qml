import QtQuick

// One state of a view for the picture program: its name, the width it is drawn at, the room a
// popup needs below it, and the view itself.
QtObject {
    property string name
    property real width: 520
    property real minimumHeight: 0
    property Component view

    // The first item under `root` with that object name, for a sample that acts on its view as a
    // person would (types into a field, opens a menu).
    function named(root, objectName) {
        if (!root) return null
        if (root.objectName === objectName) return root
        for (let i = 0; i < root.children.length; ++i) {
            const found = named(root.children[i], objectName)
            if (found) return found
        }
        return null
    }
}
