#include "analytics/analytics_client.hpp"

#include <algorithm>

#include "analytics/analytics_wire_policy.hpp"
#include "foundation/log.hpp"

namespace tarvik {

namespace {
constexpr std::string_view analyticsCategory = "analytics";
}  // namespace

AnalyticsClient::AnalyticsClient(Configuration configuration, Dependencies dependencies)
    : configuration_(std::move(configuration)),
      dependencies_(std::move(dependencies)),
      worker_(std::make_unique<WorkerPool>(1)) {
    configuration_.queueLimit = std::max<size_t>(configuration_.queueLimit, 1);
    configuration_.batchSize = std::clamp<size_t>(configuration_.batchSize, 1, configuration_.queueLimit);
    doorbell_->client = this;
}

AnalyticsClient::~AnalyticsClient() {
    stop_.request_stop();
    {
        std::lock_guard lock(doorbell_->mutex);
        doorbell_->client = nullptr;
    }
    {
        std::lock_guard lock(mutex_);
        if (timer_) dependencies_.timers->cancel(*timer_);
        timer_.reset();
    }
    // A flush handed over before the stop runs now and sees it.
    worker_.reset();
}

void AnalyticsClient::capture(std::string_view name, const AnalyticsWireProperties& properties) {
    AnalyticsWireProperties merged = configuration_.standardProperties;
    for (const auto& [key, value] : properties) merged[key] = value;
    const std::optional<AnalyticsWireProperties> kept =
        AnalyticsWirePolicy::outgoing(name, merged, AnalyticsEvent::propertyNamesByEvent());
    if (!kept) return;
    Json event = {{"event", std::string(name)},
                  {"distinct_id", anonymousID()},
                  {"timestamp", formatIso8601(dependencies_.now ? dependencies_.now() : Date{})},
                  {"properties", Json(*kept)}};
    std::lock_guard lock(mutex_);
    if (queue_.size() >= configuration_.queueLimit) {
        // The newest events matter most: the oldest goes.
        queue_.pop_front();
        ++dropped_;
    }
    queue_.push_back({nextSequence_++, std::move(event)});
    scheduleFlush(queue_.size() >= configuration_.batchSize ? 0 : configuration_.flushDelay);
}

std::string AnalyticsClient::anonymousID() {
    std::lock_guard lock(mutex_);
    if (anonymousID_) return *anonymousID_;
    std::optional<std::string> stored = dependencies_.settings ? dependencies_.settings->data(anonymousIDKey) : std::nullopt;
    if (!stored || !Uuid::parse(*stored)) {
        stored = Uuid::random().text();
        if (dependencies_.settings) dependencies_.settings->setData(anonymousIDKey, *stored);
    }
    anonymousID_ = stored;
    return *anonymousID_;
}

void AnalyticsClient::reset() {
    const std::string fresh = Uuid::random().text();
    std::lock_guard lock(mutex_);
    anonymousID_ = fresh;
    if (dependencies_.settings) dependencies_.settings->setData(anonymousIDKey, fresh);
}

size_t AnalyticsClient::queuedCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void AnalyticsClient::scheduleFlush(double seconds) {
    if (posting_ || stop_.stop_requested()) return;
    // While the host is failing the pause before the next try wins over a full batch.
    if (backoff_ > 0) seconds = std::max(seconds, backoff_);
    if (timer_) {
        // A batch that filled up goes sooner than the first event's wait.
        if (seconds >= timerDelay_ || !dependencies_.timers->cancel(*timer_)) return;
        timer_.reset();
    }
    timerDelay_ = seconds;
    timer_ = dependencies_.timers->schedule(seconds, [doorbell = doorbell_] {
        std::lock_guard lock(doorbell->mutex);
        if (doorbell->client) doorbell->client->timerFired();
    });
}

void AnalyticsClient::timerFired() {
    std::lock_guard lock(mutex_);
    timer_.reset();
    if (stop_.stop_requested()) return;
    posting_ = true;
    worker_->submit([this] { flush(); });
}

void AnalyticsClient::flush() {
    std::vector<Queued> batch;
    {
        std::lock_guard lock(mutex_);
        for (size_t index = 0; index < queue_.size() && index < configuration_.batchSize; ++index) batch.push_back(queue_[index]);
    }
    bool delivered = false;
    bool refused = false;
    if (!batch.empty() && !stop_.stop_requested()) {
        Json events = Json::array();
        for (const Queued& queued : batch) events.push_back(queued.event);
        HttpRequest request;
        request.method = "POST";
        request.url = configuration_.host + "/batch/";
        request.headers = {{"Content-Type", "application/json"}};
        request.body = dumpJson(Json{{"api_key", configuration_.token}, {"batch", std::move(events)}});
        request.timeout = configuration_.requestTimeout;
        request.maximumResponseBytes = 64 * 1024;
        try {
            const HttpResponse response = dependencies_.session->send(std::move(request), stop_.get_token());
            delivered = response.status >= 200 && response.status < 300;
            // A batch the host refuses as such would be refused again: it goes. Overload and
            // failures of the host's own are tried again.
            refused = !delivered && response.status >= 400 && response.status < 500 && response.status != 429;
            if (!delivered) {
                log(appSubsystem, analyticsCategory, LogLevel::notice, "Analytics batch answered with status {}",
                    {response.status});
            }
        } catch (const std::exception& error) {
            log(appSubsystem, analyticsCategory, LogLevel::notice, "Analytics batch not sent: {}", {error.what()});
        }
    }
    std::lock_guard lock(mutex_);
    posting_ = false;
    if (delivered || refused) {
        // Events dropped for room while the post ran are no longer at the front: remove by number.
        const uint64_t last = batch.empty() ? 0 : batch.back().sequence;
        while (!queue_.empty() && queue_.front().sequence <= last) queue_.pop_front();
        backoff_ = 0;
    } else if (!batch.empty()) {
        backoff_ = backoff_ == 0 ? configuration_.firstBackoff : std::min(backoff_ * 2, configuration_.maximumBackoff);
    }
    if (!queue_.empty()) scheduleFlush(queue_.size() >= configuration_.batchSize ? 0 : configuration_.flushDelay);
}

void ProductAnalyticsSink::record(const AnalyticsEvent& event) {
    client_->capture(rawValue(event.kind()), event.wireProperties());
}

}  // namespace tarvik
