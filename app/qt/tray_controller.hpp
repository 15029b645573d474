#pragma once

// The tray item and its menu: "Talk to Tarvik", the pause entry with its submenu, the
// screen-reading status line, "Tasks…", "Settings…" and Quit. The icon carries a pause badge while
// a pause runs; the tooltip names the pause. An entry that opens a window is there only when the
// window is: its action is given. Main thread only.

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/clock.hpp"
#include "foundation/date.hpp"
#include "lifecycle/screen_reading_pause.hpp"
#include "view_model_adapter.hpp"

namespace tarvik {

class TrayController final : public QObject {
    Q_OBJECT
public:
    // A pause choice's text as the tray shows it, its subtitle included.
    static QString entryText(const ScreenReadingPause::MenuEntry& entry);

    struct Actions {
        // The application's ordinary quit.
        std::function<void()> quit;
        // "Talk to Tarvik" and "Tasks…": the task window, with its chat column or on its home page.
        std::function<void()> openChat;
        std::function<void()> openTasks;
        // "Settings…", on the Health tab when a health row needs attention.
        std::function<void()> openSettings;
        // "Until a Date and Time…": the settings window's sheet for the pause's end.
        std::function<void()> chooseCustomPause;
    };

    // The tray follows the view model's changes and does nothing once the adapter is gone.
    // `clock` tells when a pause has run out. Without `hostPresent` the item waits for showItem().
    TrayController(ViewModelAdapter* model, Actions actions,
                   std::shared_ptr<WallClock> clock = std::make_shared<SystemWallClock>(), bool hostPresent = true,
                   QObject* parent = nullptr);
    ~TrayController() override;

    // Puts the item in the tray, once: a tray host has appeared. Qt gives its item to a
    // StatusNotifierWatcher only when one is there as the item is made.
    void showItem();

    // Redraws the icon and the tooltip for the stored pause end.
    void refresh();
    bool isVisible() const { return trayIcon_ && trayIcon_->isVisible(); }

private:
    void configureStatusItem();
    void menuWillOpen();
    // The pause entry's title, its submenu and whether the status line shows, for the stored
    // pause and now; left as they are when what they show is unchanged.
    void updateMenu();
    void rebuildPauseMenu(std::optional<Date> end, Date current, const std::string& zone);
    void choose(int tag);
    std::optional<Date> storedPauseEnd() const;
    void followPauseEnd();
    // Starts the timer for a pause end still ahead; stops it otherwise.
    void armPauseExpiry(std::optional<Date> end);

    QPointer<ViewModelAdapter> model_;
    Actions actions_;
    std::shared_ptr<WallClock> clock_;
    // The desktop the panel belongs to, which decides the icon sizes it is given.
    std::string desktop_;
    std::unique_ptr<QMenu> menu_;
    QMenu* pauseMenu_ = nullptr;
    // What the menu's texts are made from: the running pause's end and, during one, the zone and
    // the start of now's local day, which decide how the end is written. None before the first.
    struct MenuSources {
        std::optional<Date> end{};
        std::string zone{};
        Date day{};
        bool operator==(const MenuSources&) const = default;
    };
    std::optional<MenuSources> menuSources_;
    // What the pause submenu holds now.
    std::vector<ScreenReadingPause::MenuEntry> pauseEntries_;
    QAction* pauseEntry_ = nullptr;
    QAction* statusLine_ = nullptr;
    QSystemTrayIcon* trayIcon_ = nullptr;
    // Whether the icon drawn shows the pause badge; none before the first refresh.
    std::optional<bool> drawnPaused_;
    // Fires at the running pause's end to redraw the item.
    QTimer pauseExpiryTimer_{this};
    std::optional<Date> followedPauseEnd_;
    bool followedOnce_ = false;
};

}  // namespace tarvik
