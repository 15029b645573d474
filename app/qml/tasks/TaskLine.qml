import QtQuick
import QtQuick.Controls
import Tarvik

// One line of a task page, drawn by its kind: a section title, an open row, a row closed in its
// place, a settled row, a recently closed row, a completed track or an empty line. Its values
// come from the page's list; its actions go to the task list.
Item {
    id: line
    required property var model
    property var tasks: null
    // The To-do list of the home page: rows can be dragged and carry the insertion line.
    property bool todo: false
    property bool draggable: false
    // A line whose list is being replaced can be asked for values it no longer has.
    readonly property string kind: model.kind ?? ""
    readonly property string rowId: model.rowId ?? ""
    readonly property Item row: loader.item
    // Where the dragged row would land shows above this row.
    readonly property bool showsInsertion: todo && kind === "row" && tasks && tasks.todoInsertionRowId !== "" && tasks.todoInsertionRowId === rowId

    objectName: kind + ":" + model.lineKey
    width: ListView.view ? ListView.view.width : (parent ? parent.width : 0)
    // A settled row after another lies against it, with no gap between (see TaskPageView).
    readonly property bool joinsLineAbove: kind === "settled" && model.dividerAbove
    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    height: implicitHeight
    opacity: tasks && tasks.dragRowId !== "" && tasks.dragRowId === rowId && kind === "row" ? (tasks.dragLanding ? 0 : 0.3) : 1

    Loader {
        id: loader
        width: parent.width
        sourceComponent: {
            switch (line.kind) {
            case "section": return sectionTitle
            case "row": return openRow
            case "closed": return closedRow
            case "settled": return settledRow
            case "recentlyClosed": return recentlyClosedRow
            case "completedTrack": return completedTrack
            default: return plainLine
            }
        }
    }
    Rectangle {
        visible: line.showsInsertion
        width: parent.width
        height: 2
        y: -2
        color: Style.blue
    }

    Component {
        id: sectionTitle
        Item {
            implicitHeight: title.implicitHeight + 8
            Text {
                id: title
                x: 2
                y: 6
                text: line.model.lineText
                font: Style.font(11.5, Font.DemiBold)
                color: Style.secondaryText
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }
    Component {
        id: plainLine
        Item {
            implicitHeight: plainText.implicitHeight + 12
            Text {
                id: plainText
                y: 6
                width: parent.width
                text: line.model.lineText ?? ""
                wrapMode: Text.Wrap
                font: line.kind === "completedTrack" ? Style.titleFont : Style.font(13)
                color: Style.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    Component {
        id: completedTrack
        Item {
            implicitHeight: completedRow.implicitHeight
            Row {
                id: completedRow
                x: 2
                width: parent.width - 4
                spacing: 6
                SymbolIcon { symbol: "books.vertical"; size: 13; color: Style.secondaryText; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    width: parent.width - 19
                    text: line.model.lineText
                    wrapMode: Text.Wrap
                    font: Style.font(13)
                    color: Style.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
    Component {
        id: openRow
        TaskRow {
            rowId: line.model.rowId
            title: line.model.title
            isTypedTask: line.model.isTypedTask
            summary: line.model.summary
            hasSeenWork: line.model.hasSeenWork
            hasBackground: line.model.hasBackground
            background: line.model.background
            hasDescription: line.model.hasDescription
            descriptionText: line.model.descriptionText
            notSeenYet: line.model.notSeenYet
            // Shown only in the where-seen card, as the menu's items only in the menu: each list is
            // read from the first time the view shows it, not for every row the view is given.
            evidenceFacts: showsEvidence || evidencePopup ? line.model.evidenceFacts : []
            trackTitle: line.model.trackTitle
            trackTint: line.model.trackTint
            trackIsWorkstream: line.model.trackIsWorkstream
            showsTrack: line.model.showsTrack
            hasOpenCapability: line.model.hasOpenCapability
            openTooltip: line.model.openTooltip
            isOpening: line.model.isOpening
            openError: line.model.openError
            initiallyExpanded: line.model.initiallyExpanded
            isOnTodoList: line.model.isOnTodoList
            isSample: line.model.isSample
            isCopied: line.model.isCopied
            renameRequest: line.model.renameRequest
            ageText: line.model.ageText
            ageTooltip: line.model.ageTooltip
            sourceBundleIdentifier: line.model.sourceBundleIdentifier
            sourceApp: line.model.sourceApp
            destinationURL: line.model.destinationURL
            menuItems: menuAsked ? line.model.menuItems : []
            renameHandler: function (text) { return line.tasks.renameRow(rowId, text) }
            descriptionHandler: function (text) { return line.tasks.describeRow(rowId, text) }
            onIsHoveringChanged: if (line.tasks) line.tasks.setHovered(rowId, isHovering)
            // A row leaving the screen (scrolled away, closed in its place) is no longer hovered.
            readonly property var hoverSink: line.tasks
            Component.onDestruction: if (isHovering && hoverSink) hoverSink.setHovered(rowId, false)
            onEditingChanged: editing => line.tasks.setEditing(rowId, editing)
            onKeep: (field, text) => line.tasks.saveLater(rowId, field, text)
            onToggleTodo: line.tasks.rowAction(rowId, "toggleTodo")
            onDone: line.tasks.rowAction(rowId, "markDone")
            onStop: line.tasks.rowAction(rowId, "stopTracking")
            onOpen: line.tasks.rowAction(rowId, "open")
            onShowTrack: line.tasks.rowAction(rowId, "showTrack", line.model.trackPage)
            onExpand: line.tasks.rowAction(rowId, "expand")
            onMenuChosen: action => line.tasks.rowAction(rowId, action, line.model.trackPage)
        }
    }
    Component {
        id: closedRow
        ClosedRowView {
            title: line.model.title
            outcome: line.model.outcome
            reversal: line.model.reversal
            closer: line.model.closer
            undoRefused: line.model.undoRefused
            onUndo: line.tasks.undo(line.model.rowId)
            onPutBack: line.tasks.putBack(line.model.rowId)
        }
    }
    Component {
        id: settledRow
        SettledRow {
            dividerAbove: line.model.dividerAbove
            title: line.model.title
            isDone: line.model.isDone
            trackTitle: line.model.trackTitle
            trackIsWorkstream: line.model.trackTitle !== ""
            isCopied: line.model.isCopied
            ageText: line.model.ageText
            sourceBundleIdentifier: line.model.sourceBundleIdentifier
            sourceApp: line.model.sourceApp
            destinationURL: line.model.destinationURL
            menuItems: line.model.menuItems
            onIsHoveringChanged: if (line.tasks) line.tasks.setHovered(line.model.rowId, isHovering)
            readonly property var hoverSink: line.tasks
            readonly property string hoverId: line.model.rowId
            Component.onDestruction: if (isHovering && hoverSink) hoverSink.setHovered(hoverId, false)
            onMenuChosen: action => line.tasks.rowAction(line.model.rowId, action, line.model.trackPage)
        }
    }
    Component {
        id: recentlyClosedRow
        RecentlyClosedRow {
            title: line.model.title
            isDone: line.model.isDone
            trackTitle: line.model.trackTitle
            trackTint: line.model.trackTint
            trackIsWorkstream: line.model.trackIsWorkstream
            closedTime: line.model.closedTime
            closedTooltip: line.model.closedTooltip
            detail: line.model.detail
            hasBackground: line.model.hasBackground
            background: line.model.background
            isTypedTask: line.model.isTypedTask
            sourceBundleIdentifier: line.model.sourceBundleIdentifier
            sourceApp: line.model.sourceApp
            destinationURL: line.model.destinationURL
            onPutBack: line.tasks.putBack(line.model.rowId)
        }
    }

    // Dragging a home row into the To-do list. The row keeps its own clicks and menus; the drag
    // starts after 10 points.
    RowDragArea {
        id: drag
        anchors.fill: parent
        enabled: line.draggable && line.kind === "row" && line.tasks !== null && !(line.row && line.row.isEditing)
        property rect source
        onStarted: frame => { source = frame; hideTooltip(); line.dragStarted() }
        onMoved: (location, translation) => {
            hideTooltip()
            line.dragMoved()
            line.tasks.updateTodoDrag(line.rowId, source, location, translation)
        }
        onEnded: location => line.tasks.finishTodoDrag(line.rowId, location)
        // The drag holds the pointer, so the control it was pressed on stays hovered: its
        // tooltip, up or on its way, would stand over the lifted row.
        function hideTooltip() { drag.ToolTip.toolTip.close() }
    }
    // A list that reuses its views calls these as it puts this one aside and gives it another line.
    // The list only stops drawing a view it puts aside, which stays where it was: hidden, its
    // controls leave the accessibility tree (where they stood over the rows that came after),
    // the pointer's hover and the drag's watch.
    function park() {
        if (loader.item && loader.item.park) loader.item.park()
        visible = false
    }
    function unpark() {
        visible = true
        if (loader.item && loader.item.unpark) loader.item.unpark()
    }

    // The home page reports the list's frames before each move is placed.
    signal dragStarted()
    signal dragMoved()
}
