#pragma once

// The task window: the task list beside the chat column under one tool bar. The controller
// builds the window, opens and closes the chat column with an animated resize of the window,
// remembers the column's state and width and the window's frame in the settings, keeps the
// title with the page the list shows, and brings the window forward on request. The shell
// makes one when the window is first needed and drops it when `onClose` runs. Main thread only.

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QSettings>
#include <QTimer>
#include <QVariantAnimation>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "activity/workspace_notifications.hpp"
#include "foundation/executor.hpp"
#include "chat_column_adapter.hpp"
#include "chat_column_state.hpp"
#include "desktop_clipboard.hpp"
#include "home_guidance_model.hpp"
#include "presentation/tasks/tasks_selection.hpp"
#include "tasks_view_adapter.hpp"
#include "view_model_adapter.hpp"

namespace tarvik {

// The event that asked for the window, so the window manager lets it take the focus.
struct WindowActivation {
    // The X server time of the triggering key press or click; 0 when unknown.
    uint32_t x11Time = 0;
    // A startup-notification or activation token handed over by another launch.
    std::string token{};
};

class TasksWindowController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(TasksViewAdapter* tasks READ tasks NOTIFY tasksChanged)
    Q_PROPERTY(ChatColumnState* chatColumn READ chatColumn CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY titleChanged)
    Q_PROPERTY(bool homeShown READ homeShown NOTIFY titleChanged)
    Q_PROPERTY(qreal chatColumnWidth READ chatColumnWidth NOTIFY chatColumnWidthChanged)
    Q_PROPERTY(bool animatingColumn READ animatingColumn NOTIFY animatingColumnChanged)
    Q_PROPERTY(QString chatToggleTooltip READ chatToggleTooltip NOTIFY chatColumnChanged)
    // The chat column's view of the view model; made when the column first opens.
    Q_PROPERTY(ChatColumnAdapter* chat READ chat NOTIFY chatChanged)
    // The mood the tool bar's pet mark draws while the column is open.
    Q_PROPERTY(QString petMood READ petMood NOTIFY petMoodChanged)
    Q_PROPERTY(HomeGuidanceModel* guidance READ guidance CONSTANT)
    // Whether the window has drawn its first frame: until then its lists make only the rows in
    // view, and the window opens sooner.
    Q_PROPERTY(bool painted READ painted NOTIFY paintedChanged)

public:
    // `model` must outlive the controller. The window is built but not shown.
    TasksWindowController(ViewModelAdapter& model, TasksSelection initialSelection, std::function<void()> onClose,
                          std::function<void()> onOpenSettings, std::function<void()> onFixAssistant, QObject* parent = nullptr);
    ~TasksWindowController() override;
    // Starts loading the window's views ahead of its first controller (see preloadApplicationView).
    static void preloadViews();

    // Brings the window forward. With a page or a row, the list starts afresh on that page (the
    // track holding the row wins) with the row open; with neither, the list stays as it is.
    void show(std::optional<TasksSelection> selection = std::nullopt, std::optional<Uuid> expandedThreadID = std::nullopt,
              const WindowActivation& activation = {});
    // Opens or closes the chat column; refused while the column moves or when it already is so.
    Q_INVOKABLE void setChatColumnOpen(bool open);
    // From now on, each application that comes to the front has the list look again where its
    // rows' work can be reopened. `main` must outlive the controller.
    void watchApplicationSwitches(WorkspaceNotificationCenter& center, MainExecutor& main);

    QQuickWindow* window() const { return window_; }
    // The page the list shows, as the relaunch record keeps it.
    const TasksSelection& selection() const { return selectedPage_; }

    TasksViewAdapter* tasks() const { return tasks_; }
    ChatColumnState* chatColumn() { return &chatColumn_; }
    QString title() const;
    QString subtitle() const { return subtitle_; }
    bool homeShown() const { return selectedPage_.isHome(); }
    qreal chatColumnWidth() const { return columnWidth_; }
    bool animatingColumn() const { return animatingColumn_; }
    QString chatToggleTooltip() const;
    ChatColumnAdapter* chat() const { return chat_; }
    QString petMood() const;
    bool painted() const { return painted_; }
    HomeGuidanceModel* guidance() const { return guidance_; }

    // The tool bar's items and the split view's reports.
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void toggleChat() { setChatColumnOpen(!chatColumn_.isOpen()); }
    Q_INVOKABLE void chatColumnResized(qreal width);

Q_SIGNALS:
    void tasksChanged();
    void titleChanged();
    void chatColumnWidthChanged();
    void animatingColumnChanged();
    void chatColumnChanged();
    void chatChanged();
    void petMoodChanged();
    void paintedChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Copies the hovered row for Ctrl+C pressed in a text control of this window with no text
    // selected; false (nothing done) otherwise.
    bool copiesHoveredRow(QObject* focused, const QKeyEvent& key);
    // After the next frame, tells the window where the pointer rests, so the row now under it is
    // the hovered one; once however often it is asked before that frame.
    void hoverAfterNextFrame();
    void replaceTasks(const TasksSelection& selection, std::optional<Uuid> expandedThreadID);
    void restoreFrame();
    void saveFrame();
    void applyMinimumSize();
    void finishColumnChange(const QRect& target);
    void updateChatVisibility();
    void windowClosing();
    void activate(const WindowActivation& activation);
    void makeChat();

    ViewModelAdapter& model_;
    std::function<void()> onClose_;
    std::function<void()> onOpenSettings_;
    std::function<void()> onFixAssistant_;
    QSettings settings_{QStringLiteral("Tarvik"), QStringLiteral("Tarvik")};
    DesktopClipboard clipboard_;
    ChatColumnState chatColumn_;
    TasksSelection selectedPage_;
    QString subtitle_;
    qreal columnWidth_ = 340;
    bool animatingColumn_ = false;
    bool painted_ = false;
    bool closed_ = false;
    bool hoverQueued_ = false;
    // The list shown; the one it replaces goes once the views have let go of it.
    TasksViewAdapter* tasks_ = nullptr;
    QPointer<QQuickWindow> window_;
    QVariantAnimation columnAnimation_;
    // Saves the frame once a move or resize has settled.
    QTimer frameSave_;
    ChatColumnAdapter* chat_ = nullptr;
    HomeGuidanceModel* guidance_ = nullptr;
    // Ticks the home guidance: a card of an earlier day goes, the first note is looked up.
    QTimer minuteClock_;
    uint64_t moodSubscription_ = 0;
    // Notifications of the center's thread reach the controller only while this lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    WorkspaceObservation applicationSwitches_;
};

}  // namespace tarvik
