#include "activity/activity_event_recorder.hpp"

#include <exception>
#include <map>
#include <mutex>
#include <utility>

#include "capture/blocked_domain.hpp"
#include "capture/capture_privacy.hpp"
#include "capture/frontmost_application_context.hpp"
#include "capture/observation_redaction.hpp"
#include "foundation/uuid.hpp"
#include "sources/observation_source_url_validator.hpp"

namespace tarvik {

namespace {

// The five kinds of the input source: typing, a shortcut, a submit, a click, a context click.
bool isInputAction(ActivityEventKind kind) {
    return kind >= ActivityEventKind::keyboardTextInput && kind <= ActivityEventKind::mouseContextMenu;
}

}  // namespace

CaptureEligibilityEventGate::CaptureEligibilityEventGate(std::function<ObservationCapturePolicy()> capturePolicy,
                                                         std::function<bool()> isScreenLocked,
                                                         std::function<bool()> isSecureInputActive)
    : capturePolicy_(std::move(capturePolicy)),
      isScreenLocked_(std::move(isScreenLocked)),
      isSecureInputActive_(std::move(isSecureInputActive)) {}

bool CaptureEligibilityEventGate::allowsRecording(const RawActivityEvent& event) {
    // Boundaries carry no content and let the segmenter close episodes while capture is off.
    if (isSessionBoundary(event.kind)) return true;
    const ObservationCapturePolicy policy = capturePolicy_();
    if (!policy.isEnabled) return false;
    if (isScreenLocked_()) return false;
    // An input action was judged as it happened: the input source never gets the keys typed in
    // secure entry. Asked now, secure entry would refuse the burst typed just before the person
    // clicked into a password field, whose event comes only with that click.
    if (!isInputAction(event.kind) && isSecureInputActive_()) return false;
    // The settings may have changed while the providers were asked.
    if (capturePolicy_().revision != policy.revision) return false;
    const FrontmostApplicationContext application{.processIdentifier = 0,
                                                  .processStartedAt = std::nullopt,
                                                  .appName = event.appName.value_or(""),
                                                  .bundleIdentifier = event.bundleIdentifier};
    if (policy.blocks(application)) return false;
    if (event.capturePolicyRevision && *event.capturePolicyRevision != policy.revision) return false;
    const bool carriesWindowContent =
        event.windowTitle || event.detail || event.sourceIdentity.windowIdentifier.has_value();
    if (BlockedDomain::isBrowser(event.bundleIdentifier) && !policy.blockedDomains.empty() && carriesWindowContent) {
        std::optional<std::string_view> address;
        if (event.documentURL) address = *event.documentURL;
        if (!BlockedDomain::permits(address, policy.blockedDomains)) return false;
    }
    if (event.windowTitle) return !CapturePrivacy::isPrivateBrowsingTitle(*event.windowTitle);
    return true;
}

RecordedEventSubscription& RecordedEventSubscription::operator=(RecordedEventSubscription&& other) noexcept {
    if (this != &other) {
        cancel();
        remove_ = std::move(other.remove_);
        other.remove_ = nullptr;
    }
    return *this;
}

void RecordedEventSubscription::cancel() {
    if (!remove_) return;
    auto remove = std::move(remove_);
    remove_ = nullptr;
    remove();
}

struct ActivityEventRecorder::State {
    std::vector<std::shared_ptr<ActivityEventSource>> sources;
    std::shared_ptr<ActivityEventRecordingGate> gate;
    std::shared_ptr<ActivityEventStoring> store;
    IDMaker makeID;
    GenerationProvider deliveryGeneration;

    // Guards the fields below; never held across a provider, the store or a subscriber.
    mutable std::mutex mutex;
    std::optional<std::string> lastStoreError;
    bool started = false;
    // Moves on at every stop, so events queued before it are dropped.
    uint64_t run = 0;
    std::map<uint64_t, Subscriber> subscribers;
    uint64_t nextSubscriberID = 0;

    std::optional<ActivityEvent> redactedEvent(const RawActivityEvent& raw) const;
    void record(const RawActivityEvent& raw);
    void recordChecked(const RawActivityEvent& raw);
    void publish(const ActivityEvent& event);
};

namespace {

// The masked text, or none when masking says the text must not be kept.
std::optional<std::string> masked(const std::string& text) {
    ObservationRedaction::Outcome outcome = ObservationRedaction::redact(text);
    if (outcome.dropReason) return std::nullopt;
    return std::move(outcome.text);
}

bool sameGeneration(const std::optional<EvidenceCaptureGeneration>& a, const std::optional<EvidenceCaptureGeneration>& b) {
    return a == b;
}

}  // namespace

std::optional<ActivityEvent> ActivityEventRecorder::State::redactedEvent(const RawActivityEvent& raw) const {
    std::optional<std::string> title;
    if (raw.windowTitle) {
        title = masked(*raw.windowTitle);
        if (!title) return std::nullopt;
    }
    std::optional<std::string> detail =
        raw.kind == ActivityEventKind::keyboardTextInput ? ActivityEvent::detailWithoutTypedText(raw.detail) : raw.detail;
    if (detail) {
        detail = masked(*detail);
        if (!detail) return std::nullopt;
    }
    std::optional<std::string> documentURL;
    if (raw.documentURL) {
        const std::optional<std::string> maskedURL = masked(*raw.documentURL);
        // An address that held anything worth masking is not trusted at all.
        if (!maskedURL || *maskedURL != *raw.documentURL) return std::nullopt;
        documentURL = ObservationSourceURLValidator::validate(*raw.documentURL);
    }
    // Only now, so dropped events use up no id.
    return ActivityEvent{.id = makeID(),
                         .timestamp = raw.timestamp,
                         .kind = raw.kind,
                         .bundleIdentifier = raw.bundleIdentifier,
                         .appName = raw.appName,
                         .windowTitle = std::move(title),
                         .detail = std::move(detail),
                         .sourceIdentity = raw.sourceIdentity,
                         .documentURL = std::move(documentURL)};
}

void ActivityEventRecorder::State::record(const RawActivityEvent& raw) {
    // A provider that fails counts as a refusal: the event is dropped like any other.
    try {
        recordChecked(raw);
    } catch (...) {
    }
}

void ActivityEventRecorder::State::recordChecked(const RawActivityEvent& raw) {
    const std::optional<EvidenceCaptureGeneration> generation = deliveryGeneration();
    if (generation && raw.timestamp < generation->liveSince) return;
    if (!gate->allowsRecording(raw)) return;
    std::optional<ActivityEvent> event = redactedEvent(raw);
    if (!event) return;
    // The generation may have been replaced while the event was checked.
    const std::optional<EvidenceCaptureGeneration> current = deliveryGeneration();
    if (!sameGeneration(generation, current)) return;
    std::optional<std::string> token;
    if (current) token = current->token;
    try {
        store->storeActivityEvents({*event}, token);
    } catch (const std::exception& error) {
        std::lock_guard lock(mutex);
        lastStoreError = error.what();
        return;
    } catch (...) {
        std::lock_guard lock(mutex);
        lastStoreError = "unknown error";
        return;
    }
    {
        std::lock_guard lock(mutex);
        lastStoreError.reset();
    }
    publish(*event);
}

void ActivityEventRecorder::State::publish(const ActivityEvent& event) {
    std::vector<Subscriber> receivers;
    {
        std::lock_guard lock(mutex);
        for (const auto& [id, subscriber] : subscribers) receivers.push_back(subscriber);
    }
    for (const Subscriber& subscriber : receivers) {
        try {
            subscriber(event);
        } catch (...) {
            // One failing subscriber must not keep the event from the others.
        }
    }
}

ActivityEventRecorder::ActivityEventRecorder(std::vector<std::shared_ptr<ActivityEventSource>> sources,
                                             std::shared_ptr<ActivityEventRecordingGate> gate,
                                             std::shared_ptr<ActivityEventStoring> store, IDMaker makeID,
                                             GenerationProvider deliveryGeneration)
    : state_(std::make_shared<State>()), drain_(std::make_shared<SerialQueue>()) {
    state_->sources = std::move(sources);
    state_->gate = std::move(gate);
    state_->store = std::move(store);
    state_->makeID = makeID ? std::move(makeID) : IDMaker([] { return Uuid::random().text(); });
    state_->deliveryGeneration = std::move(deliveryGeneration);
}

ActivityEventRecorder::~ActivityEventRecorder() {
    std::lock_guard lock(state_->mutex);
    ++state_->run;
}

std::optional<std::string> ActivityEventRecorder::lastStoreError() const {
    std::lock_guard lock(state_->mutex);
    return state_->lastStoreError;
}

void ActivityEventRecorder::start() {
    uint64_t run = 0;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->started) return;
        state_->started = true;
        run = state_->run;
    }
    const std::weak_ptr<State> weakState = state_;
    const std::weak_ptr<SerialQueue> weakDrain = drain_;
    // Each source is listened to before it starts: the focused-window source reports the window
    // in front as it starts, from its own thread, and tells that window only once.
    for (const std::shared_ptr<ActivityEventSource>& source : state_->sources) {
        source->events([weakState, weakDrain, run](RawActivityEvent raw) {
            const std::shared_ptr<SerialQueue> drain = weakDrain.lock();
            if (!drain) return;
            drain->post([weakState, run, raw = std::move(raw)] {
                const std::shared_ptr<State> state = weakState.lock();
                if (!state) return;
                {
                    std::lock_guard lock(state->mutex);
                    if (state->run != run) return;
                }
                state->record(raw);
            });
        });
        source->start();
    }
}

void ActivityEventRecorder::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->started = false;
    }
    // A source hands over what it still holds as it stops (the input source its open typing
    // burst, the last thing typed before a quit): that is recorded before the recorder lets go.
    for (const std::shared_ptr<ActivityEventSource>& source : state_->sources) source->stop();
    waitUntilDrained();
    std::lock_guard lock(state_->mutex);
    ++state_->run;
    state_->subscribers.clear();
}

RecordedEventSubscription ActivityEventRecorder::recordedEvents(Subscriber subscriber) {
    uint64_t id = 0;
    {
        std::lock_guard lock(state_->mutex);
        id = state_->nextSubscriberID++;
        state_->subscribers.emplace(id, std::move(subscriber));
    }
    RecordedEventSubscription subscription;
    subscription.remove_ = [weakState = std::weak_ptr<State>(state_), id] {
        if (const std::shared_ptr<State> state = weakState.lock()) {
            std::lock_guard lock(state->mutex);
            state->subscribers.erase(id);
        }
    };
    return subscription;
}

size_t ActivityEventRecorder::subscriberCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->subscribers.size();
}

void ActivityEventRecorder::record(const RawActivityEvent& raw) { state_->record(raw); }

void ActivityEventRecorder::waitUntilDrained() {
    drain_->sync([] {});
}

}  // namespace tarvik
