#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvik {

// A fixed number of threads running queued jobs, so that reading many applications at once
// never takes more threads than that. Threads start with the first job. Destruction drops the
// jobs not yet started and waits for the running ones, which must end on their own (reads end
// at their next element once stopped).
class CaptureWorkerPool {
public:
    explicit CaptureWorkerPool(size_t threadCount);
    ~CaptureWorkerPool();
    CaptureWorkerPool(const CaptureWorkerPool&) = delete;
    CaptureWorkerPool& operator=(const CaptureWorkerPool&) = delete;

    void submit(std::function<void()> job);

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
