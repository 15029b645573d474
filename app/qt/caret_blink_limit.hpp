#pragma once

// The text caret of the application's fields stops blinking once the person has neither typed nor
// clicked for a while, as GTK's desktops do: it stays drawn, and the next key, click or return to
// the window starts the blinking again. A blinking caret redraws its window twice a second for as
// long as its field keeps the focus, which on a desktop with a window manager is as long as the
// window stays in front, touched or not.

#include <QObject>
#include <QTimer>

#include <chrono>

class QEvent;

namespace tarvik {

class CaretBlinkLimit final : public QObject {
public:
    // Watches the whole application's input from now on; `limit` is how long the caret blinks
    // after the last input.
    explicit CaretBlinkLimit(std::chrono::milliseconds limit = std::chrono::seconds(10), QObject* parent = nullptr);
    // The desktop's blinking is back.
    ~CaretBlinkLimit() override;
    CaretBlinkLimit(const CaretBlinkLimit&) = delete;
    CaretBlinkLimit& operator=(const CaretBlinkLimit&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stopBlinking();

    // The desktop's caret flash time, which blinking takes again.
    int flashMilliseconds_;
    bool stopped_ = false;
    QTimer limit_;
};

}  // namespace tarvik
