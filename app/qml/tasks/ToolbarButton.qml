import QtQuick
import QtQuick.Controls
import Tarvik

// A tool bar button showing one symbol, with a tooltip and an accessible name.
Item {
    id: button
    property string symbol
    property string help
    property string label: help
    property bool checked: false
    // The button's menu is open: its tooltip would lie over the menu, so it stays hidden.
    property bool menuOpen: false
    signal clicked()
    readonly property bool hovered: hover.hovered
    readonly property bool showsHelp: hovered && help !== "" && !menuOpen

    implicitWidth: 32
    implicitHeight: 28
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: help
    Accessible.checkable: checked
    Accessible.checked: checked
    Accessible.onPressAction: button.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Style.alpha(Style.primaryText, button.checked ? 0.12 : button.hovered ? 0.07 : 0)
    }
    SymbolIcon {
        anchors.centerIn: parent
        symbol: button.symbol
        size: 16
        color: button.checked ? Style.accentLabel : Style.alpha(Style.primaryText, 0.72)
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: button.clicked() }
    ToolTip.visible: showsHelp
    ToolTip.delay: 700
    ToolTip.text: help
}
