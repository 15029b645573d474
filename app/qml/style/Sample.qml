import QtQuick

// One state of a view for the picture program: its name, the width it is drawn at, the room a
// popup needs below it, and the view itself.
QtObject {
    property string name
    property real width: 520
    property real minimumHeight: 0
    property Component view
}
