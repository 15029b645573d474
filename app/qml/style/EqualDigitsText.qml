import QtQuick
import Tarvik

// A short text (an age, a count, a counter) whose digits each take the width of the widest
// digit, so numbers that change in place keep their width. Qt gives no way to ask the font for
// its tabular figures, and many desktop fonts draw proportional ones unless asked: each digit is
// centred in a cell of its own instead.
Item {
    id: digits
    property string text
    property font font: Style.bodyFont
    property color color: Style.primaryText
    // Where the text lies in a width wider than it: Text.AlignLeft, AlignHCenter or AlignRight.
    property int horizontalAlignment: Text.AlignLeft
    // More than one: a text too long for its width wraps onto that many lines (its digits then
    // as the font draws them), cut after the last.
    property int maximumLineCount: 1
    // True: the text can be selected and copied as it is. Its digits are then laid out by the
    // text itself, each followed by the space that brings it to the widest digit's width, so the
    // selection covers what is drawn and the copy is the real text. It stays on one line.
    property bool selectable: false
    readonly property bool wraps: !selectable && maximumLineCount > 1 && width > 0 && lineWidth > width
    // Each width read from the metrics follows their font: a font given after the text was made
    // (as any text's own) left the cells as wide as the default font's digits.
    readonly property real digitWidth: {
        metrics.font
        let widest = 0
        for (let d = 0; d <= 9; ++d) widest = Math.max(widest, metrics.advanceWidth(String(d)))
        return widest
    }
    // Digits one by one, every other run whole.
    readonly property var runs: text.match(/\d|\D+/g) ?? []
    // Where each of its digits is as wide as the widest and it is as wide as its runs side by
    // side (no pair kerned across a run's edge), one text draws what the cells would: every row
    // of a list shows one of these, and a text for each run costs several times as much.
    readonly property bool drawnWhole: {
        metrics.font
        // The cells stand in typed order, one text in display order.
        if (/[\u0590-\u08FF\u200F\u202B\u202E\u2067\uFB1D-\uFDFF\uFE70-\uFEFF]/.test(text)) return false
        let runsWidth = 0
        for (let i = 0; i < runs.length; ++i) {
            const run = runs[i]
            const runWidth = metrics.advanceWidth(run)
            if (/^\d$/.test(run)) {
                if (runWidth !== digitWidth) return false
            } else if (i + 1 < runs.length) {
                // A text is as wide as its last glyph's ink where that runs past its advance ("/"
                // in some fonts): a cell so widened moves what follows, one text widens at its end.
                const ink = metrics.boundingRect(run)
                if (ink.x + ink.width > runWidth) return false
            }
            runsWidth += runWidth
        }
        return metrics.advanceWidth(text) === runsWidth
    }
    // Where the text lies in the width, by its alignment.
    function alignedX(width) {
        return horizontalAlignment === Text.AlignRight ? digits.width - width
             : horizontalAlignment === Text.AlignHCenter ? (digits.width - width) / 2 : 0
    }

    // Only the selectable text draws it: a count or an age changing in a list builds none.
    readonly property string spacedMarkup: {
        if (!selectable) return ""
        metrics.font
        return runs.map(function (run) {
            const escaped = run.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
            if (!/^\d$/.test(run)) return escaped
            const extra = digits.digitWidth - metrics.advanceWidth(run)
            return extra > 0 ? "<span style=\"letter-spacing:" + extra.toFixed(3) + "px\">" + escaped + "</span>" : escaped
        }).join("")
    }

    // The width of the text on its one line, whole or in cells. Not an item named "line": a
    // binding on this text in a row whose id is "line" found that item instead of the row.
    readonly property real lineWidth: drawnWhole ? whole.implicitWidth : cells.implicitWidth
    implicitWidth: selectable ? selectableText.implicitWidth : lineWidth
    implicitHeight: wraps ? wrapped.implicitHeight : selectable ? selectableText.implicitHeight : metrics.height
    // The first line's baseline, as a Text gives it, for lines aligned on their baselines.
    baselineOffset: selectable ? selectableText.y + selectableText.textBaseline
                               : wraps ? wrapped.y + wrapped.textBaseline
                               : drawnWhole ? whole.y + whole.textBaseline : cells.y + cells.textBaseline
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    FontMetrics { id: metrics; font: digits.font }
    // Each made only where it is drawn or measured: the one text also tells whether it wraps.
    Loader {
        id: whole
        active: digits.drawnWhole && !digits.selectable
        visible: !digits.wraps
        x: digits.alignedX(width)
        anchors.verticalCenter: parent.verticalCenter
        readonly property real textBaseline: item ? item.baselineOffset : 0
        sourceComponent: Text {
            text: digits.text
            textFormat: Text.PlainText
            font: digits.font
            color: digits.color
            Accessible.ignored: true
        }
    }
    Loader {
        id: cells
        active: !digits.drawnWhole && !digits.selectable
        visible: !digits.wraps
        x: digits.alignedX(width)
        anchors.verticalCenter: parent.verticalCenter
        readonly property real textBaseline: item ? item.baselineOffset : 0
        sourceComponent: Row {
            // The cells share one font, so one baseline.
            baselineOffset: cellTexts.count > 0 && cellTexts.itemAt(0) ? cellTexts.itemAt(0).baselineOffset : 0
            Repeater {
                id: cellTexts
                model: digits.runs
                Text {
                    required property string modelData
                    readonly property bool isDigit: /^\d$/.test(modelData)
                    width: isDigit ? digits.digitWidth : implicitWidth
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    textFormat: Text.PlainText
                    font: digits.font
                    color: digits.color
                    Accessible.ignored: true
                }
            }
        }
    }
    // Made only while the text wraps, which few do.
    Loader {
        id: wrapped
        active: digits.wraps
        width: digits.width
        readonly property real textBaseline: item ? item.baselineOffset : 0
        sourceComponent: Text {
            text: digits.text
            textFormat: Text.PlainText
            font: digits.font
            color: digits.color
            horizontalAlignment: digits.horizontalAlignment
            wrapMode: Text.Wrap
            maximumLineCount: digits.maximumLineCount
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
    // Made only where the digits are selectable: a text edit holds a text document of its own,
    // and lists and badges show many of these.
    Loader {
        id: selectableText
        active: digits.selectable
        visible: active
        x: digits.alignedX(width)
        anchors.verticalCenter: parent.verticalCenter
        readonly property real textBaseline: item ? item.baselineOffset : 0
        sourceComponent: SelectableText {
            objectName: "selectableDigits"
            textFormat: TextEdit.RichText
            // Spaces kept as they are, on one line.
            text: "<span style=\"white-space:pre\">" + digits.spacedMarkup + "</span>"
            font: digits.font
            color: digits.color
            Accessible.ignored: true
        }
    }
}
