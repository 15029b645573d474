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
    std::string text = "Tarvik needs Accessibility access to read on-screen text. Turn on Tarvik in ";
    text += desktopAccessibilitySettings;
    text += '.';
    return text;
}

}  // namespace tarvik
