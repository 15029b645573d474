import QtQuick
import Tarvik

// The first look: reading, the row it proposes, a calm promise when it found none, or a sample.
Column {
    id: page
    // "reading", "result", "quiet", "sample", "unreachable" or "unanswered".
    property string phase: "reading"
    // The heading and its line, and the label of the button that looks again (empty: none).
    property string title
    property string line
    property string retryLabel
    signal retry()
    property string resultTitle
    property string resultAppName
    property string resultBundleIdentifier
    spacing: 14

    TarvikPetView {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 64
        height: 64
        Accessible.ignored: true
        mood: page.phase === "reading" ? "thinking" : page.phase === "result" ? "celebrating" : "content"
    }
    // Each new phase (or another proposed row) replaces the content: it fades in, rising from
    // 6 points below unless motion is reduced; the same phase given again plays nothing.
    readonly property string shown: phase + "\n" + (phase === "result" ? resultTitle : "")
    onShownChanged: swap.restart()
    ParallelAnimation {
        id: swap
        NumberAnimation { target: content; property: "opacity"; from: 0; to: 1; duration: 350; easing.type: Easing.OutQuad }
        NumberAnimation { target: slide; property: "y"; from: Style.reducedMotion ? 0 : 6; to: 0; duration: 350; easing.type: Easing.OutQuad }
    }
    Column {
        id: content
        objectName: "phaseContent"
        width: parent.width
        spacing: 14
        transform: Translate { id: slide }
        OnboardingHeading {
            width: parent.width
            title: page.title
            line: page.line
        }
        PillButton {
            objectName: "retryFirstLook"
            visible: page.retryLabel !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.retryLabel
            onClicked: page.retry()
        }
        Row {
            objectName: "thinkingDots"
            visible: page.phase === "reading"
            anchors.horizontalCenter: parent.horizontalCenter
            height: 16
            spacing: 6
            Accessible.ignored: true
            Repeater {
                model: 3
                Rectangle {
                    id: dot
                    required property int index
                    // 0 at rest, 1 raised: a raised dot is lifted 4 points and fully opaque.
                    property real lift: 0
                    objectName: "thinkingDot" + index
                    y: 4 - 4 * lift
                    width: 8; height: 8; radius: 4
                    color: Style.accentLabel
                    opacity: Style.reducedMotion ? 0.6 : 0.25 + 0.75 * lift
                    // The delay comes once, so the dots keep rising one after the other.
                    SequentialAnimation on lift {
                        running: !Style.reducedMotion && page.phase === "reading"
                        PauseAnimation { duration: 150 * dot.index }
                        SequentialAnimation {
                            loops: Animation.Infinite
                            NumberAnimation { to: 1; duration: 450; easing.type: Easing.InOutQuad }
                            NumberAnimation { to: 0; duration: 450; easing.type: Easing.InOutQuad }
                        }
                    }
                }
            }
        }
        OnboardingCard {
            id: resultCard
            objectName: "resultCard"
            visible: page.phase === "result"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 400
            height: resultRow.implicitHeight + 22
            cornerRadius: 10
            Accessible.role: Accessible.StaticText
            Accessible.name: page.resultTitle + ", " + page.resultAppName + ", " + qsTr("Now")
            // Below the card, as its own child drawn beneath it.
            SoftShadow { z: -1; anchors.fill: parent; radius: 10; blur: 7; offsetY: 4; strength: 0.08; color: Qt.rgba(0.14, 0.10, 0.27, 1) }
            Row {
                id: resultRow
                x: 13; y: 11
                width: parent.width - 26
                spacing: 9
                Rectangle { y: 6; width: 8; height: 8; radius: 4; color: Style.gray }
                // Selectable, so it wraps without an ellipsis: two lines show, the rest is clipped.
                SelectableText {
                    id: resultTitleText
                    objectName: "resultTitle"
                    width: parent.width - 8 - 20 - nowText.width - 27
                    height: Math.min(implicitHeight, 2 * titleMetrics.lineSpacing + topPadding + bottomPadding)
                    clip: true
                    text: page.resultTitle
                    font: Style.font(14, Font.DemiBold)
                    wrapMode: TextEdit.Wrap
                    FontMetrics { id: titleMetrics; font: resultTitleText.font }
                }
                OnboardingAppIcon { bundleIdentifier: page.resultBundleIdentifier; appName: page.resultAppName; size: 20 }
                Text { id: nowText; topPadding: 2; text: qsTr("Now"); font: Style.font(11.5); color: Style.secondaryText }
            }
        }
        Rectangle {
            objectName: "sampleCard"
            visible: page.phase === "sample"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 400
            height: sampleRow.implicitHeight + 22
            radius: 10
            color: Style.setupCard
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("Example: Ship the app, Fix notarization failure on build 214")
            // Dashed, 3 on and 3 off, so it cannot be taken for a real row.
            DashedOutline { objectName: "sampleOutline"; anchors.fill: parent; radius: 10; color: Style.tertiaryText; lineWidth: 1 }
            Row {
                id: sampleRow
                x: 13; y: 11
                width: parent.width - 26
                spacing: 9
                Rectangle { y: 5; width: 8; height: 8; radius: 4; color: Style.gray }
                Column {
                    width: parent.width - 8 - 20 - badge.width - 27
                    spacing: 1
                    Text { text: qsTr("SHIP THE APP"); font.family: Style.fontFamily; font.pointSize: Style.points(9.5); font.weight: Font.Bold; font.letterSpacing: 0.6; color: Style.gray }
                    Text { width: parent.width; text: qsTr("Fix notarization failure on build 214"); font: Style.font(14, Font.DemiBold); color: Style.gray; wrapMode: Text.WordWrap; maximumLineCount: 2 }
                }
                OnboardingAppIcon { bundleIdentifier: "org.gnome.Builder"; appName: "GNOME Builder"; size: 20 }
                Rectangle {
                    id: badge
                    y: 2
                    width: badgeText.implicitWidth + 12; height: badgeText.implicitHeight + 2
                    radius: 4
                    color: Style.alpha(Style.primaryText, 0.08)
                    Text { id: badgeText; anchors.centerIn: parent; text: qsTr("Example"); font: Style.font(10, Font.Bold); color: Style.secondaryText }
                }
            }
        }
        SelectableText {
            objectName: "caption"
            visible: page.phase === "result" || page.phase === "sample"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.phase === "result" ? qsTr("Tarvik will keep rows like this for you.") : qsTr("This one is a sample.")
            font: Style.font(13.5)
            color: Style.secondaryText
        }
    }
}
