#include "tasks_window_controller.hpp"
#include "owned_window.hpp"
#include "screen_placement.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QKeySequence>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>
#include <QtQuick/private/qquickdeliveryagent_p_p.h>
#include <QtQuick/private/qquickwindow_p.h>

#include <xcb/xcb.h>

#include <cstring>

#include "foundation/log.hpp"
#include "keyboard_locks.hpp"
#include "next_frame.hpp"
#include "presentation/tasks/tasks_copy.hpp"
#include "presentation/tasks/tasks_window.hpp"
#include "settings_window_model.hpp"
#include "views_engine.hpp"
#include "platform/linux/x11_atom.hpp"

namespace tarvik {
namespace {

// The window manager gives the focus to a window only for an event newer than the person's last
// action elsewhere: the window carries the triggering event's time, and the activation request
// names it.
void activateWithTime(QWindow& window, uint32_t time) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t userTime = internX11Atom(connection, "_NET_WM_USER_TIME");
    const xcb_atom_t activeWindow = internX11Atom(connection, "_NET_ACTIVE_WINDOW");
    if (userTime != XCB_ATOM_NONE) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, userTime, XCB_ATOM_CARDINAL, 32, 1, &time);
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (activeWindow != XCB_ATOM_NONE && screen) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = activeWindow;
        // Source 1: an application acting on the person's request.
        message.data.data32[0] = 1;
        message.data.data32[1] = time;
        message.data.data32[2] = XCB_NONE;
        xcb_send_event(connection, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    }
    xcb_flush(connection);
}

const QUrl& windowView() {
    static const QUrl view(QStringLiteral("qrc:/qt/qml/Tarvik/tasks/TasksWindow.qml"));
    return view;
}

}  // namespace

void TasksWindowController::preloadViews() { preloadApplicationView(windowView()); }

TasksWindowController::TasksWindowController(ViewModelAdapter& model, TasksSelection initialSelection,
                                             std::function<void()> onClose, std::function<void()> onOpenSettings,
                                             std::function<void()> onFixAssistant, QObject* parent)
    : QObject(parent),
      model_(model),
      onClose_(std::move(onClose)),
      onOpenSettings_(std::move(onOpenSettings)),
      onFixAssistant_(std::move(onFixAssistant)),
      selectedPage_(initialSelection) {
    const QVariant storedWidth = settings_.value(QLatin1String(TasksWindow::columnWidthKey));
    columnWidth_ = TasksWindow::columnWidth(storedWidth.isValid() ? std::optional<double>(storedWidth.toDouble()) : std::nullopt);
    chatColumn_.setOpen(settings_.value(QLatin1String(TasksWindow::columnOpenKey), false).toBool());
    replaceTasks(initialSelection, std::nullopt);
    QPointer<TasksWindowController> self(this);
    guidance_ = new HomeGuidanceModel(&model_, [self] {
        if (self && self->onFixAssistant_) self->onFixAssistant_();
    }, this);
    minuteClock_.setInterval(60'000);
    connect(&minuteClock_, &QTimer::timeout, guidance_, &HomeGuidanceModel::tick);
    minuteClock_.start();
    moodSubscription_ = model_.model().changed().connect([this](ViewModelField field) {
        if (field == ViewModelField::mood) Q_EMIT petMoodChanged();
    });
    // A column remembered open is built with the window; a closed one waits for its first opening.
    if (chatColumn_.isOpen()) makeChat();

    QQmlEngine& engine = applicationViewsEngine();
    QQmlComponent component(&engine, windowView());
    if (component.isError()) {
        log(appSubsystem, "tasks", LogLevel::error, "The task window could not be built: {}", {component.errorString().toStdString()});
        return;
    }
    QObject* created = component.createWithInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(this)}});
    window_ = qobject_cast<QQuickWindow*>(created);
    if (!window_) {
        log(appSubsystem, "tasks", LogLevel::error, "The task window could not be built: {}", {component.errorString().toStdString()});
        delete created;
        return;
    }
    restoreFrame();
    applyMinimumSize();
    // From the render loop's thread, where it draws elsewhere than on the main thread.
    connect(window_, &QQuickWindow::frameSwapped, this, [this] {
        painted_ = true;
        Q_EMIT paintedChanged();
    }, static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));

    columnAnimation_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&columnAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (window_) window_->setGeometry(value.toRect());
    });
    frameSave_.setSingleShot(true);
    frameSave_.setInterval(400);
    connect(&frameSave_, &QTimer::timeout, this, &TasksWindowController::saveFrame);
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged}) {
        connect(window_, signal, this, [this] {
            if (!animatingColumn_) frameSave_.start();
        });
    }
    connect(window_, &QWindow::visibleChanged, this, &TasksWindowController::updateChatVisibility);
    connect(window_, &QWindow::windowStateChanged, this, &TasksWindowController::updateChatVisibility);
    window_->installEventFilter(this);
    // Ctrl+C reaches the text control with the focus before the window: it is looked at on its way.
    qApp->installEventFilter(this);
}

TasksWindowController::~TasksWindowController() {
    qApp->removeEventFilter(this);
    columnAnimation_.stop();
    model_.model().changed().disconnect(moodSubscription_);
    // The views go before the list they show.
    destroyOwnedWindow(window_, this);
    // A closed window's memory goes back to the system.
    releaseApplicationViewsMemory();
}

void TasksWindowController::makeChat() {
    if (chat_) return;
    // The alert's settings action opens the desktop's accessibility settings where it has them.
    const SettingsDesktop desktop = SettingsDesktop::system();
    std::function<void()> openAccessibility;
    if (desktop.health.accessibilitySettingsCommand) {
        openAccessibility = [start = desktop.startProgram, command = *desktop.health.accessibilitySettingsCommand] { start(command); };
    }
    chat_ = new ChatColumnAdapter(model_.sharedModel(), std::make_shared<DesktopClipboard>(), std::move(openAccessibility), this);
    Q_EMIT chatChanged();
}

QString TasksWindowController::petMood() const { return QString::fromStdString(std::string(rawValue(model_.model().mood()))); }

void TasksWindowController::replaceTasks(const TasksSelection& selection, std::optional<Uuid> expandedThreadID) {
    TasksViewAdapter* previous = tasks_;
    tasks_ = new TasksViewAdapter(model_.model(), clipboard_, selection, expandedThreadID, this);
    QPointer<TasksWindowController> self(this);
    tasks_->setOnFixAssistant([self] {
        if (self && self->onFixAssistant_) self->onFixAssistant_();
    });
    tasks_->setOnSelectionChange([self](const TasksSelection& page) {
        if (!self) return;
        self->selectedPage_ = page;
        Q_EMIT self->titleChanged();
    });
    tasks_->setOnSubtitleChange([self](const std::string& subtitle) {
        if (!self) return;
        self->subtitle_ = QString::fromStdString(subtitle);
        if (self->window_) self->window_->setTitle(self->title());
        Q_EMIT self->titleChanged();
    });
    // A refused sidebar rename sounds the desktop's alert.
    connect(tasks_, &TasksViewAdapter::alert, this, [] { QApplication::beep(); });
    for (PageLinesModel* lines : {tasks_->pageLines(), tasks_->todoLines(), tasks_->recentLines(), tasks_->recentlyClosedLines()}) {
        const auto changed = [this] { hoverAfterNextFrame(); };
        connect(lines, &QAbstractItemModel::rowsInserted, this, changed);
        connect(lines, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(lines, &QAbstractItemModel::rowsMoved, this, changed);
        connect(lines, &QAbstractItemModel::dataChanged, this, changed);
        connect(lines, &QAbstractItemModel::modelReset, this, changed);
    }
    Q_EMIT tasksChanged();
    if (previous) previous->deleteLater();
}

QString TasksWindowController::title() const { return QString::fromStdString(TasksWindow::title(subtitle_.toStdString())); }

QString TasksWindowController::chatToggleTooltip() const {
    return QString::fromStdString(TasksWindow::chatToggleTooltip(chatColumn_.isOpen()));
}

void TasksWindowController::restoreFrame() {
    // A frame kept from another screen arrangement comes back wholly on the screen it opens on.
    if (const QRect stored = settings_.value(QLatin1String(TasksWindow::frameName)).toRect(); stored.isValid()) {
        placeOnScreen(*window_, stored);
        return;
    }
    const qreal width = TasksWindow::initialWidth + (chatColumn_.isOpen() ? columnWidth_ : 0);
    window_->resize(qRound(width), qRound(TasksWindow::initialHeight));
    centreOnScreen(*window_);
}

void TasksWindowController::saveFrame() {
    if (!window_ || animatingColumn_) return;
    settings_.setValue(QLatin1String(TasksWindow::frameName), window_->geometry());
}

void TasksWindowController::applyMinimumSize() {
    if (!window_) return;
    const TasksWindow::Size minimum = TasksWindow::minimumSize(chatColumn_.isOpen() && !animatingColumn_);
    window_->setMinimumSize(QSize(qRound(minimum.width), qRound(minimum.height)));
}

void TasksWindowController::show(std::optional<TasksSelection> selection, std::optional<Uuid> expandedThreadID,
                                 const WindowActivation& activation) {
    if (!window_) return;
    if (const std::optional<TasksSelection> page =
            TasksWindow::requestedPage(model_.model().state(), model_.model().currentTime(), selection, expandedThreadID)) {
        replaceTasks(*page, expandedThreadID);
    }
    activate(activation);
    tasks_->appeared();
    // The reminder card, the first note and a due contact ask.
    guidance_->windowShown();
    updateChatVisibility();
    if (const auto analytics = model_.model().analytics()) analytics->record(AnalyticsEvent::TasksWindowOpened{});
}

void TasksWindowController::watchApplicationSwitches(WorkspaceNotificationCenter& center, MainExecutor& main) {
    const std::weak_ptr<bool> alive = alive_;
    applicationSwitches_ = center.observe([this, alive, &main](WorkspaceNotification notification,
                                                              const std::optional<FrontmostApplicationContext>&) {
        if (notification != WorkspaceNotification::applicationActivated) return;
        main.post([this, alive] {
            if (!alive.expired() && tasks_) tasks_->applicationActivated();
        });
    });
}

void TasksWindowController::activate(const WindowActivation& activation) {
    if (!activation.token.empty()) {
        // Read by the platform plugin when the window asks for the focus.
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activation.token));
    }
    if (window_->windowStates() & Qt::WindowMinimized) window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->requestActivate();
    if (activation.x11Time != 0 && QGuiApplication::platformName() == QLatin1String("xcb")) {
        activateWithTime(*window_, activation.x11Time);
    }
    if (!activation.token.empty()) qunsetenv("XDG_ACTIVATION_TOKEN");
}

void TasksWindowController::setChatColumnOpen(bool open) {
    if (!window_ || open == chatColumn_.isOpen() || animatingColumn_) {
        Q_EMIT chatColumnChanged();
        return;
    }
    settings_.setValue(QLatin1String(TasksWindow::columnOpenKey), open);
    if (open) makeChat();
    if (!open) chatColumn_.setSearchQuery({});
    const TasksWindow::Rect frame = viewRect(window_->geometry());
    std::optional<TasksWindow::Rect> visible;
    if (const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen()) {
        // The frame the window manager draws around the window stays on the screen too.
        visible = viewRect(screen->availableGeometry().marginsRemoved(window_->frameMargins()));
    }
    const QRect target = qRect(open ? TasksWindow::openedFrame(frame, visible, columnWidth_) : TasksWindow::closedFrame(frame, columnWidth_));
    animatingColumn_ = true;
    Q_EMIT animatingColumnChanged();
    chatColumn_.setOpen(open);
    applyMinimumSize();
    Q_EMIT chatColumnChanged();
    columnAnimation_.stop();
    disconnect(&columnAnimation_, &QVariantAnimation::finished, this, nullptr);
    connect(&columnAnimation_, &QVariantAnimation::finished, this, [this, target] { finishColumnChange(target); });
    columnAnimation_.setStartValue(window_->geometry());
    columnAnimation_.setEndValue(target);
    columnAnimation_.setDuration(window_->isVisible() ? 220 : 0);
    columnAnimation_.start();
    updateChatVisibility();
}

void TasksWindowController::finishColumnChange(const QRect& target) {
    if (!window_) return;
    if (window_->geometry() != target) window_->setGeometry(target);
    // A window whose column opened as it was shown had no frame yet when the target was worked
    // out: the frame the window manager has added since stays on the screen too.
    keepFrameOnScreen(*window_);
    animatingColumn_ = false;
    Q_EMIT animatingColumnChanged();
    applyMinimumSize();
    updateChatVisibility();
    saveFrame();
}

void TasksWindowController::chatColumnResized(qreal width) {
    if (!chatColumn_.isOpen() || animatingColumn_ || !(width > 0)) return;
    const double clamped = TasksWindow::columnWidth(width);
    if (clamped == columnWidth_) return;
    columnWidth_ = clamped;
    settings_.setValue(QLatin1String(TasksWindow::columnWidthKey), clamped);
    Q_EMIT chatColumnWidthChanged();
}

void TasksWindowController::updateChatVisibility() {
    if (!window_ || closed_) return;
    const bool visible = chatColumn_.isOpen() && !animatingColumn_ && window_->isVisible() &&
                         !(window_->windowState() & Qt::WindowMinimized);
    if (model_.model().isChatVisible() != visible) model_.model().setChatVisible(visible);
}

void TasksWindowController::openSettings() {
    if (onOpenSettings_) onOpenSettings_();
}

bool TasksWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && copiesHoveredRow(watched, *static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    if (watched == window_ && event->type() == QEvent::Close) windowClosing();
    return QObject::eventFilter(watched, event);
}

void TasksWindowController::hoverAfterNextFrame() {
    if (!window_ || hoverQueued_) return;
    hoverQueued_ = true;
    // Once the rows are drawn where the change put them.
    runAfterNextFrame(*window_, this, [this] {
        hoverQueued_ = false;
        if (!window_ || !window_->isExposed() || QGuiApplication::mouseButtons() != Qt::NoButton) return;
        const QPoint global = QCursor::pos();
        if (QGuiApplication::topLevelAt(global) != window_) return;
        if (window_->mouseGrabberItem()) return;
        // A row that came in under a pointer at rest (put back by Undo, moved by a drop) is the
        // hovered one, which Ctrl+C copies: the window's items and hover handlers are told where
        // the pointer rests, as a move would tell them. Only the hover is delivered, as Qt's own
        // hover at each frame delivers it: a whole move also walks every item of the window for
        // handlers of a pointer at rest, which was most of the re-hover's cost with a long list.
        const QPointF local = window_->mapFromGlobal(QPointF(global));
        QQuickWindowPrivate* windowPrivate = QQuickWindowPrivate::get(window_);
        QQuickDeliveryAgentPrivate* delivery = windowPrivate->deliveryAgentPrivate();
        if (!delivery) return;
        const QPointF last = delivery->lastMousePosition.isNull() ? local : delivery->lastMousePosition;
        delivery->lastMousePosition = local;
        QQuickDeliveryAgent* const delivering = QQuickDeliveryAgentPrivate::currentEventDeliveryAgent;
        QQuickDeliveryAgentPrivate::currentEventDeliveryAgent = windowPrivate->deliveryAgent;
        if (delivery->deliverHoverEvent(local, last, QGuiApplication::keyboardModifiers(), 0)) windowPrivate->updateCursor(local);
        QQuickDeliveryAgentPrivate::currentEventDeliveryAgent = delivering;
    });
}

bool TasksWindowController::copiesHoveredRow(QObject* focused, const QKeyEvent& key) {
    // Only a text control of this window: it takes Ctrl+C for itself even with nothing selected,
    // before the window's own shortcut could copy the row; other controls leave it to that.
    auto* item = qobject_cast<QQuickItem*>(focused);
    if (!window_ || !tasks_ || !item || item->window() != window_ || !key.matches(QKeySequence::Copy)) return false;
    const QVariant selected = item->property("selectedText");
    if (!selected.isValid()) return false;
    const std::optional<Uuid> hovered = Uuid::parse(tasks_->hoveredRowId().toStdString());
    if (TasksCopy::route(hovered, !selected.toString().isEmpty()) != TasksCopy::Route::row) return false;
    // With Caps Lock on the key goes its standard way, as the window's shortcut leaves it.
    if (KeyboardLocks::instance() && KeyboardLocks::instance()->capsLockOn()) return false;
    return tasks_->copyHoveredRow();
}

void TasksWindowController::windowClosing() {
    if (closed_) return;
    closed_ = true;
    frameSave_.stop();
    saveFrame();
    model_.model().setChatVisible(false);
    // The shell may delete this controller in onClose; let the close finish first.
    QTimer::singleShot(0, this, [this] {
        // onClose may delete this controller: call a copy.
        const std::function<void()> onClose = onClose_;
        if (onClose) onClose();
    });
}

}  // namespace tarvik
