#include "qt_main_executor.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <deque>
#include <mutex>

namespace tarvik {

// The work waits in a queue of our own, handed over under a standard mutex, and Qt is only asked
// to call runOne on the main thread: Qt's event queue hands its events over through futexes that
// race checkers cannot follow, and a functor of ours that Qt carried (or a box shared with it) was
// freed on whichever thread let go of it last, racing with the main thread's use of it. The work,
// and what it holds, is taken out, run and destroyed on the main thread; work still queued goes
// with the executor.
class QtMainExecutor::Receiver final : public QObject {
    Q_OBJECT
public:
    void push(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }

    Q_INVOKABLE void runOne() {
        std::function<void()> next;
        {
            std::lock_guard lock(mutex_);
            if (work_.empty()) return;
            next = std::move(work_.front());
            work_.pop_front();
        }
        next();
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> work_;
};

QtMainExecutor::QtMainExecutor() : receiver_(std::make_unique<Receiver>()) {}

QtMainExecutor::~QtMainExecutor() = default;

void QtMainExecutor::post(std::function<void()> work) {
    receiver_->push(std::move(work));
    QMetaObject::invokeMethod(receiver_.get(), "runOne", Qt::QueuedConnection);
}

bool QtMainExecutor::isCurrent() const { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

}  // namespace tarvik

#include "qt_main_executor.moc"
