#pragma once

// A main executor with a thread of its own, for tests whose main-thread work must run while the
// test's thread waits on something else (a child process, a socket).

#include "foundation/executor.hpp"

namespace tarvik::testing {

class QueueExecutor final : public MainExecutor {
public:
    void post(std::function<void()> work) override { queue_.post(std::move(work)); }
    bool isCurrent() const override { return queue_.isCurrent(); }

private:
    SerialQueue queue_;
};

}  // namespace tarvik::testing
