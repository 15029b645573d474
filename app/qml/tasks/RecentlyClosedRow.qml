import QtQuick
import QtQuick.Controls
import Tarvik

// One entry of the home page's "Recently closed" list: the outcome, the title and track, where
// it came from, when it closed and "Put back"; a click on the line shows what it was about.
Rectangle {
    id: entry
    property string title
    property bool isDone: true
    property string trackTitle
    property string trackTint: "neutral"
    property bool trackIsWorkstream: false
    property string closedTime
    property string closedTooltip
    property string detail
    property bool hasBackground: false
    property string background
    property bool isTypedTask: false
    property string sourceBundleIdentifier
    property string sourceApp
    property string destinationURL
    property bool expanded: false
    signal putBack()

    // The trail moves under the title when the button would get less than 145 points.
    readonly property bool narrow: width - 18 - 7 - trail.implicitWidth < 145

    implicitHeight: head.height + (expanded ? details.implicitHeight + 10 : 0)
    radius: 8
    color: Style.alpha(Style.greyFill, 0.7)

    Item {
        id: head
        width: entry.width
        height: (entry.narrow ? expand.implicitHeight + 6 + trail.implicitHeight : Math.max(expand.implicitHeight, trail.implicitHeight)) + 16

        AbstractButton {
            id: expand
            x: 8; y: 8
            width: entry.narrow ? entry.width - 18 : entry.width - 18 - 7 - trail.implicitWidth
            implicitHeight: Math.max(17, textColumn.implicitHeight)
            Accessible.role: Accessible.Button
            Accessible.name: entry.title + ", " + (entry.isDone ? qsTr("Done") : qsTr("Stopped"))
            Accessible.onPressAction: entry.expanded = !entry.expanded
            onClicked: entry.expanded = !entry.expanded
            background: Item {}
            contentItem: Item {
                SymbolIcon {
                    x: 1.5; y: 0
                    width: 11; height: 17
                    size: 11
                    symbol: entry.expanded ? "chevron.down" : "chevron.right"
                    color: Style.tertiaryText
                }
                SymbolIcon {
                    x: 22 + 2; y: 2
                    size: 12
                    symbol: entry.isDone ? "checkmark" : "circle.slash"
                    color: entry.isDone ? Style.green : Style.secondaryText
                }
                Column {
                    id: textColumn
                    x: 45
                    width: expand.width - 45
                    spacing: 2
                    Text {
                        objectName: "recentTrack"
                        visible: entry.trackIsWorkstream
                        text: entry.trackTitle.toUpperCase()
                        font: Style.breadcrumbFont
                        color: Style.fadedTrackLabelColor(entry.trackTint)
                        elide: Text.ElideRight
                        width: parent.width
                        // Read as the track is named, not spelt out letter by letter.
                        Accessible.role: Accessible.StaticText
                        Accessible.name: entry.trackTitle
                    }
                    Text {
                        objectName: "recentTitle"
                        width: parent.width
                        text: entry.title
                        font.family: Style.fontFamily
                        font.pointSize: Style.titleFont.pointSize
                        font.weight: Style.titleFont.weight
                        font.letterSpacing: -0.14
                        color: Style.secondaryText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }
        }
        Row {
            id: trail
            spacing: 7
            x: entry.width - 10 - implicitWidth
            y: entry.narrow ? expand.y + expand.height + 6 : 8
            SourceAppIcon {
                anchors.verticalCenter: parent.verticalCenter
                bundleIdentifier: entry.sourceBundleIdentifier
                appName: entry.sourceApp
                destinationURL: entry.destinationURL
                isDimmed: true
                personWhenMissing: entry.isTypedTask
                size: 16
            }
            EqualDigitsText {
                objectName: "closedTime"
                anchors.verticalCenter: parent.verticalCenter
                text: entry.closedTime
                font: Style.font(11)
                color: Style.tertiaryText
                ToolTip.text: entry.closedTooltip
                ToolTip.visible: timeHover.hovered
                ToolTip.delay: 700
                HoverHandler { id: timeHover }
            }
            Button {
                objectName: "putBack"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Put back")
                palette.button: Style.textBackground
                palette.buttonText: Style.primaryText
                palette.window: Style.windowBackground
                palette.windowText: Style.primaryText
                font: Style.font(11.5)
                padding: 4
                leftPadding: 8
                rightPadding: 8
                Accessible.name: qsTr("Put back %1").arg(entry.title)
                onClicked: entry.putBack()
            }
        }
    }
    Column {
        id: details
        visible: entry.expanded
        x: 53
        y: head.height
        width: entry.width - 53 - 12
        spacing: 6
        TaskSummaryText { width: parent.width; text: entry.detail; maximumLineCount: 1000 }
        Text {
            visible: entry.hasBackground
            width: parent.width
            text: entry.background
            font: Style.font(13)
            color: Style.primaryText
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
