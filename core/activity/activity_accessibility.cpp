#include "activity/activity_accessibility.hpp"

#include "capture/blocked_domain.hpp"
#include "capture/browser_domain_capture_policy.hpp"
#include "capture/capture_privacy.hpp"

namespace tarvik::ActivityAccessibility {

namespace {

std::optional<std::string> textValue(const AccessibilityAttributes& attributes, const std::string& name) {
    const auto found = attributes.find(name);
    if (found == attributes.end()) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
    return std::nullopt;
}

std::optional<std::string> addressText(const AccessibilityAttributes& attributes, const std::string& name) {
    const auto found = attributes.find(name);
    if (found == attributes.end()) return std::nullopt;
    if (const auto* address = std::get_if<AccessibilityAddressValue>(&found->second)) return address->absoluteString;
    if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
    return std::nullopt;
}

}  // namespace

ObservationSourceIdentity sourceIdentity(const ActivityEventApplication& application) {
    return ObservationSourceIdentity{application.processIdentifier, application.processStartedAt,
                                     application.windowIdentifier};
}

RawActivityEvent event(ActivityEventKind kind, const ActivityEventApplication& application,
                       std::optional<std::string> detail, Date at) {
    return RawActivityEvent{.timestamp = at,
                            .kind = kind,
                            .bundleIdentifier = application.bundleIdentifier,
                            .appName = application.name,
                            .windowTitle = application.windowTitle,
                            .detail = std::move(detail),
                            .sourceIdentity = sourceIdentity(application),
                            .capturePolicyRevision = application.capturePolicyRevision,
                            .documentURL = application.documentURL};
}

std::optional<std::string> target(const std::optional<std::string>& role, const std::optional<std::string>& description,
                                  const std::optional<std::string>& title) {
    std::string result;
    for (const std::optional<std::string>& part : {role, description ? description : title}) {
        if (!part || part->empty()) continue;
        if (!result.empty()) result += " \u2014 ";
        result += *part;
    }
    if (result.empty()) return std::nullopt;
    return result;
}

std::optional<std::string> target(const AccessibilityAttributes& attributes) {
    return target(textValue(attributes, "AXRole"), textValue(attributes, "AXDescription"), textValue(attributes, "AXTitle"));
}

std::vector<std::optional<std::string>> addresses(const AccessibilityAttributes& attributes) {
    return {addressText(attributes, "AXURL"), addressText(attributes, "AXDocument")};
}

bool permits(const AccessibilityAttributes& attributes, const ObservationCapturePolicy& policy) {
    std::vector<std::string> present;
    for (const std::optional<std::string>& address : addresses(attributes)) {
        if (address) present.push_back(*address);
    }
    if (present.empty()) return false;
    for (const std::string& address : present) {
        if (address != present.front()) return false;
    }
    return BlockedDomain::permits(present.front(), policy.blockedDomains);
}

AccessibilityAttributes checkedPrivacyAddresses(const AccessibilityAttributes& raw) {
    AccessibilityAttributes result;
    for (const char* name : {"AXURL", "AXDocument"}) {
        const auto found = raw.find(name);
        if (found == raw.end()) continue;
        if (!std::holds_alternative<AccessibilityAddressValue>(found->second) &&
            !std::holds_alternative<std::string>(found->second)) {
            throw BrowserDomainRejection(BrowserDomainRejection::Case::blockedOrUnknown);
        }
        result.emplace(found->first, found->second);
    }
    return result;
}

std::optional<ActivityWindowDescription> describeWindow(const AccessibilityElement& window,
                                                        const ActivityEventApplication& application,
                                                        const std::optional<AccessibilityElement>& targetElement,
                                                        const std::function<ObservationCapturePolicy()>& capturePolicy,
                                                        const AttributeReader& readAttributes,
                                                        const AddressReader& readAddresses, const TargetReader& readTarget) {
    const ObservationCapturePolicy first = capturePolicy();
    const uint64_t revision = first.revision;
    const bool isBrowser = BlockedDomain::isBrowser(application.bundleIdentifier);
    const bool guarded = isBrowser && !first.blockedDomains.empty();

    AccessibilityAttributes pageAddresses;
    AccessibilityAttributes attributes;
    if (guarded) {
        try {
            pageAddresses = readAddresses(window);
        } catch (const BrowserDomainRejection&) {
            return std::nullopt;
        }
        if (!first.isEnabled || !permits(pageAddresses, first)) return std::nullopt;
        attributes = readAttributes({"AXTitle"}, window);
    } else {
        attributes = readAttributes({"AXTitle", "AXURL", "AXDocument"}, window);
        pageAddresses = attributes;
    }

    ActivityEventApplication described = application;
    described.windowIdentifier = window.identifierText();
    described.windowTitle = textValue(attributes, "AXTitle");
    if (guarded && described.windowTitle && CapturePrivacy::isPrivateBrowsingTitle(*described.windowTitle)) return std::nullopt;

    if (guarded) {
        described.documentURL = std::nullopt;
        for (const std::optional<std::string>& address : addresses(pageAddresses)) {
            if (address) {
                described.documentURL = address;
                break;
            }
        }
    } else {
        const auto url = attributes.find("AXURL");
        if (url != attributes.end() && std::holds_alternative<AccessibilityAddressValue>(url->second)) {
            described.documentURL = std::get<AccessibilityAddressValue>(url->second).absoluteString;
        } else {
            described.documentURL = textValue(attributes, "AXDocument");
        }
    }

    if (capturePolicy().revision != revision) return std::nullopt;
    const std::optional<std::string> targetText = targetElement ? readTarget(*targetElement) : std::nullopt;
    if (capturePolicy().revision != revision) return std::nullopt;

    if (guarded) {
        AccessibilityAttributes again;
        try {
            again = readAddresses(window);
        } catch (const BrowserDomainRejection&) {
            return std::nullopt;
        }
        if (addresses(again) != addresses(pageAddresses) || !permits(again, first)) return std::nullopt;
        if (capturePolicy().revision != revision) return std::nullopt;
    }
    if (isBrowser) described.capturePolicyRevision = revision;
    return ActivityWindowDescription{std::move(described), targetText};
}

}  // namespace tarvik::ActivityAccessibility
