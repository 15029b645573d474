import QtQuick
import Tarvik

// One place Tarvik opens from: a small picture and its name, read as one element.
OnboardingCard {
    id: tile
    property string label
    property string spokenLabel
    property Component art
    width: 164
    height: 12 + 84 + 10 + labelText.implicitHeight + 10
    cornerRadius: 12
    Accessible.role: Accessible.StaticText
    Accessible.name: spokenLabel
    Item {
        x: 10; y: 12
        width: 144; height: 84
        clip: true
        Accessible.ignored: true
        Loader { anchors.fill: parent; sourceComponent: tile.art }
    }
    // Selectable as every text of the window; the tile reads as one element, so not on its own.
    SelectableText {
        id: labelText
        objectName: "tileLabel"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 12 + 84 + 10
        text: tile.label
        font: Style.font(12.5, Font.DemiBold)
        Accessible.ignored: true
    }
}
