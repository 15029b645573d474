// The tray item as the view model's pause moves it: the icon and tooltip follow the stored end.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "foundation/calendar.hpp"
#include "support/view_model_rig.hpp"
#include "tray_controller.hpp"

namespace tarvik {
namespace {

using testing::ViewModelRig;

// Whether `timer` fires within `milliseconds`, serving the event loop meanwhile.
bool fires(QTimer& timer, int milliseconds) {
    QEventLoop loop;
    bool fired = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        fired = true;
        loop.quit();
    });
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return fired;
}

// A view model holding a pause that ends 0.2 seconds after the tray's clock, as an earlier run
// stored it, and the tray over it.
class TrayControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    void SetUp() override {
        ASSERT_TRUE(model->pauseObservation(clock->now().addingSeconds(0.2), clock->now()));
        tray = std::make_unique<TrayController>(&adapter, TrayController::Actions{}, clock);
        icon = tray->findChild<QSystemTrayIcon*>();
        expiry = tray->findChild<QTimer*>(QStringLiteral("pauseExpiry"), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(icon && expiry);
    }

    bool showsPause() const { return icon->toolTip().startsWith(QStringLiteral("Tarvik — Screen Reading paused until ")); }

    int argc = 1;
    char name[10] = "app_tests";
    char* argv[2] = {name, nullptr};
    QApplication application{argc, argv};
    ViewModelRig rig;
    std::shared_ptr<AppViewModel> model = std::make_shared<AppViewModel>(rig.collaborators());
    ViewModelAdapter adapter{model};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(rig.clock->now());
    std::unique_ptr<TrayController> tray;
    QSystemTrayIcon* icon = nullptr;
    QTimer* expiry = nullptr;
};

TEST_F(TrayControllerTest, AStoredPauseShowsFromTheStartAndItsEndRedrawsThePlainItem) {
    EXPECT_TRUE(showsPause()) << icon->toolTip().toStdString();
    clock->advance(1);
    ASSERT_TRUE(fires(*expiry, 5000));
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Tarvik"));
}

TEST_F(TrayControllerTest, APauseThatRunsOutRedrawsThePlainItemEvenWhenItsTimerFiresBeforeTheEnd) {
    // The wall clock stands still: the timer fires while the end still lies ahead, as a timer
    // that rounds its wake-up down, or whose clock runs ahead of the wall clock, does.
    ASSERT_TRUE(fires(*expiry, 5000));
    EXPECT_TRUE(showsPause());

    clock->advance(1);
    ASSERT_TRUE(fires(*expiry, 5000)) << "the early timer waited out the rest of the pause";
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Tarvik"));
    EXPECT_FALSE(expiry->isActive());
}

// A change of the state that leaves the pause as it was draws no new icon; the pause's end does.
TEST_F(TrayControllerTest, OnlyAChangeOfThePauseDrawsTheIconAgain) {
    const qint64 drawn = icon->icon().cacheKey();
    ASSERT_TRUE(model->addTypedTask("Call the bank", clock->now()));
    EXPECT_EQ(icon->icon().cacheKey(), drawn);
    EXPECT_TRUE(showsPause());

    clock->advance(1);
    ASSERT_TRUE(fires(*expiry, 5000));
    EXPECT_NE(icon->icon().cacheKey(), drawn);
}

// A panel lays the menu out before the application hears that it opens: the pause entry's title,
// its submenu and the hidden status line are current before any opening, and follow the pause's end.
TEST_F(TrayControllerTest, TheMenuFollowsThePauseBeforeItOpens) {
    QMenu* menu = icon->contextMenu();
    ASSERT_TRUE(menu);
    QAction* pauseEntry = nullptr;
    QAction* statusLine = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->data() == QVariant(410)) pauseEntry = action;
        if (action->text() == QStringLiteral("Screen Reading: checking\u2026")) statusLine = action;
    }
    ASSERT_TRUE(pauseEntry && pauseEntry->menu() && statusLine);
    const auto submenu = [&] {
        QStringList texts;
        for (const QAction* action : pauseEntry->menu()->actions()) texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    };

    EXPECT_TRUE(pauseEntry->text().startsWith(QStringLiteral("Screen Reading Paused until "))) << pauseEntry->text().toStdString();
    EXPECT_FALSE(statusLine->isVisible()) << "no blank row while paused";
    const QStringList paused = submenu();
    ASSERT_EQ(paused.size(), 5) << paused.join(u'|').toStdString();
    EXPECT_EQ(paused.mid(0, 3), (QStringList{"Resume Now", "-", "Pause Longer"}));
    EXPECT_TRUE(paused[3].startsWith(QStringLiteral("1 More Hour (until ")) && paused[3].endsWith(u')'))
        << "the end it would set, in the entry itself: " << paused[3].toStdString();
    EXPECT_EQ(paused[4], QStringLiteral("Until Tomorrow at 9:00 AM"));

    clock->advance(1);
    ASSERT_TRUE(fires(*expiry, 5000));
    EXPECT_EQ(pauseEntry->text(), QStringLiteral("Pause Screen Reading"));
    EXPECT_TRUE(statusLine->isVisible());
    EXPECT_EQ(submenu(), (QStringList{"For 1 Hour", "Until Tomorrow at 9:00 AM"}));
}

// What the menu shows before it opens: the pause entry's title, whether the status line shows and
// the pause submenu's texts.
QStringList shownMenu(const TrayController& tray) {
    QStringList shown;
    for (const QAction* action : tray.findChild<QSystemTrayIcon*>()->contextMenu()->actions()) {
        if (action->data() == QVariant(410)) {
            shown << action->text();
            for (const QAction* choice : action->menu()->actions()) shown << (choice->isSeparator() ? QStringLiteral("-") : choice->text());
        }
        if (action->text() == QStringLiteral("Screen Reading: checking\u2026")) shown << (action->isVisible() ? "status shown" : "status hidden");
    }
    return shown;
}

// The menu is kept while what it shows is unchanged; whatever its texts are made from still
// reaches it at the next change of the state, as a tray made afresh at that moment shows it.
TEST_F(TrayControllerTest, EveryInputOfTheMenuReachesItAsAFreshTrayShowsIt) {
    const char* was = std::getenv("TZ");
    const std::optional<std::string> savedZone = was ? std::optional<std::string>(was) : std::nullopt;
    ::setenv("TZ", "Europe/Berlin", 1);
    // Noon in Berlin, so the end a few hours on is written as today's.
    clock->set(calendar::date({.year = 2026, .month = 3, .day = 10, .hour = 12}, "Europe/Berlin"));
    int typed = 0;
    const auto anotherChange = [&] { ASSERT_TRUE(model->addTypedTask("Call the bank " + std::to_string(++typed), clock->now())); };
    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"a pause is set", [&] { ASSERT_TRUE(model->pauseObservation(clock->now().addingSeconds(3 * 3600), clock->now())); }},
        {"an unrelated change", anotherChange},
        {"the pause is made longer", [&] { ASSERT_TRUE(model->pauseObservation(clock->now().addingSeconds(5 * 3600), clock->now())); }},
        {"the zone changes", [&] {
             ::setenv("TZ", "Asia/Tokyo", 1);
             anotherChange();
         }},
        {"the day turns while the pause runs", [&] {
             ASSERT_TRUE(model->pauseObservation(clock->now().addingSeconds(30 * 3600), clock->now()));
             clock->advance(24 * 3600);
             anotherChange();
         }},
        {"the pause ends", [&] {
             clock->advance(7 * 3600);
             anotherChange();
         }},
        {"the pause is resumed", [&] {
             ASSERT_TRUE(model->pauseObservation(clock->now().addingSeconds(3600), clock->now()));
             model->resumeObservation();
         }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.change);
        change.apply();
        const TrayController fresh(&adapter, TrayController::Actions{}, clock);
        EXPECT_EQ(shownMenu(*tray).join(u'|').toStdString(), shownMenu(fresh).join(u'|').toStdString());
    }
    if (savedZone) ::setenv("TZ", savedZone->c_str(), 1);
    else ::unsetenv("TZ");
}

}  // namespace
}  // namespace tarvik
