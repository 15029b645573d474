#include "model/tarvik_state.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

#include "support/json_decoding.hpp"

namespace tarvik {
namespace {

// Records with limits are made through their bounding constructors: none of them can be built
// as an aggregate that skips the limits.
static_assert(!std::is_aggregate_v<TarvikState>);
static_assert(!std::is_aggregate_v<PendingThread>);
static_assert(!std::is_aggregate_v<PersonTaskEntry>);
static_assert(!std::is_aggregate_v<WorkPresentation>);
static_assert(!std::is_aggregate_v<Track>);
static_assert(!std::is_aggregate_v<MemoryRecord>);
static_assert(!std::is_aggregate_v<MemoryEvidence>);
static_assert(!std::is_aggregate_v<WatchVerdictFact>);
static_assert(!std::is_aggregate_v<BackgroundTaskWatch>);
static_assert(!std::is_aggregate_v<ReconciliationDrop>);
static_assert(!std::is_aggregate_v<ReconciliationReceiptAudit>);

using testing::decodeReporting;

// A readable row; `title` null leaves the title out, which makes the row unreadable.
Json row(int n, const char* title = "Row") {
    char id[40];
    std::snprintf(id, sizeof id, "A0000000-0000-4000-8000-%012d", n);
    Json object = {{"id", id},
                   {"kind", "k"},
                   {"context", ""},
                   {"status", "pending"},
                   {"detectedAt", "2024-05-01T09:00:00Z"},
                   {"checkBackAt", "2024-05-01T09:00:00Z"},
                   {"lastObservedAt", "2024-05-01T09:00:00Z"},
                   {"dismissalCount", 0}};
    if (title) object["title"] = title;
    return object;
}

Json track(int n) {
    char id[40];
    std::snprintf(id, sizeof id, "F0000000-0000-4000-8000-%012d", n);
    return {{"id", id},
            {"title", "Track " + std::to_string(n)},
            {"situation", ""},
            {"memberThreadIDs", Json::array()},
            {"createdAt", "2024-05-01T09:00:00Z"},
            {"updatedAt", "2024-05-01T09:00:00Z"}};
}

Json verdict(int n) {
    char id[40];
    std::snprintf(id, sizeof id, "91000000-0000-4000-8000-%012d", n);
    return {{"id", id},        {"watchID", id},         {"taskDescription", "t"},
            {"appName", "a"},  {"windowName", "w"},     {"outcome", "failed"},
            {"outcomeSentence", "s"}, {"recordedAt", "2024-05-01T09:00:00Z"}};
}

Json activity(int n) {
    char id[40];
    std::snprintf(id, sizeof id, "95000000-0000-4000-8000-%012d", n);
    return {{"id", id},       {"at", "2024-05-01T09:00:00Z"}, {"identity", "code"},
            {"appName", "VS Code"}, {"tool", "list_todo"},    {"undone", false}};
}

Json minimal() { return {{"preferences", {{"petVisible", true}}}, {"pendingThreads", Json::array()}}; }

testing::Decoded<TarvikState> decodeState(const Json& json) { return decodeReporting<TarvikState>(json.dump()); }

TEST(TarvikState, VersionReadsAsStoredOrOne) {
    const std::pair<std::optional<Json>, int64_t> cases[] = {
        {std::nullopt, 1}, {Json(nullptr), 1}, {Json(30), 30}, {Json(41), 41}};
    for (const auto& [version, expected] : cases) {
        Json json = minimal();
        if (version) json["version"] = *version;
        const auto decoded = decodeState(json);
        ASSERT_TRUE(decoded.value) << json.dump();
        EXPECT_EQ(decoded.value->version, expected) << json.dump();
    }
    EXPECT_EQ(TarvikState{}.version, 41);
}

TEST(TarvikState, WholeReadFailures) {
    const std::string message = "E0000000-0000-4000-8000-000000000001";
    const std::vector<std::pair<const char*, std::function<void(Json&)>>> changes = {
        {"no preferences", [](Json& json) { json.erase("preferences"); }},
        {"unreadable preferences", [](Json& json) { json["preferences"] = {{"petVisible", "yes"}}; }},
        {"no rows", [](Json& json) { json.erase("pendingThreads"); }},
        {"null rows", [](Json& json) { json["pendingThreads"] = nullptr; }},
        {"rows not a list", [](Json& json) { json["pendingThreads"] = Json::object(); }},
        {"optional list not a list", [](Json& json) { json["todoEntries"] = Json::object(); }},
        {"version not a whole number", [](Json& json) { json["version"] = "41"; }},
        {"summaries not a map", [](Json& json) { json["appliedChangeSummariesByMessageID"] = Json::array(); }},
        {"summary key not an id", [](Json& json) { json["appliedChangeSummariesByMessageID"] = {{"msg-1", {"s"}}}; }},
        {"reference without entity",
         [&](Json& json) {
             json["appliedChangeReferencesByMessageID"] = {{message, {{{"summary", "s"}, {"entityID", message}}}}};
         }},
        {"cursor not a time", [](Json& json) { json["dayAccountedThrough"] = "yesterday"; }},
        {"evidence delivery a string", [](Json& json) { json["evidenceDelivery"] = "x"; }},
        {"map without its workstreams",
         [](Json& json) { json["effortMap"] = {{"areas", Json::array()}, {"nextEffortNumber", 1}}; }},
    };
    for (const auto& [name, change] : changes) {
        Json json = minimal();
        change(json);
        EXPECT_FALSE(decodeState(json).value) << name;
    }
    EXPECT_FALSE(decodeReporting<TarvikState>("[]").value);
    Json empty = minimal();
    empty["pendingThreads"] = Json::array();
    EXPECT_TRUE(decodeState(empty).value);
}

TEST(TarvikState, FreshDefaults) {
    const auto decoded = decodeState(minimal());
    ASSERT_TRUE(decoded.value);
    TarvikState expected;
    expected.version = 1;
    EXPECT_EQ(*decoded.value, expected);
    EXPECT_TRUE(decoded.dropped.empty());
    EXPECT_EQ(expected.workstreamMap.nextAreaNumber, 1);
    EXPECT_EQ(expected.workstreamMap.nextWorkstreamNumber, 1);
    EXPECT_EQ(expected.preferences, TarvikPreferences::fresh());
}

TEST(TarvikState, TracksFallBackToStorylines) {
    struct Case {
        const char* name;
        std::optional<Json> tracks;
        std::optional<Json> storylines;
        size_t count;
    };
    const Case cases[] = {
        {"storylines when tracks is null", Json(nullptr), Json::array({track(1), track(2)}), 2},
        {"storylines when tracks is absent", std::nullopt, Json::array({track(1), track(2)}), 2},
        {"tracks win when both are lists", Json::array({track(3)}), Json::array({track(1), track(2)}), 1},
        {"null storylines", std::nullopt, Json(nullptr), 0},
        {"neither", std::nullopt, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        Json json = minimal();
        if (c.tracks) json["tracks"] = *c.tracks;
        if (c.storylines) json["storylines"] = *c.storylines;
        const auto decoded = decodeState(json);
        ASSERT_TRUE(decoded.value) << c.name;
        EXPECT_EQ(decoded.value->tracks.size(), c.count) << c.name;
        EXPECT_FALSE(testing::encoded(*decoded.value).contains("storylines"));
    }
}

TEST(TarvikState, LenientPartsAreDroppedAndReported) {
    Json json = minimal();
    for (int i = 0; i < 10; ++i) json["pendingThreads"].push_back(row(i, i == 6 ? nullptr : "Row"));
    json["rowReview"] = "soon";
    json["loginItemReminder"] = {{"shownCount", "many"}};
    json["heldWorkCandidates"] = {{{"id", "nope"}}};
    const auto decoded = decodeState(json);
    ASSERT_TRUE(decoded.value);
    EXPECT_EQ(decoded.value->pendingThreads.size(), 9u);
    EXPECT_EQ(decoded.value->rowReview, RowReviewState{});
    EXPECT_EQ(decoded.value->loginItemReminder, LoginItemReminderState{});
    EXPECT_EQ(decoded.dropped,
              (std::vector<std::string>{"pendingThreads.6", "heldWorkCandidates.0", "rowReview", "loginItemReminder"}));
}

TEST(TarvikState, VerdictsAndActivityKeepTheirFirstEntries) {
    Json json = minimal();
    for (int i = 0; i < 13; ++i) json["watchVerdicts"].push_back(verdict(i));
    for (int i = 0; i < 51; ++i) json["agentActivity"].push_back(activity(i));
    const auto decoded = decodeState(json);
    ASSERT_TRUE(decoded.value);
    ASSERT_EQ(decoded.value->watchVerdicts.size(), 12u);
    EXPECT_EQ(decoded.value->watchVerdicts.back().id.text(), "91000000-0000-4000-8000-000000000011");
    ASSERT_EQ(decoded.value->agentActivity.size(), 50u);
    EXPECT_EQ(decoded.value->agentActivity.back().id.text(), "95000000-0000-4000-8000-000000000049");

    // Built states keep the first twelve verdicts but the whole activity log.
    TarvikState built = *decoded.value;
    built.watchVerdicts.push_back(built.watchVerdicts.front());
    built.agentActivity.push_back(built.agentActivity.front());
    const TarvikState normalized(static_cast<const TarvikStateFields&>(built));
    EXPECT_EQ(normalized.watchVerdicts.size(), 12u);
    EXPECT_EQ(normalized.agentActivity.size(), 51u);
}

TEST(TarvikState, AppliedChangeReferencesOfUnknownKindsAreDropped) {
    const std::string message1 = "E0000000-0000-4000-8000-000000000001";
    const std::string message2 = "e0000000-0000-4000-8000-000000000002";
    const std::string entity = "A0000000-0000-4000-8000-000000000001";
    Json json = minimal();
    json["appliedChangeReferencesByMessageID"] = {
        {message1, {{{"summary", "Renamed"}, {"entity", "row"}, {"entityID", entity}}}},
        {message2,
         {{{"summary", "Added"}, {"entity", "todo"}, {"entityID", entity}},
          {{"summary", "Moved"}, {"entity", "Todo"}, {"entityID", entity}}}},
        {"E0000000-0000-4000-8000-000000000003", Json::array()},
    };
    json["appliedChangeSummariesByMessageID"] = {{message2, {"Added"}}};
    const auto decoded = decodeState(json);
    ASSERT_TRUE(decoded.value);
    const auto& references = decoded.value->appliedChangeReferencesByMessageID;
    ASSERT_EQ(references.size(), 1u);
    const Uuid id2 = *Uuid::parse(message2);
    ASSERT_TRUE(references.contains(id2));
    EXPECT_EQ(references.at(id2),
              (std::vector<AppliedChangeReference>{{"Added", AppliedChangeEntity::todo, *Uuid::parse(entity)}}));
    EXPECT_TRUE(decoded.dropped.empty());

    // Written with upper-case ids and read back unchanged.
    const Json written = testing::encoded(*decoded.value);
    EXPECT_TRUE(written["appliedChangeSummariesByMessageID"].contains("E0000000-0000-4000-8000-000000000002"));
    EXPECT_EQ(testing::roundTripped(*decoded.value), *decoded.value);
}

TEST(TarvikState, WhatIsNeverOrOnlySometimesWritten) {
    Json json = minimal();
    json["memories"] = {{{"id", "D0000000-0000-4000-8000-000000000001"},
                         {"kind", "preference"},
                         {"text", "Prefers mornings"},
                         {"confidence", 0.8},
                         {"importance", 0.5},
                         {"source", "chat"},
                         {"createdAt", "2024-05-01T09:00:00Z"},
                         {"updatedAt", "2024-05-01T09:00:00Z"}}};
    json["conversation"] = {{{"id", "E0000000-0000-4000-8000-000000000001"},
                             {"role", "user"},
                             {"text", "Hi"},
                             {"createdAt", "2024-05-01T09:00:00Z"}}};
    const auto decoded = decodeState(json);
    ASSERT_TRUE(decoded.value);
    EXPECT_EQ(decoded.value->memories.size(), 1u);
    EXPECT_EQ(decoded.value->conversation.size(), 1u);

    const Json written = testing::encoded(*decoded.value);
    for (const char* key : {"memories", "conversation", "storylines", "agentActivity", "accountedWindowEnd",
                            "fourHourAccountedThrough", "dayAccountedThrough", "weekAccountedThrough",
                            "taskPassAccountedThrough", "accountBackfillCompletedAt"}) {
        EXPECT_FALSE(written.contains(key)) << key;
    }
    for (const char* key : {"heldWorkCandidates", "tracks", "todoEntries", "closedTodoEntries", "rowFeedback",
                            "suppressedRowSignatures", "appliedChangeSummariesByMessageID",
                            "appliedChangeReferencesByMessageID", "watchVerdicts", "evidenceDelivery", "effortMap",
                            "rowReview", "loginItemReminder"}) {
        EXPECT_TRUE(written.contains(key)) << key;
    }

    // The conversation counts for equality although it is never written.
    TarvikState withoutConversation = *decoded.value;
    withoutConversation.conversation.clear();
    EXPECT_NE(withoutConversation, *decoded.value);
}

}  // namespace
}  // namespace tarvik
