import QtQuick
import QtQuick.Controls
import Tarvik

// An area or track name in the sidebar that can be renamed in place: a pencil on hover, a
// double-click or the "Rename" action start the editor; Return saves (a refused name keeps the
// editor open), Escape cancels, leaving the field or clicking elsewhere saves and closes.
Item {
    id: nameView
    property string name
    property font font: Style.bodyFont
    property string fieldLabel
    // Whether this name is being edited; the sidebar owns it.
    property bool isEditing: false
    // -1 for no badge.
    property int count: -1
    // Ends an edit: given the typed text and whether to stay open on a refusal, answers whether
    // the editor closes. The sidebar passes it to the list.
    property var endEdit: function (text, keepingOpen) { return true }
    signal startEditing()
    signal stopEditing()
    // Focus goes back to the list after Return or Escape.
    signal returnFocus()

    property bool editorShown: false
    property bool settled: false
    readonly property bool isHovered: hover.hovered

    implicitHeight: editorShown ? fieldBox.implicitHeight + 4 : Math.max(label.implicitHeight, 18)
    Accessible.role: Accessible.StaticText
    Accessible.name: name
    Accessible.onPressAction: nameView.startEditing()

    onIsEditingChanged: react()
    Component.onCompleted: react()

    function react() {
        if (isEditing && !editorShown) {
            settled = false
            editorShown = true
        } else if (!isEditing && editorShown) {
            save(false)
        }
    }
    function close() {
        settled = true
        editorShown = false
        if (isEditing) stopEditing()
    }
    // One gesture can fire several ends (Return, then the focus leaving); the first settles it.
    function save(keepingOpen) {
        if (!editorShown || settled) return
        settled = true
        const closes = endEdit(field.text, keepingOpen)
        if (closes) close()
        else settled = false
    }
    function cancel() {
        if (!editorShown || settled) return
        close()
    }

    DoubleClickMonitor {
        anchors.fill: parent
        visible: !nameView.editorShown
        onDoubleClicked: nameView.startEditing()
    }
    HoverHandler { id: hover }

    Item {
        anchors.fill: parent
        visible: !nameView.editorShown
        Text {
            id: label
            anchors.left: parent.left
            anchors.right: trailing.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            text: nameView.name
            font: nameView.font
            color: Style.primaryText
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Item {
            id: trailing
            width: 20
            height: 18
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            SidebarCount {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: nameView.count >= 0
                opacity: nameView.isHovered ? 0 : 1
                count: Math.max(nameView.count, 0)
            }
            SidebarIconButton {
                objectName: "renameButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: nameView.isHovered
                symbol: "pencil.line"
                size: 11
                help: qsTr("Rename")
                onClicked: nameView.startEditing()
            }
        }
    }

    Rectangle {
        id: fieldBox
        visible: nameView.editorShown
        y: 2
        width: nameView.width
        implicitHeight: field.implicitHeight + 8
        height: implicitHeight
        radius: 6
        color: Style.textBackground
        border.width: 2
        border.color: Style.accentLabel

        ClickAwayBoundary {
            anchors.fill: parent
            visible: nameView.editorShown
            onOutside: nameView.save(false)
        }
        TextField {
            id: field
            objectName: "sidebarNameField"
            x: 6
            width: parent.width - 12
            anchors.verticalCenter: parent.verticalCenter
            padding: 0
            background: Item {}
            font: Style.bodyFont
            color: Style.primaryText
            selectionColor: Style.textSelection
            selectedTextColor: Style.selectedText
            Accessible.name: nameView.fieldLabel
            onTextEdited: {
                const cut = TextLimit.clip(text, 80)
                if (cut !== text) text = cut
            }
            Keys.onReturnPressed: { nameView.save(true); if (!nameView.editorShown) nameView.returnFocus() }
            Keys.onEnterPressed: { nameView.save(true); if (!nameView.editorShown) nameView.returnFocus() }
            Keys.onEscapePressed: { nameView.cancel(); nameView.returnFocus() }
            onActiveFocusChanged: if (!activeFocus) nameView.save(false)
        }
    }
    onEditorShownChanged: {
        if (!editorShown) return
        field.text = name
        field.forceActiveFocus()
        // All of it selected with the caret at its start, so the name shows from its beginning.
        field.select(field.length, 0)
    }
}
