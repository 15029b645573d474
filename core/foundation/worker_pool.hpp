#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvik {

// A fixed number of threads running queued jobs in order, so that many reads or requests at
// once never take more threads than that. Threads start with the first job. Destruction drops
// the jobs not yet started and waits for the running ones, which must end on their own (a stop
// token of their own tells them to).
class WorkerPool {
public:
    // At least one thread.
    explicit WorkerPool(size_t threadCount);
    // Closes the pool.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    size_t threadCount() const { return threadCount_; }
    // Queues `job`; dropped once the pool is closed. A throw from `job` is logged.
    void submit(std::function<void()> job);
    // Drops the jobs not yet started and waits for the running ones; every later job is dropped.
    // For an owner whose users may still hand over work after it has stopped them: the pool
    // stays safe to call until it is destroyed. Not from one of the pool's own jobs.
    void close();

private:
    void run();

    size_t threadCount_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tarvik
