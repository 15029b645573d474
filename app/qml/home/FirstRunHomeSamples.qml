import QtQuick
import Tarvik

// The first-run home page at each stage of a first run, for the picture program.
QtObject {
    property string view: "first-run-home"
    property list<Sample> samples: [
        Sample {
            name: "started"
            width: 820
            view: Component { FirstRunHomePage { content: HomeGuidance.firstRunPage(false, false, false, 0) } }
        },
        Sample {
            name: "assistant-worked"
            width: 820
            view: Component { FirstRunHomePage { content: HomeGuidance.firstRunPage(true, false, false, 0) } }
        },
        Sample {
            name: "note-written"
            width: 820
            view: Component { FirstRunHomePage { content: HomeGuidance.firstRunPage(true, true, false, 1) } }
        },
        Sample {
            name: "examples-hidden"
            width: 820
            view: Component { FirstRunHomePage { content: HomeGuidance.firstRunPage(true, true, true, 0) } }
        }
    ]
}
