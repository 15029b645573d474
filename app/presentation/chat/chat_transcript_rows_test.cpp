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
        bool hasBlocks;
    } expected[] = {
        {{}, false, false, "9:41\u202fAM", false},
        {{"Closed: Ship", "Closed: Review"}, false, false, "", true},
        {{"Closed: Call"}, true, false, "9:41\u202fAM", true},
        {{}, false, true, "9:52\u202fAM", false},
        {{}, false, false, "9:52\u202fAM", true},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        const ChatTranscriptRow& row = rows[i + 1];
        EXPECT_EQ(row.chips, expected[i].chips) << i;
        EXPECT_EQ(row.hasUndo, expected[i].hasUndo) << i;
        EXPECT_EQ(row.canRetry, expected[i].canRetry) << i;
        EXPECT_EQ(row.time, expected[i].time) << i;
        EXPECT_EQ(builder.blocks(row) != nullptr, expected[i].hasBlocks) << i;
    }
    EXPECT_EQ(builder.blocks(rows[0]), nullptr);
    // The person's text is never read as Markdown.
    EXPECT_EQ(rows[1].text, "Close the **done** ones");
    EXPECT_TRUE(builder.blocks(rows[3])->at(0).runs[1].strong);

    // A reply is parsed once while it stays shown, and again once its text changes.
    const auto parsed = builder.blocks(rows[3]);
    const std::vector<ChatTranscriptRow> again = builder.rows(inputs);
    EXPECT_EQ(builder.blocks(again[3]).get(), parsed.get());
    EXPECT_EQ(again, rows);
    ChatTranscriptRow edited = again[3];
    edited.text = "And *two* more.";
    EXPECT_TRUE(builder.blocks(edited)->at(0).runs[1].emphasis);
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
