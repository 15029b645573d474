import QtQuick
import Tarvik

// The first-run home page in its scroll, which the page column loads by its address only while
// the guide is on.
Flickable {
    id: firstRunScroll
    property var tasks: null
    property var guidance: null
    objectName: "firstRunHome"
    clip: true
    contentHeight: firstRunPage.implicitHeight
    boundsBehavior: Flickable.StopAtBounds
    FirstRunHomePage {
        id: firstRunPage
        width: firstRunScroll.width
        content: firstRunScroll.guidance.firstRunPage
        addFocusRequest: firstRunScroll.tasks ? firstRunScroll.tasks.addFocusRequest : 0
        addHandler: function (text) { return firstRunScroll.tasks.addTask(text) }
        onToggleExamples: firstRunScroll.guidance.toggleExamples()
    }
}
