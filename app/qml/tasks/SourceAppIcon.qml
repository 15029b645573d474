import QtQuick
import QtQuick.Controls
import Tarvik

// Where a row's work came from: the site's favicon for a page seen in Chrome or Chromium, else
// the application's icon, else (for a task the person typed) a person symbol, else nothing.
Item {
    id: icon
    property string bundleIdentifier
    property string appName
    property string destinationURL
    property bool isDimmed: false
    property bool personWhenMissing: false
    property real size: 16

    readonly property string host: SourceIcons.faviconHost(bundleIdentifier, destinationURL)
    readonly property bool hasFavicon: { SourceIcons.revision; return host !== "" && SourceIcons.hasFavicon(host) }
    readonly property bool hasAppIcon: SourceIcons.hasApplicationIcon(bundleIdentifier)
    readonly property string kind: hasFavicon ? "favicon" : hasAppIcon ? "app" : personWhenMissing ? "person" : "none"
    readonly property string label: kind === "favicon" ? host
                                  : kind === "app" ? (appName !== "" ? appName : qsTr("Source application"))
                                  : kind === "person" ? qsTr("You wrote this") : ""
    readonly property string help: kind === "app" ? appName : label

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: label
    Accessible.ignored: kind === "none"
    ToolTip.text: help
    ToolTip.visible: help !== "" && hover.hovered
    ToolTip.delay: 700
    HoverHandler { id: hover }

    Image {
        visible: icon.kind === "favicon" || icon.kind === "app"
        anchors.fill: parent
        sourceSize: Qt.size(icon.size * 2, icon.size * 2)
        source: !visible ? "" : "image://sourceicon/" + (icon.kind === "favicon" ? "favicon/" + icon.host : "app/" + icon.bundleIdentifier)
                                + (icon.isDimmed ? "?dim=1" : "")
        opacity: icon.isDimmed ? 0.55 : 1
        smooth: true
        mipmap: true
    }
    Loader {
        active: icon.kind === "person"
        anchors.centerIn: parent
        sourceComponent: SymbolIcon {
            symbol: "person.fill"
            size: icon.size - 1
            color: Style.secondaryText
        }
    }
}
