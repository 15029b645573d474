import QtQuick
import Tarvik

// The open-at-login reminder card for each reason and with open at login switched on.
QtObject {
    property string view: "login-reminder-card"
    property list<Sample> samples: [
        Sample {
            name: "new-login-session"
            width: 640
            view: Component { LoginReminderCard { moment: "newLoginSession" } }
        },
        Sample {
            name: "list-filled"
            width: 640
            view: Component { LoginReminderCard { moment: "listFilled" } }
        },
        Sample {
            name: "switched-on"
            width: 640
            view: Component { LoginReminderCard { moment: "newLoginSession"; isOn: true } }
        }
    ]
}
