#include "capture/capture_policy.hpp"

#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "capture/block_suggestions.hpp"
#include "capture/capture_privacy.hpp"
#include "foundation/text.hpp"

namespace tarvik {
namespace {

const Date now{1'700'000'000};

FrontmostApplicationContext application(std::string name, std::optional<std::string> bundle) {
    return FrontmostApplicationContext{100, now, std::move(name), std::move(bundle)};
}

BlockedApplication blockedApp(std::string name, std::optional<std::string> bundle = std::nullopt) {
    return BlockedApplication{std::move(bundle), std::move(name)};
}

struct BlockCase {
    const char* why;
    FrontmostApplicationContext app;
    bool blocked;
};

TEST(ObservationCapturePolicy, BlocksAlwaysBlockedAndPersonBlockedApplications) {
    ObservationCapturePolicy policy;
    policy.blockedApplications = {blockedApp("Slack"), blockedApp("Mail", "org.gnome.Evolution")};
    const BlockCase cases[] = {
        {"this application, empty person list", application("Tarvik", "com.vostrand.tarvik"), true},
        {"name key with odd spacing, no bundle", application("  Keychain   Access ", std::nullopt), true},
        {"identifier in capitals", application("Vault", "COM.1PASSWORD.1PASSWORD"), true},
        {"name match with an unrelated identifier", application("1Password", "com.example.other"), true},
        {"Linux desktop id", application("Password Safe", "org.keepassxc.KeePassXC"), true},
        {"Linux window class", application("Vault", "keepassxc"), true},
        {"polkit prompt", application("Authenticate", "polkit-gnome-authentication-agent-1"), true},
        {"person's list by name", application("slack", "com.slack.Slack"), true},
        {"person's list by identifier", application("Evolution", "org.gnome.evolution"), true},
        {"unrelated application", application("Files", "org.gnome.Nautilus"), false},
        {"unrelated application without identifier", application("Terminal", std::nullopt), false},
    };
    for (const BlockCase& c : cases) EXPECT_EQ(policy.blocks(c.app), c.blocked) << c.why;

    ObservationCapturePolicy disabled;
    disabled.isEnabled = false;
    EXPECT_FALSE(disabled.blocks(application("Files", "org.gnome.Nautilus")));
}

TEST(CapturePrivacy, ContainsMatchesIdentifierOrNameKey) {
    const std::vector<BlockedApplication> list = {blockedApp("Signal", "org.signal.Signal"), blockedApp("Zoom")};
    EXPECT_TRUE(CapturePrivacy::contains(blockedApp("Other", "ORG.SIGNAL.SIGNAL"), list));
    EXPECT_TRUE(CapturePrivacy::contains(blockedApp(" zoom\n"), list));
    EXPECT_FALSE(CapturePrivacy::contains(blockedApp("Element", "im.riot.Riot"), list));
    // An application without identifier never matches an entry's identifier.
    EXPECT_FALSE(CapturePrivacy::contains(blockedApp("Zoom Workplace"), list));
    EXPECT_FALSE(CapturePrivacy::contains(blockedApp(""), {blockedApp("x", "")}));
}

TEST(CapturePrivacy, AlwaysBlockedListKeepsTheMacRowsFirst) {
    const auto& always = CapturePrivacy::alwaysBlockedApplications();
    EXPECT_EQ(always.front(), CapturePrivacy::tarvikApplication());
    EXPECT_EQ(always[1], blockedApp("1Password", "com.1password.1password"));
    EXPECT_EQ(always[10], blockedApp("Passwords", "com.apple.Passwords"));
    EXPECT_EQ(always.size(),
              1 + CapturePrivacy::passwordManagerApplications().size() + CapturePrivacy::systemApplications().size());
    EXPECT_EQ(CapturePrivacy::systemApplications()[2],
              blockedApp("Touch ID Prompts", "com.apple.LocalAuthentication.UIAgent"));
    for (const auto& entry : always) EXPECT_TRUE(entry.bundleIdentifier);
}

// What the Privacy tab tells a person on Linux is always blocked is what the policy blocks: each
// named row, by its own identifier under an unrelated name, and a lock screen or keyring prompt.
TEST(CapturePrivacy, TheDesktopRowsNamedToThePersonAreBlocked) {
    const ObservationCapturePolicy policy;
    for (const auto* list : {&CapturePrivacy::desktopPasswordManagerApplications(), &CapturePrivacy::desktopSystemApplications()}) {
        for (const BlockedApplication& entry : *list) {
            EXPECT_TRUE(policy.blocks(application("Some window", entry.bundleIdentifier))) << *entry.bundleIdentifier;
            EXPECT_TRUE(CapturePrivacy::contains(entry, CapturePrivacy::alwaysBlockedApplications())) << entry.displayName;
            for (const char* macOnly : {"Keychain Access", "Passwords", "Touch ID Prompts", "1Password 7"})
                EXPECT_NE(entry.displayName, macOnly);
        }
    }
    EXPECT_TRUE(policy.blocks(application("Unlock", "light-locker")));
    EXPECT_TRUE(policy.blocks(application("Unlock keyring", "gcr-prompter")));
}

TEST(CapturePrivacy, PrivateBrowsingTitles) {
    for (const char* title : {"New Tab - Google Chrome (Incognito)", "Mozilla Firefox Private Browsing",
                              "Start - InPrivate - Microsoft Edge", "Docs — Brave (Private)", "x - INCOGNITO"}) {
        EXPECT_TRUE(CapturePrivacy::isPrivateBrowsingTitle(title)) << title;
    }
    for (const char* title : {"Private notes - Obsidian", "Privacy settings", "private"}) {
        EXPECT_FALSE(CapturePrivacy::isPrivateBrowsingTitle(title)) << title;
    }
}

TarvikPreferences preferences() {
    TarvikPreferences p = TarvikPreferences::fresh();
    p.screenAwarenessConsented = true;
    p.blockedApplications = {blockedApp("Signal")};
    p.blockedDomains = {"example.com"};
    return p;
}

TEST(CapturePolicySnapshot, RevisionMovesOnlyForCaptureSettings) {
    CapturePolicySnapshot snapshot(preferences());
    EXPECT_EQ(snapshot.policy(now).revision, 0u);

    TarvikPreferences other = preferences();
    other.petPosition = PetPosition{10, 20, std::nullopt};
    other.historyRetentionDays = 30;
    EXPECT_FALSE(snapshot.update(other));
    EXPECT_EQ(snapshot.policy(now).revision, 0u);

    using Change = void (*)(TarvikPreferences&);
    const Change changes[] = {
        [](TarvikPreferences& p) { p.blockedApplications.push_back(blockedApp("Zoom")); },
        [](TarvikPreferences& p) { p.blockedApplications[0].bundleIdentifier = "org.signal.Signal"; },
        [](TarvikPreferences& p) { p.blockedDomains = {"example.org"}; },
        [](TarvikPreferences& p) { p.observationPausedUntil = now; },
        [](TarvikPreferences& p) { p.screenAwarenessConsented = false; },
        [](TarvikPreferences& p) { p.assistantHasWorked = true; },
        [](TarvikPreferences& p) { p.onboardingCompletedVersion = 4; },
    };
    uint64_t revision = 0;
    for (Change change : changes) {
        TarvikPreferences changed = preferences();
        change(changed);
        EXPECT_TRUE(snapshot.update(changed));
        EXPECT_EQ(snapshot.policy(now).revision, ++revision);
        EXPECT_FALSE(snapshot.update(changed));
        EXPECT_TRUE(snapshot.update(preferences()));
        ++revision;
    }
}

TEST(CapturePolicySnapshot, PauseEndingAtTheGivenTimeIsOver) {
    TarvikPreferences paused = preferences();
    paused.observationPausedUntil = now;
    CapturePolicySnapshot snapshot(paused);
    const ObservationCapturePolicy atEnd = snapshot.policy(now);
    EXPECT_TRUE(atEnd.isEnabled);
    EXPECT_EQ(atEnd.blockedApplications, paused.blockedApplications);
    EXPECT_EQ(atEnd.blockedDomains, paused.blockedDomains);

    const ObservationCapturePolicy before = snapshot.policy(now.addingSeconds(-1));
    EXPECT_FALSE(before.isEnabled);
    EXPECT_EQ(before.blockedDomains, paused.blockedDomains);

    EXPECT_TRUE(CapturePolicySnapshot(preferences()).policy(now).isEnabled);
}

TEST(CapturePolicySnapshot, ReadersNeverSeeListsOfOneRevisionWithAnother) {
    TarvikPreferences odd = preferences();
    odd.blockedDomains = {"odd.example"};
    CapturePolicySnapshot snapshot(preferences());
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) snapshot.update(i % 2 == 0 ? odd : preferences());
    });
    for (int i = 0; i < 2000; ++i) {
        const ObservationCapturePolicy policy = snapshot.policy(now);
        // Odd revisions carry the odd list.
        EXPECT_EQ(policy.blockedDomains == odd.blockedDomains, policy.revision % 2 == 1);
    }
    writer.join();
}

TEST(BlockSuggestions, CatalogueRowsAreUniqueIgnoringCase) {
    const auto& catalog = BlockSuggestions::catalog();
    std::set<std::string> identifiers;
    for (const auto& row : catalog) EXPECT_TRUE(identifiers.insert(text::lowercased(row.bundleIdentifier)).second)
        << row.bundleIdentifier;
    EXPECT_EQ(catalog.front(), (SuggestedApplication{"net.whatsapp.WhatsApp", "WhatsApp", BlockSuggestionCategory::messaging}));
    EXPECT_EQ(catalog[90], (SuggestedApplication{"com.bitTorrent.btweb", "BitTorrent Web", BlockSuggestionCategory::downloads}));
    EXPECT_EQ(catalog[78], (SuggestedApplication{"Electrum", "Electrum", BlockSuggestionCategory::money}));
}

TEST(BlockSuggestions, Categories) {
    EXPECT_EQ(BlockSuggestionCategories::allCases().size(), 6u);
    EXPECT_EQ(BlockSuggestionCategories::fromRawValue(4), BlockSuggestionCategory::personalRecords);
    EXPECT_EQ(BlockSuggestionCategories::fromRawValue(6), std::nullopt);
    EXPECT_EQ(BlockSuggestionCategories::fromRawValue(-1), std::nullopt);
    SuggestedApplication row{"org.signal.Signal", "Signal", BlockSuggestionCategory::messaging};
    EXPECT_EQ(row.blockedApplication(), blockedApp("Signal", "org.signal.Signal"));
}

TEST(BlockSuggestions, SuggestsInstalledCatalogueApplications) {
    const std::vector<BlockedApplication> installed = {
        blockedApp("NordPass", "com.nordsec.nordpass"),
        blockedApp("My QQ", "COM.TENCENT.QQ"),
        blockedApp("QQ again", "com.tencent.qq"),
        blockedApp("Bitwarden", "com.bitwarden.desktop"),
        blockedApp("beeper", "com.automattic.beeper.desktop"),
        blockedApp("Adium", "com.adiumX.adiumX"),
        blockedApp("Signal", "signal-desktop"),
        blockedApp("No identifier"),
        blockedApp("Files", "org.gnome.Nautilus"),
        blockedApp("Skype", "skypeforlinux"),
    };
    // Skype is blocked by name only and so is not suggested.
    const auto suggested = BlockSuggestions::suggestions(installed, {blockedApp("Skype")});
    std::vector<std::string> names;
    for (const auto& s : suggested) names.push_back(s.displayName);
    EXPECT_EQ(names, (std::vector<std::string>{"Adium", "beeper", "My QQ", "Signal", "NordPass"}));
    EXPECT_EQ(suggested[2], (SuggestedApplication{"COM.TENCENT.QQ", "My QQ", BlockSuggestionCategory::messaging}));
    EXPECT_EQ(suggested[4].category, BlockSuggestionCategory::security);
}

TEST(BlockSuggestions, NamesSortAsAPersonReadsThem) {
    const auto suggested = BlockSuggestions::suggestions(
        {blockedApp("Strongbox 10", "com.markmcguill.strongbox"), blockedApp("Strongbox 9", "com.markmcguill.strongbox.mac"),
         blockedApp("authy", "com.authy.authy-mac"), blockedApp("Émoji Vault", "org.cryptomator")},
        {});
    std::vector<std::string> names;
    for (const auto& s : suggested) names.push_back(s.displayName);
    EXPECT_EQ(names, (std::vector<std::string>{"authy", "Émoji Vault", "Strongbox 9", "Strongbox 10"}));
}

}  // namespace
}  // namespace tarvik
