#include "worklog/account_rollup.hpp"

#include <gtest/gtest.h>

#include "foundation/calendar.hpp"
#include "worklog/account_input_bound.hpp"

namespace tarvik {
namespace {

constexpr std::string_view zone = "Europe/Berlin";

Date at(int day, int hour, int minute = 0) {
    return calendar::date({.year = 2025, .month = 3, .day = day, .hour = hour, .minute = minute}, zone);
}

Account child(std::string id, AccountTier tier, Date start, Date end, std::vector<std::string> urls = {},
              std::string markdown = "") {
    Account account{.id = id,
                    .tier = tier,
                    .windowStart = start,
                    .windowEnd = end,
                    .writtenAt = end,
                    .title = "T " + id,
                    .markdown = markdown.empty() ? "# T " + id + "\n\n## What happened\n\nWork." : markdown};
    for (const std::string& url : urls) account.links.push_back({.url = url, .label = id});
    return account;
}

TEST(AccountRollup, WritesTheSpansChildrenUnderDatedHeadLines) {
    // Monday 3 March 2025.
    const auto input = AccountRollup::assemble(
        AccountTier::fourHour,
        {child("ACC-2", AccountTier::window, at(3, 8, 10), at(3, 8, 20)),
         child("ACC-1", AccountTier::window, at(3, 8, 0), at(3, 8, 10)),
         child("early", AccountTier::window, at(3, 7, 50), at(3, 8, 0)),
         child("late", AccountTier::window, at(3, 12, 0), at(3, 12, 10)),
         child("DAY", AccountTier::day, at(3, 8, 0), at(4, 0, 0))},
        at(3, 8), at(3, 12), zone);
    ASSERT_TRUE(input);
    const std::string header = "Four hours from Monday 3 March 08:00 to Monday 3 March 12:00, times in " +
                               calendar::format(at(3, 8), "zzz", zone);
    EXPECT_EQ(input->text, header +
                               "\n\n--- key=1 \u00B7 Monday 3 March 08:00\u201308:10 \u00B7 id=ACC-1 ---\n"
                               "# T ACC-1\n\n## What happened\n\nWork.\n\n"
                               "--- key=2 \u00B7 Monday 3 March 08:10\u201308:20 \u00B7 id=ACC-2 ---\n"
                               "# T ACC-2\n\n## What happened\n\nWork.");
    EXPECT_EQ(input->sourceIDs, (std::vector<std::string>{"ACC-1", "ACC-2"}));
    EXPECT_EQ(input->start, at(3, 8));
    EXPECT_EQ(input->end, at(3, 12));
}

TEST(AccountRollup, GivesNothingWithoutChildrenOfTheTierBelow) {
    const std::vector<Account> windows = {child("w", AccountTier::window, at(3, 9), at(3, 9, 10))};
    EXPECT_FALSE(AccountRollup::assemble(AccountTier::window, windows, at(3, 0), at(4, 0), zone));
    EXPECT_FALSE(AccountRollup::assemble(AccountTier::day, windows, at(3, 0), at(4, 0), zone));
    EXPECT_FALSE(AccountRollup::assemble(AccountTier::fourHour, {}, at(3, 8), at(3, 12), zone));
}

TEST(AccountRollup, OrdersTiesByIDAndShowsWholeDaysOfAWeek) {
    const auto input = AccountRollup::assemble(AccountTier::week,
                                               {child("b", AccountTier::day, at(4, 0), at(5, 0)),
                                                child("a", AccountTier::day, at(4, 0), at(5, 0)),
                                                child("c", AccountTier::day, at(3, 0), at(4, 0))},
                                               at(3, 0), at(10, 0), zone);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->sourceIDs, (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_NE(input->text.find("--- key=1 \u00B7 Monday 3 March 00:00\u201300:00 \u00B7 id=c ---"), std::string::npos);
    EXPECT_TRUE(input->text.starts_with("One week from Monday 3 March 00:00 to Monday 10 March 00:00, times in "));
}

TEST(AccountRollup, MergesLinksOfEveryChildUpToSixty) {
    std::vector<Account> children;
    children.push_back(child("first", AccountTier::fourHour, at(3, 0), at(3, 4), {"https://a.example", "https://b.example"}));
    std::vector<std::string> many;
    for (int i = 0; i < 60; ++i) many.push_back("https://n" + std::to_string(i) + ".example");
    many.push_back("https://a.example");
    children.push_back(child("second", AccountTier::fourHour, at(3, 4), at(3, 8), many));
    const auto input = AccountRollup::assemble(AccountTier::day, children, at(3, 0), at(4, 0), zone);
    ASSERT_TRUE(input);
    ASSERT_EQ(input->links.size(), AccountRollup::maximumLinks);
    EXPECT_EQ(input->links[0].url, "https://a.example");
    EXPECT_EQ(input->links[0].label, "first");
    EXPECT_EQ(input->links[1].url, "https://b.example");
    EXPECT_EQ(input->links.back().url, "https://n57.example");
}

TEST(AccountRollup, LeavesOutTheEarliestChildrenFirstButKeepsTheirLinks) {
    std::vector<Account> children;
    for (int i = 0; i < 6; ++i) {
        children.push_back(child("c" + std::to_string(i), AccountTier::fourHour, at(3, i * 4), at(3, i * 4 + 4),
                                 {"https://c" + std::to_string(i) + ".example"},
                                 "# Long\n\n## What happened\n\n" + std::string(15000, 'w')));
    }
    const auto input = AccountRollup::assemble(AccountTier::day, children, at(3, 0), at(4, 0), zone);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->sourceIDs, (std::vector<std::string>{"c2", "c3", "c4", "c5"}));
    EXPECT_LE(input->text.size(), AccountInputBound::maximumBytes);
    EXPECT_NE(input->text.find("\n\n2 earlier accounts were left out to keep this span inside its size limit.\n\n--- key=1 "),
              std::string::npos);
    EXPECT_EQ(input->links.size(), 6u);

    // A first child too large to share the bound with the second is left out alone.
    std::vector<Account> pair = {children[0], children[1]};
    pair[0].markdown = std::string(50000, 'x');
    pair[1].markdown = std::string(20000, 'y');
    const auto leftOne = AccountRollup::assemble(AccountTier::day, pair, at(3, 0), at(4, 0), zone);
    ASSERT_TRUE(leftOne);
    EXPECT_EQ(leftOne->sourceIDs, (std::vector<std::string>{"c1"}));
    EXPECT_NE(leftOne->text.find("\n\n1 earlier account was left out to keep this span inside its size limit.\n\n"),
              std::string::npos);
}

}  // namespace
}  // namespace tarvik
