#pragma once

// The pet drawn by Qt: its frames as crisp cells (no smoothing at any size), the tray's head
// picture, and the QML canvas that shows the pet with its spoken label.

#include <QIcon>
#include <QImage>
#include <QQuickImageProvider>
#include <QQuickPaintedItem>
#include <QString>

#include <string_view>

#include "model/pet_mood.hpp"

namespace tarvik {

// The head in a square picture `side` pixels wide, sharp at any size (see
// TarvikHeadImage::placement).
QImage headImageOfSide(bool showsUpdateDot, bool showsPauseBadge, int side);
// The head at each size the panel of `currentDesktop` (XDG_CURRENT_DESKTOP's value) shows as it
// is, so none is scaled and blurred (see TarvikHeadImage::traySides).
QIcon headIcon(bool showsUpdateDot, bool showsPauseBadge, std::string_view currentDesktop);

// "image://tarvikhead/<plain|dot|badge|both>": the head as the tray shows it, in a square of the
// requested size (18 without one).
class HeadImageProvider final : public QQuickImageProvider {
public:
    HeadImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// Draws the pet of its mood filling the item, cell by cell.
class PetCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // "content", "playful", "antsy", "thinking" or "celebrating"; any other text draws content.
    Q_PROPERTY(QString mood READ mood WRITE setMood NOTIFY moodChanged)
    // "Tarvik is " and the mood's phrase.
    Q_PROPERTY(QString label READ label NOTIFY moodChanged)
public:
    explicit PetCanvas(QQuickItem* parent = nullptr);
    QString mood() const { return mood_; }
    void setMood(const QString& mood);
    QString label() const;
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void moodChanged();

private:
    PetMood petMood() const;
    QString mood_ = QStringLiteral("content");
};

}  // namespace tarvik
