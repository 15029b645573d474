import QtQuick
import Tarvik

// Screen reading: what Tarvik reads and keeps, and, once asked and still off, what is true of the
// desktop's one accessibility switch and, where a settings program is installed, a way to it.
Column {
    id: page
    property bool isStillOff: false
    property var facts: []
    property string paneName: "Accessibility"
    property string stillOffLine: ""
    property string stillOffDetail: ""
    property bool canOpenSettings: false
    // Run in a terminal, it switches the desktop's accessibility on; Check Again looks once more.
    property string switchCommand: ""
    // What else the build sends; empty for a build that sends nothing more.
    property string analyticsLine: ""
    signal openSettings()
    signal copySwitchCommand()
    spacing: 14

    OnboardingHeading {
        width: parent.width
        title: page.isStillOff ? qsTr("Screen Reading is still off") : qsTr("Tarvik needs to read your apps")
        line: page.isStillOff ? page.stillOffLine : qsTr("Without this, it sees nothing.")
    }
    ReadingPreview { visible: !page.isStillOff; anchors.horizontalCenter: parent.horizontalCenter }
    Column {
        visible: !page.isStillOff
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        OnboardingCard {
            objectName: "factCells"
            width: 472; height: 52
            cornerRadius: 8
            Row {
                anchors.fill: parent
                Repeater {
                    model: page.facts
                    Item {
                        required property int index
                        required property string modelData
                        width: 472 / Math.max(1, page.facts.length)
                        height: 52
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData
                        Rectangle { visible: index > 0; width: 0.5; height: parent.height; color: Style.setupCardStroke }
                        Column {
                            anchors.centerIn: parent
                            spacing: 4
                            SymbolIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                symbol: ["display", "trash", "cloud"][index]
                                size: 14
                                color: Style.accentLabel
                            }
                            SelectableText { objectName: "factCell"; text: modelData; font: Style.font(11); color: Style.secondaryText; Accessible.ignored: true }
                        }
                    }
                }
            }
        }
        SelectableText {
            objectName: "analyticsLine"
            visible: page.analyticsLine !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.analyticsLine
            font: Style.font(11)
            color: Style.secondaryText
        }
        SelectableText {
            objectName: "restartLine"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Apps opened before you allow this may need a restart before Tarvik can read them.")
            font: Style.font(11)
            color: Style.secondaryText
        }
    }
    AccessibilitySketch { visible: page.isStillOff; paneName: page.paneName; anchors.horizontalCenter: parent.horizontalCenter }
    SelectableText {
        objectName: "stillOffDetail"
        visible: page.isStillOff
        anchors.horizontalCenter: parent.horizontalCenter
        width: 470
        horizontalAlignment: Text.AlignHCenter
        text: page.stillOffDetail
        font: Style.font(11.5)
        color: Style.secondaryText
        wrapMode: TextEdit.WordWrap
    }
    Row {
        objectName: "switchCommandRow"
        visible: page.isStillOff && page.switchCommand !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6
        Rectangle {
            width: switchCommandText.implicitWidth + 16
            height: 28
            radius: 6
            color: Style.setupRow
            SelectableText {
                id: switchCommandText
                objectName: "switchCommand"
                anchors.centerIn: parent
                text: page.switchCommand
                font.family: "monospace"
                font.pointSize: Style.points(11)
                color: Style.primaryText
            }
        }
        PillButton { objectName: "copySwitchCommand"; text: qsTr("Copy"); onClicked: page.copySwitchCommand() }
    }
    SetupLinkText {
        objectName: "openSystemSettings"
        visible: page.isStillOff && page.canOpenSettings
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("Open Accessibility Settings")
        fontSize: 13
        onActivated: page.openSettings()
    }
}
