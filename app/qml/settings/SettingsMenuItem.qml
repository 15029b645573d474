import QtQuick
import QtQuick.Controls
import Tarvik

// One item of a settings pull-down: a choice, a bold section header, a divider line or a
// destructive choice in red, with an optional second line.
MenuItem {
    id: item
    // "choice", "header", "divider" or "destructive".
    property string kind: "choice"
    property string subtitle
    readonly property bool isDivider: kind === "divider"

    enabled: kind === "choice" || kind === "destructive"
    implicitHeight: isDivider ? 9 : Math.max(24, contentItem.implicitHeight + 8)
    Accessible.ignored: isDivider
    // The second line is read after the choice, as the model pop-up's is.
    Accessible.description: subtitle

    contentItem: Item {
        implicitWidth: item.isDivider ? 40 : Math.max(title.implicitWidth, second.implicitWidth) + 20
        implicitHeight: item.isDivider ? 1 : title.implicitHeight + (second.visible ? second.implicitHeight + 1 : 0)
        Rectangle {
            visible: item.isDivider
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 1
            color: Style.separator
        }
        Text {
            id: title
            visible: !item.isDivider
            x: 10
            text: item.text
            font: item.kind === "header" ? Style.font(11, Font.DemiBold) : Style.bodyFont
            color: item.kind === "destructive" ? Style.red
                 : item.kind === "header" ? Style.secondaryText
                 : item.highlighted ? Style.white : Style.primaryText
        }
        Text {
            id: second
            visible: !item.isDivider && item.subtitle !== ""
            x: 10
            y: title.implicitHeight + 1
            text: item.subtitle
            font: Style.font(11)
            color: item.highlighted ? Style.white : Style.secondaryText
        }
    }
    background: Rectangle {
        radius: 4
        color: item.highlighted && item.enabled && item.kind !== "destructive" ? Style.accentSolid
             : item.highlighted && item.enabled ? Style.alpha(Style.red, 0.12) : "transparent"
    }
}
