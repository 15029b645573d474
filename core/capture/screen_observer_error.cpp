#include "capture/screen_observer_error.hpp"

namespace tarvik {

namespace {

std::string describe(ScreenObserverError::Case kind, const std::string& message) {
    using Case = ScreenObserverError::Case;
    switch (kind) {
        case Case::accessibilityReadFailed: return "Accessibility read failed: " + message;
        case Case::accessibilityPermissionDenied: return ScreenObserverError::permissionDeniedDescription();
        case Case::screenLocked: return "Screen locked";
        case Case::frontmostApplicationUnavailable: return "No frontmost application";
        case Case::noAccessibleWindow: return "No accessible window";
        case Case::accessibilityAppUnresponsive: return "Accessibility app unresponsive";
        case Case::accessibilityElementInvalidated: return "Accessibility element invalidated";
        case Case::accessibilityUnsupported: return "Accessibility unsupported";
        case Case::accessibilityInvalidData: return "Accessibility data invalid";
        case Case::accessibilityTimedOut: return "Accessibility read timed out";
    }
    return {};
}

}  // namespace

ScreenObserverError::ScreenObserverError(Case kind, std::string message)
    : Error(describe(kind, message)), kind_(kind), message_(std::move(message)) {}

std::string ScreenObserverError::permissionDeniedDescription() {
    return "Tarvik needs the desktop's accessibility on to read on-screen text. Tarvik switches it on when it starts "
           "reading; apps opened before that, such as Qt apps, need a restart.";
}

}  // namespace tarvik
