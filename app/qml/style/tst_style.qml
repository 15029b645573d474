import QtQuick
import QtTest
import Tarvik

TestCase {
    name: "SharedStyles"
    width: 300
    height: 200
    when: windowShown

    Component { id: pill; PillButton { text: "Undo" } }
    Component { id: icon; IconButton { symbol: "plus" } }

    function near(actual, expected, what) { fuzzyCompare(actual, expected, 0.002, what) }
    function same(a, b) { return Math.abs(a.r - b.r) + Math.abs(a.g - b.g) + Math.abs(a.b - b.b) + Math.abs(a.a - b.a) < 0.01 }

    function test_sizes_data() {
        return [
            { tag: "pill 25 is drawn 28", component: pill, props: { pillHeight: 25 }, width: -1, height: 28 },
            { tag: "pill 40 stays 40", component: pill, props: { pillHeight: 40 }, width: -1, height: 40 },
            { tag: "icon 26 is drawn 28", component: icon, props: { diameter: 26 }, width: 28, height: 28 },
            { tag: "icon 36 stays 36", component: icon, props: { diameter: 36 }, width: 36, height: 36 },
        ]
    }
    function test_sizes(data) {
        const button = createTemporaryObject(data.component, this, data.props)
        compare(button.height, data.height)
        if (data.width >= 0) compare(button.width, data.width)
    }

    // Design sizes are pixels; a font must keep the fraction of its point size to draw at them.
    function test_fonts_keep_their_design_size_data() {
        return [
            { tag: "body 13", font: Style.font(13), points: 9.75 },
            { tag: "title 14", font: Style.titleFont, points: 10.5 },
            { tag: "breadcrumb 9.5", font: Style.breadcrumbFont, points: 7.125 },
            { tag: "whole 12", font: Style.font(12), points: 9 },
            { tag: "made from options", font: Style.fontOf({ pointSize: Style.points(8.5), letterSpacing: 0.34 }), points: 6.375 },
        ]
    }
    function test_fonts_keep_their_design_size(data) {
        near(data.font.pointSize, data.points, "point size")
        const text = createTemporaryObject(sample, this, { font: data.font })
        near(text.font.pointSize, data.points, "point size on a text")
    }
    Component { id: sample; Text { text: "Tarvik" } }

    Component { id: digitsComponent; EqualDigitsText { font: Style.font(11) } }
    Component { id: plainComponent; Text { font: Style.font(11) } }

    // Each digit takes the widest digit's cell, whatever the font draws; other text keeps its
    // own width, and a text too long for its lines wraps when asked to.
    function test_equal_width_digits() {
        const one = createTemporaryObject(digitsComponent, this, { text: "11m" })
        const eight = createTemporaryObject(digitsComponent, this, { text: "88m" })
        compare(one.implicitWidth, eight.implicitWidth)
        verify(one.digitWidth > 0)
        const m = createTemporaryObject(plainComponent, this, { text: "m" })
        fuzzyCompare(one.implicitWidth, 2 * one.digitWidth + m.implicitWidth, 0.5)
        const wrapping = createTemporaryObject(digitsComponent, this, { text: "Usually within an hour", width: 60, maximumLineCount: 2 })
        verify(wrapping.wraps)
        verify(wrapping.implicitHeight > one.implicitHeight)
        compare(one.Accessible.name, "11m")
    }

    // The cells are as wide as the widest digit of the font the text is given, not of the
    // default font it had before: a row's age is set in a smaller one.
    FontMetrics { id: elevenPoints; font: Style.font(11) }
    function test_digit_cells_follow_the_font_given() {
        const age = createTemporaryObject(digitsComponent, this, { text: "12m" })
        let widest = 0
        for (let d = 0; d <= 9; ++d) widest = Math.max(widest, elevenPoints.advanceWidth(String(d)))
        compare(age.digitWidth, widest)
        age.font = Style.font(16)
        verify(age.digitWidth > widest)
    }

    // Where the font draws every digit as wide, one text draws the whole: a text for each digit
    // and run, in every row's age, cost several times as much. Either way it draws what the
    // cells do, a plain text for each digit in the widest digit's width and for each other run.
    function textsMadeIn(item) {
        let count = /^QQuickText(_QML_\d+)?\(/.test(String(item)) ? 1 : 0
        for (let i = 0; i < item.children.length; ++i) count += textsMadeIn(item.children[i])
        return count
    }
    Component { id: sizedDigits; EqualDigitsText { width: 160; height: 30 } }
    Component {
        id: referenceCells
        Item {
            id: reference
            property var runs
            property font font
            property real digitWidth
            width: 160
            height: 30
            Row {
                anchors.verticalCenter: parent.verticalCenter
                Repeater {
                    model: reference.runs
                    Text {
                        required property string modelData
                        width: /^\d$/.test(modelData) ? reference.digitWidth : implicitWidth
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData
                        font: reference.font
                        color: Style.primaryText
                    }
                }
            }
        }
    }
    function test_digits_draw_as_their_cells_data() {
        const serif = size => Style.fontOf({ family: "DejaVu Serif", pointSize: Style.points(size) })
        return [
            { tag: "age 12m", text: "12m", font: Style.font(11), runs: ["1", "2", "m"], age: true },
            { tag: "age 5m", text: "5m", font: Style.font(11), runs: ["5", "m"], age: true },
            { tag: "age 12d", text: "12d", font: Style.font(11), runs: ["1", "2", "d"], age: true },
            // A "/" whose ink runs past its advance widens its own cell.
            { tag: "counter 13", text: "12/100", font: Style.font(13), runs: ["1", "2", "/", "1", "0", "0"] },
            { tag: "counter 16", text: "12/100", font: Style.font(16), runs: ["1", "2", "/", "1", "0", "0"] },
            { tag: "serif counter 13", text: "12/100", font: serif(13), runs: ["1", "2", "/", "1", "0", "0"] },
            { tag: "serif counter 16", text: "12/100", font: serif(16), runs: ["1", "2", "/", "1", "0", "0"] },
            { tag: "letters between", text: "3 of 10", font: Style.font(13), runs: ["3", " of ", "1", "0"] },
            // The cells keep the typed order, where one text would put the digits after the words.
            { tag: "right to left", text: "3 ימים", font: Style.font(13), runs: ["3", " ימים"] },
            // A text without digits is one run, an empty one none.
            { tag: "no digits", text: "now", font: Style.font(11), runs: ["now"] },
            { tag: "empty", text: "", font: Style.font(11), runs: [] },
        ]
    }
    function test_digits_draw_as_their_cells(data) {
        // Drawn in the window, apart from the cells: a picture is of the window where the item lies.
        const digits = createTemporaryObject(sizedDigits, parent, { text: data.text, font: data.font })
        // Each digit a run of its own: where the font draws every digit as wide, "12" whole draws
        // what its two cells would, and the picture alone tells nothing.
        compare(JSON.stringify(digits.runs), JSON.stringify(data.runs), "runs")
        let width = 0
        for (const run of data.runs)
            width += /^\d$/.test(run) ? digits.digitWidth : createTemporaryObject(sample, this, { text: run, font: data.font }).implicitWidth
        fuzzyCompare(digits.implicitWidth, width, 0.01, "width")
        // Its baseline is a plain text's, centred to the whole pixel, for rows aligned on baselines.
        const plain = createTemporaryObject(sample, this, { text: data.text, font: data.font })
        fuzzyCompare(digits.baselineOffset, (digits.height - plain.implicitHeight) / 2 + plain.baselineOffset, 0.5, "baseline")
        const reference = createTemporaryObject(referenceCells, parent, { y: 40, runs: data.runs, font: data.font, digitWidth: digits.digitWidth })
        waitForRendering(digits)
        waitForRendering(reference)
        verify(grabImage(digits).equals(grabImage(reference)), "drawn as the cells")
        if (data.age) {
            let even = true
            for (let d = 0; d <= 9; ++d) even = even && elevenPoints.advanceWidth(String(d)) === digits.digitWidth
            // The whole text, or a cell for each digit and run.
            compare(textsMadeIn(digits), even ? 1 : data.runs.length)
        }
    }

    // The circled symbols are circled, the send arrow has a shaft: a pixel where only those
    // shapes draw is inked.
    Component { id: symbolComponent; SymbolIcon { size: 32; color: "black" } }
    function test_symbols_draw_their_own_shape_data() {
        return [
            // The ring of a circled check, left of the check itself.
            { tag: "checkmark.circle", symbol: "checkmark.circle", x: 2, y: 16, inked: true },
            // A filled circle with the pause bars cut out of it.
            { tag: "pause.circle.fill edge", symbol: "pause.circle.fill", x: 4, y: 16, inked: true },
            { tag: "pause.circle.fill bar", symbol: "pause.circle.fill", x: 12, y: 16, inked: false },
            // The arrow's shaft under its head.
            { tag: "arrow.up shaft", symbol: "arrow.up", x: 16, y: 22, inked: true },
        ]
    }
    function test_symbols_draw_their_own_shape(data) {
        const icon = createTemporaryObject(symbolComponent, parent, { symbol: data.symbol })
        tryCompare(icon, "status", Image.Ready)
        waitForRendering(icon)
        const picture = grabImage(icon)
        // Black on the window's white.
        compare(picture.pixel(data.x, data.y).r < 0.5, data.inked, JSON.stringify(picture.pixel(data.x, data.y)))
    }

    function test_disabled_fades_and_keeps_size() {
        const button = createTemporaryObject(pill, this, { pillHeight: 25, enabled: false })
        compare(button.opacity, 0.46)
        compare(button.height, 28)
    }

    function test_role_colours() {
        const secondary = Style.buttonColors("secondary", true, true, false)
        near(secondary.background.a, Style.primaryText.a * 0.2, "hovered and pressed secondary fill")
        const primary = Style.buttonColors("primary", true, false, false)
        near(primary.background.a, Style.accentSolid.a * 0.8, "pressed primary fill")
        near(primary.border.a, 0.32, "pressed primary outline")
        const quiet = Style.buttonColors("quiet", false, false, false)
        near(quiet.foreground.a, Style.primaryText.a * 0.72, "quiet label dimmed")
        compare(Style.buttonColors("quiet", false, true, false).foreground, Style.primaryText)
        // A borderless button is its symbol alone, in the secondary colour until hovered.
        const borderless = Style.buttonColors("borderless", false, false, false)
        compare(borderless.foreground, Style.secondaryText)
        compare(borderless.background.a, 0)
        compare(borderless.border.a, 0)
        for (const role of ["primary", "secondary", "quiet", "selected", "destructive", "borderless"])
            compare(Style.buttonColors(role, false, false, true).border, Style.accentLabel, role + " focused")
    }

    // Hover moves a button's label and outline to their new colours over 0.12 s, with its fill,
    // rather than at once.
    function test_label_and_outline_move_with_the_fill_data() {
        return [
            { tag: "quiet pill", component: pill, role: "quiet", label: b => b.contentItem.color },
            { tag: "secondary pill", component: pill, role: "secondary", label: b => b.contentItem.color },
            { tag: "quiet icon", component: icon, role: "quiet", label: b => b.contentItem.children[0].color },
        ]
    }
    function test_label_and_outline_move_with_the_fill(data) {
        const reduced = Appearance.reducedMotion
        Appearance.reducedMotion = false
        mouseMove(parent, parent.width - 1, parent.height - 1)
        const button = createTemporaryObject(data.component, parent, { role: data.role })
        waitForRendering(button)
        const rest = Style.buttonColors(data.role, false, false, false)
        const hovered = Style.buttonColors(data.role, false, true, false)
        tryVerify(() => same(button.background.border.color, rest.border), 1000, "the outline at rest")
        // The colours drawn as the pointer comes in.
        let label = null, outline = null
        button.hoveredChanged.connect(() => {
            if (!button.hovered || label !== null) return
            label = data.label(button)
            outline = button.background.border.color
        })
        mouseMove(button, button.width / 2, button.height / 2)
        tryVerify(() => label !== null, 1000, "the pointer came in")
        if (!Qt.colorEqual(rest.foreground, hovered.foreground))
            verify(!same(label, hovered.foreground), "the label jumped to its hover colour")
        verify(!same(outline, hovered.border), "the outline jumped to its hover colour")
        tryVerify(() => same(data.label(button), hovered.foreground), 1000, "the label reaches its hover colour")
        tryVerify(() => same(button.background.border.color, hovered.border), 1000, "the outline reaches its hover colour")
        mouseMove(parent, parent.width - 1, parent.height - 1)
        Appearance.reducedMotion = reduced
    }

    // A button given an underlay hides what lies behind it: inside its circle, off its symbol,
    // the picture is its fill over the underlay, whatever colour is under the button.
    Component {
        id: overRed
        Rectangle {
            width: 40; height: 40
            color: "red"
            readonly property Item button: floating
            IconButton { id: floating; x: 4; y: 4; diameter: 32; role: "secondary"; symbol: "chevron.down"; underlay: "white" }
        }
    }
    function test_an_underlay_hides_what_is_behind() {
        const stage = createTemporaryObject(overRed, parent)
        const fill = Style.buttonColors("secondary", false, false, false).background
        tryVerify(() => Qt.colorEqual(stage.button.background.color, fill), 1000, "the fill drawn")
        waitForRendering(stage)
        const picture = grabImage(stage)
        const inside = picture.pixel(4 + 6, 4 + 16)
        const expected = Style.over(Style.buttonColors("secondary", false, false, false).background, Qt.rgba(1, 1, 1, 1))
        fuzzyCompare(inside.r, expected.r, 0.03, "red shows through: " + inside)
        fuzzyCompare(inside.g, expected.g, 0.03, "red shows through: " + inside)
    }

    // A menu's divider shows on the menu in either appearance: the toolkit's own was dark on dark.
    Component { id: menuDivider; MenuDivider {} }
    function test_menu_dividers_show_in_either_appearance_data() {
        return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    }
    function test_menu_dividers_show_in_either_appearance(data) {
        const wasDark = Appearance.dark
        Appearance.dark = data.dark
        const divider = createTemporaryObject(menuDivider, null)
        for (const ground of [Style.textBackground, Style.windowBackground]) {
            const contrast = Style.contrast(Style.over(divider.contentItem.color, ground), ground)
            verify(contrast >= 1.25, "the divider reads " + contrast.toFixed(2) + " on " + ground)
        }
        Appearance.dark = wasDark
    }

    function test_appearance_recolours() {
        const wasDark = Appearance.dark
        Appearance.dark = false
        near(Style.accentLabel.r, 0.41, "light accent")
        near(Style.warningNoticeSurface.a, 0.60, "light notice surface")
        Appearance.dark = true
        near(Style.accentLabel.r, 0.68, "dark accent")
        near(Style.warningNoticeSurface.a, 0.16, "dark notice surface")
        Appearance.dark = wasDark
    }

    // What a symbol means shows in its drawing, at the 16 points the views use: a chevron is an
    // open stroke (no ink inside its bend), and a filled circle is filled around its mark.
    Component { id: symbolIcon; SymbolIcon { size: 16; color: "#000000" } }
    function test_symbols_draw_what_they_mean_data() {
        return [
            { tag: "chevron.right", inked: [[9, 8]], empty: [[6, 8], [7, 8]] },
            { tag: "chevron.left", inked: [[5, 8]], empty: [[8, 8], [9, 8]] },
            { tag: "chevron.down", inked: [[7, 9]], empty: [[7, 6], [8, 6], [8, 7]] },
            { tag: "checkmark.circle.fill", inked: [[8, 2], [3, 8], [13, 8], [8, 14]], empty: [] },
            { tag: "info.circle.fill", inked: [[8, 2], [4, 8], [12, 8], [8, 14]], empty: [[8, 9]] },
            { tag: "pause.circle.fill", inked: [[8, 2], [3, 8], [8, 8], [13, 8]], empty: [[6, 8], [9, 8]] },
        ]
    }
    function test_symbols_draw_what_they_mean(data) {
        const drawn = createTemporaryObject(symbolIcon, parent, { symbol: data.tag })
        tryCompare(drawn, "status", Image.Ready)
        waitForRendering(drawn)
        // Black on the test's white window: the ink is how far a pixel is from white.
        const image = grabImage(drawn)
        const ink = (x, y) => 1 - image.pixel(x, y).r
        for (const [x, y] of data.inked) verify(ink(x, y) > 0.5, data.tag + " inked at " + x + "," + y)
        for (const [x, y] of data.empty) verify(ink(x, y) < 0.3, data.tag + " clear at " + x + "," + y)
    }
}
