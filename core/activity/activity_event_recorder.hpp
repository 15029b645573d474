#pragma once

// The one consumer of the activity-event sources. Each raw event passes a privacy gate (the
// screen-capture rules; session boundaries always pass), is masked like captured text, gets an
// id, is stored as evidence of the current capture generation and is then published. Refused,
// masked-away and out-of-generation events are dropped without a trace and never stored.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "activity/activity_event.hpp"
#include "activity/activity_event_source.hpp"
#include "capture/capture_policy.hpp"
#include "foundation/executor.hpp"
#include "memory/evidence_delivery_state.hpp"
#include "memory/memory_storing.hpp"

namespace tarvik {

class ActivityEventRecordingGate {
public:
    virtual ~ActivityEventRecordingGate() = default;
    // Whether the event may be recorded now. Never throws; may block on its providers.
    virtual bool allowsRecording(const RawActivityEvent& event) = 0;
};

// The capture privacy rules applied to events: nothing while screen reading is off or paused,
// the screen is locked or secure entry is on (for the input source's actions, when they
// happened: the source never gets what is typed in secure entry); nothing of blocked
// applications, of blocked websites in browsers, or of private-browsing windows; session
// boundaries always.
class CaptureEligibilityEventGate final : public ActivityEventRecordingGate {
public:
    // Each provider blocks until it has its answer and may be called from any thread.
    CaptureEligibilityEventGate(std::function<ObservationCapturePolicy()> capturePolicy,
                                std::function<bool()> isScreenLocked, std::function<bool()> isSecureInputActive);

    bool allowsRecording(const RawActivityEvent& event) override;

private:
    std::function<ObservationCapturePolicy()> capturePolicy_;
    std::function<bool()> isScreenLocked_;
    std::function<bool()> isSecureInputActive_;
};

class ActivityEventRecorder;

// A subscriber's hold on the recorder's published events; ending it (or destroying it) removes
// the subscriber.
class RecordedEventSubscription {
public:
    RecordedEventSubscription() = default;
    RecordedEventSubscription(RecordedEventSubscription&&) noexcept = default;
    RecordedEventSubscription& operator=(RecordedEventSubscription&& other) noexcept;
    ~RecordedEventSubscription() { cancel(); }
    void cancel();

private:
    friend class ActivityEventRecorder;
    std::function<void()> remove_;
};

class ActivityEventRecorder {
public:
    using IDMaker = std::function<std::string()>;
    // The live capture generation, or none; blocks until answered, callable from any thread.
    using GenerationProvider = std::function<std::optional<EvidenceCaptureGeneration>()>;
    using Subscriber = std::function<void(const ActivityEvent&)>;

    // A stopped recorder draining `sources` in list order. `makeID` defaults to a fresh UUID text.
    ActivityEventRecorder(std::vector<std::shared_ptr<ActivityEventSource>> sources,
                          std::shared_ptr<ActivityEventRecordingGate> gate, std::shared_ptr<ActivityEventStoring> store,
                          IDMaker makeID, GenerationProvider deliveryGeneration);
    ~ActivityEventRecorder();
    ActivityEventRecorder(const ActivityEventRecorder&) = delete;
    ActivityEventRecorder& operator=(const ActivityEventRecorder&) = delete;

    // The description of the latest failed store; none after a successful one.
    std::optional<std::string> lastStoreError() const;

    // Starts every source in list order and drains each on the recorder's own queue, one event
    // at a time in the source's order. Does nothing when started; calls must not overlap.
    void start();
    // Stops every source in list order, records what they handed over until then (a source's
    // last events come as it stops), then removes every subscriber; nothing a source hands over
    // after this returns is recorded. A later start() runs again. Waits on the gate and the store,
    // so their providers must not wait for the calling thread.
    void stop();

    // Calls `subscriber`, on the recorder's queue, with every event stored from now on, in the
    // order stored; never with one whose store failed. The subscriber must not block: hand the
    // event on (post it to the main executor, for example).
    RecordedEventSubscription recordedEvents(Subscriber subscriber);
    size_t subscriberCount() const;

    // Takes one raw event through generation check, gate, masking, generation re-check, store
    // and publication, on the calling thread. Never throws.
    void record(const RawActivityEvent& raw);

    // Waits until every event handed over before this call has been recorded (tests, shutdown).
    void waitUntilDrained();

private:
    struct State;
    std::shared_ptr<State> state_;
    std::shared_ptr<SerialQueue> drain_;
};

}  // namespace tarvik
