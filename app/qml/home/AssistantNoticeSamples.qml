import QtQuick
import Tarvik

// The assistant notice line for the samples list and each key problem.
QtObject {
    property string view: "assistant-notice"
    property list<Sample> samples: [
        Sample {
            name: "samples"
            width: 640
            view: Component {
                AssistantNoticeLine {
                    readonly property var notice: HomeGuidance.notice("key", "ready", true)
                    sentence: notice.sentence
                    buttonTitle: notice.buttonTitle
                }
            }
        },
        Sample {
            name: "key-missing"
            width: 640
            view: Component {
                AssistantNoticeLine {
                    readonly property var notice: HomeGuidance.notice("key", "keyMissing", false)
                    sentence: notice.sentence
                    buttonTitle: notice.buttonTitle
                }
            }
        },
        Sample {
            name: "key-rejected"
            width: 640
            view: Component {
                AssistantNoticeLine {
                    readonly property var notice: HomeGuidance.notice("key", "keyRejected", false)
                    sentence: notice.sentence
                    buttonTitle: notice.buttonTitle
                }
            }
        },
        Sample {
            name: "no-credit"
            width: 640
            view: Component {
                AssistantNoticeLine {
                    readonly property var notice: HomeGuidance.notice("key", "keyNoCredit", false)
                    sentence: notice.sentence
                    buttonTitle: notice.buttonTitle
                }
            }
        },
        Sample {
            name: "model-blocked"
            width: 640
            view: Component {
                AssistantNoticeLine {
                    readonly property var notice: HomeGuidance.notice("key", "blocked:luna", false)
                    sentence: notice.sentence
                    buttonTitle: notice.buttonTitle
                }
            }
        },
        Sample {
            name: "both-blocked"
            width: 640
            view: Component {
                AssistantNoticeLine {
                    readonly property var notice: HomeGuidance.notice("key", "bothBlocked", false)
                    sentence: notice.sentence
                    buttonTitle: notice.buttonTitle
                }
            }
        }
    ]
}
