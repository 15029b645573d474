import QtQuick
import QtQuick.Controls
import Tarvik

// One done or stopped row of a track page or the logbook: its status, title (and workstream
// track), "Copied" after a copy, the outcome word, where it came from and its age. The list pads
// it 2 points at the sides and 5 above and below, and divides it from the row before it by a
// line inset 23 points; the padding takes the pointer too.
Item {
    id: settled
    property bool dividerAbove: false
    property string title
    property bool isDone: true
    property string trackTitle
    property bool trackIsWorkstream: false
    property bool isCopied: false
    property string ageText
    property string sourceBundleIdentifier
    property string sourceApp
    property string destinationURL
    property var menuItems: []
    signal menuChosen(string action)
    readonly property bool isHovering: hover.hovered

    implicitWidth: 520
    implicitHeight: Math.max(titleColumn.implicitHeight, 17) + 10

    Rectangle {
        visible: settled.dividerAbove
        x: 2 + 23
        width: settled.width - x - 2
        height: 1
        color: Style.separator
    }

    HoverHandler { id: hover }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: settled.showMenu()
    }
    // Made at the first secondary click, as an open row's: a page holds many settled rows.
    property Menu rowMenu: null
    function showMenu() {
        if (!rowMenu) rowMenu = menuComponent.createObject(settled)
        rowMenu.popup()
    }
    Component {
        id: menuComponent
        TaskRowMenu {
            objectName: "rowMenu"
            items: settled.menuItems
            onChosen: action => settled.menuChosen(action)
        }
    }

    SymbolIcon {
        id: status
        objectName: "settledStatus"
        x: 2
        width: 13
        // On the title's first baseline, as the words after it stand.
        y: settled.firstBaseline - baselineOffset
        symbol: settled.isDone ? "checkmark.circle" : "xmark.circle"
        size: 10
        color: Style.tertiaryText
    }
    // The title's first baseline, on which the trailing words and the age stand.
    readonly property real firstBaseline: titleColumn.y + titleText.baselineOffset
    Column {
        id: titleColumn
        x: status.x + status.width + 8
        y: 5
        width: trailing.x - x - 8
        Text {
            id: titleText
            objectName: "settledTitle"
            width: parent.width
            text: settled.title
            font.family: Style.fontFamily
            font.pointSize: Style.points(14)
            font.weight: Font.DemiBold
            font.letterSpacing: -0.14
            color: Style.secondaryText
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            visible: settled.trackIsWorkstream
            width: parent.width
            text: settled.trackTitle
            font: Style.font(10.5)
            color: Style.tertiaryText
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Row {
        id: trailing
        x: settled.width - width - 2
        spacing: 8
        Text {
            objectName: "copied"
            visible: settled.isCopied
            y: settled.firstBaseline - baselineOffset
            text: qsTr("Copied")
            font: Style.summaryFont
            color: Style.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "outcome"
            y: settled.firstBaseline - baselineOffset
            text: settled.isDone ? qsTr("Done") : qsTr("Stopped")
            font: Style.font(10.5)
            color: Style.tertiaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        // Its foot 3 points below the baseline.
        SourceAppIcon {
            y: settled.firstBaseline + 3 - height
            bundleIdentifier: settled.sourceBundleIdentifier
            appName: settled.sourceApp
            destinationURL: settled.destinationURL
            isDimmed: true
            personWhenMissing: false
            size: 16
        }
        EqualDigitsText {
            objectName: "age"
            width: 34
            horizontalAlignment: Text.AlignRight
            text: settled.ageText
            font: Style.font(11)
            color: Style.tertiaryText
            y: settled.firstBaseline - baselineOffset
        }
    }
}
