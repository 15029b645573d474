#pragma once

// The errors of the capture engine, each with its person-facing sentence (what()).

#include <string>
#include <string_view>

#include "foundation/error.hpp"

namespace tarvik {

class ScreenObserverError : public Error {
public:
    enum class Case {
        accessibilityReadFailed,
        accessibilityPermissionDenied,
        screenLocked,
        frontmostApplicationUnavailable,
        noAccessibleWindow,
        accessibilityAppUnresponsive,
        accessibilityElementInvalidated,
        accessibilityUnsupported,
        accessibilityInvalidData,
        accessibilityTimedOut,
    };

    // A read failed for a reason no other case names; `message` describes it.
    static ScreenObserverError accessibilityReadFailed(std::string message) {
        return ScreenObserverError(Case::accessibilityReadFailed, std::move(message));
    }
    static ScreenObserverError accessibilityPermissionDenied() { return ScreenObserverError(Case::accessibilityPermissionDenied); }
    static ScreenObserverError screenLocked() { return ScreenObserverError(Case::screenLocked); }
    static ScreenObserverError frontmostApplicationUnavailable() {
        return ScreenObserverError(Case::frontmostApplicationUnavailable);
    }
    static ScreenObserverError noAccessibleWindow() { return ScreenObserverError(Case::noAccessibleWindow); }
    static ScreenObserverError accessibilityAppUnresponsive() { return ScreenObserverError(Case::accessibilityAppUnresponsive); }
    static ScreenObserverError accessibilityElementInvalidated() {
        return ScreenObserverError(Case::accessibilityElementInvalidated);
    }
    static ScreenObserverError accessibilityUnsupported() { return ScreenObserverError(Case::accessibilityUnsupported); }
    static ScreenObserverError accessibilityInvalidData() { return ScreenObserverError(Case::accessibilityInvalidData); }
    static ScreenObserverError accessibilityTimedOut() { return ScreenObserverError(Case::accessibilityTimedOut); }

    Case kind() const { return kind_; }
    // The message of `accessibilityReadFailed`; empty for every other case.
    const std::string& message() const { return message_; }
    // The person-facing sentence; the same text as what().
    std::string errorDescription() const { return what(); }

    // The sentence of `accessibilityPermissionDenied`. Linux desktops have no per-application
    // switch: Tarvik switches the desktop's accessibility on itself, and toolkits that looked
    // before (Qt) see it only after a restart.
    static std::string permissionDeniedDescription();

    // Equal cases with equal messages.
    bool operator==(const ScreenObserverError& other) const { return kind_ == other.kind_ && message_ == other.message_; }

private:
    explicit ScreenObserverError(Case kind, std::string message = {});

    Case kind_;
    std::string message_;
};

}  // namespace tarvik
