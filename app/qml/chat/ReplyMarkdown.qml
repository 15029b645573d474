import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// A companion reply drawn from its Markdown blocks under the reply theme: 13-point body text,
// links in the text colour (they open nothing), inline code on a faint fill, headings 1 to 3
// semibold at 1.3, 1.15 and 1.05 em, code blocks scrolling sideways in a rounded box, quotes
// with a bar on their leading edge. No image is ever drawn.
Column {
    id: reply
    property var blocks: []
    readonly property real em: 13
    readonly property real listIndent: 18
    spacing: 0

    function headingSize(level) {
        switch (level) {
        case 1: return em * 1.3
        case 2: return em * 1.15
        case 3: return em * 1.05
        case 5: return em * 0.9
        case 6: return em * 0.85
        default: return em
        }
    }

    Repeater {
        model: reply.blocks
        delegate: Item {
            id: blockItem
            required property var modelData
            required property int index
            // Each field read once: every read of the model's value makes a new script object.
            readonly property string kind: modelData.kind
            readonly property int level: modelData.level
            readonly property int quoteDepth: modelData.quoteDepth
            readonly property string marker: modelData.marker
            readonly property real quoteInset: quoteDepth * reply.em
            readonly property real listInset: modelData.listDepth * reply.listIndent
            readonly property real inset: quoteInset + listInset
            readonly property bool isHeading: kind === "heading"
            readonly property real marginAbove: index === 0 ? 0 : (isHeading && level <= 3 ? reply.em : 0)
            readonly property real marginBelow: kind === "code" || (quoteDepth > 0 && kind !== "heading") ? reply.em
                                              : isHeading && level <= 3 ? reply.em * 0.5 : 6
            readonly property bool isText: kind !== "code" && kind !== "table" && kind !== "rule"
            width: reply.width
            height: marginAbove + (isText ? textItem.height : loader.height) + marginBelow

            // Quote bars and list markers are made only for the blocks that have them.
            Loader {
                active: blockItem.quoteDepth > 0
                sourceComponent: Repeater {
                    model: blockItem.quoteDepth
                    Rectangle {
                        required property int index
                        parent: blockItem
                        x: index * reply.em
                        y: 0
                        width: 3
                        height: blockItem.height
                        radius: 1.5
                        color: Style.alpha(Style.primaryText, 0.2)
                    }
                }
            }
            Loader {
                active: blockItem.marker !== ""
                x: blockItem.inset - reply.listIndent
                y: blockItem.marginAbove
                width: reply.listIndent - 4
                sourceComponent: Text {
                    horizontalAlignment: Text.AlignRight
                    text: blockItem.marker
                    font: Style.font(13)
                    color: Style.secondaryText
                }
            }
            // Text blocks directly: a loader would ask the rich text for its unwrapped width too,
            // laying it out twice.
            Text {
                id: textItem
                objectName: blockItem.isText ? "replyText" : ""
                visible: blockItem.isText
                Accessible.ignored: !blockItem.isText
                x: blockItem.inset
                y: blockItem.marginAbove
                width: reply.width - blockItem.inset
                readonly property var plain: blockItem.isText ? blockItem.modelData.plain : undefined
                textFormat: plain !== undefined ? Text.PlainText : Text.RichText
                text: !blockItem.isText ? "" : plain !== undefined ? plain : blockItem.modelData.markup
                wrapMode: Text.Wrap
                color: Style.primaryText
                font.family: Style.fontFamily
                font.pointSize: Style.points(blockItem.isHeading ? reply.headingSize(blockItem.level) : reply.em)
                font.weight: blockItem.isHeading ? Font.DemiBold : Font.Normal
            }
            Loader {
                id: loader
                active: !blockItem.isText
                x: blockItem.inset
                y: blockItem.marginAbove
                width: reply.width - blockItem.inset
                sourceComponent: {
                    switch (blockItem.kind) {
                    case "code": return codeBlock
                    case "table": return table
                    default: return rule
                    }
                }
                property var block: blockItem.modelData
                // Known before the block is made, unlike the block's own width.
                readonly property real blockWidth: width
            }
        }
    }

    Component {
        id: codeBlock
        // The flickable and its bar exist only while the code is wider than the block: a block
        // that fits is cheaper without them and never shows a bar, not even while it is being made.
        Rectangle {
            id: codeBox
            objectName: "codeBlock"
            readonly property bool overflows: blockWidth > 0 && codeText.implicitWidth + 20 > blockWidth
            implicitHeight: codeText.implicitHeight + 20 + (overflows ? 8 : 0)
            radius: 8
            color: Style.alpha(Style.primaryText, 0.05)
            clip: true
            Text {
                id: codeText
                objectName: "codeText"
                x: 10 - (scrollLoader.item ? scrollLoader.item.contentX : 0)
                y: 10
                text: block.code
                textFormat: Text.PlainText
                wrapMode: Text.NoWrap
                font.family: "monospace"
                font.pointSize: Style.points(reply.em * 0.9)
                lineHeight: 1.15
                color: Style.primaryText
            }
            Loader {
                id: scrollLoader
                anchors.fill: parent
                active: codeBox.overflows
                sourceComponent: Flickable {
                    objectName: "codeScroller"
                    contentWidth: codeText.implicitWidth + 20
                    contentHeight: height
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.horizontal: ScrollBar { objectName: "codeScrollBar"; policy: ScrollBar.AlwaysOn }
                }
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
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    implicitWidth: cellText.implicitWidth + 16
                    implicitHeight: cellText.implicitHeight + 8
                    color: modelData.header ? Style.alpha(Style.primaryText, 0.04) : "transparent"
                    border.color: Style.alpha(Style.primaryText, 0.12)
                    border.width: 1
                    Text {
                        id: cellText
                        x: 8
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
    Component {
        id: rule
        Item {
            implicitHeight: 9
            Rectangle { anchors.verticalCenter: parent.verticalCenter; width: parent.width; height: 1; color: Style.separator }
        }
    }
}
