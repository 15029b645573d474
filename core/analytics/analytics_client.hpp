#pragma once

// The product-analytics client: every event passes the outgoing filter first (what the filter
// drops never queues), waits in a small bounded queue and leaves in batches, posted as JSON to the
// configured host's capture endpoint by one worker. A host that does not answer is retried with
// growing pauses; meanwhile the queue keeps only its newest events, so an unreachable host costs
// at most the queue's bound and never memory without end. Capturing never waits on the network.
// The anonymous id is kept in the settings file and replaced by a reset.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "analytics/analytics_event.hpp"
#include "analytics/settings_storing.hpp"
#include "foundation/http.hpp"
#include "foundation/timer_service.hpp"
#include "foundation/worker_pool.hpp"

namespace tarvik {

class AnalyticsClient {
public:
    struct Configuration {
        std::string token;
        // The host's origin ("https://analytics.example"); batches go to its "/batch/".
        std::string host;
        // The client's standard properties, sent with every event.
        AnalyticsWireProperties standardProperties;
        size_t queueLimit = 500;
        size_t batchSize = 50;
        // How long the first event waits for others to share its batch.
        double flushDelay = 10;
        // The first pause after a failed post; it doubles up to maximumBackoff.
        double firstBackoff = 2;
        double maximumBackoff = 300;
        // One post's time limit.
        double requestTimeout = 15;
    };
    struct Dependencies {
        std::shared_ptr<HttpSession> session;
        std::shared_ptr<TimerService> timers;
        std::shared_ptr<SettingsStoring> settings;
        std::function<Date()> now;
    };

    // The settings key of the anonymous id.
    static constexpr std::string_view anonymousIDKey = "TarvikAnalyticsAnonymousID";

    AnalyticsClient(Configuration configuration, Dependencies dependencies);
    // Stops the pending post and joins the worker; what still waits is not sent.
    ~AnalyticsClient();
    AnalyticsClient(const AnalyticsClient&) = delete;
    AnalyticsClient& operator=(const AnalyticsClient&) = delete;

    // Filters the event and queues it; any thread, never blocks on the network. An event the
    // filter drops is gone.
    void capture(std::string_view name, const AnalyticsWireProperties& properties);
    // The anonymous id, made and stored on first use.
    std::string anonymousID();
    // A new anonymous id, as after the person's full reset; what waits is sent under the old one.
    void reset();

    // Events dropped because the queue was full.
    uint64_t droppedCount() const { return dropped_; }
    size_t queuedCount() const;

private:
    struct Queued {
        uint64_t sequence;
        Json event;
    };
    // The timer's way back in: the destructor cuts it, waiting for an action under way.
    struct Doorbell {
        std::mutex mutex;
        AnalyticsClient* client = nullptr;
    };
    // Arms the flush timer unless one is armed or a post is under way. Holds mutex_.
    void scheduleFlush(double seconds);
    void timerFired();
    void flush();

    Configuration configuration_;
    Dependencies dependencies_;
    mutable std::mutex mutex_;
    std::deque<Queued> queue_;
    uint64_t nextSequence_ = 1;
    std::optional<std::string> anonymousID_;
    std::optional<TimerService::TimerID> timer_;
    double timerDelay_ = 0;
    bool posting_ = false;
    double backoff_ = 0;
    std::atomic<uint64_t> dropped_ = 0;
    std::stop_source stop_;
    std::shared_ptr<Doorbell> doorbell_ = std::make_shared<Doorbell>();
    // Last: joined first, before what its jobs touch goes.
    std::unique_ptr<WorkerPool> worker_;
};

// The view model's analytics receiver over the client.
class ProductAnalyticsSink final : public AnalyticsSink {
public:
    explicit ProductAnalyticsSink(std::shared_ptr<AnalyticsClient> client) : client_(std::move(client)) {}
    void record(const AnalyticsEvent& event) override;

private:
    std::shared_ptr<AnalyticsClient> client_;
};

}  // namespace tarvik
