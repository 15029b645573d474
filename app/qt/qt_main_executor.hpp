#pragma once

// The main executor of the application: work posted from any thread runs on the Qt GUI thread.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "foundation/executor.hpp"

namespace tarvik {

class QtMainExecutor final : public MainExecutor {
public:
    void post(std::function<void()> work) override {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
    }
    bool isCurrent() const override { return QThread::currentThread() == QCoreApplication::instance()->thread(); }
};

}  // namespace tarvik
