// The background sweep: the windows of the other running applications, read through a bounded
// pool, each application under its own time limit from when its read starts, with the
// foreground's privacy rules, masking and text memory. Reads and masking run off the observer's
// lock; what they found is used only when nothing that would make it stale happened meanwhile.

#include <algorithm>
#include <condition_variable>
#include <map>
#include <set>
#include <variant>

#include "capture/capture_privacy.hpp"
#include "capture/capture_provenance.hpp"
#include "capture/observation_redaction.hpp"
#include "capture/observation_text.hpp"
#include "capture/screen_observer.hpp"
#include "foundation/text.hpp"

namespace tarvik {

namespace {

using Coverage = CompanionScreenCoverage;
using Outcome = CaptureTerminalOutcome;
using Stage = CaptureDiagnosticStage;

// One application's read: its windows, or how the read ended.
using ReadResult = std::variant<std::vector<AccessibilityWindowContent>, Outcome>;

Outcome outcomeOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ScreenObserverError& failure) {
        switch (failure.kind()) {
            case ScreenObserverError::Case::frontmostApplicationUnavailable:
            case ScreenObserverError::Case::noAccessibleWindow: return Outcome::noWindow;
            case ScreenObserverError::Case::accessibilityAppUnresponsive:
            case ScreenObserverError::Case::accessibilityTimedOut: return Outcome::timedOut;
            case ScreenObserverError::Case::accessibilityUnsupported: return Outcome::unsupportedOperation;
            default: return Outcome::readFailed;
        }
    } catch (...) {
        return Outcome::readFailed;
    }
}

// The reads of one sweep: results arrive from the pool or from each read's own limit; every
// result, the round's bound or the caller's stop ends the wait. Shared with the jobs and timers,
// so a read finishing after the sweep gave up touches only this.
class SweepRound {
public:
    explicit SweepRound(size_t reads) : delivered_(reads, false), outstanding_(reads) {}

    // The first result of read number `read` counts; a late one (a read ending after its
    // limit) is dropped. Results are kept by process id, the first to arrive for an id winning;
    // `readAt` is when the windows' text was read.
    void deliver(size_t read, int32_t processIdentifier, ReadResult result, std::optional<Date> readAt = std::nullopt) {
        std::lock_guard lock(mutex_);
        if (finished_ || delivered_[read]) return;
        delivered_[read] = true;
        if (results_.emplace(processIdentifier, std::move(result)).second && readAt) readTimes_.emplace(processIdentifier, *readAt);
        --outstanding_;
        changed_.notify_all();
    }
    void expire() {
        std::lock_guard lock(mutex_);
        expired_ = true;
        changed_.notify_all();
    }

    // Waits for every result, the round's bound or `stop`; stops the reads still running and
    // keeps the queued ones from starting.
    std::map<int32_t, ReadResult> wait(std::stop_token stop) {
        std::map<int32_t, ReadResult> results;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, stop, [&] { return outstanding_ == 0 || expired_; });
            finished_ = true;
            results = std::move(results_);
        }
        stop_.request_stop();
        return results;
    }

    std::stop_token token() const { return stop_.get_token(); }

    // When each application's windows were read, by process id; complete once wait() returned.
    std::map<int32_t, Date> readTimes() {
        std::lock_guard lock(mutex_);
        return readTimes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::map<int32_t, ReadResult> results_;
    std::map<int32_t, Date> readTimes_;
    std::vector<bool> delivered_;
    size_t outstanding_;
    bool expired_ = false;
    bool finished_ = false;
    std::stop_source stop_;
};

// One application's read on a pool thread: its limit starts now; reaching it answers `timedOut`
// and stops the read, as does the end of the round.
void readApplication(const std::shared_ptr<SweepRound>& round, size_t read, TimerService& timers, double limit,
                     const WallClock& clock, BackgroundAccessibilityContentReading& reader, int32_t processIdentifier,
                     const BrowserDomainCapturePolicy& domainPolicy,
                     const std::optional<std::string>& foregroundWindowIdentifier) {
    if (round->token().stop_requested()) return;
    std::stop_source readStop;
    const std::stop_callback roundEnded(round->token(), [readStop]() mutable { readStop.request_stop(); });
    const TimerService::TimerID timer = timers.schedule(limit, [round, read, readStop, processIdentifier]() mutable {
        round->deliver(read, processIdentifier, Outcome::timedOut);
        readStop.request_stop();
    });
    ReadResult result;
    try {
        result = reader.readContents(processIdentifier, domainPolicy, foregroundWindowIdentifier, readStop.get_token());
    } catch (...) {
        result = outcomeOf(std::current_exception());
    }
    const Date readAt = clock.now();
    timers.cancel(timer);
    round->deliver(read, processIdentifier, std::move(result), readAt);
}

// What one window comes to before the observer's memory is consulted: the privacy checks,
// masking, normalising and hashing, done off the observer's lock. `step` is the first step that
// skips the window, or `ready`.
struct PreparedWindow {
    enum class Step {
        domainRejected,
        privateTitle,
        titleDropped,
        duplicateID,
        ownedByForeground,
        textDropped,
        folded,
        emptyText,
        noMetadata,
        ready
    };
    Step step = Step::ready;
    const AccessibilityWindowContent* window = nullptr;
    std::string id;
    std::string maskedTitle;
    std::string maskedText;
    std::optional<ObservationSourceMetadata> metadata;
    int64_t hash = 0;
    std::optional<CaptureContext> captureContext;
};

std::string windowKey(const AccessibilityWindowContent& window, std::string_view appName, std::string_view maskedTitle) {
    return window.windowIdentifier ? *window.windowIdentifier : ObservationText::contextKey(appName, maskedTitle);
}

bool isLimited(const AccessibilityWindowContent& window) { return window.readStatistics && window.readStatistics->isPartial(); }

}  // namespace

class ScreenObserver::BackgroundSweep {
public:
    BackgroundSweep(ScreenObserver& observer, const ObservationCapturePolicy& policy, Date now, std::stop_token stop)
        : o_(observer), s_(observer.state_), policy_(policy), now_(now), stop_(stop) {}

    BackgroundObservationBatch run() {
        {
            std::lock_guard lock(o_.mutex_);
            startCoverage_ = s_.latestCaptureCoverage;
        }
        if (revisionMoved()) return BackgroundObservationBatch::empty();
        if (!policy_.isEnabled) {
            std::lock_guard lock(o_.mutex_);
            s_.latestCaptureCoverage = Coverage::unavailable;
            s_.captureDiagnosticBuffer.records.clear();
            s_.pendingDiagnosticIdentityByObservationID.clear();
            s_.latestForegroundOutcome.reset();
            return BackgroundObservationBatch::empty();
        }
        throwWhenLocked();
        {
            std::lock_guard lock(o_.mutex_);
            generation_ = s_.captureGeneration;
        }
        if (const auto refused = privacyAndPermission()) return *refused;

        chooseApplications();
        std::map<int32_t, ReadResult> results = readAll();

        throwWhenLocked();
        {
            std::lock_guard lock(o_.mutex_);
            if (s_.captureGeneration != generation_) return BackgroundObservationBatch::empty();
        }
        if (revisionMoved()) return BackgroundObservationBatch::empty();
        if (const auto refused = privacyAndPermission()) return *refused;
        return process(results);
    }

private:
    bool revisionMoved() const {
        return o_.options_.currentCapturePolicy && o_.options_.currentCapturePolicy(now_).revision != policy_.revision;
    }

    void throwWhenLocked() {
        if (!o_.refreshLockState()) return;
        std::lock_guard lock(o_.mutex_);
        s_.latestCaptureCoverage = Coverage::unavailable;
        throw ScreenObserverError::screenLocked();
    }

    std::optional<BackgroundObservationBatch> privacyAndPermission() {
        if (o_.providers_.secureInput->isSecureInputActive()) {
            std::lock_guard lock(o_.mutex_);
            o_.enterPrivacyHold(std::nullopt, now_, true);
            return BackgroundObservationBatch::empty();
        }
        if (!o_.providers_.permission->hasAccessibilityAccess()) {
            std::lock_guard lock(o_.mutex_);
            s_.latestCaptureCoverage = Coverage::unavailable;
            throw ScreenObserverError::accessibilityPermissionDenied();
        }
        return std::nullopt;
    }

    void chooseApplications() {
        const std::vector<FrontmostApplicationContext> running = o_.providers_.runningApplicationsProvider->runningApplications();
        std::lock_guard lock(o_.mutex_);
        for (const FrontmostApplicationContext& application : running) {
            if (o_.isExcluded(application.bundleIdentifier) || policy_.blocks(application)) {
                o_.holdDiagnostics(o_.identity(application), now_);
            } else {
                eligible_.push_back(application);
            }
        }
        std::stable_sort(eligible_.begin(), eligible_.end(), [](const auto& a, const auto& b) {
            if (a.processIdentifier != b.processIdentifier) return a.processIdentifier < b.processIdentifier;
            const std::string foldedA = text::caseFolded(a.appName);
            const std::string foldedB = text::caseFolded(b.appName);
            return foldedA != foldedB ? foldedA < foldedB : a.appName < b.appName;
        });
        if (!eligible_.empty()) queueStart_ = s_.backgroundQueueStart++ % eligible_.size();
    }

    std::map<int32_t, ReadResult> readAll() {
        if (eligible_.empty()) return {};
        const size_t count = eligible_.size();
        const double limit = o_.options_.backgroundApplicationTimeout;
        // Every read ends at its limit, so the pool works through its queue in this many limits.
        const size_t threads = o_.backgroundReads_.threadCount();
        // The foreground capture's window is not walked again; which one it is, is taken now.
        std::optional<int32_t> foregroundProcess;
        std::optional<std::string> foregroundWindow;
        {
            std::lock_guard lock(o_.mutex_);
            if (s_.latestScreenContext && s_.latestScreenContext->windowIdentifier) {
                foregroundProcess = s_.latestScreenContext->processIdentifier;
                foregroundWindow = s_.latestScreenContext->windowIdentifier;
            }
        }
        const double roundBound = static_cast<double>((count + threads - 1) / threads) * limit;
        auto round = std::make_shared<SweepRound>(count);
        const std::shared_ptr<TimerService> timers = o_.options_.timers;
        const TimerService::TimerID bound = timers->schedule(roundBound, [round] { round->expire(); });
        for (size_t k = 0; k < count; ++k) {
            const size_t read = (queueStart_ + k) % count;
            const FrontmostApplicationContext& application = eligible_[read];
            o_.backgroundReads_.submit([round, read, timers, limit, clock = o_.options_.clock,
                                        reader = o_.providers_.backgroundContentReader,
                                        domainPolicy = o_.browserDomainPolicy(application, policy_),
                                        processIdentifier = application.processIdentifier,
                                        foreground = application.processIdentifier == foregroundProcess
                                                         ? foregroundWindow
                                                         : std::nullopt] {
                readApplication(round, read, *timers, limit, *clock, *reader, processIdentifier, domainPolicy, foreground);
            });
        }
        std::map<int32_t, ReadResult> results = round->wait(stop_);
        readTimes_ = round->readTimes();
        timers->cancel(bound);
        if (stop_.stop_requested()) throw CaptureCancelled();
        for (const FrontmostApplicationContext& application : eligible_) {
            results.try_emplace(application.processIdentifier, Outcome::timedOut);
        }
        return results;
    }

    // Everything about the windows that needs none of the observer's memory, in the order the
    // steps are applied later.
    std::vector<std::vector<PreparedWindow>> prepare(const std::map<int32_t, ReadResult>& results,
                                                     std::set<std::string>& enumeratedIDs) const {
        std::vector<std::vector<PreparedWindow>> prepared(eligible_.size());
        for (size_t a = 0; a < eligible_.size(); ++a) {
            const FrontmostApplicationContext& application = eligible_[a];
            const auto* windows = std::get_if<std::vector<AccessibilityWindowContent>>(&results.at(application.processIdentifier));
            if (!windows) continue;
            for (const AccessibilityWindowContent& window : *windows) {
                PreparedWindow& item = prepared[a].emplace_back();
                item.window = &window;
                item.step = prepareWindow(application, window, item, enumeratedIDs);
            }
        }
        return prepared;
    }

    PreparedWindow::Step prepareWindow(const FrontmostApplicationContext& application, const AccessibilityWindowContent& window,
                                       PreparedWindow& item, std::set<std::string>& enumeratedIDs) const {
        using Step = PreparedWindow::Step;
        if (window.domainRejection) return Step::domainRejected;
        if (CapturePrivacy::isPrivateBrowsingTitle(window.windowName)) return Step::privateTitle;
        ObservationRedaction::Outcome title = ObservationRedaction::redact(window.windowName);
        if (title.dropReason) return Step::titleDropped;
        item.maskedTitle = std::move(title.text);
        item.id = std::to_string(application.processIdentifier) + ":" + windowKey(window, application.appName, item.maskedTitle);
        if (!enumeratedIDs.insert(item.id).second) return Step::duplicateID;
        if (window.ownedByForeground) return Step::ownedByForeground;
        // The foreground's window is told apart later, under the lock, where the current screen
        // is known; its text is masked here all the same.
        const std::string trimmed = text::trimmingWhiteSpaceAndNewlines(window.text);
        ObservationRedaction::Outcome body = ObservationRedaction::redact(trimmed);
        if (body.dropReason) return Step::textDropped;
        item.maskedText = std::move(body.text);
        if (!FoldedWindowRead::carriesContent(item.maskedText, item.maskedTitle, application.appName)) return Step::folded;
        const std::string normalized = ObservationText::normalize(item.maskedText);
        if (normalized.empty()) return Step::emptyText;
        item.metadata = CaptureProvenance::safeSourceMetadata(application, window, item.maskedText, trimmed);
        if (!item.metadata) return Step::noMetadata;
        item.hash = ObservationText::hash(normalized + "\x1e" + item.metadata->fingerprint());
        if (window.captureContext) item.captureContext = window.captureContext->preservingRanges(window.text, item.maskedText);
        return Step::ready;
    }

    BackgroundObservationBatch process(const std::map<int32_t, ReadResult>& results) {
        BackgroundObservationBatch batch;
        std::vector<std::vector<PreparedWindow>> prepared = prepare(results, batch.enumeratedEligibleWindowIDs);
        std::lock_guard lock(o_.mutex_);
        // Nothing was asked since the last check, but other calls may have run meanwhile.
        if (s_.captureGeneration != generation_) return BackgroundObservationBatch::empty();
        batch.hasProcessInventory = true;
        batch.foregroundWindowID = foregroundWindowID();
        for (size_t a = 0; a < eligible_.size(); ++a) {
            const FrontmostApplicationContext& application = eligible_[a];
            batch.eligibleProcessIdentifiers.insert(application.processIdentifier);
            const ReadResult& result = results.at(application.processIdentifier);
            if (const Outcome* outcome = std::get_if<Outcome>(&result)) {
                recordForApplication(application, *outcome);
                continue;
            }
            batch.successfullyReadProcessIdentifiers.insert(application.processIdentifier);
            if (prepared[a].empty()) {
                recordForApplication(application, Outcome::noWindow);
                continue;
            }
            for (PreparedWindow& window : prepared[a]) {
                limited_ = limited_ || isLimited(*window.window);
                processWindow(application, window, batch);
            }
        }
        updateCoverage(batch);
        std::sort(batch.windows.begin(), batch.windows.end(), [](const auto& a, const auto& b) {
            return a.processIdentifier != b.processIdentifier ? a.processIdentifier < b.processIdentifier : a.id < b.id;
        });
        return batch;
    }

    std::optional<std::string> foregroundWindowID() const {
        if (!s_.latestScreenContext) return std::nullopt;
        const CurrentScreenContext& screen = *s_.latestScreenContext;
        const std::string key = screen.windowIdentifier ? *screen.windowIdentifier
                                                        : ObservationText::contextKey(screen.appName, screen.windowName);
        return std::to_string(screen.processIdentifier) + ":" + key;
    }

    void recordForApplication(const FrontmostApplicationContext& application, Outcome outcome) {
        s_.captureDiagnosticBuffer.record(o_.identity(application), Stage::reader, outcome, now_, std::nullopt,
                                          CaptureRetryResult::notAttempted);
        incomplete_ = true;
    }

    // Applies the window's steps to the observer's memory; runs with the lock held.
    void processWindow(const FrontmostApplicationContext& application, PreparedWindow& prepared,
                       BackgroundObservationBatch& batch) {
        using Step = PreparedWindow::Step;
        const AccessibilityWindowContent& window = *prepared.window;
        const CaptureDiagnosticIdentity applicationIdentity = o_.identity(application);
        switch (prepared.step) {
            case Step::domainRejected:
                s_.captureDiagnosticBuffer.enterPrivacyHold(std::nullopt, now_);
                s_.pendingDiagnosticIdentityByObservationID.clear();
                incomplete_ = true;
                return;
            case Step::privateTitle:
            case Step::titleDropped: return o_.holdDiagnostics(applicationIdentity, now_);
            case Step::duplicateID: return;
            default: break;
        }
        if (prepared.id == batch.foregroundWindowID) return;
        if (prepared.step == Step::ownedByForeground) {
            // The foreground moved on after the read named this window: its text was not read.
            incomplete_ = true;
            return;
        }
        const CaptureDiagnosticIdentity windowIdentity = o_.identity(application, window.windowIdentifier);
        switch (prepared.step) {
            case Step::textDropped: return o_.enterPrivacyHold(applicationIdentity, now_, false);
            case Step::folded:
                s_.captureDiagnosticBuffer.record(windowIdentity, Stage::reader, Outcome::foldedTree, now_, window.readStatistics,
                                                  CaptureRetryResult::notAttempted);
                incomplete_ = true;
                return;
            case Step::emptyText:
            case Step::noMetadata: return;
            default: break;
        }

        const int64_t hash = prepared.hash;
        const std::string pendingContext = "background|" + prepared.id;
        // A capture is dated when its text was read, which may be well after the poll began (a
        // front window that stopped answering held the poll up to its limit).
        const auto readTime = readTimes_.find(application.processIdentifier);
        const Date readAt = readTime != readTimes_.end() ? readTime->second : now_;
        const auto remembers = [&](const std::string& context) {
            const auto stored = s_.lastTextHashByContext.find(context);
            return stored != s_.lastTextHashByContext.end() && stored->second.hash == hash;
        };
        const bool changed =
            !remembers(pendingContext) && !remembers(ObservationText::contextKey(application.appName, prepared.maskedTitle));

        std::optional<Observation> observation;
        if (changed) {
            std::erase_if(s_.pendingTextHashesByObservationID,
                          [&](const auto& entry) { return entry.second.context == pendingContext; });
            o_.dropPendingIdentitiesWithoutHash();
            if (s_.pendingTextHashesByObservationID.size() >= maximumPendingHashes) {
                const std::string evicted = s_.pendingTextHashesByObservationID.begin()->first;
                s_.pendingTextHashesByObservationID.erase(evicted);
                s_.pendingDiagnosticIdentityByObservationID.erase(evicted);
            }
            observation = Observation{
                .id = o_.options_.makeID(),
                .timestamp = readAt,
                .appName = application.appName,
                .windowName = prepared.maskedTitle,
                .text = prepared.maskedText,
                .captureContext = prepared.captureContext,
                .source = "accessibility-background",
                .sourceMetadata = *prepared.metadata,
            };
            s_.pendingTextHashesByObservationID[observation->id] = PendingTextHash{pendingContext, hash, readAt};
            s_.pendingDiagnosticIdentityByObservationID[observation->id] = windowIdentity;
        }
        if (isLimited(window)) {
            s_.captureDiagnosticBuffer.record(windowIdentity, Stage::reader, Outcome::partialTraversal, now_,
                                              window.readStatistics, CaptureRetryResult::notAttempted);
        } else {
            s_.captureDiagnosticBuffer.record(windowIdentity, changed ? Stage::persistence : Stage::deduplication,
                                              changed ? Outcome::persistencePending : Outcome::unchangedReadableContent,
                                              now_, window.readStatistics, CaptureRetryResult::notAttempted);
        }
        batch.windows.push_back(BackgroundWindowSnapshot::make(
            std::move(prepared.id), readAt, application.processIdentifier, application.appName, application.bundleIdentifier,
            std::move(prepared.maskedTitle), std::move(prepared.maskedText), std::move(*prepared.metadata),
            std::move(observation), std::move(prepared.captureContext)));
    }

    void updateCoverage(const BackgroundObservationBatch& batch) {
        if (eligible_.empty()) return;
        Coverage sweep = Coverage::complete;
        if (incomplete_ || limited_ || batch.successfullyReadProcessIdentifiers.size() < eligible_.size()) {
            sweep = batch.windows.empty() ? Coverage::unavailable : Coverage::partial;
        }
        if (sweep == Coverage::complete && startCoverage_ == Coverage::complete) {
            s_.latestCaptureCoverage = Coverage::complete;
        } else if (sweep == Coverage::unavailable && startCoverage_ == Coverage::unavailable) {
            s_.latestCaptureCoverage = Coverage::unavailable;
        } else {
            s_.latestCaptureCoverage = Coverage::partial;
        }
    }

    ScreenObserver& o_;
    State& s_;
    const ObservationCapturePolicy& policy_;
    Date now_;
    std::stop_token stop_;
    Coverage startCoverage_ = Coverage::unavailable;
    uint64_t generation_ = 0;
    std::vector<FrontmostApplicationContext> eligible_;
    std::map<int32_t, Date> readTimes_;
    // The eligible application whose read is queued first.
    size_t queueStart_ = 0;
    bool incomplete_ = false;
    bool limited_ = false;
};

BackgroundObservationBatch ScreenObserver::backgroundObservations(const ObservationCapturePolicy& policy, Date now,
                                                                  std::stop_token stop) {
    return BackgroundSweep(*this, policy, now, stop).run();
}

}  // namespace tarvik
