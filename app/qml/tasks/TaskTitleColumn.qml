import QtQuick
import QtQuick.Controls
import Tarvik

// A row's title column: the line above the title ("Example" or the track breadcrumb), the
// title (or its editor in the same place), and under a closed row its summary and error line.
Item {
    id: column
    required property Item row
    readonly property bool showsCrumb: !row.isSample && row.showsTrack && row.trackIsWorkstream
    readonly property bool showsAbove: row.isSample || showsCrumb
    readonly property bool showsSummaryBlock: !row.isExpanded && !row.isSample
    readonly property real aboveHeight: showsAbove ? above.implicitHeight + 2 : 0

    implicitWidth: 100
    implicitHeight: aboveHeight + title.implicitHeight
                    + (showsSummaryBlock && summaryBlock.implicitHeight > 0 ? 2 + summaryBlock.implicitHeight : 0)

    // Made only for the rows that show it: most rows have no line above their title.
    Loader {
        id: above
        active: column.showsAbove
        visible: active
        sourceComponent: column.row.isSample ? exampleLabel : crumb
    }
    Component {
        id: exampleLabel
        Text {
            objectName: "exampleLabel"
            text: qsTr("Example").toUpperCase()
            font.family: Style.fontFamily
            font.pointSize: Style.points(9.5)
            font.weight: Font.DemiBold
            font.letterSpacing: 0.6
            color: Style.gray
            // Read as the word, not spelt out letter by letter.
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("Example")
        }
    }
    Component {
        id: crumb
        TrackBreadcrumb {
            trackTitle: column.row.trackTitle
            tint: column.row.trackTint
            onActivated: column.row.showTrack()
        }
    }

    Text {
        id: title
        objectName: "title"
        y: column.aboveHeight
        width: column.width
        text: column.row.title
        font.family: Style.fontFamily
        font.pointSize: Style.points(14)
        font.weight: Font.DemiBold
        font.letterSpacing: -0.14
        color: column.row.isSample ? Style.gray : Style.primaryText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        lineHeightMode: Text.FixedHeight
        lineHeight: 16.8
        opacity: column.row.editingTitle ? 0 : 1
        Accessible.ignored: true
        // A title cut at two lines shows whole in its tooltip.
        ToolTip.text: text
        ToolTip.visible: truncated && titleHover.hovered && !column.row.editingTitle
        ToolTip.delay: 700
        HoverHandler { id: titleHover }

        MouseArea {
            anchors.fill: parent
            enabled: !column.row.editingTitle
            // A typed task tells a double click (rename) from a single click (open or close);
            // the single click waits for the double-click time so it never fires as well.
            readonly property bool distinguishes: column.row.isTypedTask
            onClicked: distinguishes ? singleClick.restart() : column.row.toggle()
            onDoubleClicked: {
                singleClick.stop()
                if (distinguishes && !column.row.isSample) column.row.editingTitle = true
                else column.row.toggle()
            }
            Timer {
                id: singleClick
                interval: Qt.styleHints.mouseDoubleClickInterval
                onTriggered: column.row.toggle()
            }
        }
    }
    // Keeps a changed title of an open editor for the row, as the editor's going would.
    function dropEditor() {
        if (titleEditor.item) titleEditor.item.drop()
    }
    // A click still waiting to tell itself from a double click was the row's that had the view.
    function forgetClick() { singleClick.stop() }
    // The summary as a view made for the row shows it, without its fade.
    function settle() {
        summaryIn.stop()
        summaryBlock.opacity = column.showsSummaryBlock ? 1 : 0
    }
    Loader {
        id: titleEditor
        active: column.row.editingTitle
        y: title.y
        width: column.width
        sourceComponent: TaskTitleEditor {
            text: column.row.title
            saveHandler: function (text) {
                if (!column.row.renameHandler(text)) return false
                column.row.editingTitle = false
                return true
            }
            onCancel: column.row.editingTitle = false
            onDropped: text => column.row.keep("title", text)
        }
    }

    Column {
        id: summaryBlock
        y: title.y + title.implicitHeight + 2
        width: column.width
        spacing: 3
        visible: column.showsSummaryBlock
        opacity: 0
        // A list keeping the view for another row hides and shows it again: no fade for that.
        onVisibleChanged: if (visible && !column.row.parked) summaryIn.restart()
        Component.onCompleted: opacity = visible ? 1 : 0
        SequentialAnimation {
            id: summaryIn
            PropertyAction { target: summaryBlock; property: "opacity"; value: 0 }
            PauseAnimation { duration: Style.duration(180) }
            NumberAnimation { target: summaryBlock; property: "opacity"; to: 1; duration: Style.duration(160); easing.type: Easing.OutQuad }
        }
        TaskSummaryText { width: parent.width; text: column.row.summary; visible: text !== "" }
        Loader {
            active: column.row.openError !== ""
            visible: active
            width: parent.width
            sourceComponent: TaskErrorLine { objectName: "openErrorLine"; text: column.row.openError }
        }
    }
}
