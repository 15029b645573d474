#pragma once

// The attribute reads of the activity event sources over AT-SPI: synchronous, each waiting at
// most ActivityAccessibility::messagingTimeout for the application, meant to run on the source's
// AccessibilityReadThread. They read titles, roles, descriptions and addresses, never text
// content. Failures give empty answers, never errors.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "activity/activity_accessibility.hpp"

namespace tarvik {
class AtspiTreeClient;
}

namespace tarvik::AtspiActivityAccessibility {

// Each read below makes a client of its own; the overloads that take a client read through it,
// for a caller that keeps what it read (the client's answers stay until the caller drops it).

// The application's root element for a process; absent when it is not on the accessibility bus.
std::optional<AccessibilityElement> applicationElement(int32_t processIdentifier);
std::optional<AccessibilityElement> applicationElement(AtspiTreeClient& reader, int32_t processIdentifier);

// Reads the named attributes in one go: "AXRole" (the engine's role name), "AXTitle",
// "AXDescription", "AXURL" (an address value), "AXDocument" (text), "AXFocusedWindow",
// "AXFocusedUIElement" (elements; asked of an application element). Only what was read is there;
// a failed read is missing.
AccessibilityAttributes attributes(const std::vector<std::string>& names, const AccessibilityElement& element);
AccessibilityAttributes attributes(AtspiTreeClient& reader, const std::vector<std::string>& names,
                                   const AccessibilityElement& element);

// The application's focused window, or absent.
std::optional<AccessibilityElement> focusedWindow(const AccessibilityElement& application);

struct Focus {
    std::optional<AccessibilityElement> element;
    std::optional<AccessibilityElement> window;
    // Whether the window is the application's active one, rather than its first window standing
    // in for an active one.
    bool windowIsActive = false;
};
// The focused element and window of the application.
Focus focus(const AccessibilityElement& application);
Focus focus(AtspiTreeClient& reader, const AccessibilityElement& application);

// The element's target text from its role, description and title.
std::optional<std::string> target(const AccessibilityElement& element);
std::optional<std::string> target(AtspiTreeClient& reader, const AccessibilityElement& element);

// The window's raw "AXURL" and "AXDocument"; nothing there is skipped, any other failure refuses
// the page (BrowserDomainRejection::blockedOrUnknown).
AccessibilityAttributes privacyAddresses(const AccessibilityElement& window);

// describeWindow with the three reads above.
std::optional<ActivityWindowDescription> describeWindow(const AccessibilityElement& window,
                                                        const ActivityEventApplication& application,
                                                        const std::optional<AccessibilityElement>& targetElement,
                                                        const std::function<ObservationCapturePolicy()>& capturePolicy);
// The same with the attribute and target reads through `reader`; the addresses are still read
// afresh each time.
std::optional<ActivityWindowDescription> describeWindow(AtspiTreeClient& reader, const AccessibilityElement& window,
                                                        const ActivityEventApplication& application,
                                                        const std::optional<AccessibilityElement>& targetElement,
                                                        const std::function<ObservationCapturePolicy()>& capturePolicy);

}  // namespace tarvik::AtspiActivityAccessibility
