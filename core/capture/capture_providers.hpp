#pragma once

// The platform seams of the capture engine: what the screen observer asks before and after
// every read, and the readers of windows. Each is an interface so that the capture logic runs
// without a desktop; the Linux implementations live in the platform library. Every operation
// blocks and may be called from any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "capture/accessibility_window_content.hpp"
#include "capture/browser_domain_capture_policy.hpp"
#include "capture/frontmost_application_context.hpp"
#include "capture/screen_observer_error.hpp"

namespace tarvik {

class AccessibilityPermissionProviding {
public:
    virtual ~AccessibilityPermissionProviding() = default;
    // Whether the application may use the accessibility interface, without asking.
    virtual bool hasAccessibilityAccess() = 0;
    // Asks the system to prompt the person when access is missing; answers whether access is
    // granted afterwards.
    virtual bool requestAccessibilityAccess() = 0;
};

class SecureInputDetecting {
public:
    virtual ~SecureInputDetecting() = default;
    // Whether secure keyboard entry is on (on Linux: the focused element is a password field).
    virtual bool isSecureInputActive() = 0;
};

class ScreenLockStateProviding {
public:
    virtual ~ScreenLockStateProviding() = default;
    // True when the screen is locked, false when not, absent when the system does not tell.
    virtual std::optional<bool> currentLockState() = 0;
};

class FrontmostApplicationProviding {
public:
    virtual ~FrontmostApplicationProviding() = default;
    // The frontmost application; throws ScreenObserverError::frontmostApplicationUnavailable when
    // there is none.
    virtual FrontmostApplicationContext frontmostApplication() = 0;
};

class RunningApplicationsProviding {
public:
    virtual ~RunningApplicationsProviding() = default;
    virtual std::vector<FrontmostApplicationContext> runningApplications() = 0;
};

// Reads the focused window of a process.
class AccessibilityContentReading {
public:
    virtual ~AccessibilityContentReading() = default;

    // Throws a ScreenObserverError, a BrowserDomainRejection or CaptureCancelled.
    virtual AccessibilityWindowContent readContent(int32_t processIdentifier, const BrowserDomainCapturePolicy& domainPolicy,
                                                   std::stop_token stop) = 0;
    // The same read; when the first attempt fails in a way that allows the one retry,
    // `beforeRetry` runs before the retry (possibly on another thread) and an exception it
    // throws ends the read with that exception. When the retry fails too, the error is thrown
    // wrapped in AccessibilityRetriedReadError.
    virtual AccessibilityWindowContent readContent(int32_t processIdentifier, const BrowserDomainCapturePolicy& domainPolicy,
                                                   const std::function<void()>& beforeRetry, std::stop_token stop) = 0;
    // Asks the application to expose its full accessibility tree; answers whether the system
    // accepted.
    virtual bool enableManualAccessibility(int32_t processIdentifier) = 0;
};

// Reads every window of a background process. Safe to call for several processes at once.
class BackgroundAccessibilityContentReading {
public:
    virtual ~BackgroundAccessibilityContentReading() = default;
    // The contents of the process's windows in the order the application lists them. The window
    // whose identifier is `foregroundWindowIdentifier` is the foreground capture's: where no
    // page address is checked, it comes back named but not walked (ownedByForeground).
    virtual std::vector<AccessibilityWindowContent> readContents(
        int32_t processIdentifier, const BrowserDomainCapturePolicy& domainPolicy,
        const std::optional<std::string>& foregroundWindowIdentifier, std::stop_token stop) = 0;
};

// The second attempt of a foreground read failed too; `error` is that attempt's error.
class AccessibilityRetriedReadError : public Error {
public:
    explicit AccessibilityRetriedReadError(ScreenObserverError error) : Error(error.what()), error_(std::move(error)) {}
    const ScreenObserverError& error() const { return error_; }

private:
    ScreenObserverError error_;
};

}  // namespace tarvik
