import QtQuick
import QtQuick.Layouts
import Tarvik

// The pet in each mood at the tray's, a row's and a page's size, and the tray head with its signs.
QtObject {
    property string view: "pet"
    property list<Sample> samples: [
        Sample {
            name: "moods"
            width: 620
            view: Component {
                ColumnLayout {
                    spacing: 12
                    Repeater {
                        model: [18, 36, 96]
                        RowLayout {
                            required property int modelData
                            spacing: 16
                            Repeater {
                                model: ["content", "playful", "antsy", "thinking", "celebrating"]
                                TarvikPetView {
                                    required property string modelData
                                    mood: modelData
                                    Layout.preferredWidth: parent.modelData
                                    Layout.preferredHeight: parent.modelData
                                }
                            }
                        }
                    }
                }
            }
        },
        Sample {
            name: "head"
            width: 560
            view: Component {
                RowLayout {
                    spacing: 24
                    Repeater {
                        model: ["plain", "badge", "dot", "both"]
                        ColumnLayout {
                            required property string modelData
                            spacing: 6
                            // On a light and a dark panel, at the sizes panels show and twice the tray's.
                            Repeater {
                                model: ["#f2f2f2", "#2b2b2b"]
                                Rectangle {
                                    id: panel
                                    required property string modelData
                                    readonly property string head: parent.modelData
                                    color: modelData
                                    Layout.preferredWidth: 124
                                    Layout.preferredHeight: 48
                                    Row {
                                        anchors.centerIn: parent
                                        spacing: 4
                                        Repeater {
                                            model: [16, 22, 24, 36]
                                            Image {
                                                required property int modelData
                                                anchors.verticalCenter: parent.verticalCenter
                                                source: "image://tarvikhead/" + panel.head
                                                sourceSize: Qt.size(modelData, modelData)
                                                smooth: false
                                            }
                                        }
                                    }
                                }
                            }
                            Text { text: parent.modelData; font: Style.bodyFont; color: Style.primaryText; Layout.alignment: Qt.AlignHCenter }
                        }
                    }
                }
            }
        }
    ]
}
