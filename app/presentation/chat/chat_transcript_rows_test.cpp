#include "presentation/chat/chat_transcript_rows.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

ChatMessage message(MessageRole role, std::string text, double at) {
    return {.id = Uuid::random(), .role = role, .text = std::move(text), .createdAt = Date{1'765'705'260 + at}};
}

TEST(ChatTranscriptRowsTest, WhatHangsUnderEachMessage) {
    const ChatMessage asked = message(MessageRole::user, "Close the **done** ones", 0);
    const ChatMessage first = message(MessageRole::companion, "Closed two.", 5);
    const ChatMessage second = message(MessageRole::companion, "And **one** more.", 10);
    const ChatMessage failed = message(MessageRole::user, "Again?", 700);
    const ChatMessage note = message(MessageRole::system, "Tarvik couldn't reach Codex.", 701);

    ChatTranscriptRows builder;
    ChatTranscriptRows::Inputs inputs;
    inputs.items = TranscriptLayout::items({asked, first, second, failed, note}, std::nullopt, Date{1'765'705'260}, "UTC", "en_US");
    inputs.chips = {{first.id, {"Closed: Ship", "Closed: Review"}}, {second.id, {"Closed: Call"}}};
    inputs.undoMessageID = second.id;
    inputs.failedMessageID = failed.id;
    inputs.timeZone = "UTC";
    inputs.locale = "en_US";
    const std::vector<ChatTranscriptRow> rows = builder.rows(inputs);

    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].kind, ChatRowKind::dayDivider);
    EXPECT_EQ(rows[0].dayLabel, "Today");
    const struct {
        std::vector<std::string> chips;
        bool hasUndo;
        bool canRetry;
        std::string time;
    } expected[] = {
        {{}, false, false, "9:41\u202fAM"},
        {{"Closed: Ship", "Closed: Review"}, false, false, ""},
        {{"Closed: Call"}, true, false, "9:41\u202fAM"},
        {{}, false, true, "9:52\u202fAM"},
        {{}, false, false, "9:52\u202fAM"},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        const ChatTranscriptRow& row = rows[i + 1];
        EXPECT_EQ(row.chips, expected[i].chips) << i;
        EXPECT_EQ(row.hasUndo, expected[i].hasUndo) << i;
        EXPECT_EQ(row.canRetry, expected[i].canRetry) << i;
        EXPECT_EQ(row.time, expected[i].time) << i;
    }
    // Texts go as written: the person's is drawn as typed, a reply is drawn from its Markdown.
    EXPECT_EQ(rows[1].text, "Close the **done** ones");
    EXPECT_EQ(rows[3].text, "And **one** more.");
    EXPECT_EQ(builder.rows(inputs), rows);
}

TEST(ChatTranscriptRowsTest, TimesFollowTheZoneAndTheMessagesTime) {
    ChatMessage asked = message(MessageRole::user, "When?", 0);
    ChatTranscriptRows builder;
    ChatTranscriptRows::Inputs inputs;
    inputs.items = TranscriptLayout::items({asked}, std::nullopt, Date{1'765'705'260}, "UTC", "en_US");
    inputs.timeZone = "UTC";
    inputs.locale = "en_US";
    EXPECT_EQ(builder.rows(inputs)[1].time, "9:41\u202fAM");
    // The same message in another zone, then moved in time (a kept time must not stick).
    inputs.timeZone = "Europe/Berlin";
    EXPECT_EQ(builder.rows(inputs)[1].time, "10:41\u202fAM");
    asked.createdAt = Date{1'765'705'260 + 3600};
    inputs.items = TranscriptLayout::items({asked}, std::nullopt, Date{1'765'705'260}, "Europe/Berlin", "en_US");
    EXPECT_EQ(builder.rows(inputs)[1].time, "11:41\u202fAM");
}

}  // namespace
}  // namespace tarvik
