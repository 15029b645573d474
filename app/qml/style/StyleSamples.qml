import QtQuick
import QtQuick.Layouts
import Tarvik

// The styled buttons in each role, for the picture program.
QtObject {
    property string view: "styled-buttons"
    property list<Sample> samples: [
        Sample {
            name: "roles"
            width: 460
            view: Component {
                ColumnLayout {
                    spacing: 10
                    Repeater {
                        model: ["primary", "secondary", "quiet", "selected", "destructive"]
                        RowLayout {
                            required property string modelData
                            spacing: 10
                            PillButton { role: modelData; text: modelData; pillHeight: 25; pillPadding: 9 }
                            PillButton { role: modelData; text: "Disabled"; enabled: false }
                            IconButton { role: modelData; diameter: 32; symbol: "plus" }
                            IconButton { role: modelData; diameter: 26; symbol: "checkmark" }
                            Text { text: "Warning"; color: Style.warningLabel; font: Style.bodyFont }
                            Rectangle { width: 40; height: 20; radius: 4; color: Style.accentSurface; border.color: Style.accentSurfaceStroke }
                        }
                    }
                }
            }
        }
    ]
}
