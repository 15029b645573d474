#include "presentation/chat/chat_column.hpp"

#include <gtest/gtest.h>

#include "support/view_model_rig.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {
namespace {

TEST(ChatColumnTest, TheAlertOffersTheActionOfItsMessage) {
    const struct {
        const char* name;
        bool saveFails;
        std::optional<std::string> status;
        bool permissionMissing;
        bool shown;
        std::optional<ChatStatusAction> action;
    } cases[] = {
        {"a failed save over a status", true, "No key added.", false, true, ChatStatusAction::trySavingAgain},
        {"a failed save over the permission", true, std::nullopt, true, true, ChatStatusAction::trySavingAgain},
        {"a status has no action", false, "No key added.", true, true, std::nullopt},
        {"the permission opens the settings", false, std::nullopt, true, true, ChatStatusAction::openAccessibilitySettings},
        {"nothing to say", false, std::nullopt, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ViewModelRig rig;
        rig.initialState.preferences.assistantHasWorked = true;
        AppViewModel& model = rig.make();
        model.setStatusMessage(c.status);
        model.setObservationStatus(c.permissionMissing ? ObservationStatus::permissionRequired()
                                                       : ObservationStatus::connected(std::nullopt));
        if (c.saveFails) {
            rig.failingSaves = 2;
            model.persist();
        }
        const std::optional<ChatStatus> status = ChatColumn::status(model);
        ASSERT_EQ(status.has_value(), c.shown);
        if (!status) continue;
        EXPECT_EQ(status->message, model.chatStatusMessage());
        EXPECT_EQ(status->action, c.action);
    }
    EXPECT_EQ(ChatColumn::actionTitle(ChatStatusAction::trySavingAgain), "Try saving again");
}

TEST(ChatColumnTest, TheComposerSendsTrimmedTextOnlyWhenAllowed) {
    const struct {
        const char* name;
        bool available;
        bool thinking;
        std::string draft;
        std::optional<std::string> sent;
    } cases[] = {
        {"a word", true, false, "hello", "hello"},
        {"spaces and a line break around a word", true, false, "  hello \n", "hello"},
        {"inner line breaks stay", true, false, "one\ntwo\n", "one\ntwo"},
        {"white space only", true, false, " \n\t ", std::nullopt},
        {"empty", true, false, "", std::nullopt},
        {"while thinking", true, true, "hello", std::nullopt},
        {"chat not available", false, false, "hello", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChatColumn::submission(c.available, c.thinking, c.draft), c.sent) << c.name;
        EXPECT_EQ(ChatColumn::canSubmit(c.available, c.thinking, c.draft), c.sent.has_value()) << c.name;
    }
}

TEST(ChatColumnTest, TheFieldNamesTheAssistantItWaitsFor) {
    struct Case {
        bool available;
        bool needsKey;
        AssistantSource source;
        std::string placeholder;
    };
    const Case cases[] = {
        {true, false, AssistantSource::chatGPT, "Talk to Tarvik\u2026"},
        {false, true, AssistantSource::key, "Talk to Tarvik\u2026"},
        {false, false, AssistantSource::chatGPT, "Connecting to Codex\u2026"},
        {false, false, AssistantSource::key, "Connecting to OpenRouter\u2026"},
        {false, false, AssistantSource::anthropic, "Connecting to Claude\u2026"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChatColumn::placeholder(c.available, c.needsKey, c.source), c.placeholder) << rawValue(c.source);
    }
}

TEST(ChatColumnTest, TheConversationFollowsAwaitedRepliesAndTheNearEnd) {
    ChatColumn::AutoScrollPolicy policy;
    // Far up: a reply nobody waited for leaves the reader where they are.
    EXPECT_FALSE(policy.lastMessageChanged(MessageRole::companion, false));
    EXPECT_TRUE(policy.lastMessageChanged(MessageRole::companion, true));
    // The person's own message is always followed, and its reply is too, however far up.
    EXPECT_TRUE(policy.lastMessageChanged(MessageRole::user, false));
    EXPECT_TRUE(policy.awaitsReply);
    EXPECT_TRUE(policy.lastMessageChanged(MessageRole::system, false));
    EXPECT_FALSE(policy.awaitsReply);
    EXPECT_FALSE(policy.lastMessageChanged(MessageRole::companion, false));

    EXPECT_TRUE(ChatColumn::isNearBottom(560, 400, 1000));
    EXPECT_TRUE(ChatColumn::isNearBottom(0, 400, 300));
    EXPECT_FALSE(ChatColumn::isNearBottom(559, 400, 1000));
}

TEST(ChatColumnTest, TheTypingIndicatorStepsEveryThreeTenths) {
    const Date cycle = Date::fromSecondsSince2001(900.0 * 1000);  // a whole number of 0.9 s cycles
    const struct {
        double after;
        int lit;
    } cases[] = {{0, 0}, {0.29, 0}, {0.30, 1}, {0.59, 1}, {0.60, 2}, {0.89, 2}, {0.90, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ChatColumn::typingIndicatorLitDot(cycle.addingSeconds(c.after)), c.lit) << c.after;
    }
}

TEST(ChatColumnTest, TimesUnderMessagesAndOverResults) {
    const Date date{1'765'705'260};  // 2025-12-14 09:41 UTC
    EXPECT_EQ(ChatColumn::messageTime(date, "UTC", "en_US"), "9:41\u202fAM");
    EXPECT_EQ(ChatColumn::messageTime(date, "UTC", "de_DE"), "09:41");
    EXPECT_EQ(ChatColumn::searchResultTime(date, "UTC", "en_US"), "Dec 14, 2025, 9:41\u202fAM");
}

TEST(ChatColumnTest, TheColumnWidthAndTheWindowFrames) {
    const struct {
        std::optional<double> stored;
        double width;
    } widths[] = {{std::nullopt, 340}, {0, 340}, {-5, 340}, {250, 300}, {300, 300}, {410, 410}, {600, 480}};
    for (const auto& c : widths) EXPECT_EQ(ChatColumn::storedWidth(c.stored), c.width) << c.stored.value_or(-1);

    using Frame = ChatColumn::Frame;
    const Frame screen{0, 0, 1920, 1080};
    const struct {
        const char* name;
        Frame window;
        std::optional<Frame> screen;
        Frame opened;
    } openings[] = {
        {"room to the right", {100, 50, 996, 660}, screen, {100, 50, 1336, 660}},
        {"near the right edge it moves left", {900, 50, 996, 660}, screen, {584, 50, 1336, 660}},
        {"as wide as the screen it stays so", {0, 0, 1920, 1000}, screen, {0, 0, 1920, 1000}},
        {"without a screen the window bounds it", {10, 10, 996, 660}, std::nullopt, {10, 10, 996, 660}},
    };
    for (const auto& c : openings) EXPECT_EQ(ChatColumn::openingFrame(c.window, c.screen, 340), c.opened) << c.name;
    EXPECT_EQ(ChatColumn::closingFrame({100, 50, 1336, 660}, 340), (Frame{100, 50, 996, 660}));
    EXPECT_EQ(ChatColumn::closingFrame({100, 50, 900, 660}, 340), (Frame{100, 50, 760, 660}));
}

}  // namespace
}  // namespace tarvik
