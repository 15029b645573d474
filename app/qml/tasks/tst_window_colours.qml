import QtQuick
import QtQuick.Controls
import QtTest
import Tarvik

// The task window's menus and tooltips take its light or dark colours: their text reads on them
// as the window's own secondary text does.
TestCase {
    id: test
    name: "TasksWindowColours"
    width: 1340
    height: 700
    when: windowShown
    readonly property Item stage: parent

    // A desktop whose toolkit draws its controls in its own light colours, whatever the
    // windows' appearance: what the content does not colour itself comes from here.
    Item {
        id: lightDesktop
        parent: test.stage
        width: test.width
        height: test.height
        palette.window: "#efefef"
        palette.windowText: "#000000"
        palette.base: "#ffffff"
        palette.text: "#000000"
        palette.buttonText: "#000000"
        palette.highlight: "#308cc6"
        palette.highlightedText: "#ffffff"
        palette.toolTipBase: "#ffffdc"
        palette.toolTipText: "#000000"
    }

    Component {
        id: contentComponent
        TasksWindowContent {
            width: 1340
            height: 700
        }
    }

    function makeWindow(state) {
        Appearance.reducedMotion = true
        const rig = rigs.make(state, "home")
        const content = createTemporaryObject(contentComponent, lightDesktop, { controller: rig })
        verify(content !== null)
        waitForRendering(content)
        return content
    }
    // How `color` reads over the opaque colour of `ground` laid on the window.
    function reads(color, ground) {
        const behind = Style.over(ground, Style.windowBackground)
        return Style.contrast(Style.over(color, behind), behind)
    }

    function test_sidebarMenusTakeTheWindowColours_data() {
        return [
            { tag: "area, light", dark: false, line: "sidebar:area:a1", menu: "areaMenu" },
            { tag: "area, dark", dark: true, line: "sidebar:area:a1", menu: "areaMenu" },
            { tag: "track, dark", dark: true, track: true, menu: "trackMenu" },
        ]
    }
    function test_sidebarMenusTakeTheWindowColours(data) {
        Appearance.dark = data.dark
        try {
            const content = makeWindow("welcome")
            const list = findChild(content, "sidebarList")
            const sidebar = list.parent
            let line = null
            for (let i = 0; i < list.count && !line; ++i) {
                const candidate = list.itemAtIndex(i)
                if (!candidate) continue
                if (data.track ? candidate.kind === "track" && candidate.renameKey !== "" : candidate.objectName === data.line)
                    line = candidate
            }
            verify(line !== null, "no line for the menu")
            mouseClick(line, 40, line.height / 2, Qt.RightButton)
            const menu = sidebar[data.menu]
            tryVerify(() => menu.opened)
            const ground = menu.background.color
            verify(Style.contrast(Style.over(ground, Style.windowBackground), data.dark ? Qt.rgba(0, 0, 0, 1) : Qt.rgba(1, 1, 1, 1)) < 2,
                   "the menu is drawn in the window's appearance: " + ground)
            const rename = menu.itemAt(0)
            verify(reads(rename.contentItem.color, ground) >= 4.5, "Rename reads at " + reads(rename.contentItem.color, ground))
            // The entry chosen with the pointer or the keys keeps reading on its highlight.
            menu.currentIndex = 0
            tryVerify(() => rename.highlighted)
            const lit = Style.over(rename.background.color, ground)
            verify(reads(rename.contentItem.color, lit) >= 4.5, "the highlighted entry reads at " + reads(rename.contentItem.color, lit))
            menu.close()
            tryVerify(() => !menu.visible)
        } finally {
            Appearance.dark = false
        }
    }

    function test_tooltipsTakeTheWindowColours_data() {
        return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    }
    function test_tooltipsTakeTheWindowColours(data) {
        Appearance.dark = data.dark
        try {
            const content = makeWindow("chat")
            const field = findChild(content, "searchConversation")
            verify(field !== null)
            // As the pointer resting on the field shows it.
            field.ToolTip.show(field.ToolTip.text)
            const tip = field.ToolTip.toolTip
            tryVerify(() => tip.opened && tip.text === "Search conversation")
            const ground = tip.background.color
            verify(Style.contrast(Style.over(ground, Style.windowBackground), data.dark ? Qt.rgba(0, 0, 0, 1) : Qt.rgba(1, 1, 1, 1)) < 2,
                   "the tooltip is drawn in the window's appearance: " + ground)
            verify(reads(tip.contentItem.color, ground) >= 4.5, "its text reads at " + reads(tip.contentItem.color, ground))
            field.ToolTip.hide()
            tryVerify(() => !tip.visible)
        } finally {
            Appearance.dark = false
        }
    }
}
