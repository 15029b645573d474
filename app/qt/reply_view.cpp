#include "reply_view.hpp"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMatrix4x4>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtGui/private/qtextengine_p.h>
#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qquicktextnode_p.h>
#include <QtQuick/private/qsgadaptationlayer_p.h>
#include <QtQuick/private/qsgcontext_p.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "presentation/chat/reply_markdown.hpp"

namespace tarvik {
namespace {

constexpr qreal em = 13;
constexpr qreal listIndent = 18;
constexpr qreal codeLineHeight = 1.15;
constexpr qreal cellLimit = 220;

// Design sizes are logical pixels; Qt's points are 4/3 of one.
qreal points(qreal size) { return size * 0.75; }

qreal headingSize(int level) {
    switch (level) {
        case 1: return em * 1.3;
        case 2: return em * 1.15;
        case 3: return em * 1.05;
        case 5: return em * 0.9;
        case 6: return em * 0.85;
        default: return em;
    }
}

QColor faded(const QColor& colour, qreal opacity) {
    return QColor::fromRgbF(colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF() * opacity);
}

// Inline code's fill: the text's colour at 0.07, as a CSS colour for the rich text.
std::string inlineCodeFill(const QColor& text) {
    return "rgba(" + std::to_string(text.red()) + "," + std::to_string(text.green()) + "," + std::to_string(text.blue()) + ",0.07)";
}

QString qt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString kindName(MarkdownBlockKind kind) {
    switch (kind) {
        case MarkdownBlockKind::heading: return QStringLiteral("heading");
        case MarkdownBlockKind::codeBlock: return QStringLiteral("code");
        case MarkdownBlockKind::table: return QStringLiteral("table");
        case MarkdownBlockKind::rule: return QStringLiteral("rule");
        default: return QStringLiteral("paragraph");
    }
}

QString alignmentName(MarkdownAlignment alignment) {
    switch (alignment) {
        case MarkdownAlignment::centre: return QStringLiteral("center");
        case MarkdownAlignment::trailing: return QStringLiteral("right");
        default: return QStringLiteral("left");
    }
}

// Text laid out as Qt Quick's text item lays out plain text: line separators for line breaks,
// design metrics unless the window draws text natively, each line under the last at its height
// times `lineHeight`. Answers the height; the natural width is the layout's maximum width.
qreal layOutPlain(QTextLayout& layout, const QString& text, const QFont& font, qreal width, Qt::Alignment alignment,
                  QTextOption::WrapMode wrap, qreal lineHeight = 1, const QList<QTextLayout::FormatRange>& formats = {}) {
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setCacheEnabled(true);
    layout.setText(shown);
    layout.setFont(font);
    if (!formats.isEmpty()) layout.setFormats(formats);
    QTextOption option;
    option.setAlignment(alignment);
    option.setWrapMode(wrap);
    option.setUseDesignMetrics(QQuickWindow::textRenderType() != QQuickWindow::NativeTextRendering);
    layout.setTextOption(option);
    const qreal lineWidth = width > 0 ? width : FLT_MAX;
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(line.position().x(), height));
        height += line.height() * lineHeight;
    }
    layout.endLayout();
    return height;
}

// A grid's tracks (place and size) of the given preferred sizes filling `target`, as Qt Quick's
// grid layout shares them out: the room beyond the preferred sizes goes to each track in
// proportion to its preferred size, then places are rounded to whole points and the last track
// ends at the target.
std::vector<std::pair<qreal, qreal>> gridTracks(const std::vector<qreal>& preferred, qreal target) {
    const std::size_t n = preferred.size();
    std::vector<qreal> positions(n), sizes(n);
    qreal sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        positions[i] = sum;
        sizes[i] = preferred[i];
        sum += preferred[i];
    }
    const qreal available = target - sum;
    if (available > 0 && sum > 0) {
        qreal offset = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const qreal delta = available * preferred[i] / sum;
            positions[i] += offset;
            sizes[i] += delta;
            offset += delta;
        }
    }
    const auto round = [](qreal value) { return std::floor(value + 0.5); };
    for (std::size_t i = 0; i < n; ++i) {
        const qreal old = positions[i];
        positions[i] = round(old);
        const qreal delta = positions[i] - old;
        sizes[i] -= delta;
        if (i > 0) sizes[i - 1] += delta;
    }
    sizes[n - 1] = target - positions[n - 1];
    std::vector<std::pair<qreal, qreal>> tracks(n);
    for (std::size_t i = 0; i < n; ++i) tracks[i] = {positions[i], std::max<qreal>(0, round(sizes[i]))};
    return tracks;
}

// Styled runs as their rich-text markup lays them out, without a document to parse and lay out:
// the text with white space folded as the markup's parser folds it (a run of white space is one
// space, none at the start or after a line break; a no-break space stays) and each run's
// character format as the markup sets it, inline code's fill being the text colour at 0.07 in
// whole steps of 1/255. None when the text would make a second paragraph.
std::optional<std::pair<QString, QList<QTextLayout::FormatRange>>> foldedRuns(const MarkdownRuns& runs, const QColor& text) {
    QString folded;
    QList<QTextLayout::FormatRange> formats;
    bool dropSpace = true;
    const QColor fill(text.red(), text.green(), text.blue(), 17);
    for (const MarkdownRun& run : runs) {
        const qsizetype start = folded.size();
        for (const QChar c : QString::fromUtf8(run.text.data(), static_cast<qsizetype>(run.text.size()))) {
            if (c == QChar::ParagraphSeparator) return std::nullopt;
            if (c == u'\n') {
                folded += QChar::LineSeparator;
                dropSpace = true;
            } else if (c.isSpace() && c != QChar::Nbsp) {
                if (!dropSpace) folded += u' ';
                dropSpace = true;
            } else {
                folded += c;
                dropSpace = false;
            }
        }
        QTextCharFormat format;
        if (run.strong) format.setFontWeight(QFont::Bold);
        if (run.emphasis) format.setFontItalic(true);
        if (run.strikethrough) format.setFontStrikeOut(true);
        if (run.code) {
            format.setFontFamilies({QStringLiteral("monospace")});
            format.setBackground(fill);
        }
        if (folded.size() > start && !format.properties().isEmpty())
            formats.append({static_cast<int>(start), static_cast<int>(folded.size() - start), format});
    }
    return std::pair{folded, formats};
}

QFont textFont(const QString& family, qreal size, QFont::Weight weight) {
    QFont font;
    font.setFamily(family);
    font.setPointSizeF(points(size));
    font.setWeight(weight);
    return font;
}

}  // namespace

// One run of text as a text item would show it: plain text in `layout`, styled text in `document`.
struct ReplyView::Text {
    std::unique_ptr<QTextLayout> layout;
    std::unique_ptr<QTextDocument> document;
    QString shown;
    QList<QTextLayout::FormatRange> styles;
    qreal height = 0;
    qreal naturalWidth = 0;
};

// A table cell that fits its 220-point limit, where the grid put it.
struct ReplyView::Cell {
    Text text;
    QRectF frame;
    bool header = false;
    Qt::Alignment alignment = Qt::AlignLeft;
    // Where the text starts in the cell: its column's alignment places it in the column's width.
    qreal textX = 8;
};

struct ReplyView::Block {
    MarkdownBlock source;
    bool isText = false;
    bool embedded = false;
    qreal marginAbove = 0;
    qreal marginBelow = 0;
    qreal inset = 0;
    qreal width = 0;
    qreal contentHeight = 0;
    qreal top = 0;
    // Paragraphs, headings and code.
    Text text;
    std::unique_ptr<QTextLayout> marker;
    std::vector<Cell> cells;

    qreal height() const { return marginAbove + contentHeight + marginBelow; }
    bool isHeading() const { return source.kind == MarkdownBlockKind::heading; }
};

ReplyView::ReplyView(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::LeftButton);
#if QT_CONFIG(cursor)
    setCursor(Qt::IBeamCursor);
#endif
}

ReplyView::~ReplyView() = default;

void ReplyView::setMarkdown(const QString& markdown) {
    if (markdown == markdown_) return;
    markdown_ = markdown;
    laidOutWidth_ = -1;
    if (isComponentComplete()) layOut();
    Q_EMIT markdownChanged();
}

void ReplyView::setTextColor(const QColor& colour) {
    if (colour == textColor_) return;
    textColor_ = colour;
    // Inline code's fill is in the rich text, made from this colour.
    laidOutWidth_ = -1;
    if (isComponentComplete()) layOut();
    Q_EMIT styleChanged();
}

void ReplyView::setSecondaryTextColor(const QColor& colour) {
    if (colour == secondaryTextColor_) return;
    secondaryTextColor_ = colour;
    update();
    Q_EMIT styleChanged();
}

void ReplyView::setRuleColor(const QColor& colour) {
    if (colour == ruleColor_) return;
    ruleColor_ = colour;
    update();
    Q_EMIT styleChanged();
}

void ReplyView::setSelectionColor(const QColor& colour) {
    if (colour == selectionColor_) return;
    selectionColor_ = colour;
    update();
    Q_EMIT styleChanged();
}

void ReplyView::setSelectedTextColor(const QColor& colour) {
    if (colour == selectedTextColor_) return;
    selectedTextColor_ = colour;
    update();
    Q_EMIT styleChanged();
}

std::vector<ReplyView::Piece> ReplyView::pieces() const {
    std::vector<Piece> out;
    for (const auto& block : blocks_) {
        if (block->embedded) continue;
        const QPointF content(block->inset, block->top + block->marginAbove);
        const QRectF frame(content, QSizeF(block->width, block->contentHeight));
        switch (block->source.kind) {
            case MarkdownBlockKind::rule: break;
            case MarkdownBlockKind::codeBlock: out.push_back({&block->text, content + QPointF(10, 10), frame}); break;
            case MarkdownBlockKind::table:
                for (const Cell& cell : block->cells)
                    out.push_back({&cell.text, content + cell.frame.topLeft() + QPointF(cell.textX, 4), cell.frame.translated(content)});
                break;
            default: out.push_back({&block->text, content, frame}); break;
        }
    }
    return out;
}

std::optional<ReplyView::Position> ReplyView::positionAt(const QPointF& point) const {
    const std::vector<Piece> all = pieces();
    if (all.empty()) return std::nullopt;
    // The piece nearest the point, nearest first by height, then sideways.
    std::size_t best = 0;
    std::pair<qreal, qreal> bestDistance{DBL_MAX, DBL_MAX};
    for (std::size_t i = 0; i < all.size(); ++i) {
        const QRectF& frame = all[i].frame;
        const qreal dy = std::max({frame.top() - point.y(), 0.0, point.y() - frame.bottom()});
        const qreal dx = std::max({frame.left() - point.x(), 0.0, point.x() - frame.right()});
        if (std::pair(dy, dx) < bestDistance) {
            bestDistance = {dy, dx};
            best = i;
        }
    }
    const Piece& piece = all[best];
    const int length = static_cast<int>(piece.text->shown.size());
    Position at{static_cast<int>(best), 0};
    if (point.y() < piece.frame.top()) return at;
    if (point.y() > piece.frame.bottom()) {
        at.offset = length;
        return at;
    }
    const QPointF local = point - piece.origin;
    if (const QTextLayout* layout = piece.text->layout.get()) {
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            if (local.y() < line.y() + line.height() || i == layout->lineCount() - 1) {
                at.offset = line.xToCursor(local.x());
                break;
            }
        }
    } else if (const QTextDocument* document = piece.text->document.get()) {
        const int hit = document->documentLayout()->hitTest(local, Qt::FuzzyHit);
        at.offset = hit < 0 ? (local.y() < 0 ? 0 : length) : hit;
    }
    at.offset = std::clamp(at.offset, 0, length);
    return at;
}

std::optional<std::pair<ReplyView::Position, ReplyView::Position>> ReplyView::selectedRange() const {
    if (!anchor_ || !cursor_ || *anchor_ == *cursor_) return std::nullopt;
    return std::minmax(*anchor_, *cursor_);
}

QString ReplyView::selectedText() const {
    const auto range = selectedRange();
    if (!range) return {};
    const std::vector<Piece> all = pieces();
    QStringList parts;
    for (int i = range->first.piece; i <= range->second.piece && i < static_cast<int>(all.size()); ++i) {
        const QString& shown = all[static_cast<std::size_t>(i)].text->shown;
        const int from = i == range->first.piece ? range->first.offset : 0;
        const int to = i == range->second.piece ? range->second.offset : static_cast<int>(shown.size());
        parts << shown.mid(from, to - from);
    }
    return parts.join(QLatin1Char('\n'));
}

void ReplyView::setSelection(std::optional<Position> anchor, std::optional<Position> cursor) {
    const QString before = selectedText();
    anchor_ = anchor;
    cursor_ = cursor;
    update();
    if (selectedText() != before) Q_EMIT selectedTextChanged();
}

void ReplyView::selectAll() {
    const std::vector<Piece> all = pieces();
    if (all.empty()) return;
    setSelection(Position{0, 0}, Position{static_cast<int>(all.size()) - 1, static_cast<int>(all.back().text->shown.size())});
}

void ReplyView::clearSelection() { setSelection(std::nullopt, std::nullopt); }

bool ReplyView::copySelection() {
    const QString text = selectedText();
    if (text.isEmpty()) return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}

void ReplyView::mousePressEvent(QMouseEvent* event) {
    const std::optional<Position> at = event->button() == Qt::LeftButton ? positionAt(event->position()) : std::nullopt;
    if (!at) {
        event->ignore();
        return;
    }
    forceActiveFocus(Qt::MouseFocusReason);
    // A drag selects rather than scrolls the list the reply is in.
    setKeepMouseGrab(true);
    selecting_ = true;
    if (event->modifiers() & Qt::ShiftModifier && anchor_) setSelection(anchor_, at);
    else setSelection(at, at);
    event->accept();
}

void ReplyView::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_) {
        event->ignore();
        return;
    }
    if (const std::optional<Position> at = positionAt(event->position())) setSelection(anchor_, at);
    event->accept();
}

void ReplyView::mouseReleaseEvent(QMouseEvent* event) {
    if (!selecting_) {
        event->ignore();
        return;
    }
    selecting_ = false;
    setKeepMouseGrab(false);
    // As on every X11 desktop, what is selected is offered to a middle click elsewhere.
    const QString text = selectedText();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!text.isEmpty() && clipboard->supportsSelection()) clipboard->setText(text, QClipboard::Selection);
    event->accept();
}

void ReplyView::mouseDoubleClickEvent(QMouseEvent* event) {
    const std::optional<Position> at = event->button() == Qt::LeftButton ? positionAt(event->position()) : std::nullopt;
    if (!at) {
        event->ignore();
        return;
    }
    // The word around the place: the letters and digits on either side of it.
    const QString& shown = pieces()[static_cast<std::size_t>(at->piece)].text->shown;
    const auto inWord = [&shown](int i) { return shown[i].isLetterOrNumber() || shown[i] == QLatin1Char('_'); };
    int from = at->offset;
    int to = at->offset;
    while (from > 0 && inWord(from - 1)) --from;
    while (to < static_cast<int>(shown.size()) && inWord(to)) ++to;
    selecting_ = true;
    setKeepMouseGrab(true);
    setSelection(Position{at->piece, from}, Position{at->piece, to});
    event->accept();
}

void ReplyView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && copySelection()) {
        event->accept();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
    } else {
        event->ignore();
    }
}

void ReplyView::focusOutEvent(QFocusEvent* event) {
    // Another window or a menu taking the focus leaves the selection for the person's return.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) clearSelection();
    QQuickItem::focusOutEvent(event);
}

void ReplyView::setFontFamily(const QString& family) {
    if (family == fontFamily_) return;
    fontFamily_ = family;
    laidOutWidth_ = -1;
    if (isComponentComplete()) layOut();
    Q_EMIT styleChanged();
}

void ReplyView::componentComplete() {
    QQuickItem::componentComplete();
    layOut();
}

void ReplyView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (isComponentComplete() && newGeometry.width() != oldGeometry.width()) layOut();
}

ReplyView::Text ReplyView::layOutRuns(const MarkdownRuns& runs, const QFont& font, qreal width, Qt::Alignment alignment,
                                       QTextOption::WrapMode wrap) const {
    Text text;
    // Text with no styling goes as plain text, which lays out several times faster.
    if (const std::optional<std::string> plain = ReplyMarkdown::plainText(runs)) {
        text.shown = qt(*plain);
        text.layout = std::make_unique<QTextLayout>();
        if (wrap != QTextOption::NoWrap) {
            text.height = layOutPlain(*text.layout, text.shown, font, width, alignment, wrap);
            return text;
        }
        // Unwrapped text takes its natural width; aligned, it is laid out again in that width.
        text.height = layOutPlain(*text.layout, text.shown, font, 0, alignment, wrap);
        text.naturalWidth = text.layout->maximumWidth();
        if (alignment != Qt::AlignLeft) layOutPlain(*text.layout, text.shown, font, text.naturalWidth, alignment, wrap);
        return text;
    }
    // Wrapped styled text, a paragraph or a heading, is laid out from its runs directly; a table
    // cell's natural width is its document's.
    if (wrap != QTextOption::NoWrap) {
        if (auto folded = foldedRuns(runs, textColor_)) {
            text.shown = folded->first;
            text.styles = folded->second;
            text.layout = std::make_unique<QTextLayout>();
            text.height = layOutPlain(*text.layout, text.shown, font, width, alignment, wrap, 1, text.styles);
            text.shown.replace(QChar::LineSeparator, QLatin1Char('\n'));
            return text;
        }
    }
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    document->setHtml(qt(ReplyMarkdown::richText(runs, em, inlineCodeFill(textColor_))));
    for (auto it = document->begin().begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        text.styles.append({fragment.position(), fragment.length(), fragment.charFormat()});
    }
    // As the text item sets it: proportional line height of 100 on every block.
    QTextBlockFormat lineHeight;
    lineHeight.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
    for (QTextBlock it = document->begin(); it != document->end(); it = it.next()) QTextCursor(it).mergeBlockFormat(lineHeight);
    document->setDefaultFont(font);
    QTextOption option;
    option.setAlignment(alignment | Qt::AlignTop);
    option.setWrapMode(wrap);
    option.setUseDesignMetrics(QQuickWindow::textRenderType() != QQuickWindow::NativeTextRendering);
    document->setDefaultTextOption(option);
    if (wrap != QTextOption::NoWrap) {
        document->setTextWidth(width);
    } else {
        document->setTextWidth(-1);
        text.naturalWidth = document->idealWidth();
        document->setTextWidth(text.naturalWidth);
    }
    text.height = document->size().height();
    text.shown = document->toPlainText();
    text.document = std::move(document);
    return text;
}

void ReplyView::layOutText(Block& block, qreal width) {
    const MarkdownBlock& source = block.source;
    const qreal size = block.isHeading() ? headingSize(source.headingLevel) : em;
    const QFont font = textFont(fontFamily_, size, block.isHeading() ? QFont::DemiBold : QFont::Normal);
    block.text = layOutRuns(source.runs, font, width, Qt::AlignLeft, QTextOption::WrapAtWordBoundaryOrAnywhere);
    block.contentHeight = block.text.height;
}

void ReplyView::layOutCode(Block& block, qreal width) {
    QFont font;
    font.setFamily(QStringLiteral("monospace"));
    font.setPointSizeF(points(em * 0.9));
    Text& text = block.text;
    text.shown = qt(block.source.code);
    text.layout = std::make_unique<QTextLayout>();
    text.height = layOutPlain(*text.layout, text.shown, font, 0, Qt::AlignLeft, QTextOption::NoWrap, codeLineHeight);
    text.naturalWidth = text.layout->maximumWidth();
    // Code wider than the block scrolls sideways, which QML's flickable does.
    block.embedded = width > 0 && text.naturalWidth + 20 > width;
    block.contentHeight = text.height + 20 + (block.embedded ? 8 : 0);
}

bool ReplyView::layOutTable(Block& block, qreal width) const {
    const MarkdownBlock& source = block.source;
    const std::size_t columns = std::max<std::size_t>(1, source.header.size());
    const QFont body = textFont(fontFamily_, em, QFont::Normal);
    const QFont header = textFont(fontFamily_, em, QFont::DemiBold);
    std::vector<Cell> cells;
    const auto add = [&](const MarkdownRuns& runs, std::size_t column, bool isHeader) {
        const MarkdownAlignment alignment = column < source.alignments.size() ? source.alignments[column] : MarkdownAlignment::none;
        const Qt::Alignment align = alignment == MarkdownAlignment::centre ? Qt::AlignHCenter
                                    : alignment == MarkdownAlignment::trailing ? Qt::AlignRight
                                                                               : Qt::AlignLeft;
        Cell cell;
        cell.header = isHeader;
        cell.alignment = align;
        cell.text = layOutRuns(runs, isHeader ? header : body, 0, align, QTextOption::NoWrap);
        cells.push_back(std::move(cell));
    };
    for (std::size_t c = 0; c < source.header.size(); ++c) add(source.header[c], c, true);
    for (const auto& row : source.rows)
        for (std::size_t c = 0; c < row.size(); ++c) add(row[c], c, false);
    if (cells.empty()) return false;

    // Each cell is its text's natural width and height plus 8 points either side and 4 above and
    // below; a column is as wide as its widest cell, a row as tall as its tallest.
    const std::size_t rows = (cells.size() + columns - 1) / columns;
    std::vector<qreal> preferredWidths(columns, 0);
    std::vector<qreal> preferredHeights(rows, 0);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // A cell past its limit wraps, which the grid of QML items lays out.
        if (cells[i].text.naturalWidth > cellLimit) return false;
        preferredWidths[i % columns] = std::max(preferredWidths[i % columns], cells[i].text.naturalWidth + 16);
        preferredHeights[i / columns] = std::max(preferredHeights[i / columns], cells[i].text.height + 8);
    }
    qreal preferredWidth = 0;
    for (qreal w : preferredWidths) preferredWidth += w;
    // Narrower than its cells, the grid shrinks them; that too is left to QML.
    if (preferredWidth > width) return false;
    qreal preferredHeight = 0;
    for (qreal h : preferredHeights) preferredHeight += h;

    const std::vector<std::pair<qreal, qreal>> xs = gridTracks(preferredWidths, width);
    const std::vector<std::pair<qreal, qreal>> ys = gridTracks(preferredHeights, preferredHeight);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto [x, w] = xs[i % columns];
        const auto [y, h] = ys[i / columns];
        cells[i].frame = QRectF(x, y, w, h);
        const qreal room = w - 16 - cells[i].text.naturalWidth;
        cells[i].textX = 8 + (cells[i].alignment == Qt::AlignHCenter ? room / 2 : cells[i].alignment == Qt::AlignRight ? room : 0);
    }
    block.cells = std::move(cells);
    block.contentHeight = preferredHeight;
    return true;
}

void ReplyView::layOut() {
    const qreal width = this->width();
    if (width == laidOutWidth_) return;
    laidOutWidth_ = width;
    // Places in the old blocks mean nothing in the new ones.
    if (anchor_ || cursor_) {
        const bool hadText = !selectedText().isEmpty();
        anchor_.reset();
        cursor_.reset();
        selecting_ = false;
        if (hadText) Q_EMIT selectedTextChanged();
    }
    blocks_.clear();
    QVariantList embedded;
    std::vector<MarkdownBlock> parsed = markdown_.isEmpty() ? std::vector<MarkdownBlock>{} : ReplyMarkdown::blocks(markdown_.toStdString());
    QFont markerFont = textFont(fontFamily_, em, QFont::Normal);
    for (std::size_t index = 0; index < parsed.size(); ++index) {
        auto block = std::make_unique<Block>();
        block->source = std::move(parsed[index]);
        const MarkdownBlock& source = block->source;
        const bool heading = block->isHeading();
        const bool majorHeading = heading && source.headingLevel <= 3;
        // A heading's margins are measured in its own size, the first block's included.
        const qreal headingEm = majorHeading ? headingSize(source.headingLevel) : em;
        block->marginAbove = majorHeading ? headingEm : 0;
        block->marginBelow = source.kind == MarkdownBlockKind::codeBlock || (source.quoteDepth > 0 && !heading) ? em
                             : majorHeading                                                                  ? headingEm * 0.5
                                                                                                             : 6;
        block->inset = source.quoteDepth * em + source.listDepth * listIndent;
        block->width = width - block->inset;
        if (!source.marker.empty()) {
            block->marker = std::make_unique<QTextLayout>();
            layOutPlain(*block->marker, qt(source.marker), markerFont, listIndent - 4, Qt::AlignRight, QTextOption::NoWrap);
        }
        switch (source.kind) {
            case MarkdownBlockKind::codeBlock: layOutCode(*block, block->width); break;
            case MarkdownBlockKind::table: block->embedded = !layOutTable(*block, block->width); break;
            case MarkdownBlockKind::rule: block->contentHeight = 9; break;
            default: layOutText(*block, block->width); break;
        }
        if (block->embedded) embedded << embeddedFields(*block, static_cast<int>(index));
        blocks_.push_back(std::move(block));
    }
    place();
    if (embedded != embedded_) {
        embedded_ = embedded;
        Q_EMIT embeddedChanged();
    }
}

QVariantMap ReplyView::embeddedFields(const Block& block, int index) const {
    const MarkdownBlock& source = block.source;
    QVariantMap item{{QStringLiteral("index"), index},
                     {QStringLiteral("kind"), kindName(source.kind)},
                     {QStringLiteral("x"), block.inset},
                     {QStringLiteral("width"), block.width}};
    if (source.kind == MarkdownBlockKind::codeBlock) {
        item.insert(QStringLiteral("code"), block.text.shown);
        return item;
    }
    const std::string background = inlineCodeFill(textColor_);
    const auto markup = [&](const MarkdownRuns& runs) { return qt(ReplyMarkdown::richText(runs, em, background)); };
    const auto plain = [](const MarkdownRuns& runs) {
        const std::optional<std::string> text = ReplyMarkdown::plainText(runs);
        return text ? QVariant(qt(*text)) : QVariant();
    };
    QVariantList header, headerPlain, rows, rowsPlain, alignments;
    for (const MarkdownRuns& cell : source.header) {
        header << markup(cell);
        headerPlain << plain(cell);
    }
    for (const auto& cells : source.rows) {
        QVariantList line, linePlain;
        for (const MarkdownRuns& cell : cells) {
            line << markup(cell);
            linePlain << plain(cell);
        }
        rows << QVariant(line);
        rowsPlain << QVariant(linePlain);
    }
    for (MarkdownAlignment alignment : source.alignments) alignments << alignmentName(alignment);
    item.insert(QStringLiteral("header"), header);
    item.insert(QStringLiteral("headerPlain"), headerPlain);
    item.insert(QStringLiteral("rows"), rows);
    item.insert(QStringLiteral("rowsPlain"), rowsPlain);
    item.insert(QStringLiteral("alignments"), alignments);
    return item;
}

void ReplyView::place() {
    qreal top = 0;
    for (const auto& block : blocks_) {
        block->top = top;
        top += block->height();
    }
    setImplicitHeight(top);
    ++placement_;
    Q_EMIT placementChanged();
    update();
}

qreal ReplyView::contentTop(int index) const {
    if (index < 0 || index >= blockCount()) return 0;
    return blocks_[static_cast<std::size_t>(index)]->top + blocks_[static_cast<std::size_t>(index)]->marginAbove;
}

void ReplyView::setEmbeddedHeight(int index, qreal height) {
    if (index < 0 || index >= blockCount()) return;
    Block& block = *blocks_[static_cast<std::size_t>(index)];
    if (!block.embedded || block.contentHeight == height) return;
    block.contentHeight = height;
    place();
}

const ReplyView::Block* ReplyView::blockAt(int index) const {
    return index < 0 || index >= blockCount() ? nullptr : blocks_[static_cast<std::size_t>(index)].get();
}

QString ReplyView::blockKind(int index) const {
    const Block* block = blockAt(index);
    return block ? kindName(block->source.kind) : QString();
}

QString ReplyView::blockText(int index) const {
    const Block* block = blockAt(index);
    return block ? block->text.shown : QString();
}

QStringList ReplyView::blockStyledText(int index, const QString& style) const {
    QStringList out;
    const Block* block = blockAt(index);
    if (!block) return out;
    for (const QTextLayout::FormatRange& range : block->text.styles) {
        const QTextCharFormat& format = range.format;
        const bool styled = style == u"bold"     ? format.fontWeight() >= QFont::Bold
                            : style == u"italic" ? format.fontItalic()
                            : style == u"struck" ? format.fontStrikeOut()
                            : style == u"code"   ? format.fontFamilies().toStringList().contains(QStringLiteral("monospace"))
                                                 : false;
        if (styled) out << block->text.shown.mid(range.start, range.length);
    }
    return out;
}

QRectF ReplyView::blockFrame(int index) const {
    const Block* block = blockAt(index);
    return block ? QRectF(block->inset, block->top + block->marginAbove, block->width, block->contentHeight) : QRectF();
}

qreal ReplyView::blockTextHeight(int index) const {
    const Block* block = blockAt(index);
    return block ? block->text.height : 0;
}

QVariantList ReplyView::blockCells(int index) const {
    QVariantList out;
    const Block* block = blockAt(index);
    if (!block) return out;
    for (const Cell& cell : block->cells)
        out << QVariantMap{{QStringLiteral("text"), cell.text.shown},
                           {QStringLiteral("frame"), cell.frame},
                           {QStringLiteral("textWidth"), cell.text.naturalWidth},
                           {QStringLiteral("textX"), cell.textX},
                           {QStringLiteral("lineCount"), cell.text.layout ? cell.text.layout->lineCount() : cell.text.document->lineCount()}};
    return out;
}

QSGNode* ReplyView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    delete old;
    if (blocks_.empty()) return nullptr;
    // Nodes nest as the items of a block would, each translated by its own place: the sums of
    // fractional places then round as they did, and the pixels are the same.
    auto* root = new QSGNode;
    const auto moved = [](QSGNode* parent, qreal x, qreal y) {
        auto* node = new QSGTransformNode;
        QMatrix4x4 matrix;
        matrix.translate(static_cast<float>(x), static_cast<float>(y));
        node->setMatrix(matrix);
        parent->appendChildNode(node);
        return node;
    };
    QSGContext* context = QQuickItemPrivate::get(this)->sceneGraphContext();
    const auto rectangle = [&](QSGNode* parent, const QSizeF& size, const QColor& colour, qreal radius) {
        QSGInternalRectangleNode* fill = context->createInternalRectangleNode();
        fill->setRect(QRectF(QPointF(0, 0), size));
        fill->setColor(colour);
        fill->setPenWidth(0);
        fill->setRadius(radius);
        fill->setAntialiasing(radius != 0);
        fill->update();
        parent->appendChildNode(fill);
    };
    const bool native = QQuickWindow::textRenderType() == QQuickWindow::NativeTextRendering;
    // The selected characters of each piece, the last one included, as the text node takes them.
    std::map<const Text*, std::pair<int, int>> selected;
    if (const auto range = selectedRange()) {
        const std::vector<Piece> all = pieces();
        for (int i = range->first.piece; i <= range->second.piece && i < static_cast<int>(all.size()); ++i) {
            const Text* text = all[static_cast<std::size_t>(i)].text;
            const int from = i == range->first.piece ? range->first.offset : 0;
            const int to = i == range->second.piece ? range->second.offset : static_cast<int>(text->shown.size());
            if (to > from) selected[text] = {from, to - 1};
        }
    }
    const auto draw = [&](QSGNode* parent, const Text& text, const QColor& colour) {
        auto* node = new QQuickTextNode(this);
        node->setUseNativeRenderer(native);
        parent->appendChildNode(node);
        const auto found = selected.find(&text);
        const int from = found == selected.end() ? -1 : found->second.first;
        const int to = found == selected.end() ? -1 : found->second.second;
        if (text.layout) {
            node->addTextLayout(QPointF(0, 0), text.layout.get(), colour, QQuickText::Normal, QColor(), QColor(), selectionColor_,
                                selectedTextColor_, from, to);
        } else if (text.document) {
            node->addTextDocument(QPointF(0, 0), text.document.get(), colour, QQuickText::Normal, QColor(), QColor(),
                                  selectionColor_, selectedTextColor_, from, to);
        }
    };
    const QColor bar = faded(textColor_, 0.2);
    const QColor codeFill = faded(textColor_, 0.05);
    const QColor headerFill = faded(textColor_, 0.04);
    const QColor cellBorder = faded(textColor_, 0.12);
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1;
    const qreal hairline = qRound(ratio) / ratio;
    const auto onPixel = [ratio](qreal at) { return std::round(at * ratio) / ratio; };
    for (std::size_t index = 0; index < blocks_.size(); ++index) {
        const auto& block = blocks_[index];
        QSGNode* blockNode = moved(root, 0, block->top);
        // A quote's bar runs through the space between its own blocks, never into the margin
        // under its last one.
        const int quotedNext = index + 1 < blocks_.size() ? blocks_[index + 1]->source.quoteDepth : 0;
        for (int depth = 0; depth < block->source.quoteDepth; ++depth) {
            const qreal height = block->marginAbove + block->contentHeight + (quotedNext > depth ? block->marginBelow : 0);
            rectangle(moved(blockNode, depth * em, 0), QSizeF(3, height), bar, 1.5);
        }
        if (block->marker) {
            auto* marker = new QQuickTextNode(this);
            marker->setUseNativeRenderer(native);
            moved(blockNode, block->inset - listIndent, block->marginAbove)->appendChildNode(marker);
            marker->addTextLayout(QPointF(0, 0), block->marker.get(), secondaryTextColor_);
        }
        if (block->embedded) continue;
        QSGNode* content = moved(blockNode, block->inset, block->marginAbove);
        switch (block->source.kind) {
            case MarkdownBlockKind::codeBlock: {
                // The box clips what it holds, to its whole pixels as an item's clip does.
                const QRectF frame(0, 0, block->width, block->contentHeight);
                auto* clip = new QSGClipNode;
                auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 4);
                QSGGeometry::updateRectGeometry(geometry, frame);
                clip->setGeometry(geometry);
                clip->setFlag(QSGNode::OwnsGeometry);
                clip->setIsRectangular(true);
                clip->setClipRect(frame);
                content->appendChildNode(clip);
                rectangle(clip, frame.size(), codeFill, 8);
                draw(moved(clip, 10, 10), block->text, textColor_);
                break;
            }
            case MarkdownBlockKind::rule: rectangle(moved(content, 0, 4), QSizeF(block->width, 1), ruleColor_, 0); break;
            case MarkdownBlockKind::table: {
                std::set<qreal> columns, rows;
                qreal right = 0, bottom = 0;
                for (const Cell& cell : block->cells) {
                    QSGNode* cellNode = moved(content, cell.frame.x(), cell.frame.y());
                    if (cell.header) rectangle(cellNode, cell.frame.size(), headerFill, 0);
                    draw(moved(cellNode, cell.textX, 4), cell.text, textColor_);
                    columns.insert(onPixel(cell.frame.x()));
                    rows.insert(onPixel(cell.frame.y()));
                    right = std::max(right, cell.frame.right());
                    bottom = std::max(bottom, cell.frame.bottom());
                }
                // Each line of the grid is drawn once, one pixel wide, inner lines as the outer
                // edge: rows across the whole table, columns between them.
                columns.insert(onPixel(right) - hairline);
                rows.insert(onPixel(bottom) - hairline);
                for (qreal y : rows) rectangle(moved(content, 0, y), QSizeF(onPixel(right), hairline), cellBorder, 0);
                for (auto y = rows.begin(); std::next(y) != rows.end(); ++y) {
                    const qreal from = *y + hairline;
                    for (qreal x : columns) rectangle(moved(content, x, from), QSizeF(hairline, *std::next(y) - from), cellBorder, 0);
                }
                break;
            }
            default: draw(content, block->text, textColor_); break;
        }
    }

    // The layouts' font caches were filled on the scene graph's thread; the main thread must not use them.
    const auto forget = [](const Text& text) {
        if (text.layout && text.layout->engine()) text.layout->engine()->resetFontEngineCache();
        if (text.document) {
            for (QTextBlock it = text.document->firstBlock(); it.isValid(); it = it.next())
                if (it.layout() && it.layout()->engine()) it.layout()->engine()->resetFontEngineCache();
        }
    };
    for (const auto& block : blocks_) {
        forget(block->text);
        for (const Cell& cell : block->cells) forget(cell.text);
        if (block->marker && block->marker->engine()) block->marker->engine()->resetFontEngineCache();
    }
    return root;
}

}  // namespace tarvik
