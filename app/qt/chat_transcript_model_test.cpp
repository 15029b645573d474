#include "chat_transcript_model.hpp"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

#include "viewmodel/app_view_model.hpp"
#include "support/gui_application.hpp"

namespace tarvik {
namespace {

QGuiApplication& application() { return testing::guiApplication(); }

constexpr double start = 1'765'705'260;  // 2025-12-14 09:41 UTC

ChatMessage message(MessageRole role, double minutes) {
    return {.id = Uuid::random(),
            .role = role,
            .text = role == MessageRole::companion ? "**Done** at " + std::to_string(minutes) : "ok " + std::to_string(minutes),
            .createdAt = Date{start + minutes * 60}};
}

struct Conversation {
    std::vector<ChatMessage> messages;
    std::optional<Uuid> unread;
    std::map<Uuid, std::vector<AppliedChangeChip>> chips;
    std::optional<Uuid> undo;
    std::optional<Uuid> failed;
    std::string zone = "UTC";
    Date now{start + 2 * 86400};

    ChatTranscriptRows::Conversation updated() const {
        return {.messages = messages, .firstUnreadID = unread, .now = now, .chips = chips, .undoMessageID = undo,
                .failedMessageID = failed, .timeZone = zone, .locale = "en_US"};
    }
    ChatTranscriptRows::Inputs whole() const {
        ChatTranscriptRows::Inputs inputs{.items = TranscriptLayout::items(messages, unread, now, zone, "en_US"),
                                          .chips = {},
                                          .undoMessageID = undo,
                                          .failedMessageID = failed,
                                          .timeZone = zone,
                                          .locale = "en_US"};
        for (const auto& [id, chips] : chips)
            for (const AppliedChangeChip& chip : chips) inputs.chips[id].push_back(chip.summary);
        return inputs;
    }
    const ChatMessage& add(MessageRole role, double minutes) { return messages.emplace_back(message(role, minutes)); }
};

// Step by step, a model given the builder's updates must show what a model given every row
// anew shows; an append must cost the new messages' rows (and the row before them), and a
// chip, Undo or Try again that moves must cost its rows alone.
TEST(ChatTranscriptModel, UpdatesShowWhatEveryRowMadeAnewShows) {
    application();
    using enum MessageRole;
    enum class Kept { nothing, allButTheLastRow, allButChanged };
    struct Step {
        const char* name;
        std::function<void(Conversation&)> change;
        Kept kept;
        size_t changed = 0;
        // The model is given other rows first (a picture's, a test's).
        bool otherRowsFirst = false;
    };
    const std::vector<Step> steps = {
        {"the first exchange", [](Conversation& c) { c.add(user, 0), c.add(companion, 1); }, Kept::nothing},
        {"a reply in the run", [](Conversation& c) { c.add(companion, 2); }, Kept::allButTheLastRow},
        {"chips and Undo under it",
         [](Conversation& c) {
             c.chips[c.messages.back().id] = {{.summary = "Added to To-do: Ship"}};
             c.undo = c.messages.back().id;
         },
         Kept::allButChanged, 1},
        {"a question", [](Conversation& c) { c.add(user, 3); }, Kept::allButTheLastRow},
        {"a reply that takes Undo",
         [](Conversation& c) {
             const Uuid reply = c.add(companion, 4).id;
             c.chips[reply] = {{.summary = "Closed: Call"}, {.summary = "Closed: Mail"}};
             c.undo = reply;
         },
         Kept::allButTheLastRow, 1},
        {"a request that failed", [](Conversation& c) { c.failed = c.add(user, 20).id; }, Kept::allButTheLastRow},
        {"a system note after it", [](Conversation& c) { c.add(system, 21); }, Kept::allButTheLastRow},
        {"retried", [](Conversation& c) { c.failed.reset(); }, Kept::allButChanged, 1},
        {"past midnight", [](Conversation& c) { c.add(companion, 24 * 60); }, Kept::allButTheLastRow},
        {"nothing new", [](Conversation&) {}, Kept::allButChanged},
        {"after other rows were shown", [](Conversation& c) { c.add(user, 24 * 60 + 1); }, Kept::nothing, 0, true},
        {"an unread message comes", [](Conversation& c) { c.unread = c.add(companion, 24 * 60 + 2).id; }, Kept::nothing},
        {"an earlier message edited", [](Conversation& c) { c.messages[1].text = "*Edited*"; }, Kept::nothing},
        {"a message dated on an earlier day (its day divider repeats)",
         [](Conversation& c) { c.add(user, 30); },
         Kept::allButTheLastRow},
        {"after a repeated row, everything anew", [](Conversation& c) { c.add(user, 24 * 60 + 3); }, Kept::nothing},
        {"and then appends again", [](Conversation& c) { c.add(companion, 24 * 60 + 4); }, Kept::nothing},
        {"chips dropped", [](Conversation& c) { c.chips.clear(); }, Kept::nothing},
        {"another zone", [](Conversation& c) { c.zone = "Asia/Tokyo"; }, Kept::nothing},
        {"a reply in the new zone", [](Conversation& c) { c.add(companion, 24 * 60 + 5); }, Kept::nothing},
    };
    Conversation conversation;
    ChatTranscriptModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ChatTranscriptModel whole;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(conversation);
        if (step.otherRowsFirst) model.setItems({QVariantMap{{QStringLiteral("id"), QStringLiteral("other")}}});
        const size_t before = static_cast<size_t>(model.rowCount());
        ChatTranscriptChange change = model.builder().update(conversation.updated());
        const size_t from = change.from;
        const size_t changed = change.changed.size();
        model.apply(std::move(change));
        whole.show(whole.builder().rows(conversation.whole()));

        ASSERT_EQ(model.rows().size(), whole.rows().size());
        for (size_t i = 0; i < model.rows().size(); ++i) EXPECT_TRUE(model.rows()[i] == whole.rows()[i]) << model.rows()[i].id;
        EXPECT_EQ(model.lastMessageId(), whole.lastMessageId());
        EXPECT_EQ(model.lastMessageIsUser(), whole.lastMessageIsUser());
        EXPECT_EQ(model.messageCount(), whole.messageCount());
        switch (step.kept) {
            case Kept::nothing: EXPECT_EQ(from, 0u); break;
            case Kept::allButTheLastRow: EXPECT_EQ(from, before - 1); break;
            case Kept::allButChanged: EXPECT_EQ(from, before); break;
        }
        EXPECT_EQ(changed, step.changed);
    }
}

// The row before an append loses its time, and a reply its Undo: the view is told those roles
// alone, so it does not make the reply's blocks again.
TEST(ChatTranscriptModel, AChangedRowNamesOnlyWhatChanged) {
    application();
    using Role = ChatTranscriptModel::Role;
    Conversation conversation;
    conversation.add(MessageRole::user, 0);
    const Uuid reply = conversation.add(MessageRole::companion, 1).id;
    conversation.undo = reply;
    ChatTranscriptModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.apply(model.builder().update(conversation.updated()));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    conversation.add(MessageRole::companion, 2);
    model.apply(model.builder().update(conversation.updated()));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 2);
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), (QList<int>{Role::TimeRole, Role::IsLastInRunRole}));

    conversation.undo.reset();
    conversation.chips[reply] = {{.summary = "Closed: Call"}};
    model.apply(model.builder().update(conversation.updated()));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 2);
    EXPECT_EQ(changed.at(1).at(2).value<QList<int>>(), (QList<int>{Role::ChipsRole, Role::HasUndoRole}));

    model.setItems({});
    model.setItems({QVariantMap{{QStringLiteral("id"), QStringLiteral("a")}, {QStringLiteral("text"), QStringLiteral("x")}}});
    model.setItems({QVariantMap{{QStringLiteral("id"), QStringLiteral("a")}, {QStringLiteral("text"), QStringLiteral("y")}}});
    EXPECT_EQ(changed.last().at(2).value<QList<int>>(), (QList<int>{Role::TextRole}));
}

}  // namespace
}  // namespace tarvik
