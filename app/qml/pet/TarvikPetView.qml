import QtQuick
import Tarvik

// The pet in its mood, filling whatever size it is given, cell by cell without smoothing; one
// image to a screen reader, named by what the pet is doing.
Item {
    id: pet
    property string mood: "content"
    implicitWidth: 64
    implicitHeight: 64

    Accessible.role: Accessible.Graphic
    Accessible.name: canvas.label

    PetCanvas {
        id: canvas
        anchors.fill: parent
        mood: pet.mood
        Accessible.ignored: true
    }
}
