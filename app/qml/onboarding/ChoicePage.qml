import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Tarvik

// How Tarvik should think: ChatGPT through Codex, a Claude key or an OpenRouter key.
Column {
    id: page
    property bool chatGPTSignedIn: false
    signal chose(string source)
    spacing: 14

    OnboardingHeading {
        width: parent.width
        title: qsTr("How should Tarvik think?")
        line: qsTr("Tarvik needs an AI model to read your work.")
    }
    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10
        ChoiceCard {
            objectName: "chatgpt"
            title: qsTr("With my ChatGPT")
            detail: qsTr("Uses your ChatGPT plan. No extra cost.")
            mark: page.chatGPTSignedIn ? qsTr("Signed in.") : ""
            tile: Component { OnboardingAppIcon { bundleIdentifier: "codex"; appName: "ChatGPT"; size: 26 } }
            onClicked: page.chose("chatgpt")
        }
        ChoiceCard {
            objectName: "claude"
            title: qsTr("With my Claude")
            detail: qsTr("Included with Claude Max and Team plans.")
            tile: Component { OnboardingAppIcon { bundleIdentifier: "claude-desktop"; appName: "Claude"; size: 26 } }
            onClicked: page.chose("anthropic")
        }
        ChoiceCard {
            objectName: "openrouter"
            title: qsTr("With an OpenRouter key")
            detail: qsTr("Paste the key you were sent.")
            tile: Component { KeyTile { size: 26 } }
            onClicked: page.chose("key")
        }
    }
}
