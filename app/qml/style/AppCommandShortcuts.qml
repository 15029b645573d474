import QtQuick
import Tarvik

// The application's commands in this window: "Settings…", "Tarvik Help" and "Quit Tarvik", as
// every window of the application answers them.
Item {
    id: commands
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
    // A window's shortcut is silenced while a modal sheet (the contact form, a confirmation) is
    // open in it; Quit still answers there. Only the active window's is on, so no two meet.
    Shortcut {
        objectName: "quitCommand"
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        enabled: commands.Window.active
        onActivated: AppCommands.quit()
    }
}
