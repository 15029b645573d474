#include "next_frame.hpp"

#include <QPointer>
#include <QQuickWindow>

#include <atomic>
#include <memory>
#include <utility>

namespace tarvik {
namespace {

void afterSwap(QQuickWindow& window, QObject* context, std::shared_ptr<std::atomic_bool> synchronized,
               std::function<void()> run) {
    // Emitted on the render loop's thread; run on the main thread.
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, context,
        [shown = QPointer<QQuickWindow>(&window), context, synchronized, run = std::move(run)]() mutable {
            if (*synchronized) {
                run();
            } else if (shown) {
                afterSwap(*shown, context, std::move(synchronized), std::move(run));
                shown->update();
            }
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

}  // namespace

void runAfterNextFrame(QQuickWindow& window, QObject* context, std::function<void()> run) {
    auto synchronized = std::make_shared<std::atomic_bool>(false);
    // On the render loop's thread while the main thread waits, after it polished the items.
    QObject::connect(&window, &QQuickWindow::afterSynchronizing, context, [synchronized] { *synchronized = true; },
                     static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
    afterSwap(window, context, std::move(synchronized), std::move(run));
    window.update();
}

}  // namespace tarvik
