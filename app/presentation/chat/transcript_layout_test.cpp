#include "presentation/chat/transcript_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "foundation/calendar.hpp"
#include "support/view_model_rig.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {
namespace {

constexpr const char* zone = "Europe/Berlin";
// 2025-03-07 12:00 in Berlin.
const Date noon = calendar::date({.year = 2025, .month = 3, .day = 7, .hour = 12}, zone);

ChatMessage message(MessageRole role, Date at) {
    return ChatMessage{.id = Uuid::random(), .role = role, .text = "text", .createdAt = at};
}

// Each item as "day:<label>", "unread" or "row:<index>:<first><last>" with F/- and L/-.
std::vector<std::string> described(const std::vector<TranscriptItem>& items, const std::vector<ChatMessage>& messages) {
    std::vector<std::string> out;
    for (const TranscriptItem& item : items) {
        if (const auto* day = std::get_if<TranscriptItem::DayDivider>(&item.value)) {
            out.push_back("day:" + day->label);
        } else if (const auto* row = std::get_if<TranscriptMessageRow>(&item.value)) {
            size_t index = 0;
            while (index < messages.size() && messages[index].id != row->message.id) ++index;
            out.push_back("row:" + std::to_string(index) + ":" + (row->isFirstInRun ? "F" : "-") +
                          (row->isLastInRun ? "L" : "-"));
        } else {
            out.push_back("unread");
        }
    }
    return out;
}

TEST(TranscriptLayoutTest, DaysRunsAndTheUnreadDivider) {
    const auto user = MessageRole::user;
    const auto companion = MessageRole::companion;
    const Date beforeMidnight = calendar::date({.year = 2025, .month = 3, .day = 6, .hour = 23, .minute = 59}, zone);
    struct Case {
        const char* name;
        std::vector<ChatMessage> messages;
        // Index of the first unread message; -1 for none, -2 for an id no message has.
        int unread;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no messages", {}, -1, {}},
        {"one message", {message(user, noon)}, -1, {"day:Today", "row:0:FL"}},
        {"300 seconds keep the run",
         {message(user, noon), message(user, noon.addingSeconds(300))},
         -1,
         {"day:Today", "row:0:F-", "row:1:-L"}},
        {"301 seconds break it",
         {message(user, noon), message(user, noon.addingSeconds(301))},
         -1,
         {"day:Today", "row:0:FL", "row:1:FL"}},
        {"another sender breaks it",
         {message(user, noon), message(companion, noon.addingSeconds(1))},
         -1,
         {"day:Today", "row:0:FL", "row:1:FL"}},
        {"midnight breaks it",
         {message(user, beforeMidnight), message(user, beforeMidnight.addingSeconds(120))},
         -1,
         {"day:Yesterday", "row:0:FL", "day:Today", "row:1:FL"}},
        {"out of order keeps it",
         {message(user, noon), message(user, noon.addingSeconds(-30))},
         -1,
         {"day:Today", "row:0:F-", "row:1:-L"}},
        {"the unread divider splits a run",
         {message(user, noon), message(user, noon.addingSeconds(10)), message(user, noon.addingSeconds(20)),
          message(user, noon.addingSeconds(30))},
         2,
         {"day:Today", "row:0:F-", "row:1:-L", "unread", "row:2:F-", "row:3:-L"}},
        {"an unread id of no message changes nothing",
         {message(user, noon), message(user, noon.addingSeconds(10))},
         -2,
         {"day:Today", "row:0:F-", "row:1:-L"}},
        {"the day divider comes before the unread divider",
         {message(user, noon)},
         0,
         {"day:Today", "unread", "row:0:FL"}},
    };
    for (const Case& test : cases) {
        std::optional<Uuid> unread;
        if (test.unread >= 0) unread = test.messages[static_cast<size_t>(test.unread)].id;
        if (test.unread == -2) unread = Uuid::random();
        const Date now = test.messages.empty() ? noon : test.messages.back().createdAt.addingSeconds(60);
        EXPECT_EQ(described(TranscriptLayout::items(test.messages, unread, now, zone, "en_US"), test.messages),
                  test.expected)
            << test.name;
    }
}

TEST(TranscriptLayoutTest, DayLabelsAndIDs) {
    const Date lastYear = calendar::date({.year = 2024, .month = 11, .day = 3, .hour = 9}, zone);
    const Date earlier = calendar::date({.year = 2025, .month = 1, .day = 15, .hour = 9}, zone);
    EXPECT_EQ(TranscriptLayout::dayLabel(noon, noon.addingSeconds(3600), zone, "en_US"), "Today");
    EXPECT_EQ(TranscriptLayout::dayLabel(noon, noon.addingSeconds(86400), zone, "en_US"), "Yesterday");
    EXPECT_EQ(TranscriptLayout::dayLabel(earlier, noon, zone, "en_US"), "Jan 15");
    EXPECT_EQ(TranscriptLayout::dayLabel(lastYear, noon, zone, "en_US"), "Nov 3, 2024");

    const ChatMessage only = message(MessageRole::companion, noon);
    const std::vector<TranscriptItem> items = TranscriptLayout::items({only}, only.id, noon, zone, "en_US");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id(), "day-2025-03-07");
    EXPECT_EQ(items[1].id(), "unread-divider");
    EXPECT_EQ(items[2].id(), only.id.text());
}

// Laid out step by step, the kept transcript must equal a whole layout of the same inputs at
// every step, and a conversation that only grew must be extended from its last message's row.
TEST(TranscriptLayoutTest, AnIncrementalLayoutEqualsTheWholeOne) {
    const auto at = [](int day, int hour, int minute) {
        return calendar::date({.year = 2025, .month = 3, .day = day, .hour = hour, .minute = minute}, zone);
    };
    const auto user = MessageRole::user;
    const auto companion = MessageRole::companion;
    const ChatMessage unreadLater = message(user, at(7, 0, 22));
    struct Inputs {
        std::vector<ChatMessage> messages;
        std::optional<Uuid> unread;
        Date now;
        std::string zone;
    };
    struct Step {
        const char* name;
        std::function<void(Inputs&)> change;
        bool extended;
    };
    const Step steps[] = {
        {"one message", [&](Inputs& in) { in.messages.push_back(message(user, at(6, 23, 50))); }, false},
        {"the same sender goes on", [&](Inputs& in) { in.messages.push_back(message(user, at(6, 23, 52))); }, true},
        {"another sender starts a run", [&](Inputs& in) { in.messages.push_back(message(companion, at(6, 23, 53))); }, true},
        {"past midnight a day divider", [&](Inputs& in) { in.messages.push_back(message(companion, at(7, 0, 1))); }, true},
        {"two at once, the first after a long gap",
         [&](Inputs& in) {
             in.messages.push_back(message(companion, at(7, 0, 20)));
             in.messages.push_back(message(user, at(7, 0, 21)));
         },
         true},
        {"the unread anchor moves to a message to come", [&](Inputs& in) { in.unread = unreadLater.id; }, false},
        {"the unread message comes", [&](Inputs& in) { in.messages.push_back(unreadLater); }, true},
        {"a system note after it", [&](Inputs& in) { in.messages.push_back(message(MessageRole::system, at(7, 0, 23))); }, true},
        {"nothing changes", [](Inputs&) {}, true},
        {"an earlier message edited", [](Inputs& in) { in.messages[1].text = "edited"; }, false},
        {"earlier messages paged in before",
         [&](Inputs& in) { in.messages.insert(in.messages.begin(), message(user, at(5, 9, 0))); },
         false},
        {"a reply after the page", [&](Inputs& in) { in.messages.push_back(message(companion, at(7, 0, 24))); }, true},
        {"the next day relabels the days", [&](Inputs& in) { in.now = at(8, 9, 0); }, false},
        {"another zone", [](Inputs& in) { in.zone = "America/New_York"; }, false},
        {"a message dated before the last, on an earlier day",
         [&](Inputs& in) { in.messages.push_back(message(companion, at(5, 10, 0))); },
         true},
        {"and one after it", [&](Inputs& in) { in.messages.push_back(message(companion, at(5, 10, 2))); }, true},
    };
    Inputs inputs{{}, std::nullopt, at(7, 0, 30), zone};
    IncrementalTranscriptLayout layout;
    std::vector<TranscriptItem> before;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(inputs);
        const size_t from = layout.layOut(inputs.messages, inputs.unread, inputs.now, inputs.zone, "en_US");
        const std::vector<TranscriptItem> whole = TranscriptLayout::items(inputs.messages, inputs.unread, inputs.now, inputs.zone, "en_US");
        EXPECT_EQ(described(layout.items(), inputs.messages), described(whole, inputs.messages));
        EXPECT_TRUE(layout.items() == whole);
        if (from > 0) {
            ASSERT_LE(from, before.size());
            EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + static_cast<long>(from), before.begin()))
                << "an item before " << from << " changed";
        }
        if (step.extended) {
            // Only the last row before (whose run may go on) and the new messages' items.
            EXPECT_EQ(from, before.size() == whole.size() ? whole.size() : before.size() - 1);
        } else {
            EXPECT_EQ(from, 0u);
        }
        before = whole;
    }
}

TEST(TranscriptLayoutTest, TheTranscriptFollowsTheConversationAndTheUnreadAnchor) {
    testing::ViewModelRig rig;
    const Date now = rig.clock->now();
    const ChatMessage asked{.id = Uuid::random(), .role = MessageRole::user, .text = "Hi", .createdAt = now};
    const ChatMessage answered{
        .id = Uuid::random(), .role = MessageRole::companion, .text = "Hello", .createdAt = now.addingSeconds(1)};
    AppViewModel::Collaborators c = rig.collaborators();
    c.initialMessages = {asked, answered};
    AppViewModel& model = rig.make(std::move(c));

    std::vector<std::string> ids;
    for (const TranscriptItem& item : TranscriptLayout::items(model)) ids.push_back(item.id());
    const std::string today = "day-" + calendar::format(now, "yyyy-MM-dd", "UTC");
    EXPECT_EQ(ids, (std::vector<std::string>{today, asked.id.text(), answered.id.text()}));

    model.setUnreadDividerAnchorID(answered.id);
    ids.clear();
    for (const TranscriptItem& item : TranscriptLayout::items(model)) ids.push_back(item.id());
    EXPECT_EQ(ids, (std::vector<std::string>{today, asked.id.text(), "unread-divider", answered.id.text()}));
    model.setChatVisible(false);
    EXPECT_EQ(TranscriptLayout::items(model).size(), 3u);
}

}  // namespace
}  // namespace tarvik
