import QtQuick

// The finish page's desktop background, always in light colours: from the top-leading to the
// bottom-trailing corner.
DiagonalFill {
    from: Qt.rgba(0.79, 0.85, 0.96, 1)
    middle: Qt.rgba(0.91, 0.85, 0.95, 1)
    middleAt: 0.6
    to: Qt.rgba(0.96, 0.89, 0.84, 1)
}
