import QtQuick
import QtQuick.Controls
import Tarvik

// The small upper-case name of a row's track above its title; a click shows the track's page.
Item {
    id: crumb
    property string trackTitle
    property string tint
    signal activated()
    readonly property color tone: Style.trackLabelColor(tint)

    implicitWidth: label.implicitWidth + 3 + chevron.width
    implicitHeight: label.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: "Show " + trackTitle
    Accessible.onPressAction: activated()
    ToolTip.text: "Show " + trackTitle
    ToolTip.visible: area.containsMouse
    ToolTip.delay: 700

    Text {
        id: label
        objectName: "crumbLabel"
        text: crumb.trackTitle.toUpperCase()
        font.family: Style.fontFamily
        font.pointSize: Style.points(9.5)
        font.weight: Font.DemiBold
        font.letterSpacing: 0.6
        font.underline: area.containsMouse
        color: crumb.tone
        Accessible.ignored: true
    }
    SymbolIcon {
        id: chevron
        anchors.left: label.right
        anchors.leftMargin: 3
        objectName: "crumbChevron"
        // On the name's baseline, as a symbol in its line.
        y: label.y + label.baselineOffset - baselineOffset
        symbol: "chevron.right"
        size: 7
        color: crumb.tone
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: crumb.activated()
    }
}
