#include "screen_placement.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <vector>

#include "presentation/shell/window_placement.hpp"

namespace tarvik {
namespace {

// The visible areas of the screens, the primary screen's first: a frame on no screen opens there.
std::vector<ViewRect> visibleAreas() {
    std::vector<ViewRect> areas;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) areas.push_back(viewRect(primary->availableGeometry()));
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen()) areas.push_back(viewRect(screen->availableGeometry()));
    }
    return areas;
}

WindowPlacement::FrameMargins marginsOf(const QWindow& window) {
    const QMargins margins = window.frameMargins();
    return {static_cast<double>(margins.left()), static_cast<double>(margins.top()), static_cast<double>(margins.right()),
            static_cast<double>(margins.bottom())};
}

// Fits the window once, at its first exposure after it was shown: by then the window manager
// has framed it, and its frame's margins are known.
class FramedFit : public QObject {
public:
    explicit FramedFit(QWindow& window) : QObject(&window), window_(&window) { window.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Expose && window_->isExposed()) {
            keepFrameOnScreen(*window_);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWindow> window_;
};

}  // namespace

ViewRect viewRect(const QRect& rect) {
    return {static_cast<double>(rect.x()), static_cast<double>(rect.y()), static_cast<double>(rect.width()),
            static_cast<double>(rect.height())};
}

QRect qRect(const ViewRect& rect) { return QRect(qRound(rect.x), qRound(rect.y), qRound(rect.width), qRound(rect.height)); }

void placeOnScreen(QWindow& window, const QRect& frame) {
    window.setGeometry(qRect(WindowPlacement::placed(viewRect(frame), marginsOf(window), visibleAreas())));
    // Not framed yet, the window's frame is not counted: it is, once the window manager has framed it.
    if (!window.isExposed() && !window.findChild<FramedFit*>(QString(), Qt::FindDirectChildrenOnly)) new FramedFit(window);
}

void keepFrameOnScreen(QWindow& window) {
    const QRect placed = qRect(WindowPlacement::placed(viewRect(window.geometry()), marginsOf(window), visibleAreas()));
    if (placed != window.geometry()) window.setGeometry(placed);
}

void centreOnScreen(QWindow& window, const QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    QRect frame(QPoint(0, 0), window.size());
    if (screen) frame.moveCenter(screen->availableGeometry().center());
    placeOnScreen(window, frame);
}

}  // namespace tarvik
