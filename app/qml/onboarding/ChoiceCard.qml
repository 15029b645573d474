import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tarvik

// One way to think, as a card that takes clicks over its whole surface.
T.AbstractButton {
    id: card
    property string title
    property string detail
    property string mark
    property Component tile
    width: 400
    implicitHeight: Math.max(52, content.implicitHeight + 16)
    hoverEnabled: true
    // An assistive tool's press: the template's own press action does not reach clicked here.
    Accessible.onPressAction: if (card.enabled) card.clicked()
    Accessible.role: Accessible.Button
    // Title, detail and mark joined by a full stop and a space, without doubling a full stop.
    Accessible.name: [title, detail, mark].filter(function (part) { return part !== "" })
                                          .map(function (part) { return part.replace(/\.$/, "") }).join(". ") + "."
    background: OnboardingCard {
        cornerRadius: 10
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: "transparent"
            border.width: 2
            border.color: Style.alpha(Style.accentLabel, card.hovered || card.visualFocus ? 0.55 : 0)
        }
    }
    contentItem: Item {
        RowLayout {
            id: content
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 10
            Loader { sourceComponent: card.tile }
            Column {
                Layout.fillWidth: true
                spacing: 1
                Text { text: card.title; font: Style.font(13, Font.Medium); color: Style.primaryText }
                Row {
                    spacing: 0
                    Text {
                        objectName: "mark"
                        visible: card.mark !== ""
                        text: "\u25CF " + card.mark + " "
                        font: Style.font(11.5, Font.DemiBold)
                        color: Style.green
                    }
                    Text { text: card.detail; font: Style.font(11.5); color: Style.secondaryText }
                }
            }
            SymbolIcon { symbol: "chevron.right"; size: 12; color: Style.tertiaryText }
        }
    }
}
