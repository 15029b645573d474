#include "platform/linux/atspi_activity_accessibility.hpp"

#include "capture/accessibility_error.hpp"
#include "capture/browser_domain_capture_policy.hpp"
#include "platform/linux/atspi_tree_client.hpp"

namespace tarvik::AtspiActivityAccessibility {

namespace {

constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";

std::shared_ptr<AtspiTreeClient> client() {
    auto made = std::make_shared<AtspiTreeClient>();
    made->setSystemWideMessagingTimeout(ActivityAccessibility::messagingTimeout);
    return made;
}

bool isApplication(const AccessibilityElement& element) {
    const size_t slash = element.reference.find('/');
    return slash != std::string::npos && element.reference.compare(slash, std::string::npos, rootPath) == 0;
}

std::optional<AccessibilityElement> focusedWindowWith(AtspiTreeClient& reader, const AccessibilityElement& application) {
    if (!isApplication(application)) return std::nullopt;
    try {
        return reader.focusedWindow(application.processIdentifier);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<AccessibilityElement> focusedElementWith(AtspiTreeClient& reader, const AccessibilityElement& application) {
    const std::optional<AccessibilityElement> window = focusedWindowWith(reader, application);
    if (!window) return std::nullopt;
    try {
        return reader.focusedElement(*window);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<AccessibilityElement> applicationElement(int32_t processIdentifier) {
    try {
        return applicationElement(*client(), processIdentifier);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<AccessibilityElement> applicationElement(AtspiTreeClient& reader, int32_t processIdentifier) {
    try {
        const std::optional<std::string> busName = reader.applicationBusName(processIdentifier);
        if (!busName) return std::nullopt;
        return AccessibilityElement{*busName + rootPath, processIdentifier};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

AccessibilityAttributes attributes(const std::vector<std::string>& names, const AccessibilityElement& element) {
    std::shared_ptr<AtspiTreeClient> reader;
    try {
        reader = client();
    } catch (const std::exception&) {
        return {};
    }
    return attributes(*reader, names, element);
}

AccessibilityAttributes attributes(AtspiTreeClient& reader, const std::vector<std::string>& names,
                                   const AccessibilityElement& element) {
    AccessibilityAttributes result;
    for (const std::string& name : names) {
        try {
            if (name == "AXRole") {
                if (std::optional<std::string> role = reader.metadata(element).role) result[name] = *role;
            } else if (name == "AXTitle") {
                if (std::optional<std::string> title = reader.title(element)) result[name] = *title;
            } else if (name == "AXDescription") {
                if (std::optional<std::string> description = reader.description(element)) result[name] = *description;
            } else if (name == "AXURL") {
                if (std::optional<std::string> url = reader.url(element)) result[name] = AccessibilityAddressValue{*url};
            } else if (name == "AXDocument") {
                if (std::optional<std::string> document = reader.document(element)) result[name] = *document;
            } else if (name == "AXFocusedWindow") {
                if (std::optional<AccessibilityElement> window = focusedWindowWith(reader, element)) result[name] = *window;
            } else if (name == "AXFocusedUIElement") {
                if (std::optional<AccessibilityElement> focused = focusedElementWith(reader, element)) result[name] = *focused;
            }
        } catch (const std::exception&) {
            // A failed attribute is simply missing.
        }
    }
    return result;
}

std::optional<AccessibilityElement> focusedWindow(const AccessibilityElement& application) {
    const AccessibilityAttributes read = attributes({"AXFocusedWindow"}, application);
    const auto found = read.find("AXFocusedWindow");
    if (found == read.end()) return std::nullopt;
    if (const auto* window = std::get_if<AccessibilityElement>(&found->second)) return *window;
    return std::nullopt;
}

Focus focus(const AccessibilityElement& application) {
    try {
        return focus(*client(), application);
    } catch (const std::exception&) {
        return Focus{};
    }
}

Focus focus(AtspiTreeClient& reader, const AccessibilityElement& application) {
    Focus result;
    try {
        // The active window is the focused one; without one, the application's first window
        // stands for it.
        if (isApplication(application)) result.window = reader.activeWindow(application.processIdentifier);
        result.windowIsActive = result.window.has_value();
        if (!result.window) result.window = focusedWindowWith(reader, application);
        if (result.window) result.element = reader.focusedElement(*result.window);
    } catch (const std::exception&) {
    }
    return result;
}

std::optional<std::string> target(const AccessibilityElement& element) {
    return ActivityAccessibility::target(attributes({"AXRole", "AXDescription", "AXTitle"}, element));
}

std::optional<std::string> target(AtspiTreeClient& reader, const AccessibilityElement& element) {
    return ActivityAccessibility::target(attributes(reader, {"AXRole", "AXDescription", "AXTitle"}, element));
}

AccessibilityAttributes privacyAddresses(const AccessibilityElement& window) {
    AccessibilityAttributes raw;
    try {
        const std::shared_ptr<AtspiTreeClient> reader = client();
        if (std::optional<std::string> url = reader->url(window)) raw["AXURL"] = AccessibilityAddressValue{*url};
        if (std::optional<std::string> document = reader->document(window)) raw["AXDocument"] = *document;
    } catch (const AccessibilityError& error) {
        if (!error.isIgnorable()) throw BrowserDomainRejection(BrowserDomainRejection::Case::blockedOrUnknown);
    }
    return ActivityAccessibility::checkedPrivacyAddresses(raw);
}

std::optional<ActivityWindowDescription> describeWindow(const AccessibilityElement& window,
                                                        const ActivityEventApplication& application,
                                                        const std::optional<AccessibilityElement>& targetElement,
                                                        const std::function<ObservationCapturePolicy()>& capturePolicy) {
    return ActivityAccessibility::describeWindow(
        window, application, targetElement, capturePolicy,
        [](const std::vector<std::string>& names, const AccessibilityElement& element) { return attributes(names, element); },
        privacyAddresses, [](const AccessibilityElement& element) { return target(element); });
}

std::optional<ActivityWindowDescription> describeWindow(AtspiTreeClient& reader, const AccessibilityElement& window,
                                                        const ActivityEventApplication& application,
                                                        const std::optional<AccessibilityElement>& targetElement,
                                                        const std::function<ObservationCapturePolicy()>& capturePolicy) {
    // The addresses are read afresh each time: a browser's are read twice, to see that the page
    // did not change during the description.
    return ActivityAccessibility::describeWindow(
        window, application, targetElement, capturePolicy,
        [&reader](const std::vector<std::string>& names, const AccessibilityElement& element) {
            return attributes(reader, names, element);
        },
        privacyAddresses, [&reader](const AccessibilityElement& element) { return target(reader, element); });
}

}  // namespace tarvik::AtspiActivityAccessibility
