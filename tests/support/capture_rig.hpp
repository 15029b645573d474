#pragma once

// A screen observer over scripted probes and readers, a manual clock and a capture-policy source
// the test controls, for the capture engine's tests.

#include <memory>
#include <mutex>

#include "capture/screen_observer.hpp"
#include "foundation/clock.hpp"
#include "support/fake_capture_providers.hpp"
#include "support/manual_timer_service.hpp"

namespace tarvik::testing {

class CaptureRig {
public:
    explicit CaptureRig(bool withPolicySource = true, size_t concurrentBackgroundReads = 4) {
        ScreenObserverOptions options;
        options.excludedBundleIdentifier = "com.vostrand.tarvik";
        options.makeID = [this] { return "obs-" + std::to_string(++ids_); };
        options.captureSessionIdentifier = "session";
        options.clock = clock;
        options.timers = timers;
        options.maximumConcurrentBackgroundReads = concurrentBackgroundReads;
        if (withPolicySource) options.currentCapturePolicy = [this](Date) { return policy(); };
        observer = ScreenObserver::make(
            ScreenObserverProviders{permission, secureInput, lockState, frontmost, reader, running, background},
            std::move(options));
    }

    // The policy in force as the snapshot would answer it.
    ObservationCapturePolicy policy() const {
        std::lock_guard lock(mutex_);
        return policy_;
    }
    // Changes the policy in force; a change of settings moves the revision.
    void changePolicy(const std::function<void(ObservationCapturePolicy&)>& edit, bool newRevision = true) {
        std::lock_guard lock(mutex_);
        edit(policy_);
        if (newRevision) ++policy_.revision;
    }

    std::vector<Observation> capture(Date now) { return observer->observations(policy(), now, {}); }
    std::vector<Observation> capture() { return capture(clock->now()); }

    static FrontmostApplicationContext app(int32_t processIdentifier, std::string name,
                                           std::optional<std::string> bundleIdentifier, std::optional<Date> startedAt = Date{500}) {
        return FrontmostApplicationContext{processIdentifier, startedAt, std::move(name), std::move(bundleIdentifier)};
    }

    static AccessibilityWindowContent window(std::string title, std::string text, std::optional<std::string> identifier = "w1") {
        AccessibilityWindowContent content;
        content.windowIdentifier = std::move(identifier);
        content.windowName = std::move(title);
        content.text = std::move(text);
        content.readStatistics = AccessibilityReadStatistics{.visitedNodeCount = 3, .nodeLimit = 5000,
                                                             .capturedCharacterCount = 10, .characterLimit = 50000,
                                                             .depthLimit = 50, .reachedNodeLimit = false,
                                                             .reachedCharacterLimit = false, .reachedDepthLimit = false,
                                                             .skippedSubtreeCount = 0, .failureSummary = {}};
        return content;
    }

    std::shared_ptr<FakeAccessibilityPermission> permission = std::make_shared<FakeAccessibilityPermission>();
    std::shared_ptr<FakeSecureInput> secureInput = std::make_shared<FakeSecureInput>();
    std::shared_ptr<FakeScreenLockState> lockState = std::make_shared<FakeScreenLockState>();
    std::shared_ptr<FakeFrontmostApplication> frontmost = std::make_shared<FakeFrontmostApplication>();
    std::shared_ptr<FakeRunningApplications> running = std::make_shared<FakeRunningApplications>();
    std::shared_ptr<ScriptedContentReader> reader = std::make_shared<ScriptedContentReader>();
    std::shared_ptr<ScriptedBackgroundReader> background = std::make_shared<ScriptedBackgroundReader>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1'700'000'000});
    std::shared_ptr<ManualTimerService> timers = std::make_shared<ManualTimerService>();
    std::shared_ptr<ScreenObserver> observer;

private:
    mutable std::mutex mutex_;
    ObservationCapturePolicy policy_;
    std::atomic<int> ids_ = 0;
};

}  // namespace tarvik::testing
