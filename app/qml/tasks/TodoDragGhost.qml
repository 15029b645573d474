import QtQuick
import Tarvik

// The lifted copy of a dragged To-do row: raised with a shadow while it follows the pointer,
// sinking back as it lands in its place.
Item {
    id: ghost
    property var tasks: null
    property var rowModel: null
    property bool isLanding: false
    property bool isLifted: false
    readonly property bool raised: isLifted && !isLanding
    readonly property int landingMilliseconds: Style.duration(300)

    implicitHeight: copy.implicitHeight
    height: implicitHeight
    scale: raised ? 1.02 : 1
    Behavior on scale { NumberAnimation { duration: ghost.isLanding ? ghost.landingMilliseconds : Style.duration(150); easing.type: Easing.OutQuad } }
    Behavior on x { enabled: ghost.isLanding; NumberAnimation { duration: ghost.landingMilliseconds; easing.type: Easing.OutBack; easing.overshoot: 0.6 } }
    Behavior on y { enabled: ghost.isLanding; NumberAnimation { duration: ghost.landingMilliseconds; easing.type: Easing.OutBack; easing.overshoot: 0.6 } }
    Component.onCompleted: isLifted = true

    // The shadow: black at 0.22, 12 points soft, 6 points down.
    Repeater {
        model: 6
        Rectangle {
            required property int index
            x: -index * 2
            y: 6 - index * 2 + (ghost.raised ? 0 : -6)
            width: ghost.width + index * 4
            height: ghost.height + index * 4
            radius: 8 + index * 2
            color: "black"
            opacity: ghost.raised ? 0.22 / 6 : 0
            Behavior on opacity { NumberAnimation { duration: Style.duration(150) } }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Style.windowBackground
    }
    TaskRow {
        id: copy
        width: ghost.width
        enabled: false
        rowId: ghost.rowModel ? ghost.rowModel.rowId : ""
        title: ghost.rowModel ? ghost.rowModel.title : ""
        isTypedTask: ghost.rowModel ? ghost.rowModel.isTypedTask : false
        summary: ghost.rowModel ? ghost.rowModel.summary : ""
        trackTitle: ghost.rowModel ? ghost.rowModel.trackTitle : ""
        trackTint: ghost.rowModel ? ghost.rowModel.trackTint : "neutral"
        trackIsWorkstream: ghost.rowModel ? ghost.rowModel.trackIsWorkstream : false
        showsTrack: true
        hasOpenCapability: ghost.rowModel ? ghost.rowModel.hasOpenCapability : false
        isOnTodoList: ghost.rowModel ? ghost.rowModel.isOnTodoList : false
        isSample: ghost.rowModel ? ghost.rowModel.isSample : false
        ageText: ghost.rowModel ? ghost.rowModel.ageText : ""
        sourceBundleIdentifier: ghost.rowModel ? ghost.rowModel.sourceBundleIdentifier : ""
        sourceApp: ghost.rowModel ? ghost.rowModel.sourceApp : ""
        Accessible.ignored: true
    }
    // The landing is over once the glide has run.
    Timer {
        running: ghost.isLanding
        interval: ghost.landingMilliseconds + 1
        onTriggered: if (ghost.tasks) ghost.tasks.todoLandingFinished(ghost.rowModel.rowId)
    }
}
