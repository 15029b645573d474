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
        Text {
            id: sentence
            anchors.left: outcomeIcon.right
            anchors.leftMargin: 8
            anchors.right: action.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.StyledText
            font: Style.font(12.5)
            color: Style.secondaryText
            elide: closed.elsewhere ? Text.ElideNone : Text.ElideRight
            wrapMode: closed.elsewhere ? Text.Wrap : Text.NoWrap
            maximumLineCount: closed.elsewhere ? 3 : 1
            readonly property string strongTitle: "<b><font color=\"" + Style.primaryText + "\">" + escaped(closed.title) + "</font></b>"
            function escaped(t) { return t.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") }
            text: closed.elsewhere
                  ? escaped(closed.closer) + (closed.outcome === "done" ? " marked " + strongTitle + " done" : " stopped tracking " + strongTitle)
                  : closed.outcome === "done" ? strongTitle + " marked done"
                  : closed.outcome === "stopped" ? "Stopped tracking " + strongTitle : "Removed " + strongTitle
            Accessible.name: closed.elsewhere ? closed.closerSentence : closed.ownSentence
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
