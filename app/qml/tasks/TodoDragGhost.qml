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
    // The drag as one value, so the place and the landing always come together: `place` is
    // where the ghost's top-left corner goes (under the pointer while it drags, the row's new
    // place once it lands) and `landing` whether the row was released.
    property var motion: ({ place: Qt.point(0, 0), landing: false })
    readonly property bool raised: isLifted && !isLanding
    // The landing is a spring of response 0.3 s and damping 0.85: settled to within a thousandth
    // of its travel after 0.4 s.
    readonly property real springResponse: 0.3
    readonly property real springDamping: 0.85
    readonly property int landingMilliseconds: Style.duration(400)

    // The spring's share of the way after `seconds`: it starts at rest, passes 1 by at most
    // 0.6 % and comes back to it.
    function springTravel(seconds) {
        const natural = 2 * Math.PI / springResponse
        const decay = springDamping * natural
        const ringing = natural * Math.sqrt(1 - springDamping * springDamping)
        return 1 - Math.exp(-decay * seconds) * (Math.cos(ringing * seconds) + decay / ringing * Math.sin(ringing * seconds))
    }
    // Where the pointer last had the ghost, where the landing started and how far along it is.
    property point pointerPlace
    property point landingFrom
    property bool gliding: false
    property real landingSeconds: 0
    readonly property real travel: landingMilliseconds > 0 ? springTravel(landingSeconds) : 1
    x: gliding ? landingFrom.x + (motion.place.x - landingFrom.x) * travel : motion.place.x
    y: gliding ? landingFrom.y + (motion.place.y - landingFrom.y) * travel : motion.place.y
    Component.onCompleted: { pointerPlace = motion.place; isLifted = true }
    onMotionChanged: {
        if (!motion.landing) {
            // Grabbed again while it landed: it follows the pointer at once.
            gliding = false
            landing.stop()
            pointerPlace = motion.place
        } else if (!gliding) {
            landingFrom = pointerPlace
            gliding = true
            landing.restart()
        }
    }
    NumberAnimation {
        id: landing
        target: ghost
        property: "landingSeconds"
        from: 0
        to: ghost.landingMilliseconds / 1000
        duration: ghost.landingMilliseconds
    }

    implicitHeight: copy.implicitHeight
    height: implicitHeight
    scale: raised ? 1.02 : 1
    Behavior on scale { NumberAnimation { duration: ghost.isLanding ? ghost.landingMilliseconds : Style.duration(150); easing.type: Easing.OutQuad } }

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
