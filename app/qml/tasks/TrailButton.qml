import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls
import Tarvik

// A 20 x 20 icon button of a row's trail: its tint at rest, its hover tint and backdrop while
// the pointer is over it or while it is on.
T.AbstractButton {
    id: button
    property color tint: Style.tertiaryText
    property color hoverTint: Style.primaryText
    property color hoverFill: Style.greyHoverFill
    property bool isOn: false
    property string symbol
    property real symbolSize: 13
    property string help
    readonly property bool lit: hovered || isOn
    readonly property color iconColor: lit ? hoverTint : tint

    implicitWidth: 20
    implicitHeight: 20
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    ToolTip.text: help
    // Not over the card the button holds open.
    ToolTip.visible: help !== "" && hovered && !isOn
    ToolTip.delay: 700

    // Made at the first hover (or switching on) and kept, so that it fades out as it fades in:
    // a list's rows carry many of these buttons, most never hovered.
    background: Loader {
        active: button.lit
        onLoaded: active = true
        sourceComponent: Rectangle {
            objectName: "hoverFill"
            radius: 5
            color: button.hoverFill
            // Bound once made, so that the first showing fades in as the later ones do.
            opacity: 0
            Component.onCompleted: opacity = Qt.binding(() => button.lit ? 1 : 0)
            // Not drawn at all while unlit: each rounded fill drawn keeps a picture of its corners.
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: Style.hoverMilliseconds; easing.type: Easing.OutQuad } }
        }
    }
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            symbol: button.symbol
            size: button.symbolSize
            color: button.iconColor
        }
    }
}
