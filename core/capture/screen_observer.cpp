#include "capture/screen_observer.hpp"

#include <algorithm>
#include <stdexcept>

#include "capture/accessibility_content_readers.hpp"
#include "capture/blocked_domain.hpp"
#include "capture/observation_text.hpp"
#include "foundation/text.hpp"
#include "foundation/uuid.hpp"

namespace tarvik {

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) { return text::caseFolded(a) == text::caseFolded(b); }

std::string lowercasedKey(std::string_view bundleIdentifier) { return text::lowercased(bundleIdentifier); }

}  // namespace

std::shared_ptr<ScreenObserver> ScreenObserver::make(ScreenObserverProviders providers, ScreenObserverOptions options) {
    if (!providers.permission || !providers.secureInput || !providers.screenLockState ||
        !providers.frontmostApplicationProvider || !providers.contentReader || !providers.runningApplicationsProvider ||
        !providers.backgroundContentReader) {
        throw std::invalid_argument("the screen observer needs every provider");
    }
    return std::shared_ptr<ScreenObserver>(new ScreenObserver(std::move(providers), std::move(options)));
}

std::shared_ptr<ScreenObserver> ScreenObserver::makeWithReaders(
    std::shared_ptr<AccessibilityPermissionProviding> permission, std::shared_ptr<SecureInputDetecting> secureInput,
    std::shared_ptr<ScreenLockStateProviding> screenLockState,
    std::shared_ptr<FrontmostApplicationProviding> frontmostApplicationProvider,
    std::shared_ptr<RunningApplicationsProviding> runningApplicationsProvider, AccessibilityTreeClientFactory makeClient,
    std::optional<std::string> excludedBundleIdentifier, std::function<ObservationCapturePolicy(Date)> currentCapturePolicy,
    std::shared_ptr<TimerService> timers) {
    if (!timers) throw std::invalid_argument("the screen observer needs a timer service");
    auto contentReader = std::make_shared<NativeAccessibilityContentReader>(
        ScreenObserverDefaults::foregroundTimeout, ScreenObserverDefaults::foregroundLimits, makeClient, timers);
    // One memory of the windows read: a window read in front and then left behind is not walked
    // again while its application announces no change.
    auto backgroundContentReader = std::make_shared<NativeBackgroundAccessibilityContentReader>(
        ScreenObserverDefaults::backgroundLimits, ScreenObserverDefaults::backgroundMessagingTimeout, makeClient,
        contentReader->keptContents());
    ScreenObserverProviders providers{
        .permission = std::move(permission),
        .secureInput = std::move(secureInput),
        .screenLockState = std::move(screenLockState),
        .frontmostApplicationProvider = std::move(frontmostApplicationProvider),
        .contentReader = std::move(contentReader),
        .runningApplicationsProvider = std::move(runningApplicationsProvider),
        .backgroundContentReader = std::move(backgroundContentReader),
    };
    ScreenObserverOptions options;
    options.backgroundApplicationTimeout = ScreenObserverDefaults::backgroundApplicationTimeout;
    options.excludedBundleIdentifier = std::move(excludedBundleIdentifier);
    options.currentCapturePolicy = std::move(currentCapturePolicy);
    options.timers = std::move(timers);
    return make(std::move(providers), std::move(options));
}

ScreenObserver::ScreenObserver(ScreenObserverProviders providers, ScreenObserverOptions options)
    : providers_(std::move(providers)),
      options_(std::move(options)),
      backgroundReads_(options_.maximumConcurrentBackgroundReads) {
    options_.backgroundApplicationTimeout = std::max(0.1, options_.backgroundApplicationTimeout);
    if (!options_.makeID) options_.makeID = [] { return Uuid::random().text(); };
    if (options_.captureSessionIdentifier.empty()) options_.captureSessionIdentifier = Uuid::random().text();
    if (!options_.clock) options_.clock = std::make_shared<SystemWallClock>();
    if (!options_.timers) options_.timers = std::make_shared<SystemTimerService>();
}

bool ScreenObserver::isExcluded(const std::optional<std::string>& bundleIdentifier) const {
    return options_.excludedBundleIdentifier && bundleIdentifier &&
           equalIgnoringCase(*options_.excludedBundleIdentifier, *bundleIdentifier);
}

CaptureDiagnosticIdentity ScreenObserver::identity(const FrontmostApplicationContext& context,
                                                   std::optional<std::string> windowIdentifier) const {
    return CaptureDiagnosticIdentity{
        .sessionIdentifier = options_.captureSessionIdentifier,
        .processIdentifier = context.processIdentifier,
        .processStartedAt = context.processStartedAt,
        .bundleIdentifier = context.bundleIdentifier,
        .windowIdentifier = std::move(windowIdentifier),
    };
}

bool ScreenObserver::refreshLockState() {
    const std::optional<bool> locked = providers_.screenLockState->currentLockState();
    std::lock_guard lock(mutex_);
    if (locked) setLockState(*locked);
    return state_.isScreenLocked;
}

void ScreenObserver::setLockState(bool locked) {
    state_.isSessionStateKnown = true;
    if (locked) {
        state_.captureDiagnosticBuffer.records.clear();
        state_.pendingDiagnosticIdentityByObservationID.clear();
        state_.latestForegroundOutcome.reset();
    }
    if (locked == state_.isScreenLocked) return;
    state_.isScreenLocked = locked;
    state_.latestCaptureAvailability =
        locked ? CompanionScreenAvailability::locked : CompanionScreenAvailability::temporarilyUnavailable;
    ++state_.captureGeneration;
    state_.latestScreenContext.reset();
}

void ScreenObserver::invalidate() {
    state_.latestCaptureAvailability = CompanionScreenAvailability::temporarilyUnavailable;
    state_.latestCaptureCoverage = CompanionScreenCoverage::unavailable;
    ++state_.captureGeneration;
    state_.latestScreenContext.reset();
}

void ScreenObserver::handle(ScreenObserverEvent event) {
    switch (event) {
        case ScreenObserverEvent::activeApplicationChanged:
        case ScreenObserverEvent::capturePolicyChanged:
        case ScreenObserverEvent::screenParametersChanged:
        case ScreenObserverEvent::activeSpaceChanged: {
            std::lock_guard lock(mutex_);
            invalidate();
            return;
        }
        case ScreenObserverEvent::screenLocked: {
            const std::optional<bool> probed = providers_.screenLockState->currentLockState();
            std::lock_guard lock(mutex_);
            setLockState(probed != false);
            return;
        }
        case ScreenObserverEvent::screenUnlocked: {
            bool wasLocked = false;
            {
                std::lock_guard lock(mutex_);
                wasLocked = state_.isScreenLocked;
            }
            const std::optional<bool> probed = providers_.screenLockState->currentLockState();
            std::lock_guard lock(mutex_);
            const bool locked = probed == true;
            setLockState(locked);
            if (wasLocked && !locked) state_.hasPendingUnlockReturnBoundary = true;
            return;
        }
        case ScreenObserverEvent::didWake: {
            const std::optional<bool> probed = providers_.screenLockState->currentLockState();
            std::lock_guard lock(mutex_);
            if (probed) setLockState(*probed);
            return;
        }
    }
}

bool ScreenObserver::consumeUnlockReturnBoundary() {
    std::lock_guard lock(mutex_);
    return std::exchange(state_.hasPendingUnlockReturnBoundary, false);
}

CompanionSessionState ScreenObserver::currentSessionState() {
    std::lock_guard lock(mutex_);
    if (!state_.isSessionStateKnown) return CompanionSessionState::unknown;
    return state_.isScreenLocked ? CompanionSessionState::locked : CompanionSessionState::active;
}

std::optional<CompanionScreenAvailability> ScreenObserver::currentCaptureAvailability() {
    std::lock_guard lock(mutex_);
    return state_.latestCaptureAvailability;
}

std::optional<CompanionOtherAppRead> ScreenObserver::lastOtherAppRead() {
    std::lock_guard lock(mutex_);
    return state_.latestOtherAppRead;
}

std::optional<CurrentScreenContext> ScreenObserver::currentScreenContext() {
    std::optional<uint64_t> currentRevision;
    if (options_.currentCapturePolicy) currentRevision = options_.currentCapturePolicy(currentTime()).revision;
    std::lock_guard lock(mutex_);
    if (state_.latestScreenContextRevision && currentRevision && *currentRevision != *state_.latestScreenContextRevision) {
        ++state_.captureGeneration;
        state_.latestScreenContext.reset();
    }
    return state_.latestScreenContext;
}

CompanionScreenCoverage ScreenObserver::currentCaptureCoverage() {
    std::lock_guard lock(mutex_);
    return state_.latestCaptureCoverage;
}

std::vector<CaptureDiagnostic> ScreenObserver::captureDiagnostics(Date now) {
    std::lock_guard lock(mutex_);
    return state_.captureDiagnosticBuffer.values(now);
}

std::optional<CaptureTerminalOutcome> ScreenObserver::latestForegroundCaptureOutcome(std::string_view appName) {
    const std::string key = ObservationText::normalize(appName);
    std::lock_guard lock(mutex_);
    if (!state_.latestForegroundOutcome || state_.latestForegroundOutcome->appName != key) return std::nullopt;
    return state_.latestForegroundOutcome->outcome;
}

void ScreenObserver::didStore(const std::vector<Observation>& observations) {
    if (observations.empty()) return didStore(observations, currentTime());
    Date latest = observations.front().timestamp;
    for (const Observation& observation : observations) latest = std::max(latest, observation.timestamp);
    didStore(observations, latest);
}

void ScreenObserver::didStore(const std::vector<Observation>& observations, Date at) {
    std::lock_guard lock(mutex_);
    for (const Observation& observation : observations) {
        const auto pending = state_.pendingTextHashesByObservationID.find(observation.id);
        if (pending == state_.pendingTextHashesByObservationID.end()) continue;
        const PendingTextHash hash = pending->second;
        state_.pendingTextHashesByObservationID.erase(pending);
        if (const auto identity = state_.pendingDiagnosticIdentityByObservationID.find(observation.id);
            identity != state_.pendingDiagnosticIdentityByObservationID.end()) {
            state_.captureDiagnosticBuffer.record(identity->second, CaptureDiagnosticStage::persistence,
                                                  CaptureTerminalOutcome::stored, at, std::nullopt,
                                                  CaptureRetryResult::notAttempted);
            state_.pendingDiagnosticIdentityByObservationID.erase(identity);
        }
        rememberStoredHash(hash.hash, hash.context, observation.appName, observation.timestamp);
        if (observation.source == "accessibility-background") {
            rememberStoredHash(hash.hash, ObservationText::contextKey(observation.appName, observation.windowName),
                               observation.appName, observation.timestamp);
        }
    }
}

void ScreenObserver::didFailToStore(const std::vector<Observation>& observations, Date at) {
    std::lock_guard lock(mutex_);
    bool foregroundFailed = false;
    bool backgroundFailed = false;
    for (const Observation& observation : observations) {
        state_.pendingTextHashesByObservationID.erase(observation.id);
        const auto identity = state_.pendingDiagnosticIdentityByObservationID.find(observation.id);
        if (identity == state_.pendingDiagnosticIdentityByObservationID.end()) continue;
        state_.captureDiagnosticBuffer.record(identity->second, CaptureDiagnosticStage::persistence,
                                              CaptureTerminalOutcome::persistenceFailed, at, std::nullopt,
                                              CaptureRetryResult::notAttempted);
        state_.pendingDiagnosticIdentityByObservationID.erase(identity);
        (observation.source == "accessibility-background" ? backgroundFailed : foregroundFailed) = true;
    }
    if (foregroundFailed) {
        state_.latestCaptureCoverage = CompanionScreenCoverage::unavailable;
    } else if (backgroundFailed && state_.latestCaptureCoverage != CompanionScreenCoverage::unavailable) {
        state_.latestCaptureCoverage = CompanionScreenCoverage::partial;
    }
}

void ScreenObserver::restoreStoredObservations(const std::vector<Observation>& observations) {
    std::lock_guard lock(mutex_);
    for (const Observation& observation : observations) {
        if (!FoldedWindowRead::carriesContent(observation.text, observation.windowName, observation.appName)) continue;
        const std::string key = ObservationText::contextKey(observation.appName, observation.windowName);
        if (state_.lastTextHashByContext.contains(key)) continue;
        const int64_t hash =
            ObservationText::normalizedHash(observation.text, "\x1e" + observation.sourceMetadata.fingerprint()).hash;
        rememberStoredHash(hash, key, observation.appName, observation.timestamp);
    }
}

void ScreenObserver::clearStoredObservations(Date from, Date through) {
    std::lock_guard lock(mutex_);
    const auto inRange = [&](Date time) { return time >= from && time <= through; };
    std::erase_if(state_.lastTextHashByContext, [&](const auto& entry) { return inRange(entry.second.timestamp); });
    std::erase_if(state_.textHashContextOrder, [&](const std::string& key) { return !state_.lastTextHashByContext.contains(key); });
    std::erase_if(state_.pendingTextHashesByObservationID, [&](const auto& entry) { return inRange(entry.second.timestamp); });
    dropPendingIdentitiesWithoutHash();
    state_.captureDiagnosticBuffer.clear(from, through);
}

void ScreenObserver::forgetTextHashes(std::string_view appName) {
    const std::string name = ObservationText::normalize(appName);
    std::lock_guard lock(mutex_);
    std::erase_if(state_.lastTextHashByContext, [&](const auto& entry) { return entry.second.appName == name; });
    std::erase_if(state_.textHashContextOrder, [&](const std::string& key) { return !state_.lastTextHashByContext.contains(key); });
}

void ScreenObserver::rememberStoredHash(int64_t hash, const std::string& context, std::string_view appName, Date timestamp) {
    if (!state_.lastTextHashByContext.contains(context)) state_.textHashContextOrder.push_back(context);
    state_.lastTextHashByContext[context] = StoredTextHash{hash, timestamp, ObservationText::normalize(appName)};
    while (state_.textHashContextOrder.size() > maximumRememberedContexts) {
        state_.lastTextHashByContext.erase(state_.textHashContextOrder.front());
        state_.textHashContextOrder.pop_front();
    }
}

void ScreenObserver::dropPendingIdentitiesWithoutHash() {
    std::erase_if(state_.pendingDiagnosticIdentityByObservationID, [&](const auto& entry) {
        return !state_.pendingTextHashesByObservationID.contains(entry.first);
    });
}

void ScreenObserver::holdDiagnostics(const CaptureDiagnosticIdentity& identity, Date at) {
    state_.captureDiagnosticBuffer.enterPrivacyHold(identity, at);
    std::erase_if(state_.pendingDiagnosticIdentityByObservationID, [&](const auto& entry) {
        return CaptureDiagnosticBuffer::identifiesSameSource(entry.second, identity);
    });
}

void ScreenObserver::enterPrivacyHold(const std::optional<CaptureDiagnosticIdentity>& identity, Date at,
                                      bool affectsForeground) {
    if (identity) {
        holdDiagnostics(*identity, at);
    } else {
        state_.captureDiagnosticBuffer.enterPrivacyHold(std::nullopt, at);
        state_.pendingDiagnosticIdentityByObservationID.clear();
    }
    if (affectsForeground) {
        state_.latestForegroundOutcome.reset();
        state_.latestCaptureCoverage = CompanionScreenCoverage::unavailable;
    }
}

bool ScreenObserver::isStructurallyUnreadable(const FrontmostApplicationContext& context, Date now) {
    if (!context.bundleIdentifier) return false;
    const std::string key = lowercasedKey(*context.bundleIdentifier);
    const auto memo = state_.structuralFailureByBundleIdentifier.find(key);
    if (memo == state_.structuralFailureByBundleIdentifier.end()) return false;
    if (memo->second.processIdentifier == context.processIdentifier && memo->second.expiresAt > now) return true;
    state_.structuralFailureByBundleIdentifier.erase(memo);
    std::erase(state_.structuralFailureOrder, key);
    return false;
}

void ScreenObserver::rememberStructuralFailure(const FrontmostApplicationContext& context, Date now) {
    if (!context.bundleIdentifier) return;
    const std::string key = lowercasedKey(*context.bundleIdentifier);
    if (!state_.structuralFailureByBundleIdentifier.contains(key)) state_.structuralFailureOrder.push_back(key);
    state_.structuralFailureByBundleIdentifier[key] = {context.processIdentifier, now.addingSeconds(structuralMemoDuration)};
    while (state_.structuralFailureOrder.size() > maximumStructuralMemos) {
        state_.structuralFailureByBundleIdentifier.erase(state_.structuralFailureOrder.front());
        state_.structuralFailureOrder.pop_front();
    }
}

BrowserDomainCapturePolicy ScreenObserver::browserDomainPolicy(const FrontmostApplicationContext& context,
                                                               const ObservationCapturePolicy& policy) const {
    BrowserDomainCapturePolicy domainPolicy;
    if (BlockedDomain::isBrowser(context.bundleIdentifier)) domainPolicy.blockedDomains = policy.blockedDomains;
    if (options_.currentCapturePolicy) {
        domainPolicy.isCurrent = [source = options_.currentCapturePolicy, clock = options_.clock,
                                  revision = policy.revision] { return source(clock->now()).revision == revision; };
    }
    return domainPolicy;
}

void ScreenObserver::validateRetryEligibility(const FrontmostApplicationContext& context,
                                              const ObservationCapturePolicy& policy, uint64_t generation, Date at) {
    using Failure = CaptureRetryGateFailure::Case;
    const auto fail = [](Failure failure) { throw CaptureRetryGateFailure(failure); };
    const auto generationMoved = [&] {
        std::lock_guard lock(mutex_);
        return state_.captureGeneration != generation;
    };
    if (refreshLockState()) fail(Failure::screenLocked);
    if (generationMoved()) fail(Failure::contextChanged);
    if (providers_.secureInput->isSecureInputActive()) fail(Failure::privacyHold);
    if (!providers_.permission->hasAccessibilityAccess()) fail(Failure::permissionDenied);
    FrontmostApplicationContext frontmost;
    try {
        frontmost = providers_.frontmostApplicationProvider->frontmostApplication();
    } catch (...) {
        fail(Failure::contextChanged);
    }
    if (frontmost.processIdentifier != context.processIdentifier || frontmost.processStartedAt != context.processStartedAt ||
        frontmost.bundleIdentifier != context.bundleIdentifier) {
        fail(Failure::contextChanged);
    }
    if (isExcluded(frontmost.bundleIdentifier)) fail(Failure::privacyHold);
    const ObservationCapturePolicy inForce = options_.currentCapturePolicy ? options_.currentCapturePolicy(at) : policy;
    if (!inForce.isEnabled) fail(Failure::captureDisabled);
    if (inForce.blocks(frontmost)) fail(Failure::privacyHold);
    if (inForce.revision != policy.revision) fail(Failure::contextChanged);
    if (generationMoved()) fail(Failure::contextChanged);
}

std::vector<Observation> ScreenObserver::handleCaptureGateFailure(CaptureRetryGateFailure::Case failure,
                                                                  const FrontmostApplicationContext& context, Date at) {
    using Failure = CaptureRetryGateFailure::Case;
    state_.latestScreenContext.reset();
    const auto clearHeldRecords = [&] {
        state_.latestCaptureCoverage = CompanionScreenCoverage::unavailable;
        state_.captureDiagnosticBuffer.records.clear();
        state_.pendingDiagnosticIdentityByObservationID.clear();
        state_.latestForegroundOutcome.reset();
    };
    switch (failure) {
        case Failure::screenLocked:
            state_.latestCaptureAvailability = CompanionScreenAvailability::locked;
            clearHeldRecords();
            throw ScreenObserverError::screenLocked();
        case Failure::privacyHold:
            state_.latestCaptureAvailability = CompanionScreenAvailability::privacyHold;
            enterPrivacyHold(identity(context), at, true);
            return {};
        case Failure::permissionDenied:
            state_.latestCaptureAvailability = CompanionScreenAvailability::permissionRequired;
            state_.latestCaptureCoverage = CompanionScreenCoverage::unavailable;
            throw ScreenObserverError::accessibilityPermissionDenied();
        case Failure::contextChanged:
            state_.latestCaptureAvailability = CompanionScreenAvailability::temporarilyUnavailable;
            state_.latestCaptureCoverage = CompanionScreenCoverage::unavailable;
            return {};
        case Failure::captureDisabled:
            state_.latestCaptureAvailability = CompanionScreenAvailability::paused;
            clearHeldRecords();
            return {};
    }
    return {};
}

}  // namespace tarvik
