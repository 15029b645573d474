pragma Singleton
import QtQuick
import QtQuick.Controls
import Tarvik

// The shared look of every window: the accent and warning colours in their light and dark forms,
// the system colours the views name, the fonts and the measures. One point is one logical pixel.
QtObject {
    id: style

    readonly property bool dark: Appearance.dark
    readonly property bool reducedMotion: Appearance.reducedMotion

    function pick(light, darkColor) { return style.dark ? darkColor : light }
    // A colour at a fraction of its own alpha.
    function alpha(color, opacity) { return Qt.rgba(color.r, color.g, color.b, color.a * opacity) }
    // An animation's duration in milliseconds, none when the desktop asks for less motion.
    function duration(milliseconds) { return style.reducedMotion ? 0 : milliseconds }

    readonly property color accentLabel: pick(Qt.rgba(0.41, 0.29, 0.77, 1), Qt.rgba(0.68, 0.60, 0.98, 1))
    readonly property color accentSolid: pick(Qt.rgba(0.41, 0.29, 0.77, 1), Qt.rgba(0.47, 0.36, 0.85, 1))
    readonly property color accentSurface: pick(Qt.rgba(0.41, 0.29, 0.77, 0.10), Qt.rgba(0.68, 0.60, 0.98, 0.22))
    readonly property color accentSurfaceStroke: pick(Qt.rgba(0.41, 0.29, 0.77, 0.30), Qt.rgba(0.68, 0.60, 0.98, 0.42))
    readonly property color warningLabel: pick(Qt.rgba(0.72, 0.42, 0.05, 1), Qt.rgba(1.00, 0.72, 0.30, 1))
    readonly property color warningSurface: pick(Qt.rgba(0.72, 0.42, 0.05, 0.12), Qt.rgba(1.00, 0.72, 0.30, 0.16))
    readonly property color warningNoticeSurface: pick(Qt.rgba(1.00, 0.72, 0.30, 0.60), Qt.rgba(1.00, 0.72, 0.30, 0.16))
    readonly property color warningSurfaceStroke: pick(Qt.rgba(0.72, 0.42, 0.05, 0.32), Qt.rgba(1.00, 0.72, 0.30, 0.40))

    // The label colours of the appearance, strongest first. Secondary text keeps at least 4.5:1
    // and tertiary text (and placeholders) at least 3:1 against the window, a row's grey fill
    // and its hover fill, light and dark.
    readonly property color primaryText: pick(Qt.rgba(0, 0, 0, 0.85), Qt.rgba(1, 1, 1, 0.85))
    readonly property color secondaryText: pick(Qt.rgba(0, 0, 0, 0.58), Qt.rgba(1, 1, 1, 0.60))
    readonly property color tertiaryText: pick(Qt.rgba(0, 0, 0, 0.45), Qt.rgba(1, 1, 1, 0.42))
    readonly property color quaternaryText: pick(Qt.rgba(0, 0, 0, 0.10), Qt.rgba(1, 1, 1, 0.10))
    readonly property color placeholderText: pick(Qt.rgba(0, 0, 0, 0.45), Qt.rgba(1, 1, 1, 0.42))
    // Selected text in an editable or selectable text: an opaque accent tint under dark text in
    // light, a deep accent under white in dark; both read at about 9:1 or better.
    readonly property color textSelection: pick("#d2c9ed", "#4a3e78")
    readonly property color selectedText: pick(Qt.rgba(0, 0, 0, 0.85), "#ffffff")
    readonly property color separator: pick(Qt.rgba(0, 0, 0, 0.10), Qt.rgba(1, 1, 1, 0.10))
    readonly property color textBackground: pick("#ffffff", "#1e1e1e")
    readonly property color windowBackground: pick("#ececec", "#323232")

    // The colours the toolkit's own controls (fields, pop-ups, menus and their dividers) are
    // drawn with, light and dark. A view binds `palette: Style.controls` above its controls; the
    // binding follows every change of appearance.
    readonly property Item paletteSource: Item {
        palette.window: style.windowBackground
        palette.windowText: style.primaryText
        palette.base: style.textBackground
        palette.alternateBase: style.windowBackground
        palette.text: style.primaryText
        palette.placeholderText: style.placeholderText
        palette.button: style.pick("#f6f6f6", "#3a3a3a")
        palette.buttonText: style.primaryText
        palette.highlight: style.accentSolid
        palette.highlightedText: style.white
        palette.mid: style.separator
        palette.light: style.pick("#ffffff", "#4a4a4a")
        palette.dark: style.pick("#b8b8b8", "#202020")
        palette.shadow: style.pick("#909090", "#000000")
        palette.toolTipBase: style.textBackground
        palette.toolTipText: style.primaryText
        // The toolkit's in-window file and folder choosers (no portal) draw their chosen row as
        // the `light` surface with a pale tint of the highlight, under `highlightedText`: white
        // there cannot be read in light, so their rows take the primary label colour.
        Item {
            id: choosersSource
            palette.highlightedText: style.primaryText
        }
    }
    readonly property Palette controls: paletteSource.palette
    // The one tooltip every window's controls share takes the appearance's colours itself: left
    // to inherit them, it took the light palette of the toolkit over a control of no palette's
    // making, such as the tool bar's pill.
    Component.onCompleted: {
        const tip = paletteSource.ToolTip.toolTip
        tip.palette.toolTipBase = Qt.binding(() => style.textBackground)
        tip.palette.toolTipText = Qt.binding(() => style.primaryText)
        tip.palette.shadow = Qt.binding(() => style.pick("#909090", "#000000"))
        // A tooltip on its way takes its control's text as it shows: a text changed during the
        // wait (a press that hides the sidebar) would otherwise show the one from before.
        tip.aboutToShow.connect(() => {
            const control = tip.parent
            if (control && control.ToolTip.text !== "") tip.text = control.ToolTip.text
        })
    }
    // The colours of a window whose content sets its own: what opens over the window itself, its
    // in-window choosers among them, is drawn with these.
    readonly property Palette choosers: choosersSource.palette

    readonly property color blue: pick("#007aff", "#0a84ff")
    readonly property color green: pick("#28cd41", "#32d74b")
    readonly property color red: pick("#ff3b30", "#ff453a")
    readonly property color teal: pick("#59adc4", "#6ac4dc")
    readonly property color indigo: pick("#5856d6", "#5e5ce6")
    readonly property color mint: pick("#00c7be", "#66d4cf")
    readonly property color purple: pick("#af52de", "#bf5af2")
    readonly property color gray: pick("#8e8e93", "#98989d")
    readonly property color white: "#ffffff"

    // The system colour of a track tint: a track colour by its name, grey for the neutral tint.
    function tintColor(tint) {
        switch (tint) {
        case "blue": return style.blue
        case "green": return style.green
        case "teal": return style.teal
        case "indigo": return style.indigo
        case "mint": return style.mint
        case "purple": return style.purple
        default: return style.gray
        }
    }

    // A colour laid over an opaque one, as the eye sees it.
    function over(top, bottom) {
        const a = top.a
        return Qt.rgba(top.r * a + bottom.r * (1 - a), top.g * a + bottom.g * (1 - a), top.b * a + bottom.b * (1 - a), 1)
    }
    function luminance(color) {
        const linear = v => v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
        return 0.2126 * linear(color.r) + 0.7152 * linear(color.g) + 0.0722 * linear(color.b)
    }
    // The contrast ratio of two opaque colours, 1 to 21.
    function contrast(a, b) {
        const la = luminance(a), lb = luminance(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }

    // A track's name in its colour, readable on every fill of a row: the system colours of green,
    // mint, teal and gray are too light for small text on the light fills, indigo too dark on the
    // dark ones. The hue stays; the lightness moves (darker in light, lighter in dark) until the
    // name, drawn at `opacity`, reads at 3:1 or better on the row at rest, hovered and open.
    function readableTrackColors(opacity) {
        const fills = [style.greyFill, style.greyHoverFill, style.textBackground].map(fill => over(fill, style.windowBackground))
        const colors = {}
        for (const tint of ["blue", "green", "teal", "indigo", "mint", "purple", "neutral"]) {
            const base = tintColor(tint)
            const hue = Math.max(0, base.hslHue), saturation = base.hslHue < 0 ? 0 : base.hslSaturation
            let lightness = base.hslLightness
            let color = base
            // A little over 3, so the colour still reads once stored at 8 bits a channel.
            const reads = c => fills.every(fill => contrast(over(alpha(c, opacity), fill), fill) >= 3.05)
            while (!reads(color) && lightness > 0 && lightness < 1) {
                lightness = Math.min(1, Math.max(0, lightness + (style.dark ? 0.01 : -0.01)))
                color = Qt.hsla(hue, saturation, lightness, 1)
            }
            colors[tint] = color
        }
        return colors
    }
    readonly property var trackLabelColors: readableTrackColors(1)
    // "Recently closed" draws the name at 80 %.
    readonly property var fadedTrackLabelColors: readableTrackColors(0.8)
    function trackLabelColor(tint) { return trackLabelColors[tint] || trackLabelColors.neutral }
    function fadedTrackLabelColor(tint) { return alpha(fadedTrackLabelColors[tint] || fadedTrackLabelColors.neutral, 0.8) }

    readonly property string fontFamily: Qt.application.font.family
    // A system font at a size in points of the design (one logical pixel each; Qt's points are
    // 4/3 of a pixel at the standard 96 dots per inch, and take fractions where pixels do not).
    function points(size) { return size * 0.75 }
    function font(size, weight) {
        return fontOf({ family: style.fontFamily, pointSize: points(size), weight: weight === undefined ? Font.Normal : weight })
    }
    // Qt.font keeps only the whole part of a point size (9.75 points, 13 pixels, became 9, 12
    // pixels), so the size is set on the font it makes, where fractions hold.
    function fontOf(options) {
        const made = Qt.font(options)
        if (options.pointSize !== undefined) made.pointSize = options.pointSize
        return made
    }
    readonly property font bodyFont: font(13)
    // The height of the font's capitals as a fraction of its size, on which a symbol set in a
    // line of text is centred.
    readonly property FontMetrics capitals: FontMetrics { font: style.font(100) }
    readonly property real capHeightRatio: capitals.tightBoundingRect("H").height / 100

    // Task rows.
    readonly property color greyFill: alpha(primaryText, 0.055)
    readonly property color greyHoverFill: alpha(primaryText, 0.085)
    readonly property font titleFont: font(14, Font.DemiBold)
    // Regular, not light: the desktop's light faces draw 12-point strokes too thin to reach the
    // secondary colour, and the summary would read at about 2:1.
    readonly property font summaryFont: font(12)
    readonly property font breadcrumbFont: font(9.5, Font.DemiBold)
    readonly property real rowRadius: 8
    readonly property int hoverMilliseconds: duration(120)

    // The setup window: its cards, the rows and sketches of its pictures.
    readonly property color setupCard: pick(Qt.rgba(1, 1, 1, 1), Qt.rgba(0.17, 0.17, 0.18, 1))
    readonly property color setupCardStroke: pick(Qt.rgba(0, 0, 0, 0.12), Qt.rgba(1, 1, 1, 0.1))
    readonly property color setupRow: pick(Qt.rgba(0.96, 0.96, 0.97, 1), Qt.rgba(0.23, 0.23, 0.24, 1))
    readonly property color sketchBar: pick(Qt.rgba(0.93, 0.93, 0.94, 1), Qt.rgba(0.23, 0.23, 0.24, 1))
    readonly property color sketchLine: pick(Qt.rgba(0.88, 0.88, 0.9, 1), Qt.rgba(0.3, 0.3, 0.32, 1))

    // The three colours of a styled button for its role and state; roles are "primary",
    // "secondary", "quiet", "selected", "destructive" and "borderless" (its label alone, in the
    // secondary colour). Focus outlines every role in the accent.
    function buttonColors(role, pressed, hovered, focused) {
        const additions = (hovered ? 0.045 : 0) + (pressed ? 0.08 : 0)
        let foreground, background, border
        switch (role) {
        case "primary":
            foreground = style.white
            background = alpha(style.accentSolid, pressed ? 0.8 : 1)
            border = alpha(style.white, pressed ? 0.32 : 0.18)
            break
        case "quiet":
            foreground = hovered ? style.primaryText : alpha(style.primaryText, 0.72)
            background = alpha(style.primaryText, 0.055 + additions)
            border = alpha(style.primaryText, hovered ? 0.16 : 0.12)
            break
        case "borderless":
            foreground = hovered || pressed ? style.primaryText : style.secondaryText
            background = alpha(style.primaryText, 0)
            border = alpha(style.primaryText, 0)
            break
        case "selected":
            foreground = style.accentLabel
            background = alpha(style.accentLabel, 0.13 + additions)
            border = alpha(style.accentLabel, hovered ? 0.34 : 0.24)
            break
        case "destructive":
            foreground = style.red
            background = alpha(style.red, 0.08 + additions)
            border = alpha(style.red, hovered ? 0.34 : 0.22)
            break
        default:
            foreground = style.primaryText
            background = alpha(style.primaryText, 0.075 + additions)
            border = alpha(style.primaryText, hovered ? 0.16 : 0.10)
        }
        if (focused) border = style.accentLabel
        return { foreground: foreground, background: background, border: border }
    }
}
