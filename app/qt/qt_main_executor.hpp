#pragma once

// The main executor of the application: work posted from any thread runs on the Qt GUI thread.

#include <functional>
#include <memory>

#include "foundation/executor.hpp"

namespace tarvik {

class QtMainExecutor final : public MainExecutor {
public:
    // Made on the main thread, before any other thread can post.
    QtMainExecutor();
    ~QtMainExecutor() override;
    QtMainExecutor(const QtMainExecutor&) = delete;
    QtMainExecutor& operator=(const QtMainExecutor&) = delete;

    void post(std::function<void()> work) override;
    bool isCurrent() const override;

private:
    class Receiver;
    std::unique_ptr<Receiver> receiver_;
};

}  // namespace tarvik
