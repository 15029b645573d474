#include "presentation/settings/blocked_website_settings_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvik {
namespace {

using List = BlockedWebsiteSettingsState::List;
using Preview = BlockedWebsiteSettingsState::Preview;

// The view model's add: parses, refuses a host already in the list, else appends it.
struct Domains {
    std::vector<std::string> hosts;
    int calls = 0;
    BlockedWebsiteSettingsState::AddOperation operation() {
        return [this](const std::string& typed) -> std::variant<std::string, BlockedDomainRefusal> {
            ++calls;
            try {
                const BlockedDomain domain = BlockedDomain::parse(typed);
                if (std::find(hosts.begin(), hosts.end(), domain.host) != hosts.end()) return BlockedDomainRefusal::alreadyBlocked;
                hosts.push_back(domain.host);
                return domain.host;
            } catch (const BlockedDomainError& error) {
                return error.refusal();
            }
        };
    }
};

TEST(BlockedWebsiteSettingsStateTest, PreviewOfWhatAddWouldBlock) {
    struct Case {
        std::string draft;
        bool canAdd;
        std::optional<Preview> preview;
    };
    const std::vector<Case> cases = {
        {"", false, std::nullopt},
        {"   ", false, std::nullopt},
        {"https://Bank.com/accounts?id=1", true, Preview{"Will block ", "bank.com", " and its subdomains in browsers."}},
        {"10.1.2.3", true, Preview{"Will block ", "10.1.2.3", " in browsers."}},
        {"not a host", true, std::nullopt},
    };
    for (const Case& c : cases) {
        BlockedWebsiteSettingsState state;
        state.setDraft(c.draft);
        EXPECT_EQ(state.canAdd(), c.canAdd) << c.draft;
        EXPECT_EQ(state.draftPreview(), c.preview) << c.draft;
        EXPECT_EQ(state.errorMessage(), std::nullopt) << c.draft;
    }
}

TEST(BlockedWebsiteSettingsStateTest, AddKeepsARefusedDraftUntilTheNextEdit) {
    Domains domains{.hosts = {"bank.com"}};
    BlockedWebsiteSettingsState state;

    state.setDraft("   ");
    EXPECT_FALSE(state.add(domains.operation()));
    EXPECT_EQ(domains.calls, 0);

    state.setDraft("https://Bank.com/login");
    EXPECT_FALSE(state.add(domains.operation()));
    EXPECT_EQ(state.draft(), "https://Bank.com/login");
    EXPECT_EQ(state.errorMessage(), "bank.com is already blocked.");
    EXPECT_EQ(state.draftPreview(), std::nullopt);

    state.setDraft("com");
    EXPECT_FALSE(state.add(domains.operation()));
    EXPECT_EQ(state.errorMessage(), "Enter a specific domain, such as bank.com.");
    // Any edit takes the red line away, and the preview returns once the text parses.
    state.setDraft("shop.example.org");
    EXPECT_EQ(state.errorMessage(), std::nullopt);
    ASSERT_TRUE(state.draftPreview());

    EXPECT_TRUE(state.add(domains.operation()));
    EXPECT_EQ(state.draft(), "");
    EXPECT_EQ(domains.hosts.back(), "shop.example.org");
}

TEST(BlockedWebsiteSettingsStateTest, TheHelpBelongsToTheWebsitesListAndResetStartsOver) {
    BlockedWebsiteSettingsState state;
    state.setSelectedList(List::websites);
    state.setHelpPresented(true);
    state.setSelectedList(List::websites);
    EXPECT_TRUE(state.isHelpPresented());
    state.setSelectedList(List::apps);
    EXPECT_FALSE(state.isHelpPresented());

    Domains domains;
    state.setSelectedList(List::websites);
    state.setHelpPresented(true);
    state.setDraft("localhost");
    state.add(domains.operation());
    ASSERT_TRUE(state.refusal());
    state.reset();
    EXPECT_EQ(state.selectedList(), List::apps);
    EXPECT_EQ(state.draft(), "");
    EXPECT_EQ(state.refusal(), std::nullopt);
    EXPECT_FALSE(state.isHelpPresented());
    EXPECT_EQ(BlockedWebsiteSettingsState::label(List::websites), "Websites");
}

}  // namespace
}  // namespace tarvik
