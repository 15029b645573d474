#include "model/applied_change.hpp"

#include <gtest/gtest.h>

#include "support/json_decoding.hpp"

namespace tarvik {
namespace {

using testing::decodeReporting;

TEST(AppliedChangeReference, WritesExactlyItsThreeKeys) {
    const AppliedChangeReference reference{"Stopped watching: build", AppliedChangeEntity::backgroundWatch,
                                           *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF")};
    EXPECT_EQ(testing::encoded(reference),
              Json({{"summary", "Stopped watching: build"},
                    {"entity", "backgroundWatch"},
                    {"entityID", "6F9619FF-8B86-D011-B42D-00C04FC964FF"}}));
    EXPECT_EQ(testing::roundTripped(reference), reference);
    for (const char* json : {R"({"summary":"s","entity":"track","entityID":"6F9619FF-8B86-D011-B42D-00C04FC964FF"})",
                             R"({"summary":"s","entity":"thread"})",
                             R"({"summary":"s","entity":"thread","entityID":"thread-1"})"}) {
        EXPECT_FALSE(decodeReporting<AppliedChangeReference>(json).value) << json;
    }
}

TEST(AppliedChange, LosesOnlyItsPayloadThroughTheReference) {
    const AppliedChange change{"Moved to To-do", AppliedChangeEntity::todo, Uuid::random(),
                               UndoPayload{TodoUndo{TodoListReversal{}}}};
    const AppliedChange back = AppliedChangeReference::of(change).appliedChange();
    AppliedChange expected = change;
    expected.undo.reset();
    EXPECT_EQ(back, expected);
}

TEST(AppliedChange, ComparesPayloadsCaseByCase) {
    const Uuid id = Uuid::random();
    const PendingThread row({.id = id, .title = "Row"});
    const auto change = [&](std::optional<UndoPayload> undo) {
        return AppliedChange{"s", AppliedChangeEntity::thread, id, std::move(undo)};
    };
    EXPECT_FALSE(change(ThreadUndo{row, std::nullopt}) == change(ThreadUndo{row, SuppressedRowSignature::make("a", "b")}));
    EXPECT_EQ(change(ThreadUndo{row, SuppressedRowSignature::make("A", "b")}),
              change(ThreadUndo{row, SuppressedRowSignature::make("a", "B")}));
    PendingThread renamed = row;
    renamed.title = "Renamed";
    EXPECT_FALSE(change(ThreadUndo{row, std::nullopt}) == change(ThreadUndo{renamed, std::nullopt}));
    EXPECT_FALSE(change(PreferenceUndo{BooleanPreferenceUndo{PreferenceChangeSetting::launchAtLogin, true}}) ==
                 change(PreferenceUndo{LaunchAtLoginUndo{true}}));
    EXPECT_FALSE(change(PrioritiesUndo{}) == change(std::nullopt));
    EXPECT_EQ(change(PrioritiesUndo{{PriorityLine{id, "Ship", std::nullopt}}}),
              change(PrioritiesUndo{{PriorityLine{id, "Ship", std::nullopt}}}));
}

TEST(AppliedChangeEntity, ListsItsCasesInOrder) {
    std::vector<std::string> texts;
    for (auto entity : allCases<AppliedChangeEntity>()) texts.emplace_back(rawValue(entity));
    EXPECT_EQ(texts, (std::vector<std::string>{"memory", "preference", "thread", "todo", "backgroundWatch"}));
    EXPECT_EQ(rawValue(PreferenceChangeSetting::petVisibility), "pet_visibility");
    EXPECT_EQ(rawValue(PreferenceChangeSetting::launchAtLogin), "launch_at_login");
}

}  // namespace
}  // namespace tarvik
