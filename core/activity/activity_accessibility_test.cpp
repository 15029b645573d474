#include "activity/activity_accessibility.hpp"

#include <gtest/gtest.h>

#include "capture/browser_domain_capture_policy.hpp"

namespace tarvik {
namespace {

using ActivityAccessibility::describeWindow;

ObservationCapturePolicy policy(uint64_t revision, std::vector<std::string> blockedDomains = {}, bool isEnabled = true) {
    ObservationCapturePolicy result;
    result.isEnabled = isEnabled;
    result.blockedDomains = std::move(blockedDomains);
    result.revision = revision;
    return result;
}

ActivityEventApplication application(std::string bundleIdentifier, std::optional<uint64_t> revision = std::nullopt) {
    ActivityEventApplication result;
    result.bundleIdentifier = std::move(bundleIdentifier);
    result.capturePolicyRevision = revision;
    return result;
}

TEST(ActivityAccessibilityTest, TargetText) {
    const struct {
        const char* name;
        std::optional<std::string> role, description, title;
        std::optional<std::string> expected;
    } cases[] = {
        {"role and title", "AXButton", std::nullopt, "Send", "AXButton \u2014 Send"},
        {"an empty description hides the title", "AXButton", "", "Send", "AXButton"},
        {"description wins over title", "AXLink", "Opens the runbook", "Runbook", "AXLink \u2014 Opens the runbook"},
        {"nothing", std::nullopt, "", std::nullopt, std::nullopt},
        {"title alone", std::nullopt, std::nullopt, "Inbox", "Inbox"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(ActivityAccessibility::target(entry.role, entry.description, entry.title), entry.expected) << entry.name;
    }
    // Values that are not text do not count.
    EXPECT_EQ(ActivityAccessibility::target(AccessibilityAttributes{{"AXRole", std::string("AXButton")}, {"AXTitle", 3.0}}),
              "AXButton");
}

TEST(ActivityAccessibilityTest, PrivacyAddressesRefuseValuesOfOtherKinds) {
    EXPECT_TRUE(ActivityAccessibility::checkedPrivacyAddresses({}).empty());
    EXPECT_THROW(ActivityAccessibility::checkedPrivacyAddresses({{"AXURL", 4.0}}), BrowserDomainRejection);
    const AccessibilityAttributes kept = ActivityAccessibility::checkedPrivacyAddresses(
        {{"AXURL", AccessibilityAddressValue{"https://a.example/"}}, {"AXTitle", std::string("ignored")}});
    EXPECT_EQ(kept.size(), 1U);
}

// A window described through scripted reads: the policy may move between calls, the page
// address may change between the two address reads.
struct DescribeFixture {
    AccessibilityElement window{":1.5/org/a11y/atspi/accessible/7", 42};
    std::vector<ObservationCapturePolicy> policies;
    size_t policyCalls = 0;
    std::vector<AccessibilityAttributes> addressReads;
    size_t addressCalls = 0;
    AccessibilityAttributes attributes;

    std::optional<ActivityWindowDescription> describe(const ActivityEventApplication& application) {
        return describeWindow(
            window, application, AccessibilityElement{":1.5/org/a11y/atspi/accessible/9", 42},
            [&] { return policies.at(std::min(policyCalls++, policies.size() - 1)); },
            [&](const std::vector<std::string>& names, const AccessibilityElement&) {
                AccessibilityAttributes read;
                for (const std::string& name : names) {
                    if (attributes.count(name)) read.emplace(name, attributes.at(name));
                }
                return read;
            },
            [&](const AccessibilityElement&) {
                if (addressReads.empty()) throw BrowserDomainRejection(BrowserDomainRejection::Case::blockedOrUnknown);
                return addressReads.at(std::min(addressCalls++, addressReads.size() - 1));
            },
            [](const AccessibilityElement&) { return std::optional<std::string>("AXButton \u2014 Send"); });
    }
};

ActivityEventApplication browser() { return application("org.mozilla.firefox"); }

TEST(ActivityAccessibilityTest, DescribesAWindow) {
    DescribeFixture fixture;
    fixture.policies = {policy(4)};
    fixture.attributes = {{"AXTitle", std::string("Notes")}, {"AXDocument", std::string("file:///tmp/notes.txt")}};
    const std::optional<ActivityWindowDescription> described =
        fixture.describe(application("org.gnome.TextEditor", 1));
    ASSERT_TRUE(described);
    EXPECT_EQ(described->application.windowIdentifier, fixture.window.identifierText());
    EXPECT_EQ(described->application.windowTitle, "Notes");
    EXPECT_EQ(described->application.documentURL, "file:///tmp/notes.txt");
    EXPECT_EQ(described->application.capturePolicyRevision, 1U);
    EXPECT_EQ(described->target, "AXButton \u2014 Send");

    // Without a title it is still described.
    fixture.attributes.clear();
    fixture.policyCalls = 0;
    ASSERT_TRUE(fixture.describe(ActivityEventApplication{}));
}

TEST(ActivityAccessibilityTest, BrowserWindowsUnderBlockedWebsites) {
    const ObservationCapturePolicy blocking = policy(7, {"blocked.example"});
    const AccessibilityAttributes page{{"AXURL", AccessibilityAddressValue{"https://docs.example/a"}}};
    const struct {
        const char* name;
        std::vector<ObservationCapturePolicy> policies;
        std::vector<AccessibilityAttributes> addressReads;
        std::string title;
        bool described;
    } cases[] = {
        {"an allowed page", {blocking}, {page}, "Docs", true},
        {"no address at all", {blocking}, {AccessibilityAttributes{}}, "Docs", false},
        {"addresses that differ",
         {blocking},
         {AccessibilityAttributes{{"AXURL", AccessibilityAddressValue{"https://docs.example/a"}},
                                  {"AXDocument", std::string("https://other.example/")}}},
         "Docs",
         false},
        {"a blocked page", {blocking}, {AccessibilityAttributes{{"AXURL", AccessibilityAddressValue{"https://blocked.example/x"}}}}, "Docs", false},
        {"a private window", {blocking}, {page}, "Docs - InPrivate", false},
        {"the page moved between the reads",
         {blocking},
         {page, AccessibilityAttributes{{"AXURL", AccessibilityAddressValue{"https://docs.example/b"}}}},
         "Docs",
         false},
        {"the policy moved", {blocking, policy(8, {"blocked.example"})}, {page}, "Docs", false},
        {"addresses cannot be read", {blocking}, {}, "Docs", false},
    };
    for (const auto& entry : cases) {
        DescribeFixture fixture;
        fixture.policies = entry.policies;
        fixture.addressReads = entry.addressReads;
        fixture.attributes = {{"AXTitle", entry.title}};
        const std::optional<ActivityWindowDescription> described = fixture.describe(browser());
        EXPECT_EQ(described.has_value(), entry.described) << entry.name;
        if (described) {
            EXPECT_EQ(described->application.documentURL, "https://docs.example/a") << entry.name;
            EXPECT_EQ(described->application.capturePolicyRevision, 7U) << entry.name;
        }
    }
}

TEST(ActivityAccessibilityTest, PrivateTitlesPassWhenNoWebsiteIsBlocked) {
    DescribeFixture fixture;
    fixture.policies = {policy(3, {}, false)};
    fixture.attributes = {{"AXTitle", std::string("Docs - InPrivate")},
                          {"AXURL", AccessibilityAddressValue{"https://docs.example/a"}}};
    const std::optional<ActivityWindowDescription> described = fixture.describe(browser());
    ASSERT_TRUE(described);
    EXPECT_EQ(described->application.documentURL, "https://docs.example/a");
    EXPECT_EQ(described->application.capturePolicyRevision, 3U);
}

}  // namespace
}  // namespace tarvik
