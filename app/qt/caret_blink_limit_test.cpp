#include "caret_blink_limit.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "support/gui_application.hpp"

namespace tarvik {
namespace {

using namespace std::chrono_literals;

int flashTime() { return QGuiApplication::styleHints()->cursorFlashTime(); }

// Runs the event loop until `done` or two seconds have passed.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(CaretBlinkLimitTest, TheCaretStopsBlinkingAfterTheLimitAndBlinksAgainWhenItGoes) {
    testing::guiApplication();
    const int desktop = flashTime();
    ASSERT_GT(desktop, 0);
    {
        CaretBlinkLimit limit(50ms);
        EXPECT_EQ(flashTime(), desktop) << "blinks until the limit";
        EXPECT_TRUE(waitFor([] { return flashTime() == 0; })) << "still after the limit";
    }
    EXPECT_EQ(flashTime(), desktop);
}

// The person's input to the application starts the blinking again and the limit anew; a pointer
// that only moves over a window is not typing.
TEST(CaretBlinkLimitTest, KeysClicksAndReturningToTheWindowBlinkAgainAndAPointerMovingDoesNot) {
    testing::guiApplication();
    const int desktop = flashTime();
    QWindow window;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QEvent>()> event;
        bool blinksAgain;
    };
    const QPointF at(5, 5);
    const std::vector<Case> cases{
        {"key", [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"); }, true},
        {"click",
         [&] { return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier); },
         true},
        {"focus", [] { return std::make_unique<QFocusEvent>(QEvent::FocusIn, Qt::ActiveWindowFocusReason); }, true},
        {"pointer moving",
         [&] { return std::make_unique<QMouseEvent>(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier); },
         false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        CaretBlinkLimit limit(100ms);
        ASSERT_TRUE(waitFor([] { return flashTime() == 0; }));
        const std::unique_ptr<QEvent> event = each.event();
        QCoreApplication::sendEvent(&window, event.get());
        EXPECT_EQ(flashTime(), each.blinksAgain ? desktop : 0);
        if (each.blinksAgain) {
            EXPECT_TRUE(waitFor([] { return flashTime() == 0; })) << "the limit starts anew";
        }
    }
    EXPECT_EQ(flashTime(), desktop);
}

}  // namespace
}  // namespace tarvik
