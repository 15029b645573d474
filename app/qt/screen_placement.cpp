#include "screen_placement.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <vector>

#include "presentation/shell/window_placement.hpp"

namespace tarvik {

ViewRect viewRect(const QRect& rect) {
    return {static_cast<double>(rect.x()), static_cast<double>(rect.y()), static_cast<double>(rect.width()),
            static_cast<double>(rect.height())};
}

QRect qRect(const ViewRect& rect) { return QRect(qRound(rect.x), qRound(rect.y), qRound(rect.width), qRound(rect.height)); }

void placeOnScreen(QWindow& window, const QRect& frame) {
    // The primary screen first: a frame on no screen opens there.
    std::vector<ViewRect> areas;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) areas.push_back(viewRect(primary->availableGeometry()));
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen()) areas.push_back(viewRect(screen->availableGeometry()));
    }
    if (areas.empty()) {
        window.setGeometry(frame);
        return;
    }
    const ViewRect wanted = viewRect(frame);
    const ViewRect placed = WindowPlacement::fitted(wanted, areas[WindowPlacement::screenFor(wanted, areas)]);
    window.setGeometry(qRect(placed));
}

void centreOnScreen(QWindow& window, const QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    QRect frame(QPoint(0, 0), window.size());
    if (screen) frame.moveCenter(screen->availableGeometry().center());
    placeOnScreen(window, frame);
}

}  // namespace tarvik
