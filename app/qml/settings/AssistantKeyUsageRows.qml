import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// What the OpenRouter key has spent: against its limit with a bar, or, for a key without a limit,
// what it used so far and the advice to set one.
ColumnLayout {
    id: usage
    // { kind: "limited", headline, fraction, isNearLimit, detail } or { kind: "unlimited", usedSoFar }.
    property var value: ({ kind: "unlimited", usedSoFar: "" })
    signal openKeysPage()
    spacing: 6

    ColumnLayout {
        visible: usage.value.kind === "limited"
        Layout.fillWidth: true
        spacing: 6
        EqualDigitsText {
            objectName: "usageHeadline"
            selectable: true
            text: usage.value.headline || ""
            font: Style.font(13, Font.Medium)
            color: Style.primaryText
        }
        ProgressBar {
            id: bar
            objectName: "usageBar"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: usage.value.fraction || 0
            readonly property color tint: usage.value.isNearLimit ? Style.warningLabel : Style.accentLabel
            Accessible.name: "Key usage"
            Accessible.description: usage.value.headline || ""
            background: Rectangle {
                implicitHeight: 6
                radius: 3
                color: Style.alpha(Style.primaryText, 0.08)
            }
            contentItem: Item {
                implicitHeight: 6
                Rectangle {
                    width: bar.visualPosition * parent.width
                    height: parent.height
                    radius: 3
                    color: bar.tint
                }
            }
        }
        SelectableText {
            objectName: "usageDetail"
            Layout.fillWidth: true
            text: usage.value.detail || ""
            font: Style.font(12)
            color: Style.secondaryText
            wrapMode: TextEdit.Wrap
        }
    }
    ColumnLayout {
        visible: usage.value.kind === "unlimited"
        Layout.fillWidth: true
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            SelectableText { text: "Used so far"; font: Style.font(13); color: Style.primaryText }
            Item { Layout.fillWidth: true }
            EqualDigitsText {
                objectName: "usedSoFar"
                selectable: true
                text: usage.value.usedSoFar || ""
                font: Style.font(13)
                color: Style.secondaryText
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                SelectableText {
                    text: "This key has no spending limit"
                    font: Style.font(13, Font.Medium)
                    color: Style.warningLabel
                }
                SelectableText {
                    Layout.fillWidth: true
                    text: "Tarvik recommends that you set one at OpenRouter."
                    font: Style.font(12)
                    color: Style.secondaryText
                    wrapMode: TextEdit.Wrap
                }
            }
            PillButton {
                text: "Open OpenRouter \u2197"
                onClicked: usage.openKeysPage()
            }
        }
    }
}
