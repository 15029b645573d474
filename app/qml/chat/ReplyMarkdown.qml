import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// A companion reply drawn from its Markdown under the reply theme (see ReplyView): 13-point body
// text, links in the text colour (they open nothing), inline code on a faint fill, headings 1 to 3
// semibold at 1.3, 1.15 and 1.05 em, quotes with a bar on their leading edge, code blocks in a
// rounded box. No image is ever drawn. The view draws every block itself but tables and code
// wider than the reply, which scroll sideways: those are made here, where the view places them.
ReplyView {
    id: reply
    readonly property real em: 13
    textColor: Style.primaryText
    secondaryTextColor: Style.secondaryText
    ruleColor: Style.separator
    selectionColor: Style.accentSurfaceStroke
    selectedTextColor: Style.primaryText
    fontFamily: Style.fontFamily

    Repeater {
        model: reply.embedded
        delegate: Loader {
            required property var modelData
            readonly property var block: modelData
            // Known before the block is made, unlike the block's own width.
            readonly property real blockWidth: width
            x: modelData.x
            y: reply.placement, reply.contentTop(modelData.index)
            width: modelData.width
            sourceComponent: modelData.kind === "table" ? table : codeBlock
            onHeightChanged: reply.setEmbeddedHeight(modelData.index, height)
            Component.onCompleted: reply.setEmbeddedHeight(modelData.index, height)
        }
    }

    Component {
        id: codeBlock
        // Only code wider than the reply comes here: it scrolls sideways under its bar.
        Rectangle {
            id: codeBox
            objectName: "codeBlock"
            implicitHeight: codeText.implicitHeight + 28
            radius: 8
            color: Style.alpha(Style.primaryText, 0.05)
            clip: true
            Text {
                id: codeText
                objectName: "codeText"
                x: 10 - scroller.contentX
                y: 10
                text: block.code
                textFormat: Text.PlainText
                wrapMode: Text.NoWrap
                font.family: "monospace"
                font.pointSize: Style.points(reply.em * 0.9)
                lineHeight: 1.15
                color: Style.primaryText
            }
            Flickable {
                id: scroller
                objectName: "codeScroller"
                anchors.fill: parent
                contentWidth: codeText.implicitWidth + 20
                contentHeight: height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.horizontal: ScrollBar { objectName: "codeScrollBar"; policy: ScrollBar.AlwaysOn }
            }
        }
    }
    Component {
        id: table
        GridLayout {
            objectName: "table"
            columns: Math.max(1, block.header.length)
            columnSpacing: 0
            rowSpacing: 0
            Repeater {
                model: {
                    const cells = []
                    const header = block.header, headerPlain = block.headerPlain, rows = block.rows, rowsPlain = block.rowsPlain
                    const alignments = block.alignments
                    for (let c = 0; c < header.length; ++c)
                        cells.push({ markup: header[c], plain: headerPlain[c], header: true, align: alignments[c] })
                    for (let r = 0; r < rows.length; ++r)
                        for (let c = 0; c < rows[r].length; ++c)
                            cells.push({ markup: rows[r][c], plain: rowsPlain[r][c], header: false, align: alignments[c] })
                    return cells
                }
                Rectangle {
                    id: cell
                    required property var modelData
                    required property int index
                    readonly property int columns: Math.max(1, block.header.length)
                    readonly property color lineColor: Style.alpha(Style.primaryText, 0.12)
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    implicitWidth: cellText.implicitWidth + 16
                    implicitHeight: cellText.implicitHeight + 8
                    color: modelData.header ? Style.alpha(Style.primaryText, 0.04) : "transparent"
                    // Each line of the grid once: a cell draws its top and leading edges, the
                    // last column and the last row close the table.
                    readonly property bool lastColumn: index % columns === columns - 1
                    readonly property bool lastRow: index >= block.rows.length * columns
                    readonly property real sideHeight: height - 1 - (lastRow ? 1 : 0)
                    Rectangle { width: parent.width; height: 1; color: cell.lineColor }
                    Rectangle { y: 1; width: 1; height: cell.sideHeight; color: cell.lineColor }
                    Rectangle { visible: cell.lastColumn; x: parent.width - 1; y: 1; width: 1; height: cell.sideHeight; color: cell.lineColor }
                    Rectangle { visible: cell.lastRow; y: parent.height - 1; width: parent.width; height: 1; color: cell.lineColor }
                    Text {
                        id: cellText
                        // The column's alignment places the text in the cell's width.
                        x: modelData.align === "center" ? (parent.width - width) / 2
                           : modelData.align === "right" ? parent.width - width - 8 : 8
                        y: 4
                        objectName: "cellText"
                        width: Math.min(implicitWidth, 220)
                        textFormat: modelData.plain !== undefined ? Text.PlainText : Text.RichText
                        text: modelData.plain !== undefined ? modelData.plain : modelData.markup
                        // Wrapping only for the cells wider than their limit: a wrapping text is
                        // laid out again whenever its width is set, a cell that fits draws the same.
                        wrapMode: implicitWidth > 220 ? Text.Wrap : Text.NoWrap
                        horizontalAlignment: modelData.align === "center" ? Text.AlignHCenter : modelData.align === "right" ? Text.AlignRight : Text.AlignLeft
                        font.family: Style.fontFamily
                        font.pointSize: Style.points(reply.em)
                        font.weight: modelData.header ? Font.DemiBold : Font.Normal
                        color: Style.primaryText
                    }
                }
            }
        }
    }
}
