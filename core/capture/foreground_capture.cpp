// The foreground capture: one read of the frontmost window, with every privacy rule applied in
// a fixed order before the read and again after it, secrets masked, folded trees recognised and
// unchanged text dropped. Every way out leaves the observer's status consistent.

#include <algorithm>
#include <optional>

#include "capture/capture_privacy.hpp"
#include "capture/capture_provenance.hpp"
#include "capture/observation_redaction.hpp"
#include "capture/observation_text.hpp"
#include "capture/screen_observer.hpp"
#include "foundation/text.hpp"

namespace tarvik {

namespace {

using Availability = CompanionScreenAvailability;
using Coverage = CompanionScreenCoverage;
using Outcome = CaptureTerminalOutcome;
using Stage = CaptureDiagnosticStage;

struct ErrorEffects {
    Availability availability;
    Outcome outcome;
};

// What a read error leaves as availability and outcome.
ErrorEffects effectsOf(const ScreenObserverError& error) {
    using Case = ScreenObserverError::Case;
    switch (error.kind()) {
        case Case::accessibilityPermissionDenied: return {Availability::permissionRequired, Outcome::readFailed};
        case Case::screenLocked: return {Availability::locked, Outcome::readFailed};
        case Case::frontmostApplicationUnavailable:
        case Case::noAccessibleWindow: return {Availability::noReadableWindow, Outcome::noWindow};
        case Case::accessibilityAppUnresponsive: return {Availability::noReadableWindow, Outcome::timedOut};
        case Case::accessibilityElementInvalidated: return {Availability::temporarilyUnavailable, Outcome::readFailed};
        case Case::accessibilityUnsupported: return {Availability::noReadableWindow, Outcome::unsupportedOperation};
        case Case::accessibilityInvalidData: return {Availability::noReadableWindow, Outcome::readFailed};
        case Case::accessibilityTimedOut: return {Availability::temporarilyUnavailable, Outcome::timedOut};
        case Case::accessibilityReadFailed: return {Availability::temporarilyUnavailable, Outcome::readFailed};
    }
    return {Availability::temporarilyUnavailable, Outcome::readFailed};
}

bool isPartial(const AccessibilityWindowContent& content) {
    return content.readStatistics && content.readStatistics->isPartial();
}

}  // namespace

class ScreenObserver::ForegroundCapture {
public:
    ForegroundCapture(ScreenObserver& observer, const ObservationCapturePolicy& policy, Date now, std::stop_token stop)
        : o_(observer), s_(observer.state_), policy_(policy), now_(now), stop_(stop) {}

    std::vector<Observation> run() {
        if (policyRevisionMoved() || paused()) return {};
        checkLock();
        if (!findFrontmostApplication()) return {};
        if (const auto refused = gatesBeforeRead()) return *refused;
        std::optional<AccessibilityWindowContent> content;
        try {
            content = read();
        } catch (...) {
            return readFailed(std::current_exception());
        }
        if (const auto refused = gatesAfterRead()) return *refused;
        return keep(std::move(*content));
    }

private:
    using Failure = CaptureRetryGateFailure::Case;
    using MaskedForegroundRead = ScreenObserver::MaskedForegroundRead;

    // Applies an exit's effects and, once the frontmost application is known, the exit step,
    // in one hold of the lock.
    template <class Effects>
    void exit(Effects effects) {
        std::lock_guard lock(o_.mutex_);
        effects();
        exitStep();
    }

    void exitStep() {
        if (!hasContext_ || o_.isExcluded(context_.bundleIdentifier)) return;
        if (s_.captureGeneration == generation_) {
            s_.latestOtherAppRead = CompanionOtherAppRead{s_.latestCaptureAvailability, now_};
        }
    }

    void refuse(Availability availability, std::optional<Coverage> coverage = std::nullopt) {
        s_.latestScreenContext.reset();
        s_.latestCaptureAvailability = availability;
        if (coverage) s_.latestCaptureCoverage = *coverage;
    }

    // A privacy refusal: nothing of the source is kept, its diagnostics are held.
    void hold(std::optional<CaptureDiagnosticIdentity> identity) {
        refuse(Availability::privacyHold);
        o_.enterPrivacyHold(identity, now_, true);
    }

    void record(std::optional<CaptureDiagnosticIdentity> identity, Stage stage, Outcome outcome,
                const std::optional<AccessibilityReadStatistics>& statistics, CaptureRetryResult retry) {
        s_.captureDiagnosticBuffer.record(identity, stage, outcome, now_, statistics, retry);
    }

    void setOutcome(Outcome outcome) {
        s_.latestForegroundOutcome = ForegroundOutcome{ObservationText::normalize(context_.appName), outcome};
    }

    CaptureDiagnosticIdentity withoutWindow() const { return o_.identity(context_); }
    CaptureDiagnosticIdentity withWindow(const AccessibilityWindowContent& content) const {
        return o_.identity(context_, content.windowIdentifier);
    }

    std::optional<ObservationCapturePolicy> policyInForce() const {
        if (!o_.options_.currentCapturePolicy) return std::nullopt;
        return o_.options_.currentCapturePolicy(now_);
    }

    bool policyRevisionMoved() {
        const auto inForce = policyInForce();
        if (!inForce || inForce->revision == policy_.revision) return false;
        std::lock_guard lock(o_.mutex_);
        ++s_.captureGeneration;
        refuse(Availability::temporarilyUnavailable);
        return true;
    }

    bool paused() {
        if (policy_.isEnabled) return false;
        std::lock_guard lock(o_.mutex_);
        refuse(Availability::paused, Coverage::unavailable);
        s_.captureDiagnosticBuffer.records.clear();
        s_.pendingDiagnosticIdentityByObservationID.clear();
        s_.latestForegroundOutcome.reset();
        return true;
    }

    // Throws when the screen is locked, whatever the probe said; then takes the generation.
    void checkLock() {
        const std::optional<bool> locked = o_.providers_.screenLockState->currentLockState();
        std::lock_guard lock(o_.mutex_);
        if (locked) o_.setLockState(*locked);
        if (s_.isScreenLocked) {
            refuse(Availability::locked, Coverage::unavailable);
            throw ScreenObserverError::screenLocked();
        }
        generation_ = s_.captureGeneration;
    }

    bool findFrontmostApplication() {
        try {
            context_ = o_.providers_.frontmostApplicationProvider->frontmostApplication();
        } catch (const ScreenObserverError& error) {
            if (error.kind() != ScreenObserverError::Case::frontmostApplicationUnavailable) throw;
            exit([&] {
                refuse(Availability::noReadableWindow, Coverage::unavailable);
                record(std::nullopt, Stage::reader, Outcome::noWindow, std::nullopt, CaptureRetryResult::notAttempted);
            });
            return false;
        }
        hasContext_ = true;
        return true;
    }

    std::optional<std::vector<Observation>> gatesBeforeRead() {
        if (!o_.providers_.permission->hasAccessibilityAccess()) {
            exit([&] { refuse(Availability::permissionRequired, Coverage::unavailable); });
            throw ScreenObserverError::accessibilityPermissionDenied();
        }
        if (o_.isExcluded(context_.bundleIdentifier)) {
            exit([&] { refuse(Availability::ownWindow, Coverage::unavailable); });
            return std::vector<Observation>{};
        }
        if (o_.providers_.secureInput->isSecureInputActive()) {
            exit([&] { hold(std::nullopt); });
            return std::vector<Observation>{};
        }
        if (policy_.blocks(context_)) {
            exit([&] { hold(withoutWindow()); });
            return std::vector<Observation>{};
        }
        std::lock_guard lock(o_.mutex_);
        if (o_.isStructurallyUnreadable(context_, now_)) {
            refuse(Availability::noReadableWindow, Coverage::unavailable);
            record(withoutWindow(), Stage::reader, Outcome::unsupportedOperation, std::nullopt,
                   CaptureRetryResult::notAttempted);
            setOutcome(Outcome::unsupportedOperation);
            exitStep();
            return std::vector<Observation>{};
        }
        return std::nullopt;
    }

    AccessibilityWindowContent read() {
        const std::weak_ptr<ScreenObserver> weak = o_.weak_from_this();
        const auto beforeRetry = [weak, context = context_, policy = policy_, generation = generation_, now = now_] {
            const std::shared_ptr<ScreenObserver> observer = weak.lock();
            if (!observer) throw CaptureRetryGateFailure(CaptureRetryGateFailure::Case::contextChanged);
            observer->validateRetryEligibility(context, policy, generation, now);
        };
        AccessibilityWindowContent content = o_.providers_.contentReader->readContent(
            context_.processIdentifier, o_.browserDomainPolicy(context_, policy_), beforeRetry, stop_);
        // A window that stopped answering holds the read up to its limit: the capture is dated when
        // its text was read, never before the poll began.
        readAt_ = std::max(now_, o_.options_.clock->now());
        return content;
    }

    std::vector<Observation> gateFailure(Failure failure) {
        std::lock_guard lock(o_.mutex_);
        try {
            std::vector<Observation> result = o_.handleCaptureGateFailure(failure, context_, now_);
            exitStep();
            return result;
        } catch (...) {
            exitStep();
            throw;
        }
    }

    // Re-checks every gate after a wait; answers the exit when one no longer holds.
    std::optional<std::vector<Observation>> eligibilityAfterWait() {
        try {
            o_.validateRetryEligibility(context_, policy_, generation_, now_);
        } catch (const CaptureRetryGateFailure& failure) {
            return gateFailure(failure.kind());
        }
        return std::nullopt;
    }

    // Whether a read failure with permission gone becomes the permission exit (it throws then).
    void throwWhenPermissionLost() {
        if (o_.providers_.permission->hasAccessibilityAccess()) return;
        exit([&] { refuse(Availability::permissionRequired); });
        throw ScreenObserverError::accessibilityPermissionDenied();
    }

    void recordReadError(Availability availability, Outcome outcome, CaptureRetryResult retry) {
        exit([&] {
            refuse(availability, Coverage::unavailable);
            record(withoutWindow(), Stage::reader, outcome, std::nullopt, retry);
            setOutcome(outcome);
        });
    }

    std::vector<Observation> readFailed(std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const CaptureCancelled&) {
            throw;
        } catch (const BrowserDomainRejection&) {
            exit([&] { hold(std::nullopt); });
            return {};
        } catch (const CaptureRetryGateFailure& failure) {
            return gateFailure(failure.kind());
        } catch (const AccessibilityRetriedReadError& retried) {
            if (auto refused = eligibilityAfterWait()) return *refused;
            const ErrorEffects effects = effectsOf(retried.error());
            recordReadError(effects.availability, effects.outcome, CaptureRetryResult::failed);
            throw retried.error();
        } catch (const ScreenObserverError& failure) {
            if (auto refused = eligibilityAfterWait()) return *refused;
            if (failure.kind() == ScreenObserverError::Case::noAccessibleWindow) {
                recordReadError(Availability::noReadableWindow, Outcome::noWindow, CaptureRetryResult::notAttempted);
                return {};
            }
            throwWhenPermissionLost();
            if (failure.kind() == ScreenObserverError::Case::accessibilityUnsupported ||
                failure.kind() == ScreenObserverError::Case::accessibilityInvalidData) {
                std::lock_guard lock(o_.mutex_);
                o_.rememberStructuralFailure(context_, now_);
            }
            const ErrorEffects effects = effectsOf(failure);
            recordReadError(effects.availability, effects.outcome, CaptureRetryResult::notAttempted);
            throw failure;
        } catch (const std::exception& foreign) {
            if (auto refused = eligibilityAfterWait()) return *refused;
            throwWhenPermissionLost();
            recordReadError(Availability::temporarilyUnavailable, Outcome::readFailed, CaptureRetryResult::notAttempted);
            throw ScreenObserverError::accessibilityReadFailed(foreign.what());
        }
    }

    bool generationMoved() {
        std::lock_guard lock(o_.mutex_);
        return s_.captureGeneration != generation_;
    }

    std::optional<std::vector<Observation>> gatesAfterRead() {
        const std::optional<bool> locked = o_.providers_.screenLockState->currentLockState();
        {
            std::lock_guard lock(o_.mutex_);
            if (locked) o_.setLockState(*locked);
            if (s_.isScreenLocked) {
                refuse(Availability::locked, Coverage::unavailable);
                exitStep();
                throw ScreenObserverError::screenLocked();
            }
            if (s_.captureGeneration != generation_) {
                exitStep();
                return std::vector<Observation>{};
            }
        }
        if (o_.providers_.secureInput->isSecureInputActive()) {
            exit([&] { hold(withoutWindow()); });
            return std::vector<Observation>{};
        }
        if (!o_.providers_.permission->hasAccessibilityAccess()) {
            exit([&] { refuse(Availability::permissionRequired, Coverage::unavailable); });
            throw ScreenObserverError::accessibilityPermissionDenied();
        }
        std::optional<FrontmostApplicationContext> frontmost;
        try {
            frontmost = o_.providers_.frontmostApplicationProvider->frontmostApplication();
        } catch (...) {
        }
        if (!frontmost || frontmost->processIdentifier != context_.processIdentifier ||
            frontmost->processStartedAt != context_.processStartedAt ||
            frontmost->bundleIdentifier != context_.bundleIdentifier) {
            exit([&] { refuse(Availability::temporarilyUnavailable); });
            return std::vector<Observation>{};
        }
        const std::optional<ObservationCapturePolicy> inForce = policyInForce();
        if (inForce && !inForce->isEnabled) {
            exit([&] { refuse(Availability::paused, Coverage::unavailable); });
            return std::vector<Observation>{};
        }
        if ((inForce ? *inForce : policy_).blocks(context_)) {
            exit([&] { hold(withoutWindow()); });
            return std::vector<Observation>{};
        }
        const std::optional<ObservationCapturePolicy> again = policyInForce();
        if (generationMoved() || (again && again->revision != policy_.revision)) {
            exit([] {});
            return std::vector<Observation>{};
        }
        return std::nullopt;
    }

    std::vector<Observation> keep(AccessibilityWindowContent content) {
        if (const std::shared_ptr<const MaskedForegroundRead> masked = maskedBefore(content)) {
            return keepAgain(content, *masked);
        }
        if (CapturePrivacy::isPrivateBrowsingTitle(content.windowName)) {
            exit([&] { hold(withoutWindow()); });
            return {};
        }
        const ObservationRedaction::Outcome title = ObservationRedaction::redact(content.windowName);
        if (title.dropReason) {
            exit([&] { hold(withoutWindow()); });
            return {};
        }

        // A view of the read's own text where it is ASCII, as a window's text mostly is: trimmed
        // in place, it is not copied. Read only before the content moves into `remember`.
        std::string repaired;
        const std::string_view trimmed = text::trimmingWhiteSpaceAndNewlines(content.text, repaired);
        const bool firstRead = rememberFirstRead();
        const bool carriesContent = FoldedWindowRead::carriesContent(trimmed, title.text, context_.appName);
        if (!carriesContent) return folded(content);
        if (firstRead) {
            if (auto refused = switchOnFirstRead()) return *refused;
        }

        ObservationRedaction::Outcome body = ObservationRedaction::redact(trimmed);
        if (body.dropReason) {
            exit([&] { hold(withoutWindow()); });
            return {};
        }
        std::optional<ObservationSourceMetadata> metadata =
            CaptureProvenance::safeSourceMetadata(context_, content, body.text, trimmed);
        if (!metadata) {
            exit([&] { refuse(Availability::privacyHold); });
            return {};
        }
        // The read is kept with its masked text, and no longer needed apart from it.
        const std::shared_ptr<const MaskedForegroundRead> masked =
            remember(std::move(content), title.text, std::move(body.text), std::move(*metadata));
        return commit(masked->content, *masked);
    }

    // The masked result of an earlier read equal to `content`, of the same application.
    std::shared_ptr<const MaskedForegroundRead> maskedBefore(const AccessibilityWindowContent& content) {
        std::shared_ptr<const MaskedForegroundRead> last;
        {
            std::lock_guard lock(o_.mutex_);
            last = s_.lastMaskedForegroundRead;
        }
        if (!last || last->application != context_ || last->content != content) return nullptr;
        return last;
    }

    // What `keep` does with a read that masking, the source checks and the folded-tree check
    // passed before: the steps that read the observer's state.
    std::vector<Observation> keepAgain(const AccessibilityWindowContent& content, const MaskedForegroundRead& masked) {
        if (rememberFirstRead()) {
            if (auto refused = switchOnFirstRead()) return *refused;
        }
        return commit(content, masked);
    }

    bool rememberFirstRead() {
        std::lock_guard lock(o_.mutex_);
        return s_.unfolding.rememberFirstRead(context_);
    }

    std::optional<std::vector<Observation>> switchOnFirstRead() {
        o_.providers_.contentReader->enableManualAccessibility(context_.processIdentifier);
        return eligibilityAfterWait();
    }

    std::shared_ptr<const MaskedForegroundRead> remember(AccessibilityWindowContent content, std::string windowName,
                                                         std::string text, ObservationSourceMetadata metadata) {
        auto masked = std::make_shared<MaskedForegroundRead>();
        if (content.captureContext) masked->captureContext = content.captureContext->preservingRanges(content.text, text);
        // Hashed with its source after it.
        const ObservationText::NormalizedHash key = ObservationText::normalizedHash(text, "\x1e" + metadata.fingerprint());
        masked->isEmpty = key.isEmpty;
        masked->hash = key.hash;
        masked->contextKey = ObservationText::contextKey(context_.appName, windowName);
        masked->application = context_;
        masked->content = std::move(content);
        masked->windowName = std::move(windowName);
        masked->text = std::move(text);
        masked->metadata = std::move(metadata);
        std::lock_guard lock(o_.mutex_);
        s_.lastMaskedForegroundRead = masked;
        return masked;
    }

    std::vector<Observation> folded(const AccessibilityWindowContent& content) {
        bool attempt = false;
        {
            std::lock_guard lock(o_.mutex_);
            attempt = s_.unfolding.shouldAttemptUnfold(context_, now_);
        }
        CaptureRetryResult retry = unfolded_.value_or(CaptureRetryResult::suppressed);
        if (attempt) {
            retry = o_.providers_.contentReader->enableManualAccessibility(context_.processIdentifier)
                        ? CaptureRetryResult::succeeded
                        : CaptureRetryResult::failed;
        }
        if (auto refused = eligibilityAfterWait()) return *refused;
        // An accepted switch is read again now, once: the page the person looks at should not
        // wait for the next poll. The switch returns once the page is there, or after its wait.
        if (retry == CaptureRetryResult::succeeded && !unfolded_) {
            unfolded_ = retry;
            std::optional<AccessibilityWindowContent> again;
            try {
                again = read();
            } catch (...) {
                return readFailed(std::current_exception());
            }
            if (const auto refused = gatesAfterRead()) return *refused;
            return keep(std::move(*again));
        }
        exit([&] {
            refuse(Availability::noReadableWindow, Coverage::unavailable);
            record(withWindow(content), Stage::reader, Outcome::foldedTree, content.readStatistics, retry);
            setOutcome(Outcome::foldedTree);
        });
        return {};
    }

    // Sets the current screen and keeps the text when it is new, in one hold of the lock.
    std::vector<Observation> commit(const AccessibilityWindowContent& content, const MaskedForegroundRead& masked) {
        const std::string& windowName = masked.windowName;
        const std::string& text = masked.text;
        const ObservationSourceMetadata& metadata = masked.metadata;
        const std::optional<CaptureContext>& captureContext = masked.captureContext;
        const int64_t hash = masked.hash;
        const std::string& key = masked.contextKey;
        const bool partial = isPartial(content);
        const Coverage coverage = partial ? Coverage::partial : Coverage::complete;

        std::lock_guard lock(o_.mutex_);
        // Nothing was asked since the last check, but other calls may have run meanwhile.
        if (s_.captureGeneration != generation_) return {};
        s_.latestScreenContextRevision = policy_.revision;
        s_.latestScreenContext = CurrentScreenContext{
            .capturedAt = readAt_,
            .processIdentifier = context_.processIdentifier,
            .appName = context_.appName,
            .bundleIdentifier = context_.bundleIdentifier,
            .windowIdentifier = content.windowIdentifier,
            .windowName = windowName,
            .text = text,
            .sourceMetadata = metadata,
            .captureContext = captureContext,
        };
        if (masked.isEmpty) {
            refuse(Availability::noReadableWindow, Coverage::unavailable);
            record(withoutWindow(), Stage::reader, Outcome::noWindow, std::nullopt, CaptureRetryResult::notAttempted);
            setOutcome(Outcome::noWindow);
            exitStep();
            return {};
        }
        s_.latestCaptureAvailability = Availability::ready;
        s_.latestCaptureCoverage = coverage;
        if (const auto stored = s_.lastTextHashByContext.find(key);
            stored != s_.lastTextHashByContext.end() && stored->second.hash == hash) {
            const Outcome outcome = partial ? Outcome::partialTraversal : Outcome::unchangedReadableContent;
            record(withWindow(content), partial ? Stage::reader : Stage::deduplication, outcome, content.readStatistics,
                   content.retryResult);
            setOutcome(outcome);
            exitStep();
            return {};
        }

        std::erase_if(s_.pendingTextHashesByObservationID, [&](const auto& entry) { return entry.second.context == key; });
        o_.dropPendingIdentitiesWithoutHash();
        if (s_.pendingTextHashesByObservationID.size() >= maximumPendingHashes) {
            const std::string evicted = s_.pendingTextHashesByObservationID.begin()->first;
            s_.pendingTextHashesByObservationID.erase(evicted);
            s_.pendingDiagnosticIdentityByObservationID.erase(evicted);
        }
        Observation observation{
            .id = o_.options_.makeID(),
            .timestamp = readAt_,
            .appName = context_.appName,
            .windowName = windowName,
            .text = text,
            .captureContext = captureContext,
            .source = "accessibility",
            .sourceMetadata = metadata,
        };
        s_.pendingTextHashesByObservationID[observation.id] = PendingTextHash{key, hash, readAt_};
        s_.pendingDiagnosticIdentityByObservationID[observation.id] = withWindow(content);
        const Outcome outcome = partial ? Outcome::partialTraversal : Outcome::persistencePending;
        record(withWindow(content), partial ? Stage::reader : Stage::persistence, outcome, content.readStatistics,
               content.retryResult);
        setOutcome(outcome);
        exitStep();
        // Moved in: a list made from braces copies its elements, the window's whole text with them.
        std::vector<Observation> kept;
        kept.push_back(std::move(observation));
        return kept;
    }

    ScreenObserver& o_;
    State& s_;
    const ObservationCapturePolicy& policy_;
    Date now_;
    // When the window's text was read.
    Date readAt_ = now_;
    std::stop_token stop_;
    uint64_t generation_ = 0;
    FrontmostApplicationContext context_;
    bool hasContext_ = false;
    // The answer of the switch that led to a second read in this capture, once there was one.
    std::optional<CaptureRetryResult> unfolded_;
};

std::vector<Observation> ScreenObserver::observations(const ObservationCapturePolicy& policy, Date now, std::stop_token stop) {
    return ForegroundCapture(*this, policy, now, stop).run();
}

}  // namespace tarvik
