#pragma once

// Stand-ins for the activity monitor's neighbours. Every call they receive is written, in
// order, to one shared step log, so a test can assert the order of one poll's steps. The
// blocking runner hands jobs to the test's ManualExecutor, and the loop timer fires when the
// test moves its manual clock, so a whole poll runs on the test's thread when it drains.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "activity/capture_loop_hooks.hpp"
#include "capture/capture_policy_delivery_rejection.hpp"
#include "capture/observation_providing.hpp"
#include "foundation/clock.hpp"
#include "foundation/executor.hpp"
#include "foundation/main_task.hpp"
#include "foundation/timer_service.hpp"

namespace tarvik::testing {

class StepLog {
public:
    void add(std::string step) {
        std::lock_guard lock(mutex_);
        if (enabled_) steps_.push_back(std::move(step));
    }
    // A benchmark keeps no log.
    void setEnabled(bool enabled) {
        std::lock_guard lock(mutex_);
        enabled_ = enabled;
    }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(steps_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> steps_;
    bool enabled_ = true;
};

// Fires timers when the test moves time on; each action runs in the test's thread.
class ManualLoopTimer final : public TimerService {
public:
    explicit ManualLoopTimer(std::shared_ptr<ManualClock> clock) : clock_(std::move(clock)) {}

    TimerID schedule(double seconds, std::function<void()> action) override {
        const TimerID id = nextID_++;
        timers_[id] = {clock_->seconds() + seconds, std::move(action)};
        return id;
    }
    bool cancel(TimerID id) override { return timers_.erase(id) > 0; }

    // Moves the clock on and runs every timer that came due, earliest first.
    void advance(double seconds) {
        clock_->advance(seconds);
        for (;;) {
            auto due = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it) {
                if (it->second.first <= clock_->seconds() && (due == timers_.end() || it->second.first < due->second.first)) due = it;
            }
            if (due == timers_.end()) return;
            auto action = std::move(due->second.second);
            timers_.erase(due);
            action();
        }
    }
    size_t waiting() const { return timers_.size(); }
    // Seconds from now until the earliest timer; none without one.
    std::optional<double> nextIn() const {
        std::optional<double> next;
        for (const auto& [id, timer] : timers_) {
            const double in = timer.first - clock_->seconds();
            if (!next || in < *next) next = in;
        }
        return next;
    }

private:
    std::shared_ptr<ManualClock> clock_;
    std::map<TimerID, std::pair<double, std::function<void()>>> timers_;
    TimerID nextID_ = 1;
};

inline BlockingWorkRunner runOn(MainExecutor& executor) {
    return [&executor](std::function<void()> job) { executor.post(std::move(job)); };
}

class FakeCaptureLoopViewModel final : public CaptureLoopViewModel {
public:
    explicit FakeCaptureLoopViewModel(std::shared_ptr<StepLog> log) : log_(std::move(log)) {
        state_.preferences.screenAwarenessConsented = true;
        state_.preferences.assistantHasWorked = true;
        snapshot_ = std::make_shared<CapturePolicySnapshot>(state_.preferences);
    }

    TarvikState& mutableState() { return state_; }
    // Changes the blocked applications the way the settings do: preferences, then snapshot.
    void blockApplication(std::string name) {
        state_.preferences.blockedApplications.push_back({.bundleIdentifier = std::nullopt, .displayName = std::move(name)});
        snapshot_->update(state_.preferences);
    }

    std::optional<std::string> generation = "gen-1";
    bool storeReady = true;
    std::optional<Date> demotionWindowStart;
    bool accessGranted = false;
    std::vector<std::string> reportedErrors;
    std::vector<CompanionScreenAvailability> recordedAvailabilities;
    std::vector<ObservationStatus> publishedStatuses;
    // Runs when the monitor asks whether capture may run (after logging).
    std::function<void()> onShouldCapture;

    const TarvikState& state() const override { return state_; }
    const ObservationStatus& observationStatus() const override { return status_; }
    void setObservationStatus(ObservationStatus status) override {
        static constexpr const char* names[] = {"connected", "waiting", "ownWindow", "paused",
                                                "checking", "locked", "permissionRequired"};
        log_->add(std::string("status: ") + names[status.value.index()]);
        publishedStatuses.push_back(status);
        status_ = std::move(status);
    }
    std::optional<std::string> evidenceDeliveryGeneration() const override {
        if (!storeReady || !generation || generation->empty()) return std::nullopt;
        return generation;
    }
    bool shouldCaptureObservations(Date at) override {
        log_->add("shouldCapture");
        if (onShouldCapture) onShouldCapture();
        if (!evidenceDeliveryGeneration() || screenReadingHold()) return false;
        const auto& pause = state_.preferences.observationPausedUntil;
        return !pause || *pause <= at;
    }
    std::optional<CompanionScreenAvailability> screenReadingHold() const override {
        if (!state_.preferences.screenAwarenessConsented) return CompanionScreenAvailability::setupIncomplete;
        if (!state_.preferences.assistantHasWorked) return CompanionScreenAvailability::noAssistantYet;
        return std::nullopt;
    }
    ObservationCapturePolicy observationCapturePolicy(Date at) override {
        log_->add("policy");
        snapshot_->update(state_.preferences);
        return snapshot_->policy(at);
    }
    std::shared_ptr<const CapturePolicySnapshot> capturePolicySnapshot() const override { return snapshot_; }
    void recordCaptureAvailability(CompanionScreenAvailability availability) override {
        log_->add("availability: " + std::string(rawValue(availability)));
        recordedAvailabilities.push_back(availability);
    }
    void reportBackgroundError(std::exception_ptr error) override {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& thrown) {
            reportedErrors.push_back(thrown.what());
        }
        log_->add("reportError");
    }
    std::optional<Date> displacedWorkWindowStart(Date) override {
        log_->add("demotionWindow");
        return demotionWindowStart;
    }
    void demoteDisplacedWork(const std::set<int64_t>&, Date) override { log_->add("demote"); }
    void retryCodexDiscoveryIfDue(Date, const std::function<Date()>&) override { log_->add("retryDiscovery"); }
    bool hasAccessibilityAccess() override {
        log_->add("hasAccess");
        return accessGranted;
    }
    void reconcileStoredObservationProvenance(std::stop_token) override { log_->add("reconcileProvenance"); }

private:
    std::shared_ptr<StepLog> log_;
    TarvikState state_;
    ObservationStatus status_ = ObservationStatus::checking();
    std::shared_ptr<CapturePolicySnapshot> snapshot_;
};

// One scripted answer of a read: captures, or a failure to throw.
using ScriptedRead = std::variant<std::vector<Observation>, std::exception_ptr>;

class ScriptedObserver final : public ObservationProviding {
public:
    explicit ScriptedObserver(std::shared_ptr<StepLog> log) : log_(std::move(log)) {}

    // Answers in order (by readCount); the last one repeats. Empty: no capture.
    std::vector<ScriptedRead> reads;
    // Runs inside the read, as a change made while the window is read.
    std::function<void()> duringRead;
    std::optional<CurrentScreenContext> context;
    std::optional<CompanionScreenAvailability> availability = CompanionScreenAvailability::ready;
    std::optional<CaptureTerminalOutcome> outcome;
    std::vector<std::string> forgotten;
    std::vector<ScreenObserverEvent> handled;
    std::vector<std::vector<Observation>> stored;
    size_t readCount = 0;

    std::vector<Observation> observations(const ObservationCapturePolicy&, Date, std::stop_token) override {
        log_->add("read");
        const size_t index = readCount++;
        if (duringRead) duringRead();
        if (reads.empty()) return {};
        const ScriptedRead& read = reads[std::min(index, reads.size() - 1)];
        if (const auto* failure = std::get_if<std::exception_ptr>(&read)) std::rethrow_exception(*failure);
        return std::get<std::vector<Observation>>(read);
    }
    void handle(ScreenObserverEvent event) override { handled.push_back(event); }
    bool consumeUnlockReturnBoundary() override { return false; }
    CompanionSessionState currentSessionState() override { return CompanionSessionState::active; }
    std::optional<CompanionScreenAvailability> currentCaptureAvailability() override {
        log_->add("observerAvailability");
        return availability;
    }
    std::optional<CompanionOtherAppRead> lastOtherAppRead() override { return std::nullopt; }
    std::optional<CurrentScreenContext> currentScreenContext() override {
        log_->add("screenContext");
        return context;
    }
    CompanionScreenCoverage currentCaptureCoverage() override { return CompanionScreenCoverage::complete; }
    std::vector<CaptureDiagnostic> captureDiagnostics(Date) override { return {}; }
    std::optional<CaptureTerminalOutcome> latestForegroundCaptureOutcome(std::string_view) override {
        log_->add("outcome");
        return outcome;
    }
    void didStore(const std::vector<Observation>& observations) override { didStore(observations, Date{}); }
    void didStore(const std::vector<Observation>& observations, Date) override {
        log_->add("didStore");
        stored.push_back(observations);
    }
    void didFailToStore(const std::vector<Observation>&, Date) override { log_->add("didFailToStore"); }
    void restoreStoredObservations(const std::vector<Observation>&) override { log_->add("restore"); }
    void clearStoredObservations(Date, Date) override {}
    void forgetTextHashes(std::string_view appName) override { forgotten.emplace_back(appName); }

private:
    std::shared_ptr<StepLog> log_;
};

class FakeCaptureLoopStore final : public CaptureLoopStoring {
public:
    explicit FakeCaptureLoopStore(std::shared_ptr<StepLog> log) : log_(std::move(log)) {}

    // Operations named here throw this error.
    std::map<std::string, std::exception_ptr> failures;
    std::vector<Observation> observations;
    std::vector<ActivityEvent> events;
    std::vector<ActivityDerivationChange> derivations;

    void activateEvidenceDeliveryGeneration(const std::optional<std::string>& generation) override {
        step("activate " + generation.value_or("none"));
    }
    void pruneHistory(Date, Date) override { step("prune"); }
    std::set<int64_t> observationActivityBuckets(Date, Date, int64_t) override {
        step("buckets");
        return {};
    }
    std::vector<Observation> latestObservationsByContext(int64_t) override {
        step("latestByContext");
        return {};
    }
    void storeObservations(const std::vector<Observation>& batch, const std::optional<std::string>&,
                           const ObservationMemoryStoring::CapturePolicyCheck& check) override {
        step("store " + std::to_string(batch.size()));
        if (!check()) throw CapturePolicyDeliveryRejection::changed();
        observations.insert(observations.end(), batch.begin(), batch.end());
    }
    void closeOpenActivityEpisodes(ActivityEpisodeBoundary, Date) override { step("closeOpenEpisodes"); }
    std::vector<ActivityEvent> activityEvents(Date from, Date through, int64_t) override {
        step("events");
        std::vector<ActivityEvent> found;
        for (const ActivityEvent& event : events) {
            if (event.timestamp >= from && event.timestamp <= through) found.push_back(event);
        }
        return found;
    }
    void applyActivityDerivation(const ActivityDerivationChange& change) override {
        step("derive");
        derivations.push_back(change);
    }

private:
    void step(const std::string& name) {
        log_->add(name);
        const std::string operation = name.substr(0, name.find(' '));
        if (const auto failure = failures.find(operation); failure != failures.end()) std::rethrow_exception(failure->second);
    }
    std::shared_ptr<StepLog> log_;
};

class FakeBackgroundWork final : public CaptureLoopBackgroundWork {
public:
    explicit FakeBackgroundWork(std::shared_ptr<StepLog> log) : log_(std::move(log)) {}

    std::vector<Observation> pending;
    std::vector<BackgroundWatchRuntimeItem> watches;
    int stops = 0;

    void startBackgroundSweep(const ObservationCapturePolicy&, Date, const std::optional<std::string>&) override {
        log_->add("sweep");
    }
    void cancelBackgroundSweep() override { log_->add("cancelSweep"); }
    std::vector<Observation> takePendingBackgroundObservations() override { return std::exchange(pending, {}); }
    void suspendWatchChecks() override { log_->add("suspendWatchChecks"); }
    void forgetBackgroundWindows() override { log_->add("forgetBackgroundWindows"); }
    std::vector<BackgroundWatchRuntimeItem> activeWatches() const override { return watches; }
    MainTask<void> handOver(Date, bool capturing) override {
        log_->add(capturing ? "handOver capturing" : "handOver idle");
        co_return;
    }
    void stop() override { ++stops; }

private:
    std::shared_ptr<StepLog> log_;
};

}  // namespace tarvik::testing
