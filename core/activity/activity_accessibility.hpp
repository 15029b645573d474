#pragma once

// The small accessibility facts the activity event sources attach to what they report: which
// application and window, the window's title and page address, and a short target text naming a
// user-interface element. Never a window's text, a selection or a field's value.
//
// The rules here are the platform-independent half: how a target text is made, which page
// addresses pass, and how a window is described under the blocked-website and private-browsing
// rules. The platform layer reads the attributes (on Linux over AT-SPI, on its read thread).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "activity/activity_event.hpp"
#include "capture/accessibility_tree_accessing.hpp"
#include "capture/capture_policy.hpp"
#include "foundation/date.hpp"

namespace tarvik {

// The application and window an activity event belongs to.
struct ActivityEventApplication {
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> name;
    std::optional<int32_t> processIdentifier;
    std::optional<Date> processStartedAt;
    // The window's identifier: the one the capture engine gives the same window.
    std::optional<std::string> windowIdentifier;
    std::optional<std::string> windowTitle;
    std::optional<std::string> documentURL;
    // The capture-policy revision under which a browser window's address was tested.
    std::optional<uint64_t> capturePolicyRevision;

    bool operator==(const ActivityEventApplication&) const = default;
};

// An address value ("AXURL"), as opposed to an address written as text ("AXDocument").
struct AccessibilityAddressValue {
    std::string absoluteString;
    bool operator==(const AccessibilityAddressValue&) const = default;
};

// A raw attribute value: text, an address, an element, or a number.
using AccessibilityAttributeValue = std::variant<std::string, AccessibilityAddressValue, AccessibilityElement, double>;
// The attributes that were read, by name ("AXTitle", "AXURL", …); a failed one is missing.
using AccessibilityAttributes = std::map<std::string, AccessibilityAttributeValue>;

struct ActivityWindowDescription {
    ActivityEventApplication application;
    std::optional<std::string> target;

    bool operator==(const ActivityWindowDescription&) const = default;
};

namespace ActivityAccessibility {

// The application's window as an event's source.
ObservationSourceIdentity sourceIdentity(const ActivityEventApplication& application);
// An event in the application's window: its names, window title, identity, address and policy
// revision, with `detail`.
RawActivityEvent event(ActivityEventKind kind, const ActivityEventApplication& application,
                       std::optional<std::string> detail, Date at);

// Every element these reads hand out waits at most this long for its application.
constexpr float messagingTimeout = 1.0F;

// The target text: the role, then the description when one was read (even empty) else the
// title; absent and empty entries dropped, joined with " — "; absent when nothing is left.
std::optional<std::string> target(const std::optional<std::string>& role, const std::optional<std::string>& description,
                                  const std::optional<std::string>& title);
// The same from read attributes ("AXRole", "AXDescription", "AXTitle"), each used only as text.
std::optional<std::string> target(const AccessibilityAttributes& attributes);

// The two page addresses of a window, "AXURL" then "AXDocument": an address value's absolute text,
// a text unchanged, otherwise absent.
std::vector<std::optional<std::string>> addresses(const AccessibilityAttributes& attributes);
// Whether the page may be described under the policy: at least one address, all the same, and
// that one not blocked.
bool permits(const AccessibilityAttributes& attributes, const ObservationCapturePolicy& policy);

// Checks a window's raw page addresses: an "AXURL" or "AXDocument" that is neither an address
// nor text refuses the page (BrowserDomainRejection::blockedOrUnknown).
AccessibilityAttributes checkedPrivacyAddresses(const AccessibilityAttributes& raw);

using AttributeReader =
    std::function<AccessibilityAttributes(const std::vector<std::string>& names, const AccessibilityElement& element)>;
// Throws BrowserDomainRejection when the addresses cannot be pinned down.
using AddressReader = std::function<AccessibilityAttributes(const AccessibilityElement& window)>;
using TargetReader = std::function<std::optional<std::string>(const AccessibilityElement& element)>;

// Describes a window for an event: the application with the window's identifier, title and
// address filled in, and the target text of `targetElement`. A browser window is described only
// while its addresses pass the blocked websites (checked before and after) and its title is not
// a private-browsing one; any change of the policy's revision during the description gives
// nothing.
std::optional<ActivityWindowDescription> describeWindow(const AccessibilityElement& window,
                                                        const ActivityEventApplication& application,
                                                        const std::optional<AccessibilityElement>& targetElement,
                                                        const std::function<ObservationCapturePolicy()>& capturePolicy,
                                                        const AttributeReader& readAttributes,
                                                        const AddressReader& readAddresses, const TargetReader& readTarget);

}  // namespace ActivityAccessibility

}  // namespace tarvik
