#pragma once

// Invisible helpers behind an inline editor or a name: they watch the window's own presses
// instead of taking part in hit testing, so they never take a click from the controls above.
// ClickAwayBoundary reports a press elsewhere in its window, or the window losing the focus or
// closing;
// DoubleClickMonitor reports a double-click inside its visible area. Main thread only.

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tarvik {

class WindowPressWatcher : public QQuickItem {
    Q_OBJECT
public:
    explicit WindowPressWatcher(QQuickItem* parent = nullptr);
    ~WindowPressWatcher() override;

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void pressed(QEvent* event, QPointF windowPosition) = 0;
    virtual void windowDeactivated() {}

private:
    void watch(QQuickWindow* window);
    QPointer<QQuickWindow> watched_;
};

class ClickAwayBoundary : public WindowPressWatcher {
    Q_OBJECT
    QML_ELEMENT
public:
    using WindowPressWatcher::WindowPressWatcher;

Q_SIGNALS:
    void outside();

protected:
    void pressed(QEvent* event, QPointF windowPosition) override;
    void windowDeactivated() override;
};

class DoubleClickMonitor : public WindowPressWatcher {
    Q_OBJECT
    QML_ELEMENT
public:
    using WindowPressWatcher::WindowPressWatcher;

Q_SIGNALS:
    void doubleClicked();

protected:
    void pressed(QEvent* event, QPointF windowPosition) override;
};

}  // namespace tarvik
