#pragma once

// The capture engine as one object: it owns the platform providers, the source of the capture
// settings and everything remembered between polls (stored text hashes, availability,
// coverage, the lock state, diagnostics, privacy holds, unreadable applications, unfolding).
// Two flows run on it, the foreground capture and the background sweep, next to events, status
// queries and storage feedback. Its state sits behind one mutex that is never held while a
// provider is asked; whatever a flow decided before asking a provider it decides again after,
// and a capture generation that every invalidating event advances tells a flow that its read
// went stale.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "capture/accessibility_tree_accessing.hpp"
#include "capture/accessibility_tree_traversal.hpp"
#include "capture/capture_providers.hpp"
#include "capture/folded_window_read.hpp"
#include "capture/observation_providing.hpp"
#include "foundation/clock.hpp"
#include "foundation/timer_service.hpp"
#include "foundation/worker_pool.hpp"

namespace tarvik {

// Why a read may not be repeated, or a read's result kept, after a wait.
class CaptureRetryGateFailure : public Error {
public:
    enum class Case { screenLocked, privacyHold, permissionDenied, contextChanged, captureDisabled };
    explicit CaptureRetryGateFailure(Case kind) : Error("capture gate closed"), kind_(kind) {}
    Case kind() const { return kind_; }

private:
    Case kind_;
};

struct ScreenObserverProviders {
    std::shared_ptr<AccessibilityPermissionProviding> permission;
    std::shared_ptr<SecureInputDetecting> secureInput;
    std::shared_ptr<ScreenLockStateProviding> screenLockState;
    std::shared_ptr<FrontmostApplicationProviding> frontmostApplicationProvider;
    std::shared_ptr<AccessibilityContentReading> contentReader;
    std::shared_ptr<RunningApplicationsProviding> runningApplicationsProvider;
    std::shared_ptr<BackgroundAccessibilityContentReading> backgroundContentReader;
};

struct ScreenObserverOptions {
    // Time allowed to read one application in the sweep; at least 0.1 s.
    double backgroundApplicationTimeout = 2.0;
    // The application's own identifier; its windows are never read. Compared ignoring case.
    std::optional<std::string> excludedBundleIdentifier;
    // Maker of observation ids, callable from any thread; a new random UUID by default.
    std::function<std::string()> makeID;
    // Names this run of the engine in every diagnostic; a new random UUID by default.
    std::string captureSessionIdentifier;
    // The capture settings in force at a time, callable from any thread and for as long as a
    // read the observer started may run (an abandoned read outlives its call). Absent: the
    // policy handed to a read counts as current throughout.
    std::function<ObservationCapturePolicy(Date)> currentCapturePolicy;
    // The current time where no caller gives one. The system clock by default.
    std::shared_ptr<WallClock> clock;
    // Bounds each application's read in the sweep. A service of the observer's own (on
    // CLOCK_BOOTTIME) by default; the application passes its one shared service.
    std::shared_ptr<TimerService> timers;
    // Reads the sweep runs at once; the rest queue, and each gets its own time limit when its
    // read starts.
    size_t maximumConcurrentBackgroundReads = 4;
};

// The reading limits the application runs with.
namespace ScreenObserverDefaults {
inline constexpr double foregroundTimeout = 4.0;
inline constexpr AccessibilityReadLimits foregroundLimits{5000, 50000, 50};
inline constexpr AccessibilityReadLimits backgroundLimits{5000, 50000, 50};
inline constexpr float backgroundMessagingTimeout = 1.5F;
inline constexpr double backgroundApplicationTimeout = 2.0;
}  // namespace ScreenObserverDefaults

class ScreenObserver final : public ObservationProviding,
                             public BackgroundObservationProviding,
                             public std::enable_shared_from_this<ScreenObserver> {
public:
    static constexpr size_t maximumRememberedContexts = 500;
    static constexpr size_t maximumPendingHashes = 500;
    static constexpr size_t maximumStructuralMemos = 64;
    static constexpr double structuralMemoDuration = 3600;

    // The observer over the given providers. Every provider must be present.
    static std::shared_ptr<ScreenObserver> make(ScreenObserverProviders providers, ScreenObserverOptions options = {});

    // The observer the application runs: the two readers built over `makeClient` with the
    // application's limits, the probes as given, every time limit on `timers`.
    static std::shared_ptr<ScreenObserver> makeWithReaders(
        std::shared_ptr<AccessibilityPermissionProviding> permission, std::shared_ptr<SecureInputDetecting> secureInput,
        std::shared_ptr<ScreenLockStateProviding> screenLockState,
        std::shared_ptr<FrontmostApplicationProviding> frontmostApplicationProvider,
        std::shared_ptr<RunningApplicationsProviding> runningApplicationsProvider, AccessibilityTreeClientFactory makeClient,
        std::optional<std::string> excludedBundleIdentifier,
        std::function<ObservationCapturePolicy(Date)> currentCapturePolicy, std::shared_ptr<TimerService> timers);

    ScreenObserver(const ScreenObserver&) = delete;
    ScreenObserver& operator=(const ScreenObserver&) = delete;

    bool hasAccessibilityAccess() { return providers_.permission->hasAccessibilityAccess(); }
    bool requestAccessibilityAccess() { return providers_.permission->requestAccessibilityAccess(); }

    std::vector<Observation> observations(const ObservationCapturePolicy& policy, Date now, std::stop_token stop) override;
    void handle(ScreenObserverEvent event) override;
    bool consumeUnlockReturnBoundary() override;
    CompanionSessionState currentSessionState() override;
    std::optional<CompanionScreenAvailability> currentCaptureAvailability() override;
    std::optional<CompanionOtherAppRead> lastOtherAppRead() override;
    std::optional<CurrentScreenContext> currentScreenContext() override;
    CompanionScreenCoverage currentCaptureCoverage() override;
    std::vector<CaptureDiagnostic> captureDiagnostics(Date now) override;
    std::optional<CaptureTerminalOutcome> latestForegroundCaptureOutcome(std::string_view appName) override;
    void didStore(const std::vector<Observation>& observations) override;
    void didStore(const std::vector<Observation>& observations, Date at) override;
    void didFailToStore(const std::vector<Observation>& observations, Date at) override;
    void restoreStoredObservations(const std::vector<Observation>& observations) override;
    void clearStoredObservations(Date from, Date through) override;
    void forgetTextHashes(std::string_view appName) override;

    BackgroundObservationBatch backgroundObservations(const ObservationCapturePolicy& policy, Date now,
                                                      std::stop_token stop) override;
    void didStoreBackground(const std::vector<Observation>& observations) override { didStore(observations); }
    void didStoreBackground(const std::vector<Observation>& observations, Date at) override { didStore(observations, at); }

private:
    struct StoredTextHash {
        int64_t hash = 0;
        Date timestamp;
        // Normalised.
        std::string appName;
    };
    struct PendingTextHash {
        std::string context;
        int64_t hash = 0;
        Date timestamp;
    };
    struct StructuralAccessibilityMemo {
        int32_t processIdentifier = 0;
        Date expiresAt;
    };
    struct ForegroundOutcome {
        std::string appName;  // normalised
        CaptureTerminalOutcome outcome = CaptureTerminalOutcome::noWindow;
    };
    // The foreground window's last read that could be kept, with what masking, the source checks
    // and the text key made of it. Those steps read nothing but the read and its application, so
    // an equal read of the same application gets the same result without running them again; the
    // steps that read the observer's state or the settings run at every poll.
    struct MaskedForegroundRead {
        FrontmostApplicationContext application;
        // As read.
        AccessibilityWindowContent content;
        std::string windowName;
        std::string text;
        ObservationSourceMetadata metadata;
        std::optional<CaptureContext> captureContext;
        bool isEmpty = false;
        int64_t hash = 0;
        std::string contextKey;
    };
    // Everything the observer remembers; touched only with `mutex_` held.
    struct State {
        bool isScreenLocked = false;
        bool isSessionStateKnown = false;
        uint64_t captureGeneration = 0;
        bool hasPendingUnlockReturnBoundary = false;
        std::unordered_map<std::string, StoredTextHash> lastTextHashByContext;
        std::deque<std::string> textHashContextOrder;
        std::map<std::string, PendingTextHash> pendingTextHashesByObservationID;
        std::map<std::string, CaptureDiagnosticIdentity> pendingDiagnosticIdentityByObservationID;
        CaptureDiagnosticBuffer captureDiagnosticBuffer;
        CompanionScreenCoverage latestCaptureCoverage = CompanionScreenCoverage::unavailable;
        std::optional<ForegroundOutcome> latestForegroundOutcome;
        CompanionScreenAvailability latestCaptureAvailability = CompanionScreenAvailability::temporarilyUnavailable;
        std::optional<CompanionOtherAppRead> latestOtherAppRead;
        std::optional<CurrentScreenContext> latestScreenContext;
        std::optional<uint64_t> latestScreenContextRevision;
        std::unordered_map<std::string, StructuralAccessibilityMemo> structuralFailureByBundleIdentifier;
        std::deque<std::string> structuralFailureOrder;
        UnfoldBookkeeping unfolding;
        // Where the next sweep starts its queue of reads, so that when reads run long the
        // applications left over are not always the same ones.
        size_t backgroundQueueStart = 0;
        std::shared_ptr<const MaskedForegroundRead> lastMaskedForegroundRead;
    };
    class ForegroundCapture;
    class BackgroundSweep;

    ScreenObserver(ScreenObserverProviders providers, ScreenObserverOptions options);

    Date currentTime() const { return options_.clock->now(); }
    bool isExcluded(const std::optional<std::string>& bundleIdentifier) const;
    CaptureDiagnosticIdentity identity(const FrontmostApplicationContext& context,
                                       std::optional<std::string> windowIdentifier = std::nullopt) const;

    // Asks the lock probe; when it answers, applies the answer. Answers whether the screen now
    // counts as locked.
    bool refreshLockState();

    // The following run with `mutex_` held.
    void setLockState(bool locked);
    void invalidate();
    void enterPrivacyHold(const std::optional<CaptureDiagnosticIdentity>& identity, Date at, bool affectsForeground);
    void holdDiagnostics(const CaptureDiagnosticIdentity& identity, Date at);
    void dropPendingIdentitiesWithoutHash();
    void rememberStoredHash(int64_t hash, const std::string& context, std::string_view appName, Date timestamp);
    bool isStructurallyUnreadable(const FrontmostApplicationContext& context, Date now);
    void rememberStructuralFailure(const FrontmostApplicationContext& context, Date now);
    std::vector<Observation> handleCaptureGateFailure(CaptureRetryGateFailure::Case failure,
                                                      const FrontmostApplicationContext& context, Date at);

    // The page-address policy of a read of `context` started under `policy`.
    BrowserDomainCapturePolicy browserDomainPolicy(const FrontmostApplicationContext& context,
                                                   const ObservationCapturePolicy& policy) const;
    // Throws CaptureRetryGateFailure at the first gate that no longer holds.
    void validateRetryEligibility(const FrontmostApplicationContext& context, const ObservationCapturePolicy& policy,
                                  uint64_t generation, Date at);

    ScreenObserverProviders providers_;
    ScreenObserverOptions options_;
    std::mutex mutex_;
    State state_;
    // Last, so that destruction waits for running reads before anything else goes.
    WorkerPool backgroundReads_;
};

}  // namespace tarvik
