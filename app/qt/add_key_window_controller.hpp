#pragma once

// The small window for adding an API key when the task list shows its samples: the setup
// window's key page under "Add your key" with "Cancel" and "Done". The owner keeps at most one
// controller, shows its window, and forgets the controller when `onClose` runs, so the next
// opening starts with an empty key page (each controller has its own key entry). Main thread only.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <string>

#include "presentation/onboarding/onboarding_key_entry.hpp"
#include "viewmodel/app_view_model.hpp"
#include "window_routes.hpp"

class QQmlEngine;

namespace tarvik {

class AddKeyWindowController final : public QObject, public WindowRoute {
    Q_OBJECT
    // What the key page shows (the masked form of a key only).
    Q_PROPERTY(QVariantMap key READ key NOTIFY changed)
    // The page has a usable key: "Done" is offered.
    Q_PROPERTY(bool keyWorks READ keyWorks NOTIFY changed)
public:
    // The window is made at once and stays hidden until the owner shows it. `engine` is the
    // application's QML engine; the window is made in it. `openURL` opens the key page's links.
    AddKeyWindowController(std::shared_ptr<AppViewModel> model, std::function<void()> onClose, QQmlEngine& engine,
                           std::function<void(const std::string& url)> openURL = {}, QObject* parent = nullptr);
    ~AddKeyWindowController() override;

    // None only when the window could not be made (its QML failed to load).
    QWindow* window() const override { return window_; }
    QQuickWindow* quickWindow() const { return window_; }

    QVariantMap key() const;
    bool keyWorks() const;

    Q_INVOKABLE void keyInputChanged(const QString& oldText, const QString& newText);
    Q_INVOKABLE void checkKey();
    Q_INVOKABLE void retryKey();
    Q_INVOKABLE void chooseModel(const QString& model);
    Q_INVOKABLE void openLink(const QString& url);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<AppViewModel> model_;
    std::function<void()> onClose_;
    std::function<void(const std::string&)> openURL_;
    std::unique_ptr<OnboardingKeyEntry> entry_;
    uint64_t subscription_ = 0;
    QPointer<QQuickWindow> window_;
};

}  // namespace tarvik
