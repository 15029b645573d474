import QtQuick
import QtQuick.Controls
import Tarvik

// The one line that takes the place of a row closed while the list showed it: what happened,
// and "Undo" for the person's own change or "Put back" for a close made elsewhere.
Rectangle {
    id: closed
    property string title
    // "done", "stopped" or "removed".
    property string outcome: "done"
    // "thread", "todo" or "closedElsewhere".
    property string reversal: "thread"
    property string closer
    property bool undoRefused: false
    signal undo()
    signal putBack()

    readonly property bool elsewhere: reversal === "closedElsewhere"
    readonly property string closerSentence: (elsewhere ? closer : "Tarvik")
                                             + (outcome === "done" ? " marked " + title + " done" : " stopped tracking " + title)
    readonly property string ownSentence: outcome === "done" ? title + " marked done"
                                        : outcome === "stopped" ? "Stopped tracking " + title : "Removed " + title

    implicitHeight: Math.max(line.implicitHeight, action.implicitHeight) + 14
    radius: 8
    color: Style.alpha(Style.greyFill, 0.7)

    Item {
        id: line
        x: 12
        width: closed.width - 24
        implicitHeight: Math.max(16, sentence.implicitHeight)
        anchors.verticalCenter: parent.verticalCenter

        Item {
            id: outcomeIcon
            width: 16; height: 16
            anchors.verticalCenter: parent.verticalCenter
            SymbolIcon {
                visible: closed.outcome !== "removed"
                anchors.centerIn: parent
                symbol: closed.outcome === "done" ? "checkmark.circle" : "circle.slash"
                size: 14
                color: Style.secondaryText
            }
            TodoListIcon {
                visible: closed.outcome === "removed"
                anchors.fill: parent
                mark: "minus"
                color: Style.secondaryText
            }
        }
        // The sentence on one line with the title cut to fit; a close made elsewhere that cannot
        // keep 48 points for its title says the whole sentence over at most three lines instead.
        Item {
            id: sentence
            objectName: "closedSentence"
            anchors.left: outcomeIcon.right
            anchors.leftMargin: 8
            anchors.right: action.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            readonly property string lead: closed.elsewhere ? closed.closer + (closed.outcome === "done" ? " marked" : " stopped tracking")
                                         : closed.outcome === "stopped" ? "Stopped tracking "
                                         : closed.outcome === "removed" ? "Removed " : ""
            readonly property string trail: closed.outcome !== "done" ? "" : closed.elsewhere ? "done" : " marked done"
            // The parts around the title keep their full width, 3 points apart for a close made elsewhere.
            readonly property real gap: closed.elsewhere ? 3 : 0
            readonly property real fixedWidth: (lead !== "" ? leadText.implicitWidth + gap : 0) + (trail !== "" ? trailText.implicitWidth + gap : 0)
            readonly property bool oneLine: !closed.elsewhere || fixedWidth + 48 <= width
            implicitHeight: oneLine ? parts.implicitHeight : plain.implicitHeight
            height: implicitHeight
            Accessible.role: Accessible.StaticText
            Accessible.name: closed.elsewhere ? closed.closerSentence : closed.ownSentence

            Row {
                id: parts
                visible: sentence.oneLine
                spacing: sentence.gap
                Text {
                    id: leadText
                    visible: sentence.lead !== ""
                    text: sentence.lead
                    font: Style.font(12.5)
                    color: Style.secondaryText
                    Accessible.ignored: true
                }
                Text {
                    id: titleText
                    objectName: "closedTitle"
                    // Elsewhere the title fills the line; the person's own close cuts it only as needed.
                    width: closed.elsewhere ? Math.max(48, sentence.width - sentence.fixedWidth)
                                            : Math.max(0, Math.min(implicitWidth, sentence.width - sentence.fixedWidth))
                    text: closed.title
                    font: Style.font(12.5, Font.DemiBold)
                    color: Style.primaryText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.ignored: true
                }
                Text {
                    id: trailText
                    visible: sentence.trail !== ""
                    text: sentence.trail
                    font: Style.font(12.5)
                    color: Style.secondaryText
                    Accessible.ignored: true
                }
            }
            Text {
                id: plain
                objectName: "closedSentenceText"
                visible: !sentence.oneLine
                width: sentence.width
                text: closed.closerSentence
                textFormat: Text.PlainText
                font: Style.font(12.5)
                color: Style.secondaryText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
        Item {
            id: action
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: closed.undoRefused && !closed.elsewhere ? refusal.implicitWidth : link.implicitWidth
            implicitHeight: link.implicitHeight
            width: implicitWidth
            height: implicitHeight
            Text {
                id: refusal
                visible: closed.undoRefused && !closed.elsewhere
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Tarvik changed this row since")
                font: Style.font(11.5)
                color: Style.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            AbstractButton {
                id: link
                objectName: "closedRowAction"
                visible: !refusal.visible
                text: closed.elsewhere ? qsTr("Put back") : qsTr("Undo")
                hoverEnabled: true
                Accessible.name: text
                Accessible.role: Accessible.Button
                Accessible.onPressAction: clicked()
                contentItem: Text {
                    text: link.text
                    font.family: Style.fontFamily
                    font.pointSize: Style.points(12.5)
                    font.weight: Font.Medium
                    font.underline: link.hovered
                    color: Style.accentLabel
                }
                background: Item {}
                onClicked: closed.elsewhere ? closed.putBack() : closed.undo()
            }
        }
    }
}
