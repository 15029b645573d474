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
            width: 420
            view: Component {
                RowLayout {
                    spacing: 24
                    Repeater {
                        model: ["plain", "badge", "dot", "both"]
                        ColumnLayout {
                            required property string modelData
                            spacing: 6
                            // On a light and a dark panel, at the tray's size and twice it.
                            Repeater {
                                model: ["#f2f2f2", "#2b2b2b"]
                                Rectangle {
                                    required property string modelData
                                    color: modelData
                                    Layout.preferredWidth: 72
                                    Layout.preferredHeight: 48
                                    Row {
                                        anchors.centerIn: parent
                                        spacing: 8
                                        Image { source: "image://tarvikhead/" + parent.parent.parent.modelData; sourceSize: Qt.size(18, 18); smooth: false }
                                        Image { source: "image://tarvikhead/" + parent.parent.parent.modelData; sourceSize: Qt.size(36, 36); smooth: false }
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
