#include "caret_blink_limit.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace tarvik {

CaretBlinkLimit::CaretBlinkLimit(std::chrono::milliseconds limit, QObject* parent)
    : QObject(parent), flashMilliseconds_(QGuiApplication::styleHints()->cursorFlashTime()) {
    limit_.setSingleShot(true);
    limit_.setInterval(limit);
    connect(&limit_, &QTimer::timeout, this, &CaretBlinkLimit::stopBlinking);
    QCoreApplication::instance()->installEventFilter(this);
    limit_.start();
}

CaretBlinkLimit::~CaretBlinkLimit() {
    if (stopped_) QGuiApplication::styleHints()->setCursorFlashTime(flashMilliseconds_);
}

bool CaretBlinkLimit::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
        // Text fields restart their blinking on a flash time that changes, and on their own input.
        if (stopped_) {
            stopped_ = false;
            QGuiApplication::styleHints()->setCursorFlashTime(flashMilliseconds_);
        }
        limit_.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CaretBlinkLimit::stopBlinking() {
    // A flash time of zero leaves every caret drawn and still.
    stopped_ = true;
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

}  // namespace tarvik
