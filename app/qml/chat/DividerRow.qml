import QtQuick
import QtQuick.Layouts
import Tarvik

// A centred label between two thin rules: the start of a day, or the first unread message.
RowLayout {
    id: divider
    property string label
    property bool unread: false
    spacing: 8
    readonly property color ruleColor: unread ? Style.alpha(Style.accentLabel, 0.35) : Style.alpha(Style.primaryText, 0.08)

    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: divider.ruleColor }
    SelectableText {
        objectName: "dividerLabel"
        text: divider.unread ? "New messages" : divider.label
        font: Style.font(11)
        color: divider.unread ? Style.accentLabel : Style.secondaryText
    }
    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: divider.ruleColor }
}
