#pragma once

// The tray item and its menu: the pause entry with its submenu, the screen-reading status line
// and Quit. The icon carries a pause badge while a pause runs; the tooltip names the pause.
// Entries that open windows come with those windows. Main thread only.

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/clock.hpp"
#include "foundation/date.hpp"
#include "view_model_adapter.hpp"

namespace tarvik {

class TrayController final : public QObject {
    Q_OBJECT
public:
    // `quit` runs the application's ordinary quit. The tray follows the view model's changes
    // and does nothing once the adapter is gone. `clock` tells when a pause has run out.
    TrayController(ViewModelAdapter* model, std::function<void()> quit,
                   std::shared_ptr<WallClock> clock = std::make_shared<SystemWallClock>(), QObject* parent = nullptr);
    ~TrayController() override;

    // Redraws the icon and the tooltip for the stored pause end.
    void refresh();
    bool isVisible() const { return trayIcon_ && trayIcon_->isVisible(); }

private:
    void configureStatusItem();
    void menuWillOpen();
    void rebuildPauseMenu();
    void choose(int tag);
    std::optional<Date> storedPauseEnd() const;
    void followPauseEnd();
    // Starts the timer for a pause end still ahead; stops it otherwise.
    void armPauseExpiry(std::optional<Date> end);

    QPointer<ViewModelAdapter> model_;
    std::function<void()> quit_;
    std::shared_ptr<WallClock> clock_;
    std::unique_ptr<QMenu> menu_;
    QMenu* pauseMenu_ = nullptr;
    QAction* pauseEntry_ = nullptr;
    QAction* statusLine_ = nullptr;
    QSystemTrayIcon* trayIcon_ = nullptr;
    // Fires at the running pause's end to redraw the item.
    QTimer pauseExpiryTimer_{this};
    std::optional<Date> followedPauseEnd_;
    bool followedOnce_ = false;
};

}  // namespace tarvik
