#pragma once

// The main executor of the application: work posted from any thread runs on the Qt GUI thread.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <functional>
#include <memory>

#include "foundation/executor.hpp"

namespace tarvik {

class QtMainExecutor final : public MainExecutor {
public:
    void post(std::function<void()> work) override {
        // Qt may free the posted functor on the posting thread once the main thread has run it;
        // the work (and what it holds) is taken out, run and destroyed on the main thread instead,
        // and only the shared box goes wherever Qt lets go of it.
        auto box = std::make_shared<std::function<void()>>(std::move(work));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [box] {
                const std::function<void()> run = std::move(*box);
                *box = nullptr;
                run();
            },
            Qt::QueuedConnection);
    }
    bool isCurrent() const override { return QThread::currentThread() == QCoreApplication::instance()->thread(); }
};

}  // namespace tarvik
