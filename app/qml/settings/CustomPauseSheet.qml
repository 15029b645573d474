import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// The sheet for pausing screen reading until a chosen date and time: a compact picker of the
// day, the hour and the minute, the refusal line, and Cancel and Pause (Return).
SettingsSheet {
    id: sheet
    property var settings
    readonly property date end: settings.customPauseEnd

    property bool shown: settings.presentsCustomPauseSheet
    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onClosed: if (settings.presentsCustomPauseSheet) settings.cancelCustomPause()

    // The end with one part moved: days, hours or minutes.
    function moved(days, hours, minutes) {
        const next = new Date(sheet.end.getTime())
        next.setDate(next.getDate() + days)
        next.setHours(next.getHours() + hours)
        next.setMinutes(next.getMinutes() + minutes)
        return next
    }
    function two(number) { return (number < 10 ? "0" : "") + number }

    contentItem: ColumnLayout {
        spacing: 12
        implicitWidth: 320
        SelectableText {
            objectName: "sheetTitle"
            text: "Pause Screen Reading until"
            font: Style.font(13, Font.DemiBold)
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        RowLayout {
            objectName: "picker"
            spacing: 6
            Accessible.name: "Pause Screen Reading until"
            Stepper {
                objectName: "day"
                text: Qt.formatDate(sheet.end, "ddd d MMM yyyy")
                Accessible.name: "Day"
                onStep: function (by) { sheet.settings.customPauseEnd = sheet.moved(by, 0, 0) }
            }
            Stepper {
                objectName: "hour"
                text: sheet.two(sheet.end.getHours())
                Accessible.name: "Hour"
                onStep: function (by) { sheet.settings.customPauseEnd = sheet.moved(0, by, 0) }
            }
            Text { text: ":"; font: Style.bodyFont; color: Style.primaryText }
            Stepper {
                objectName: "minute"
                text: sheet.two(sheet.end.getMinutes())
                Accessible.name: "Minute"
                onStep: function (by) { sheet.settings.customPauseEnd = sheet.moved(0, 0, by) }
            }
        }
        Footnote {
            objectName: "error"
            visible: text !== ""
            text: sheet.settings.customPauseError
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            PillButton { objectName: "cancel"; text: "Cancel"; onClicked: sheet.settings.cancelCustomPause() }
            PillButton { objectName: "pause"; text: "Pause"; role: "primary"; onClicked: sheet.pause() }
        }
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.opened
        onActivated: sheet.pause()
    }
    function pause() { sheet.settings.confirmCustomPause() }
}
