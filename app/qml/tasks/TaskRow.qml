import QtQuick
import QtQuick.Controls
import Tarvik

// One open task row: a head line (chevron, track dot, title column, trail) and, while open, the
// open body under it. It holds view state only; every change leaves through its actions.
Item {
    id: row

    // What the row shows.
    property string rowId
    property string title
    property bool isTypedTask: false
    property string summary
    property bool hasSeenWork: false
    property bool hasBackground: false
    property string background
    property bool hasDescription: false
    property string descriptionText
    property bool notSeenYet: false
    property var evidenceFacts: []
    property string trackTitle
    property string trackTint: "neutral"
    property bool trackIsWorkstream: false
    property bool showsTrack: false
    property bool hasOpenCapability: false
    property string openTooltip
    property bool isOpening: false
    property string openError
    property bool initiallyExpanded: false
    property bool isOnTodoList: false
    property bool isSample: false
    property bool isCopied: false
    property int renameRequest: 0
    property string ageText
    property string ageTooltip
    property string sourceBundleIdentifier
    property string sourceApp
    property string destinationURL

    // Saves a new title or description; answers whether it was taken.
    property var renameHandler: function (text) { return false }
    property var descriptionHandler: function (text) { return false }
    signal editingChanged(bool editing)
    // An editor taken down with the row keeps what was typed: "title" or "description".
    signal keep(string field, string text)
    signal toggleTodo()
    signal done()
    signal stop()
    signal open()
    signal showTrack()
    signal expand()
    // The context menu's items (see TaskRowMenu) and the action of the one chosen.
    property var menuItems: []
    signal menuChosen(string action)
    // Set at the view's first right click: a list gives the menu's items from then on (see
    // TaskLine), so a view given row after row converts no menus it never opens.
    property bool menuAsked: false

    // View state.
    property bool editingTitle: false
    property bool editingDescription: false
    property bool todoHover: false
    property bool isExpanded: initiallyExpanded
    property real bodyOpacity: initiallyExpanded ? 1 : 0
    property int toggleCount: 0
    // While a list keeps the view for another row: it is neither hovered nor moving.
    property bool parked: false
    property bool isHovering: hover.hovered && !parked
    property bool showsEvidence: false
    property real revealed: initiallyExpanded ? 1 : 0
    readonly property bool showsQuickActions: isHovering && !isExpanded && !editingTitle
    readonly property bool isEditing: editingTitle || editingDescription

    implicitWidth: 520
    implicitHeight: head.height + (bodyShown ? divider.height + bodyClip.height : 0)
    readonly property bool bodyShown: isExpanded || revealed > 0
    property bool bodyMade: bodyShown
    onBodyShownChanged: if (bodyShown) bodyMade = true

    onIsEditingChanged: row.editingChanged(isEditing)
    Component.onDestruction: if (isEditing) row.editingChanged(false)
    // A view given another row takes that row's count, which asks for nothing.
    onRenameRequestChanged: if (!parked) startRenaming()
    // The popover and the menu are made when first asked for: a list of many rows makes none.
    property Popup evidencePopup: null
    // The row, for the parts made later, whose own `row` would hide the id.
    readonly property Item taskRow: row
    onShowsEvidenceChanged: showEvidence()
    function showEvidence() {
        if (showsEvidence && !evidencePopup) evidencePopup = evidenceComponent.createObject(row, { parent: trail.whereSeenButton })
        if (!evidencePopup) return
        if (showsEvidence) evidencePopup.open()
        else evidencePopup.close()
    }

    function startRenaming() {
        if (isTypedTask && !isSample) editingTitle = true
    }

    // Before a list gives the view to another row: a changed text in an editor is kept for this
    // row, as when the view goes, its hover and edit end, and its view state is a new view's.
    function park() {
        titleColumn.dropEditor()
        titleColumn.forgetClick()
        if (body.item) body.item.dropEditor()
        parked = true
        editingTitle = false
        editingDescription = false
        showsEvidence = false
        if (rowMenu) rowMenu.close()
        if (motions) motions.stop()
        toggleCount = 0
        todoHover = false
        isExpanded = Qt.binding(function () { return row.initiallyExpanded })
        bodyOpacity = Qt.binding(function () { return row.initiallyExpanded ? 1 : 0 })
        revealed = Qt.binding(function () { return row.initiallyExpanded ? 1 : 0 })
    }
    // Once the view shows its new row.
    function unpark() {
        titleColumn.settle()
        parked = false
    }

    // The motions of opening and closing, made at the row's first toggle: most rows of a list
    // are never opened.
    property QtObject motions: null
    function toggle() {
        if (!motions) motions = motionsComponent.createObject(row)
        toggleCount += 1
        const token = toggleCount
        if (isExpanded) {
            motions.fadeIn.stop()
            motions.fadeOut.token = token
            motions.fadeOut.restart()
        } else {
            row.expand()
            motions.fadeOut.stop()
            bodyOpacity = 0
            isExpanded = true
            motions.collapseMotion.stop()
            motions.expandMotion.restart()
            motions.fadeIn.restart()
        }
    }

    Component {
        id: motionsComponent
        QtObject {
            function stop() {
                fadeOut.stop()
                fadeIn.stop()
                expandMotion.stop()
                collapseMotion.stop()
            }
            readonly property NumberAnimation fadeOut: NumberAnimation {
                id: fadeOut
                property int token: 0
                target: row; property: "bodyOpacity"; to: 0
                duration: Style.duration(136)
                easing.type: Easing.Linear
                onFinished: {
                    if (row.toggleCount !== token) return
                    row.isExpanded = false
                    expandMotion.stop()
                    collapseMotion.restart()
                }
            }
            readonly property SequentialAnimation fadeIn: SequentialAnimation {
                id: fadeIn
                PauseAnimation { duration: Style.duration(136) }
                NumberAnimation { target: row; property: "bodyOpacity"; to: 1; duration: Style.duration(254); easing.type: Easing.OutQuad }
            }
            readonly property NumberAnimation expandMotion: NumberAnimation {
                id: expandMotion
                target: row; property: "revealed"; to: 1
                duration: Style.duration(300)
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.2, 0.8, 0.2, 1.0, 1, 1]
            }
            readonly property NumberAnimation collapseMotion: NumberAnimation {
                id: collapseMotion
                target: row; property: "revealed"; to: 0
                duration: Style.duration(204)
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.4, 0, 0.2, 1.0, 1, 1]
            }
        }
    }

    HoverHandler { id: hover }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => row.showMenu(eventPoint.position.x, eventPoint.position.y)
    }
    property Menu rowMenu: null
    function showMenu(x, y) {
        menuAsked = true
        if (menuItems.length === 0) return
        if (!rowMenu) rowMenu = menuComponent.createObject(row)
        rowMenu.popup(row, x, y)
    }
    Component {
        id: menuComponent
        TaskRowMenu {
            objectName: "rowMenu"
            items: row.menuItems
            onChosen: action => row.menuChosen(action)
        }
    }

    // The card behind the row.
    Rectangle {
        anchors.fill: parent
        radius: Style.rowRadius
        color: row.isExpanded ? Style.textBackground
             : row.isSample ? "transparent"
             : row.isHovering ? Style.greyHoverFill : Style.greyFill
        border.width: row.isExpanded || row.isSample ? 1 : 0
        border.color: row.isSample ? Style.tertiaryText : Style.separator
        Behavior on color {
            enabled: !row.parked
            ColorAnimation { duration: Style.hoverMilliseconds; easing.type: Easing.OutQuad }
        }
    }

    // The head: on its grey band while open.
    Item {
        id: head
        width: row.width
        height: headLayout.height + 16

        // One translucent fill, rounded at the top and square at the bottom: the rounded shape
        // runs on below the head, where the clip cuts it. Made when the row first opens, as the
        // body is.
        Loader {
            active: row.bodyMade
            anchors.fill: parent
            sourceComponent: Item {
                objectName: "headBand"
                visible: row.isExpanded
                clip: true
                Rectangle {
                    width: parent.width
                    height: parent.height + Style.rowRadius
                    radius: Style.rowRadius
                    color: Style.greyFill
                }
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: row.toggle()
        }
        Accessible.role: Accessible.Button
        Accessible.name: row.title
        Accessible.description: row.isExpanded ? "Closes the row" : "Opens the row"
        Accessible.onPressAction: row.toggle()

        TaskHeadLayout {
            id: headLayout
            x: 8
            y: 8
            width: row.width - 18

            Item {
                implicitWidth: 14
                implicitHeight: 17
                SymbolIcon {
                    x: 1.5
                    y: 0
                    width: 11; height: 17
                    size: 11
                    symbol: "chevron.right"
                    color: row.isHovering && !row.isExpanded ? Style.secondaryText : Style.tertiaryText
                    objectName: "disclosureChevron"
                    // Turns as the row opens and closes, on the same curves and times.
                    rotation: 90 * row.revealed
                }
            }
            Item {
                implicitWidth: 15
                implicitHeight: 17
                Rectangle {
                    anchors.centerIn: parent
                    width: 8; height: 8; radius: 4
                    color: row.isSample ? Style.quaternaryText : Style.tintColor(row.trackTint)
                    Accessible.ignored: true
                }
            }
            TaskTitleColumn { id: titleColumn; row: row }
            Row {
                id: headTrail
                spacing: 8
                Loader {
                    active: row.isCopied
                    visible: active
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: Text {
                        objectName: "copiedLabel"
                        text: qsTr("Copied")
                        font: Style.summaryFont
                        color: Style.secondaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                TaskTrail {
                    id: trail
                    objectName: "trail"
                    visible: !row.isSample
                    row: row
                }
            }
        }
    }

    Loader {
        id: divider
        active: row.bodyMade
        visible: row.bodyShown
        anchors.top: head.bottom
        width: row.width
        sourceComponent: Rectangle {
            height: 1
            color: Style.separator
            opacity: row.bodyOpacity
        }
    }

    Item {
        id: bodyClip
        visible: row.bodyShown
        anchors.top: divider.bottom
        width: row.width
        height: (body.item ? body.item.implicitHeight : 0) * row.revealed
        clip: row.revealed < 1
        // Made when the row first opens, and kept after (an editor in it keeps its text): a list
        // of closed rows makes no bodies, whose texts and buttons cost more than the head.
        Loader {
            id: body
            active: row.bodyMade
            width: parent.width
            sourceComponent: TaskOpenBody {
                row: taskRow
                opacity: taskRow.bodyOpacity
            }
        }
    }

    Component {
        id: evidenceComponent
        Popup {
            objectName: "evidence"
            y: parent ? parent.height + 4 : 0
            x: parent ? parent.width / 2 - width / 2 : 0
            padding: 0
            margins: 8
            // A press on its button is left to the button, which closes it: closed by the press
            // first, the click would open it again.
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
            // It takes the keys while open, so Escape closes it; closed, they go back where they were.
            focus: true
            onClosed: row.showsEvidence = false
            background: Rectangle {
                radius: 8
                color: Style.textBackground
                border.color: Style.separator
            }
            contentItem: EvidencePopover {
                row: taskRow
                onOpenRequested: {
                    taskRow.showsEvidence = false
                    taskRow.open()
                }
            }
        }
    }
}
