import QtQuick
import Tarvik

// Another application's icon from its desktop entry; the assistants' own tiles where theirs is
// not installed; else a grey rounded square named for it.
Item {
    id: icon
    property string bundleIdentifier
    property string appName
    property real size: 20
    readonly property bool hasIcon: bundleIdentifier !== "" && SourceIcons.hasApplicationIcon(bundleIdentifier)
    readonly property string assistant: appName === "ChatGPT" ? "chatgpt" : appName === "Claude" ? "claude" : ""
    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: appName
    SourceAppIcon {
        visible: icon.hasIcon
        anchors.fill: parent
        bundleIdentifier: icon.bundleIdentifier
        appName: icon.appName
        size: icon.size
    }
    AssistantTile {
        visible: !icon.hasIcon && icon.assistant !== ""
        kind: icon.assistant
        size: icon.size
    }
    Rectangle {
        visible: !icon.hasIcon && icon.assistant === ""
        anchors.fill: parent
        radius: icon.size * 0.225
        color: Style.tertiaryText
    }
}
