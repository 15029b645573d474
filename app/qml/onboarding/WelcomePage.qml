import QtQuick
import Tarvik

// The first page: three sketched windows turn into a tidy card of three example rows.
Column {
    id: page
    // Each: title, trackTitle, tint, appName, bundleIdentifier, age.
    property var rows: []
    spacing: 14

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 18
        bottomPadding: 6
        Accessible.role: Accessible.Graphic
        Accessible.name: qsTr("Busy app windows become a tidy list of rows.")
        Item {
            objectName: "scatteredWindows"
            width: 196; height: 156
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
            SketchWindow { appName: "Thunderbird"; bundleIdentifier: "org.mozilla.Thunderbird"; lines: [0.7, 0.85, 0.5]; rotation: -5; x: 0; y: 22 }
            SketchWindow { appName: "GNOME Builder"; bundleIdentifier: "org.gnome.Builder"; lines: [0.6, 0.8, 0.4]; rotation: 4; x: 58; y: 0 }
            SketchWindow { appName: "Firefox"; bundleIdentifier: "org.mozilla.firefox"; lines: [0.75, 0.55, 0.65]; rotation: -1; x: 30; y: 62 }
        }
        // The arrow itself, in the system font, where the icon theme's "next" is a chevron.
        Text {
            objectName: "arrow"
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2192"
            font: Style.font(20, Font.Medium)
            color: Style.accentLabel
            Accessible.ignored: true
        }
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 236
            height: tidyCard.height
            SoftShadow {
                anchors.fill: parent; radius: 10; blur: 13; offsetY: 10; strength: 0.12
                color: Qt.rgba(0.14, 0.10, 0.27, 1)
            }
        OnboardingCard {
            id: tidyCard
            objectName: "tidyList"
            width: 236
            height: tidy.implicitHeight + 16
            cornerRadius: 10
            Accessible.ignored: true
            Column {
                id: tidy
                x: 8; y: 8
                width: parent.width - 16
                spacing: 5
                Repeater {
                    model: page.rows
                    Rectangle {
                        required property var modelData
                        width: tidy.width
                        height: rowContent.implicitHeight + 12
                        radius: 7
                        color: Style.setupRow
                        Row {
                            id: rowContent
                            x: 8; y: 6
                            width: parent.width - 16
                            spacing: 7
                            Rectangle { y: 4; width: 6; height: 6; radius: 3; color: Style.tintColor(modelData.tint) }
                            Column {
                                width: parent.width - 6 - 14 - ageText.width - 21
                                spacing: 1
                                Text {
                                    visible: modelData.trackTitle !== ""
                                    text: modelData.trackTitle.toUpperCase()
                                    font.family: Style.fontFamily
                                    font.pointSize: Style.points(7.5)
                                    font.weight: Font.Bold
                                    font.letterSpacing: 0.45
                                    color: Style.tintColor(modelData.tint)
                                }
                                Text {
                                    width: parent.width
                                    text: modelData.title
                                    font: Style.font(10.5, Font.DemiBold)
                                    color: Style.primaryText
                                    wrapMode: Text.WordWrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                            }
                            OnboardingAppIcon { bundleIdentifier: modelData.bundleIdentifier; appName: modelData.appName; size: 14 }
                            Text { id: ageText; topPadding: 1; text: modelData.age; font: Style.font(9); color: Style.secondaryText }
                        }
                    }
                }
            }
        }
        }
    }
    OnboardingHeading {
        width: parent.width
        title: qsTr("All your open work in one list")
        line: qsTr("Tarvik turns busy windows into rows.")
    }
}
