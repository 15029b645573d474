import QtQuick
import Tarvik

// The application's commands in this window: "Settings…", "Tarvik Help" and "Quit Tarvik", as
// every window of the application answers them.
Item {
    Shortcut {
        objectName: "settingsCommand"
        sequence: "Ctrl+,"
        onActivated: AppCommands.openSettings()
    }
    Shortcut {
        objectName: "helpCommand"
        sequence: "Ctrl+?"
        onActivated: AppCommands.openHelp()
    }
    Shortcut {
        objectName: "quitCommand"
        sequence: "Ctrl+Q"
        onActivated: AppCommands.quit()
    }
}
