#include "foundation/worker_pool.hpp"

#include <algorithm>

#include "foundation/log.hpp"

namespace tarvik {

WorkerPool::WorkerPool(size_t threadCount) : threadCount_(std::max<size_t>(1, threadCount)) {}

WorkerPool::~WorkerPool() { close(); }

void WorkerPool::close() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    // No thread starts once stopping: the list is read without the lock.
    for (std::thread& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

void WorkerPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
        if (threads_.empty()) {
            for (size_t i = 0; i < threadCount_; ++i) threads_.emplace_back([this] { run(); });
        }
    }
    wake_.notify_one();
}

void WorkerPool::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job();
        } catch (const std::exception& error) {
            log(appSubsystem, "Workers", LogLevel::error, "A queued job failed: {}", {Private{error.what()}});
        } catch (...) {
            log(appSubsystem, "Workers", LogLevel::error, "A queued job failed");
        }
    }
}

}  // namespace tarvik
