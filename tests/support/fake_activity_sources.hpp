#pragma once

// Stand-ins for the activity-event recorder's neighbours: a source the test feeds by hand and an
// event store that keeps what it was given and can be told to fail. Thread-safe.

#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "activity/activity_event_source.hpp"
#include "memory/memory_storing.hpp"

namespace tarvik::testing {

class FakeActivityEventSource final : public ActivityEventSource {
public:
    void events(std::function<void(RawActivityEvent)> consumer) override {
        std::lock_guard lock(mutex_);
        consumer_ = std::move(consumer);
    }
    void start() override {
        std::lock_guard lock(mutex_);
        ++startCalls_;
        started_ = true;
    }
    void stop() override {
        std::lock_guard lock(mutex_);
        ++stopCalls_;
        started_ = false;
        consumer_ = nullptr;
    }

    // Hands the event to the consumer, as the platform would; false when nobody listens.
    bool emit(RawActivityEvent event) {
        std::function<void(RawActivityEvent)> consumer;
        {
            std::lock_guard lock(mutex_);
            if (!started_ || !consumer_) return false;
            consumer = consumer_;
        }
        consumer(std::move(event));
        return true;
    }
    int startCalls() const {
        std::lock_guard lock(mutex_);
        return startCalls_;
    }
    int stopCalls() const {
        std::lock_guard lock(mutex_);
        return stopCalls_;
    }

private:
    mutable std::mutex mutex_;
    std::function<void(RawActivityEvent)> consumer_;
    bool started_ = false;
    int startCalls_ = 0;
    int stopCalls_ = 0;
};

class RecordingActivityEventStore final : public ActivityEventStoring {
public:
    using ActivityEventStoring::storeActivityEvents;
    struct Call {
        std::vector<ActivityEvent> events;
        std::optional<std::string> generation;
    };

    void storeActivityEvents(const std::vector<ActivityEvent>& events,
                             const std::optional<std::string>& deliveryGeneration) override {
        std::lock_guard lock(mutex_);
        if (failure_) throw std::runtime_error(*failure_);
        calls_.push_back({events, deliveryGeneration});
    }

    // Makes every store throw with this description until cleared.
    void failWith(std::optional<std::string> description) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(description);
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<ActivityEvent> stored() const {
        std::lock_guard lock(mutex_);
        std::vector<ActivityEvent> events;
        for (const Call& call : calls_) events.insert(events.end(), call.events.begin(), call.events.end());
        return events;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::optional<std::string> failure_;
};

}  // namespace tarvik::testing
