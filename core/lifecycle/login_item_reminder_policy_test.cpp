#include "lifecycle/login_item_reminder_policy.hpp"

#include <gtest/gtest.h>

#include "foundation/calendar.hpp"

namespace tarvik {
namespace {

using S = CompanionLoginItemStatus;
using M = LoginItemReminderMoment;
constexpr std::string_view zone = "Europe/Berlin";

Date at(std::string_view text) { return *calendar::parse(text, "yyyy-MM-dd HH:mm:ss", zone); }

TEST(LoginItemReminderPolicyTest, TheCardIsDueOnlyWhenNothingHoldsItBack) {
    const Date now = at("2026-05-20 17:00:00");
    const double week = LoginItemReminderPolicy::gap;
    struct Case {
        std::string name;
        LoginItemReminderPolicy::Input input;
        std::optional<M> expected;
    };
    const LoginItemReminderPolicy::Input base{.now = now, .loginItem = S::disabled, .realRowCount = 5};
    const auto with = [&](auto change) {
        LoginItemReminderPolicy::Input input = base;
        change(input);
        return input;
    };
    const std::vector<Case> cases = {
        {"five rows", base, M::listFilled},
        {"four rows", with([](auto& i) { i.realRowCount = 4; }), std::nullopt},
        {"enabled", with([](auto& i) { i.loginItem = S::enabled; i.realRowCount = 50; }), std::nullopt},
        {"unavailable", with([](auto& i) { i.loginItem = S::unavailable; i.realRowCount = 50; }), std::nullopt},
        {"requires approval", with([](auto& i) { i.loginItem = S::requiresApproval; }), M::listFilled},
        {"not found", with([](auto& i) { i.loginItem = S::notFound; }), M::listFilled},
        {"setup finished today", with([&](auto& i) {
             i.setupFinishedAt = at("2026-05-20 09:00:00");
             i.newLoginSessionLaunchAt = now;
         }),
         std::nullopt},
        {"setup finished yesterday", with([&](auto& i) { i.setupFinishedAt = at("2026-05-19 09:00:00"); }), M::listFilled},
        {"shown exactly a week ago", with([&](auto& i) { i.reminder.lastShownAt = Date{now.secondsSince1970 - week}; }),
         M::listFilled},
        {"shown a second less than a week ago",
         with([&](auto& i) { i.reminder.lastShownAt = Date{now.secondsSince1970 - week + 1}; }), std::nullopt},
        {"turned off six days ago", with([&](auto& i) { i.reminder.turnedOffAt = Date{now.secondsSince1970 - 6 * 86400}; }),
         std::nullopt},
        {"shown three times", with([](auto& i) { i.reminder.shownCount = 3; }), std::nullopt},
        {"new login today wins", with([&](auto& i) { i.newLoginSessionLaunchAt = at("2026-05-20 08:00:00"); }),
         M::newLoginSession},
        {"new login yesterday, few rows", with([&](auto& i) {
             i.newLoginSessionLaunchAt = at("2026-05-19 23:00:00");
             i.realRowCount = 2;
         }),
         std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(LoginItemReminderPolicy::moment(c.input, zone), c.expected) << c.name;
}

TEST(LoginItemReminderPolicyTest, TurningOffStartsANewCountAndShowingCounts) {
    const Date now = at("2026-05-20 17:00:00");
    const LoginItemReminderState fresh{};
    EXPECT_EQ(LoginItemReminderPolicy::observing(fresh, false, now), (LoginItemReminderState{.lastKnownEnabled = false}));
    const LoginItemReminderState on{.lastShownAt = now, .shownCount = 3, .lastKnownEnabled = true};
    EXPECT_EQ(LoginItemReminderPolicy::observing(on, false, now),
              (LoginItemReminderState{.lastShownAt = now, .shownCount = 0, .lastKnownEnabled = false, .turnedOffAt = now}));
    EXPECT_EQ(LoginItemReminderPolicy::observing(on, true, now), on);
    EXPECT_EQ(LoginItemReminderPolicy::showing(fresh, now), (LoginItemReminderState{.lastShownAt = now, .shownCount = 1}));
}

TEST(LoginSessionTest, ALoginIsItsSessionWithinItsBoot) {
    EXPECT_EQ(LoginSession::identifier("3", "b1"), "session-b1-3");
    EXPECT_NE(LoginSession::identifier("3", "b1"), LoginSession::identifier("3", "b2"));
    EXPECT_EQ(LoginSession::identifier(std::nullopt, "b1"), std::nullopt);
    EXPECT_EQ(LoginSession::identifier("", "b1"), std::nullopt);
    EXPECT_TRUE(LoginSession::isNew("a", "b"));
    EXPECT_FALSE(LoginSession::isNew("a", "a"));
    EXPECT_FALSE(LoginSession::isNew(std::nullopt, "a"));
    EXPECT_FALSE(LoginSession::isNew("a", std::nullopt));
}

}  // namespace
}  // namespace tarvik
