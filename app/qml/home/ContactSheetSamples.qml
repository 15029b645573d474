import QtQuick
import Tarvik

// The contact sheet after setup and after an update, empty and filled in.
QtObject {
    property string view: "contact-sheet"
    property list<Sample> samples: [
        Sample {
            name: "setup"
            width: 380
            view: Component { ContactAskSheet { variant: "setup"; appVersion: "1.4" } }
        },
        Sample {
            name: "update"
            width: 420
            view: Component { ContactAskSheet { variant: "update"; appVersion: "1.4" } }
        },
        Sample {
            name: "setup-filled"
            width: 380
            view: Component {
                ContactAskSheet {
                    variant: "setup"; appVersion: "1.4"
                    name: "Rhea Lindqvist"; email: "rhea@example.org"; use: "Client work and a small team."
                }
            }
        }
    ]
}
