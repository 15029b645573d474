import QtQuick
import QtQuick.Layouts
import Tarvik

// What blocking a website does, in three short lines.
ColumnLayout {
    spacing: 8
    width: 310
    Repeater {
        model: ["Tarvik skips these sites in browsers only.", "Includes all subdomains.",
                "Blocks future reading. Past history is not changed."]
        RowLayout {
            required property string modelData
            spacing: 7
            Text { text: "\u2022"; font: Style.font(12); color: Style.secondaryText; Layout.alignment: Qt.AlignTop }
            SelectableText {
                objectName: "helpLine"
                text: modelData
                font: Style.font(12)
                color: Style.primaryText
                wrapMode: TextEdit.Wrap
                Layout.fillWidth: true
            }
        }
    }
}
