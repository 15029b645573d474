import QtQuick
import QtQuick.Controls
import Tarvik

// The ChatGPT route's two steps: the Codex command-line tool on this computer, and its sign-in.
Column {
    id: page
    // codexFound, codexDetail, signIn ("notYet", "waiting", "signedIn"), signInDetail,
    // installAction, signInAction.
    property var rows: ({})
    property bool isCelebrating: false
    property bool canRunInTerminal: true
    property string signInCommand: "codex login"
    // The same install command the Assistant settings show, and what it needs.
    property string installCommand: ""
    property string installNeeds: ""
    signal installHelp()
    signal copyCommand()
    signal runInTerminal()
    spacing: 14

    OnboardingHeading {
        width: parent.width
        title: qsTr("Two steps to connect")
        line: qsTr("Tarvik thinks through your ChatGPT account.")
    }
    OnboardingCard {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 400
        height: steps.implicitHeight
        cornerRadius: 10
        Column {
            id: steps
            width: parent.width
            StepRow {
                objectName: "codexStep"
                width: parent.width
                number: 1
                isDone: page.rows.codexFound === true
                title: qsTr("Codex on this computer")
                detail: page.rows.codexDetail || ""
                icon: Component { OnboardingAppIcon { bundleIdentifier: "codex"; appName: "ChatGPT"; size: 26 } }
                PillButton {
                    objectName: "getCodex"
                    visible: page.rows.installAction === true
                    role: "primary"
                    text: qsTr("Get Codex")
                    onClicked: page.installHelp()
                }
            }
            Column {
                objectName: "installCommand"
                visible: page.rows.installAction === true && page.installCommand !== ""
                x: 44
                width: parent.width - 44 - 12
                height: visible ? implicitHeight + 12 : 0
                spacing: 6
                AgentCodeBox { objectName: "installCommandBox"; width: parent.width; text: page.installCommand }
                SelectableText {
                    width: parent.width
                    text: page.installNeeds
                    font: Style.font(11)
                    color: Style.secondaryText
                    wrapMode: TextEdit.WordWrap
                }
            }
            Rectangle { x: 44; width: parent.width - 44; height: 0.5; color: Style.separator }
            StepRow {
                objectName: "signInStep"
                width: parent.width
                number: 2
                isDone: page.rows.signIn === "signedIn"
                title: qsTr("Sign in")
                detail: page.rows.signInDetail || ""
                showsProgress: page.rows.signIn === "waiting"
                icon: Component { TarvikTile { size: 26; mood: page.isCelebrating ? "celebrating" : "content" } }
            }
            Item {
                visible: page.rows.signInAction === true
                width: parent.width
                height: visible ? commandRow.implicitHeight + 12 : 0
                Row {
                    id: commandRow
                    x: 44
                    spacing: 6
                    Rectangle {
                        width: commandText.implicitWidth + 16
                        height: 28
                        radius: 6
                        color: Style.setupRow
                        SelectableText {
                            id: commandText
                            anchors.centerIn: parent
                            text: page.signInCommand
                            font.family: "monospace"
                            font.pointSize: Style.points(12)
                            color: Style.primaryText
                        }
                    }
                    PillButton { objectName: "copyCommand"; text: qsTr("Copy"); onClicked: page.copyCommand() }
                    PillButton {
                        objectName: "runInTerminal"
                        visible: page.canRunInTerminal
                        role: "primary"
                        text: qsTr("Run in terminal")
                        onClicked: page.runInTerminal()
                    }
                }
            }
        }
    }
}
