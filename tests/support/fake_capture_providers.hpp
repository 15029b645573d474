#pragma once

// Scripted stand-ins for the capture engine's platform probes and window readers. Each answers
// what the test set, counts its calls, and runs an optional hook first, in which a test can
// change another probe or tell the observer about an event while a capture waits. Thread-safe.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "capture/capture_providers.hpp"

namespace tarvik::testing {

using ProbeHook = std::function<void()>;

// Answers through a mutex-guarded value and a hook run before each answer.
template <class T>
class ProbeValue {
public:
    explicit ProbeValue(T value) : value_(std::move(value)) {}
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    void setHook(ProbeHook hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }
    int calls() const { return calls_; }

    T answer() {
        ProbeHook hook;
        {
            std::lock_guard lock(mutex_);
            hook = hook_;
        }
        ++calls_;
        if (hook) hook();
        std::lock_guard lock(mutex_);
        return value_;
    }

private:
    std::mutex mutex_;
    T value_;
    ProbeHook hook_;
    std::atomic<int> calls_ = 0;
};

class FakeAccessibilityPermission final : public AccessibilityPermissionProviding {
public:
    ProbeValue<bool> granted{true};
    bool hasAccessibilityAccess() override { return granted.answer(); }
    bool requestAccessibilityAccess() override { return granted.answer(); }
};

class FakeSecureInput final : public SecureInputDetecting {
public:
    ProbeValue<bool> active{false};
    bool isSecureInputActive() override { return active.answer(); }
};

class FakeScreenLockState final : public ScreenLockStateProviding {
public:
    ProbeValue<std::optional<bool>> locked{false};
    std::optional<bool> currentLockState() override { return locked.answer(); }
};

class FakeFrontmostApplication final : public FrontmostApplicationProviding {
public:
    // Absent: throws frontmostApplicationUnavailable.
    ProbeValue<std::optional<FrontmostApplicationContext>> application{std::nullopt};
    // When set, thrown instead of answering.
    ProbeValue<std::optional<ScreenObserverError>> error{std::nullopt};

    FrontmostApplicationContext frontmostApplication() override {
        const auto failure = error.answer();
        if (failure) throw *failure;
        const auto answer = application.answer();
        if (!answer) throw ScreenObserverError::frontmostApplicationUnavailable();
        return *answer;
    }
};

class FakeRunningApplications final : public RunningApplicationsProviding {
public:
    ProbeValue<std::vector<FrontmostApplicationContext>> applications{{}};
    std::vector<FrontmostApplicationContext> runningApplications() override { return applications.answer(); }
};

// A foreground reader that runs the script the test gave for the next reads.
class ScriptedContentReader final : public AccessibilityContentReading {
public:
    using Read = std::function<AccessibilityWindowContent(const std::function<void()>& beforeRetry)>;

    // Every read answers this until the test sets another.
    void answer(Read read);
    void answer(AccessibilityWindowContent content);
    // The manual-accessibility switch's answer and a hook run when it is asked.
    ProbeValue<bool> acceptsManualAccessibility{true};

    int reads() const { return reads_; }
    std::vector<int32_t> readProcesses() const;
    std::vector<BrowserDomainCapturePolicy> domainPolicies() const;
    int manualAccessibilityRequests() const { return acceptsManualAccessibility.calls(); }

    AccessibilityWindowContent readContent(int32_t processIdentifier, const BrowserDomainCapturePolicy& domainPolicy,
                                           std::stop_token stop) override;
    AccessibilityWindowContent readContent(int32_t processIdentifier, const BrowserDomainCapturePolicy& domainPolicy,
                                           const std::function<void()>& beforeRetry, std::stop_token stop) override;
    bool enableManualAccessibility(int32_t processIdentifier) override;

private:
    mutable std::mutex mutex_;
    Read read_;
    std::atomic<int> reads_ = 0;
    std::vector<int32_t> processes_;
    std::vector<BrowserDomainCapturePolicy> policies_;
};

// A background reader answering per process; a process without an answer has no windows.
class ScriptedBackgroundReader final : public BackgroundAccessibilityContentReading {
public:
    using Read = std::function<std::vector<AccessibilityWindowContent>(const BrowserDomainCapturePolicy&, std::stop_token)>;

    void answer(int32_t processIdentifier, Read read);
    void answer(int32_t processIdentifier, std::vector<AccessibilityWindowContent> windows);

    std::vector<AccessibilityWindowContent> readContents(int32_t processIdentifier,
                                                         const BrowserDomainCapturePolicy& domainPolicy,
                                                         const std::optional<std::string>& foregroundWindowIdentifier,
                                                         std::stop_token stop) override;
    std::vector<int32_t> readProcesses() const;
    // The foreground window each read was told of, by process (the last read's).
    std::map<int32_t, std::optional<std::string>> foregroundWindowsTold() const;

private:
    mutable std::mutex mutex_;
    std::map<int32_t, Read> reads_;
    std::vector<int32_t> processes_;
    std::map<int32_t, std::optional<std::string>> foregroundWindowsTold_;
};

}  // namespace tarvik::testing
