#include "tray_controller.hpp"

#include <QAction>
#include <QCursor>
#include <QIcon>

#include <algorithm>
#include <cmath>

#include "foundation/calendar.hpp"
#include "foundation/clock.hpp"
#include "foundation/log.hpp"
#include "lifecycle/screen_reading_pause.hpp"
#include "pet_images.hpp"

namespace tarvik {

namespace {

constexpr int pauseEntryTag = 410;

// The status line shows the short label with its first character in capitals.
QString capitalised(const std::string& label) {
    QString text = QString::fromStdString(label);
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

}  // namespace

TrayController::TrayController(ViewModelAdapter* model, Actions actions, std::shared_ptr<WallClock> clock, bool hostPresent,
                               QObject* parent)
    : QObject(parent),
      model_(model),
      actions_(std::move(actions)),
      clock_(std::move(clock)),
      desktop_(qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString()) {
    pauseExpiryTimer_.setObjectName(QStringLiteral("pauseExpiry"));
    pauseExpiryTimer_.setSingleShot(true);
    // A coarse timer rounds a long wait down by up to a second, and the timer's clock drifts
    // from the wall clock: one that fires before the end waits out the rest.
    pauseExpiryTimer_.setTimerType(Qt::PreciseTimer);
    connect(&pauseExpiryTimer_, &QTimer::timeout, this, [this] {
        refresh();
        armPauseExpiry(storedPauseEnd());
    });
    connect(model, &ViewModelAdapter::stateChanged, this, [this] { refresh(); });
    configureStatusItem();
    if (hostPresent) showItem();
    else log(appSubsystem, "lifecycle", LogLevel::notice, "No system tray is available; Tarvik runs on without its tray item until one appears");
    // A pause stored by an earlier run shows at once.
    refresh();
}

TrayController::~TrayController() {
    if (trayIcon_) trayIcon_->hide();
}

void TrayController::configureStatusItem() {
    menu_ = std::make_unique<QMenu>();
    const auto addEntry = [this](const QString& title, const std::function<void()>& action) {
        QAction* item = menu_->addAction(title);
        connect(item, &QAction::triggered, this, [action] { action(); });
        return item;
    };
    if (actions_.openChat) {
        addEntry(QStringLiteral("Talk to Tarvik"), actions_.openChat);
        menu_->addSeparator();
    }
    pauseEntry_ = menu_->addAction(QStringLiteral("Pause Screen Reading"));
    pauseEntry_->setData(pauseEntryTag);
    pauseMenu_ = new QMenu(menu_.get());
    pauseEntry_->setMenu(pauseMenu_);
    statusLine_ = menu_->addAction(QStringLiteral("Screen Reading: checking\u2026"));
    statusLine_->setEnabled(false);
    if (actions_.openTasks) addEntry(QStringLiteral("Tasks\u2026"), actions_.openTasks);
    if (actions_.openSettings) {
        addEntry(QStringLiteral("Settings\u2026"), actions_.openSettings)
            ->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    }
    // This copy never updates itself (the package manager does): there is no update entry.
    menu_->addSeparator();
    QAction* quitItem = menu_->addAction(QStringLiteral("Quit Tarvik"));
    quitItem->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quitItem, &QAction::triggered, this, [this] {
        if (actions_.quit) actions_.quit();
    });
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] { menuWillOpen(); });
}

void TrayController::showItem() {
    if (trayIcon_) return;
    trayIcon_ = new QSystemTrayIcon(headIcon(false, false, desktop_), this);
    trayIcon_->setToolTip(QStringLiteral("Tarvik"));
    trayIcon_->setContextMenu(menu_.get());
    // A click on the item opens its menu too: the item has no action of its own.
    connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) menu_->popup(QCursor::pos());
    });
    trayIcon_->show();
    refresh();
}

std::optional<Date> TrayController::storedPauseEnd() const {
    if (!model_) return std::nullopt;
    return model_->model().state().preferences.observationPausedUntil;
}

void TrayController::followPauseEnd() {
    const std::optional<Date> end = storedPauseEnd();
    if (followedOnce_ && end == followedPauseEnd_) return;
    followedOnce_ = true;
    followedPauseEnd_ = end;
    armPauseExpiry(end);
}

void TrayController::armPauseExpiry(std::optional<Date> end) {
    pauseExpiryTimer_.stop();
    const Date current = clock_->now();
    if (end && *end > current) {
        const double seconds = end->secondsSince(current);
        // Timers count milliseconds in an int; a pause beyond that redraws on a later change.
        if (seconds < 2e6) pauseExpiryTimer_.start(static_cast<int>(std::ceil(seconds * 1000)));
    }
}

void TrayController::refresh() {
    followPauseEnd();
    // A panel lays the menu out before the application hears it open, so the entries that size
    // it (the pause entry's title, its submenu, whether the status line shows) are kept current
    // with the pause, not only when the menu opens.
    updateMenu();
    if (!trayIcon_) return;
    const Date current = clock_->now();
    const std::optional<Date> end = storedPauseEnd();
    const bool paused = ScreenReadingPause::activeEnd(end, current).has_value();
    // Every change of the state comes here: drawing the icon and telling the panel, each time, was
    // a millisecond of every change an agent made.
    if (drawnPaused_ != paused) {
        drawnPaused_ = paused;
        trayIcon_->setIcon(headIcon(false, paused, desktop_));
    }
    // Without a running pause the tooltip names no time, so no zone is looked up.
    const std::string zone = paused ? calendar::currentTimeZone() : std::string();
    const QString tooltip = QString::fromStdString(ScreenReadingPause::tooltip(end, false, current, zone));
    if (trayIcon_->toolTip() != tooltip) trayIcon_->setToolTip(tooltip);
}

QString TrayController::entryText(const ScreenReadingPause::MenuEntry& entry) {
    QString title = QString::fromStdString(entry.title);
    // Panels show no menu tooltips or subtitles: the end "1 More Hour" would set is in its text.
    if (entry.subtitle) title += QStringLiteral(" (") + QString::fromStdString(*entry.subtitle) + QLatin1Char(')');
    return title;
}

void TrayController::rebuildPauseMenu(std::optional<Date> end, Date current, const std::string& zone) {
    std::vector<ScreenReadingPause::MenuEntry> entries = ScreenReadingPause::menu(end, true, current, zone);
    // Choosing a date and time needs the settings window.
    if (!actions_.chooseCustomPause) {
        std::erase_if(entries, [](const ScreenReadingPause::MenuEntry& entry) {
            return entry.choice == ScreenReadingPause::Choice::untilChosenTime;
        });
    }
    // A panel that already holds the submenu keeps its items when nothing in it changed.
    if (entries == pauseEntries_ && !pauseMenu_->isEmpty()) return;
    pauseEntries_ = entries;
    pauseMenu_->clear();
    for (const ScreenReadingPause::MenuEntry& entry : entries) {
        switch (entry.kind) {
            case ScreenReadingPause::MenuEntry::Kind::separator: pauseMenu_->addSeparator(); break;
            case ScreenReadingPause::MenuEntry::Kind::header: {
                QAction* header = pauseMenu_->addAction(QString::fromStdString(entry.title));
                header->setEnabled(false);
                break;
            }
            case ScreenReadingPause::MenuEntry::Kind::choice: {
                QAction* item = pauseMenu_->addAction(entryText(entry));
                const int tag = static_cast<int>(*entry.choice);
                item->setData(tag);
                connect(item, &QAction::triggered, this, [this, tag] { choose(tag); });
                break;
            }
        }
    }
}

void TrayController::updateMenu() {
    const Date current = clock_->now();
    MenuSources sources{.end = ScreenReadingPause::activeEnd(storedPauseEnd(), current)};
    // Without a running pause the menu's texts depend on neither the time nor the zone.
    if (sources.end) {
        sources.zone = calendar::currentTimeZone();
        sources.day = calendar::startOfDay(current, sources.zone);
    }
    // Every change of the state comes here, and the menu's inputs seldom change with it.
    if (sources == menuSources_) return;
    pauseEntry_->setText(QString::fromStdString(ScreenReadingPause::parentTitle(sources.end, current, sources.zone)));
    rebuildPauseMenu(sources.end, current, sources.zone);
    statusLine_->setVisible(!sources.end);
    menuSources_ = std::move(sources);
}

void TrayController::menuWillOpen() {
    updateMenu();
    if (model_) {
        const Date current = clock_->now();
        statusLine_->setText(
            capitalised(model_->model().observationStatus().shortLabel(current, calendar::currentTimeZone())));
    }
    refresh();
}

void TrayController::choose(int tag) {
    if (!model_) return;
    AppViewModel& model = model_->model();
    const Date current = clock_->now();
    switch (static_cast<ScreenReadingPause::Choice>(tag)) {
        case ScreenReadingPause::Choice::oneHour:
            model.pauseObservation(ScreenReadingPause::oneHourEnd(storedPauseEnd(), current), current);
            break;
        case ScreenReadingPause::Choice::untilTomorrowMorning:
            model.pauseObservationUntilTomorrowMorning(current, calendar::currentTimeZone());
            break;
        case ScreenReadingPause::Choice::resumeNow: model.resumeObservation(); break;
        case ScreenReadingPause::Choice::untilChosenTime:
            if (actions_.chooseCustomPause) actions_.chooseCustomPause();
            break;
    }
}

}  // namespace tarvik
