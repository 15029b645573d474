import QtQuick
import QtQuick.Controls
import Tarvik

// The OpenRouter model choice. It never keeps a pick of its own: it shows `selection`, so a pick
// its owner does not take springs back. A red outline marks a model the key cannot use.
ChoicePicker {
    id: popUp
    property string selection: "luna"
    property bool isProblem: false
    signal pick(string model)

    readonly property var models: [
        { model: "luna", title: "GPT-6 Luna", subtitle: "OpenAI \u00b7 Default" },
        { model: "haiku", title: "Claude Haiku 5.5", subtitle: "Anthropic" }
    ]
    model: models
    textRole: "title"
    implicitContentWidthPolicy: ComboBox.WidestText
    currentIndex: Math.max(0, selection === "haiku" ? 1 : 0)
    font: Style.font(13)
    label: "Model"
    onActivated: index => {
        if (index === 0 || index === 1) popUp.pick(popUp.models[index].model)
        currentIndex = Qt.binding(() => popUp.selection === "haiku" ? 1 : 0)
    }
    delegate: ItemDelegate {
        width: popUp.width
        // Drawn by the column below; read out by a screen reader from these.
        text: modelData.title
        Accessible.description: modelData.subtitle
        contentItem: Column {
            Text { text: modelData.title; font: Style.font(13); color: Style.primaryText }
            Text { text: modelData.subtitle; font: Style.font(11); color: Style.secondaryText }
        }
        highlighted: popUp.highlightedIndex === index
    }
    Rectangle {
        objectName: "problemOutline"
        anchors.fill: parent
        radius: 6
        color: "transparent"
        border.width: 1
        border.color: Style.red
        opacity: popUp.isProblem ? 1 : 0
    }
}
