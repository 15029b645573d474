#pragma once

// Work the application hands to a Qt thread-pool thread, and answers it hands back to an object's
// thread, marked as hand-overs so that race checks see what Qt's queues carry (see
// foundation/hand_over.hpp).

#include <QMetaObject>
#include <QObject>
#include <QRunnable>
#include <QThreadPool>

#include <functional>
#include <utility>

#include "foundation/hand_over.hpp"

namespace tarvik {

namespace detail {

class HandedOverJob final : public QRunnable {
public:
    explicit HandedOverJob(std::function<void()> job) : job_(std::move(job)) {
        setAutoDelete(true);
        handOverSent(this);
    }
    ~HandedOverJob() override { handOverReceived(this); }
    void run() override {
        handOverReceived(this);
        job_();
    }

private:
    std::function<void()> job_;
};

// Qt moves the function into the call it queues, on the sending thread; the last move names the
// place the receiving thread calls it at.
template <typename Function>
class HandedOverCall {
public:
    explicit HandedOverCall(Function function) : function_(std::move(function)) {}
    HandedOverCall(HandedOverCall&& other) : function_(std::move(other.function_)) { handOverSent(this); }
    HandedOverCall(const HandedOverCall&) = delete;
    HandedOverCall& operator=(const HandedOverCall&) = delete;
    HandedOverCall& operator=(HandedOverCall&&) = delete;
    // A call dropped with its receiver is destroyed wherever Qt drops it.
    ~HandedOverCall() { handOverReceived(this); }
    void operator()() {
        handOverReceived(this);
        function_();
    }

private:
    Function function_;
};

}  // namespace detail

// Runs job on a thread of pool; the job sees everything the caller wrote before.
inline void startOnPool(QThreadPool& pool, std::function<void()> job) {
    pool.start(new detail::HandedOverJob(std::move(job)));
}

// Calls function later on context's thread, from its event loop, unless context is gone by then;
// the function sees everything the caller wrote before. Callable from any thread.
template <typename Function>
void invokeOnThreadOf(QObject* context, Function function) {
    QMetaObject::invokeMethod(context, detail::HandedOverCall<Function>(std::move(function)), Qt::QueuedConnection);
}

}  // namespace tarvik
