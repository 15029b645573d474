#include "reply_view.hpp"

#include <QFont>
#include <QMatrix4x4>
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

#include <cfloat>
#include <optional>

#include "presentation/chat/reply_markdown.hpp"

namespace tarvik {
namespace {

constexpr qreal em = 13;
constexpr qreal listIndent = 18;
constexpr qreal codeLineHeight = 1.15;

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
                  QTextOption::WrapMode wrap, qreal lineHeight = 1) {
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setCacheEnabled(true);
    layout.setText(shown);
    layout.setFont(font);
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

QFont textFont(const QString& family, qreal size, QFont::Weight weight) {
    QFont font;
    font.setFamily(family);
    font.setPointSizeF(points(size));
    font.setWeight(weight);
    return font;
}

}  // namespace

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
    // Paragraphs and headings: plain text in `layout`, styled text in `document`. Code: `layout`.
    std::unique_ptr<QTextLayout> layout;
    std::unique_ptr<QTextDocument> document;
    std::unique_ptr<QTextLayout> marker;
    QString shownText;
    QString markup;
    qreal textHeight = 0;

    qreal height() const { return marginAbove + contentHeight + marginBelow; }
    bool isHeading() const { return source.kind == MarkdownBlockKind::heading; }
};

ReplyView::ReplyView(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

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

void ReplyView::layOutText(Block& block, qreal width) {
    const MarkdownBlock& source = block.source;
    const qreal size = block.isHeading() ? headingSize(source.headingLevel) : em;
    const QFont font = textFont(fontFamily_, size, block.isHeading() ? QFont::DemiBold : QFont::Normal);
    // Text with no styling goes as plain text, which lays out several times faster.
    if (const std::optional<std::string> plain = ReplyMarkdown::plainText(source.runs)) {
        block.shownText = qt(*plain);
        block.layout = std::make_unique<QTextLayout>();
        block.contentHeight = layOutPlain(*block.layout, block.shownText, font, width, Qt::AlignLeft,
                                          QTextOption::WrapAtWordBoundaryOrAnywhere);
        block.textHeight = block.contentHeight;
        return;
    }
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    block.markup = qt(ReplyMarkdown::richText(source.runs, em, inlineCodeFill(textColor_)));
    document->setHtml(block.markup);
    // As the text item sets it: proportional line height of 100 on every block.
    QTextBlockFormat lineHeight;
    lineHeight.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
    for (QTextBlock it = document->begin(); it != document->end(); it = it.next()) QTextCursor(it).mergeBlockFormat(lineHeight);
    document->setDefaultFont(font);
    QTextOption option;
    option.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(QQuickWindow::textRenderType() != QQuickWindow::NativeTextRendering);
    document->setDefaultTextOption(option);
    document->setTextWidth(width);
    block.contentHeight = document->size().height();
    block.textHeight = block.contentHeight;
    block.shownText = document->toPlainText();
    block.document = std::move(document);
}

void ReplyView::layOutCode(Block& block, qreal width) {
    QFont font;
    font.setFamily(QStringLiteral("monospace"));
    font.setPointSizeF(points(em * 0.9));
    block.shownText = qt(block.source.code);
    block.layout = std::make_unique<QTextLayout>();
    block.textHeight = layOutPlain(*block.layout, block.shownText, font, 0, Qt::AlignLeft, QTextOption::NoWrap, codeLineHeight);
    // Code wider than the block scrolls sideways, which QML's flickable does.
    block.embedded = width > 0 && block.layout->maximumWidth() + 20 > width;
    block.contentHeight = block.textHeight + 20 + (block.embedded ? 8 : 0);
}

void ReplyView::layOut() {
    const qreal width = this->width();
    if (width == laidOutWidth_) return;
    laidOutWidth_ = width;
    blocks_.clear();
    QVariantList embedded;
    std::vector<MarkdownBlock> parsed = markdown_.isEmpty() ? std::vector<MarkdownBlock>{} : ReplyMarkdown::blocks(markdown_.toStdString());
    // As the style's font helper makes it, whose point size is a whole number.
    QFont markerFont = textFont(fontFamily_, em, QFont::Normal);
    markerFont.setPointSize(static_cast<int>(points(em)));
    for (std::size_t index = 0; index < parsed.size(); ++index) {
        auto block = std::make_unique<Block>();
        block->source = std::move(parsed[index]);
        const MarkdownBlock& source = block->source;
        const bool heading = block->isHeading();
        const bool majorHeading = heading && source.headingLevel <= 3;
        block->isText = source.kind == MarkdownBlockKind::paragraph || heading;
        block->marginAbove = index == 0 ? 0 : majorHeading ? em : 0;
        block->marginBelow = source.kind == MarkdownBlockKind::codeBlock || (source.quoteDepth > 0 && !heading) ? em
                             : majorHeading                                                                  ? em * 0.5
                                                                                                             : 6;
        block->inset = source.quoteDepth * em + source.listDepth * listIndent;
        block->width = width - block->inset;
        if (!source.marker.empty()) {
            block->marker = std::make_unique<QTextLayout>();
            layOutPlain(*block->marker, qt(source.marker), markerFont, listIndent - 4, Qt::AlignRight, QTextOption::NoWrap);
        }
        switch (source.kind) {
            case MarkdownBlockKind::codeBlock: layOutCode(*block, block->width); break;
            case MarkdownBlockKind::table: block->embedded = true; break;
            case MarkdownBlockKind::rule: block->contentHeight = 9; break;
            default: layOutText(*block, block->width); break;
        }
        if (block->embedded) {
            QVariantMap item{{QStringLiteral("index"), static_cast<int>(index)},
                             {QStringLiteral("kind"), kindName(source.kind)},
                             {QStringLiteral("x"), block->inset},
                             {QStringLiteral("width"), block->width}};
            if (source.kind == MarkdownBlockKind::codeBlock) item.insert(QStringLiteral("code"), block->shownText);
            else {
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
            }
            embedded << item;
        }
        blocks_.push_back(std::move(block));
    }
    place();
    if (embedded != embedded_) {
        embedded_ = embedded;
        Q_EMIT embeddedChanged();
    }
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

QString ReplyView::blockText(int index) const {
    return index < 0 || index >= blockCount() ? QString() : blocks_[static_cast<std::size_t>(index)]->shownText;
}

QString ReplyView::blockKind(int index) const {
    return index < 0 || index >= blockCount() ? QString() : kindName(blocks_[static_cast<std::size_t>(index)]->source.kind);
}

QRectF ReplyView::blockFrame(int index) const {
    if (index < 0 || index >= blockCount()) return {};
    const Block& block = *blocks_[static_cast<std::size_t>(index)];
    return {block.inset, block.top + block.marginAbove, block.width, block.contentHeight};
}

QString ReplyView::blockMarkup(int index) const {
    return index < 0 || index >= blockCount() ? QString() : blocks_[static_cast<std::size_t>(index)]->markup;
}

qreal ReplyView::blockTextHeight(int index) const {
    return index < 0 || index >= blockCount() ? 0 : blocks_[static_cast<std::size_t>(index)]->textHeight;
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
    const auto text = [&](QSGNode* parent) {
        auto* node = new QQuickTextNode(this);
        node->setUseNativeRenderer(native);
        parent->appendChildNode(node);
        return node;
    };
    const QColor bar = faded(textColor_, 0.2);
    const QColor codeFill = faded(textColor_, 0.05);
    for (const auto& block : blocks_) {
        QSGNode* blockNode = moved(root, 0, block->top);
        for (int depth = 0; depth < block->source.quoteDepth; ++depth)
            rectangle(moved(blockNode, depth * em, 0), QSizeF(3, block->height()), bar, 1.5);
        if (block->marker)
            text(moved(blockNode, block->inset - listIndent, block->marginAbove))->addTextLayout(QPointF(0, 0), block->marker.get(), secondaryTextColor_);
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
                text(moved(clip, 10, 10))->addTextLayout(QPointF(0, 0), block->layout.get(), textColor_);
                break;
            }
            case MarkdownBlockKind::rule: rectangle(moved(content, 0, 4), QSizeF(block->width, 1), ruleColor_, 0); break;
            default:
                if (block->layout) text(content)->addTextLayout(QPointF(0, 0), block->layout.get(), textColor_);
                else if (block->document) text(content)->addTextDocument(QPointF(0, 0), block->document.get(), textColor_);
                break;
        }
    }

    // The layouts' font caches were filled on the scene graph's thread; the main thread must not use them.
    for (const auto& block : blocks_) {
        if (block->layout && block->layout->engine()) block->layout->engine()->resetFontEngineCache();
        if (block->marker && block->marker->engine()) block->marker->engine()->resetFontEngineCache();
        if (block->document) {
            for (QTextBlock it = block->document->firstBlock(); it.isValid(); it = it.next())
                if (it.layout() && it.layout()->engine()) it.layout()->engine()->resetFontEngineCache();
        }
    }
    return root;
}

}  // namespace tarvik
