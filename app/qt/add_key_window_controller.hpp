#pragma once

// The small window for adding an API key when the task list shows its samples: the key-entry
// page under "Add your key" with "Cancel" and "Done". The owner keeps at most one controller,
// shows its window, and forgets the controller when `onClose` runs, so the next opening starts
// with an empty key page. Main thread only.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <functional>
#include <memory>

#include "view_model_adapter.hpp"

class QQmlEngine;

namespace tarvik {

class AddKeyWindowController final : public QObject {
    Q_OBJECT
public:
    // The window is made at once and stays hidden until the owner shows it. `engine` is the
    // application's QML engine; the window is made in it.
    AddKeyWindowController(ViewModelAdapter* model, std::function<void()> onClose, QQmlEngine& engine,
                           QObject* parent = nullptr);
    ~AddKeyWindowController() override;

    // None only when the window could not be made (its QML failed to load).
    QQuickWindow* window() const { return window_; }

private:
    QPointer<ViewModelAdapter> model_;
    std::function<void()> onClose_;
    QPointer<QQuickWindow> window_;
};

}  // namespace tarvik
