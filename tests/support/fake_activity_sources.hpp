#pragma once

// Stand-ins for the activity-event recorder's neighbours and the sources' platform sides: a source
// the test feeds by hand, an event store that keeps what it was given and can be told to fail, a
// workspace notification center, a focused-window observer and an input tap the test drives.
// Thread-safe.

#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "activity/activity_event_source.hpp"
#include "activity/focused_window_activity_event_source.hpp"
#include "activity/input_activity_event_source.hpp"
#include "activity/workspace_notifications.hpp"
#include "memory/memory_storing.hpp"

namespace tarvik::testing {

class FakeActivityEventSource final : public ActivityEventSource {
public:
    void events(std::function<void(RawActivityEvent)> consumer) override {
        std::lock_guard lock(mutex_);
        consumer_ = std::move(consumer);
    }
    void start() override {
        std::function<void(RawActivityEvent)> consumer;
        std::optional<RawActivityEvent> first;
        {
            std::lock_guard lock(mutex_);
            ++startCalls_;
            started_ = true;
            consumer = consumer_;
            first = std::exchange(firstEvent_, std::nullopt);
        }
        // As the focused-window source reports the window in front; lost when nobody listens yet.
        if (consumer && first) consumer(std::move(*first));
    }
    void stop() override {
        std::function<void(RawActivityEvent)> consumer;
        std::optional<RawActivityEvent> last;
        {
            std::lock_guard lock(mutex_);
            ++stopCalls_;
            started_ = false;
            consumer = std::exchange(consumer_, nullptr);
            last = std::exchange(lastEvent_, std::nullopt);
        }
        // As the input source hands over its open burst.
        if (consumer && last) consumer(std::move(*last));
    }
    // The event the source hands over as it stops next.
    void emitWhenStopped(RawActivityEvent event) {
        std::lock_guard lock(mutex_);
        lastEvent_ = std::move(event);
    }
    // The event the source hands over as it starts next.
    void emitWhenStarted(RawActivityEvent event) {
        std::lock_guard lock(mutex_);
        firstEvent_ = std::move(event);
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
    std::optional<RawActivityEvent> lastEvent_;
    std::optional<RawActivityEvent> firstEvent_;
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

// Delivers notifications on the caller's thread, as the desktop would on its own.
class FakeWorkspaceNotifications final : public WorkspaceNotificationCenter {
public:
    WorkspaceObservation observe(Observer observer) override { return observers_.add(std::move(observer)); }
    std::optional<FrontmostApplicationContext> frontmostApplication() override {
        std::lock_guard lock(mutex_);
        return frontmost_;
    }

    void post(WorkspaceNotification notification, std::optional<FrontmostApplicationContext> application = std::nullopt) {
        if (notification == WorkspaceNotification::applicationActivated) setFrontmost(application);
        observers_.notify(notification, application);
    }
    void setFrontmost(std::optional<FrontmostApplicationContext> application) {
        std::lock_guard lock(mutex_);
        frontmost_ = std::move(application);
    }
    size_t observerCount() const { return observers_.count(); }

private:
    WorkspaceObservers observers_;
    mutable std::mutex mutex_;
    std::optional<FrontmostApplicationContext> frontmost_;
};

// The platform side of the focused-window source: the test reports observations by hand.
class FakeFocusedWindowObserver final : public FocusedWindowObserving {
public:
    struct Shared {
        std::mutex mutex;
        Report report;
        int starts = 0;
        int stops = 0;
    };
    explicit FakeFocusedWindowObserver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    void start(Report report) override {
        std::lock_guard lock(shared_->mutex);
        shared_->report = std::move(report);
        ++shared_->starts;
    }
    void stop() override {
        std::lock_guard lock(shared_->mutex);
        shared_->report = nullptr;
        ++shared_->stops;
    }
    // Reports as the platform would; false when no observer runs.
    static bool report(Shared& shared, FocusedWindowObservation observation) {
        Report report;
        {
            std::lock_guard lock(shared.mutex);
            report = shared.report;
        }
        if (!report) return false;
        report(std::move(observation));
        return true;
    }

private:
    std::shared_ptr<Shared> shared_;
};

// The platform side of the input source: starts when told it may, reports what the test hands it.
class FakeInputTap final : public InputTapping {
public:
    struct Shared {
        std::mutex mutex;
        bool mayStart = true;
        Report report;
        int starts = 0;
        int running = 0;
        uint64_t dropped = 0;
    };
    explicit FakeInputTap(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    bool start(Report report) override {
        std::lock_guard lock(shared_->mutex);
        ++shared_->starts;
        if (!shared_->mayStart) return false;
        shared_->report = std::move(report);
        ++shared_->running;
        return true;
    }
    void stop() override {
        std::lock_guard lock(shared_->mutex);
        if (shared_->report) --shared_->running;
        shared_->report = nullptr;
    }
    uint64_t droppedActionCount() const override {
        std::lock_guard lock(shared_->mutex);
        return shared_->dropped;
    }
    static bool report(Shared& shared, RawInputAction action) {
        Report report;
        {
            std::lock_guard lock(shared.mutex);
            report = shared.report;
        }
        if (!report) return false;
        report(std::move(action));
        return true;
    }

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace tarvik::testing
