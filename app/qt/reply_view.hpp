#pragma once

// A companion reply drawn from its Markdown as one item: every heading, paragraph, list item and
// marker, quote bar, rule and code block that fits is laid out here and drawn in one scene-graph
// node, with the text engine Qt Quick's own text items use, so a reply costs a handful of text
// layouts instead of dozens of items, bindings and loaders. Tables and code blocks wider than the
// reply are made by QML as children (`embedded`), placed where this item says and sized by what
// they report back. Layout follows the reply theme: 13-point body text, headings 1 to 3 semibold
// at 1.3, 1.15 and 1.05 em with 1 em above and 0.5 em below, 6 points under other blocks and 1 em
// under code and quoted blocks, 18 points of indent per list level and 1 em per quote level.
// Its text can be selected with the pointer (a double click takes a word) and copied with the
// copy key, from any of its blocks the item draws itself, as a text item's can.
// Main thread only; the scene-graph node is built while the main thread waits.

#include <QColor>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QTextOption>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <compare>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "presentation/chat/reply_markdown.hpp"

class QFont;
class QTextDocument;
class QTextLayout;

namespace tarvik {

class ReplyView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY styleChanged)
    Q_PROPERTY(QColor secondaryTextColor READ secondaryTextColor WRITE setSecondaryTextColor NOTIFY styleChanged)
    Q_PROPERTY(QColor ruleColor READ ruleColor WRITE setRuleColor NOTIFY styleChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY styleChanged)
    Q_PROPERTY(QColor selectionColor READ selectionColor WRITE setSelectionColor NOTIFY styleChanged)
    Q_PROPERTY(QColor selectedTextColor READ selectedTextColor WRITE setSelectedTextColor NOTIFY styleChanged)
    // The selected text, its blocks joined by line feeds; "" with nothing selected.
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY selectedTextChanged)
    // The blocks QML makes: {index, kind: "table"|"code", x, width, and the block's own fields}.
    Q_PROPERTY(QVariantList embedded READ embedded NOTIFY embeddedChanged)
    // Changes whenever a block moves, so the embedded blocks' places are read again.
    Q_PROPERTY(int placement READ placement NOTIFY placementChanged)
    Q_PROPERTY(int blockCount READ blockCount NOTIFY embeddedChanged)
public:
    explicit ReplyView(QQuickItem* parent = nullptr);
    ~ReplyView() override;

    QString markdown() const { return markdown_; }
    void setMarkdown(const QString& markdown);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& colour);
    QColor secondaryTextColor() const { return secondaryTextColor_; }
    void setSecondaryTextColor(const QColor& colour);
    QColor ruleColor() const { return ruleColor_; }
    void setRuleColor(const QColor& colour);
    QString fontFamily() const { return fontFamily_; }
    void setFontFamily(const QString& family);
    QColor selectionColor() const { return selectionColor_; }
    void setSelectionColor(const QColor& colour);
    QColor selectedTextColor() const { return selectedTextColor_; }
    void setSelectedTextColor(const QColor& colour);
    QString selectedText() const;
    QVariantList embedded() const { return embedded_; }
    int placement() const { return placement_; }
    int blockCount() const { return static_cast<int>(blocks_.size()); }

    // Where block `index`'s content starts, in this item; 0 for an index out of range.
    Q_INVOKABLE qreal contentTop(int index) const;
    // An embedded block's height as QML laid it out; the blocks under it move.
    Q_INVOKABLE void setEmbeddedHeight(int index, qreal height);
    // Block `index`'s kind, its text as drawn, the parts of it drawn in a style ("bold",
    // "italic", "struck" or "code"), its frame in this item and the height of its laid-out
    // text, for the view tests.
    Q_INVOKABLE QString blockKind(int index) const;
    Q_INVOKABLE QString blockText(int index) const;
    Q_INVOKABLE QStringList blockStyledText(int index, const QString& style) const;
    Q_INVOKABLE QRectF blockFrame(int index) const;
    Q_INVOKABLE qreal blockTextHeight(int index) const;
    // A table block's cells drawn here: {text, frame, textWidth, textX, lineCount}; none when QML makes it.
    Q_INVOKABLE QVariantList blockCells(int index) const;
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    // Puts the selected text on the clipboard; false with nothing selected.
    Q_INVOKABLE bool copySelection();

Q_SIGNALS:
    void markdownChanged();
    void styleChanged();
    void embeddedChanged();
    void placementChanged();
    void selectedTextChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Text;
    struct Cell;
    struct Block;
    // A text the item draws, in reading order: where its first line starts and the frame that
    // a pointer over it selects in.
    struct Piece {
        const Text* text;
        QPointF origin;
        QRectF frame;
    };
    // A place between two characters of a piece.
    struct Position {
        int piece = 0;
        int offset = 0;
        auto operator<=>(const Position&) const = default;
    };
    std::vector<Piece> pieces() const;
    std::optional<Position> positionAt(const QPointF& point) const;
    // The selection, start before end; none when empty.
    std::optional<std::pair<Position, Position>> selectedRange() const;
    void setSelection(std::optional<Position> anchor, std::optional<Position> cursor);
    void layOut();
    void place();
    Text layOutRuns(const MarkdownRuns& runs, const QFont& font, qreal width, Qt::Alignment alignment, QTextOption::WrapMode wrap) const;
    void layOutText(Block& block, qreal width);
    void layOutCode(Block& block, qreal width);
    // Lays out a table whose cells fit their limit and the reply; false leaves it to QML.
    bool layOutTable(Block& block, qreal width) const;
    QVariantMap embeddedFields(const Block& block, int index) const;
    const Block* blockAt(int index) const;

    QString markdown_;
    QColor textColor_{0, 0, 0, 217};
    QColor secondaryTextColor_{0, 0, 0, 128};
    QColor ruleColor_{0, 0, 0, 26};
    QString fontFamily_;
    std::vector<std::unique_ptr<Block>> blocks_;
    QVariantList embedded_;
    int placement_ = 0;
    qreal laidOutWidth_ = -1;
    QColor selectionColor_{0, 0, 0, 60};
    QColor selectedTextColor_{0, 0, 0, 217};
    std::optional<Position> anchor_;
    std::optional<Position> cursor_;
    bool selecting_ = false;
};

}  // namespace tarvik
