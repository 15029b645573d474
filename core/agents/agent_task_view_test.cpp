#include "agents/agent_task_view.hpp"

#include <gtest/gtest.h>

#include "support/state_samples.hpp"

namespace tarvik {
namespace {

using testing::sampleRow;
using testing::sampleState;
using testing::sampleTrack;
using testing::sampleTypedTask;

PendingThread presented(std::string title, WorkState state = WorkState::active,
                        WorkPlacement placement = WorkPlacement::current, Date seen = Date{1'700'000'000}) {
    PendingThread row = sampleRow(std::move(title), ThreadStatus::pending, seen);
    row.workPresentation = WorkPresentation({.summary = "Summary of " + row.title,
                                             .detail = "Detail of " + row.title,
                                             .state = state,
                                             .placement = placement});
    return row;
}

void list(TarvikState& state, const PendingThread& row) {
    state.todoEntries.push_back({.threadID = row.id, .addedAt = Date{1'700'000'000}});
}

std::vector<std::string> titles(const std::vector<AgentRow>& rows) {
    std::vector<std::string> result;
    for (const AgentRow& row : rows) result.push_back(row.title);
    return result;
}

TEST(AgentTaskView, ToDoListKeepsThePersonsOrderAndSkipsRowsAgentsCannotSee) {
    const PendingThread second = presented("Second");
    const PendingThread closed = [] {
        PendingThread row = presented("Closed");
        row.status = ThreadStatus::resolved;
        return row;
    }();
    const PendingThread first = sampleTypedTask("First");
    const PendingThread bare = sampleRow("Found without a presentation");
    TarvikState state = sampleState({second, closed, first, bare});
    for (const PendingThread* row : {&first, &closed, &bare, &second}) list(state, *row);
    list(state, sampleRow("Deleted"));

    const std::vector<AgentRow> rows = AgentTaskView::todo(state);
    EXPECT_EQ(titles(rows), (std::vector<std::string>{"First", "Second"}));
    EXPECT_TRUE(rows[0].listed);
    EXPECT_TRUE(rows[0].typed);
    EXPECT_FALSE(rows[0].line);
    EXPECT_EQ(rows[1].line, "Summary of Second");
    EXPECT_FALSE(rows[1].detail) << "lists never carry the detail";
    EXPECT_TRUE(AgentTaskView::todo(TarvikState{}).empty());
}

TEST(AgentTaskView, StateFollowsStatusPresentationAndTheToDoList) {
    struct Case {
        const char* name;
        PendingThread row;
        bool listed;
        AgentRow::State expected;
    };
    PendingThread resolved = sampleTypedTask("Resolved");
    resolved.status = ThreadStatus::resolved;
    PendingThread expired = presented("Expired");
    expired.status = ThreadStatus::expired;
    const Case cases[] = {
        {"typed task without presentation", sampleTypedTask("Typed"), false, AgentRow::State::active},
        {"later row on the list", presented("L", WorkState::active, WorkPlacement::later), true, AgentRow::State::active},
        {"later row off the list", presented("L", WorkState::active, WorkPlacement::later), false,
         AgentRow::State::later},
        {"waiting row on the list", presented("W", WorkState::waiting), true, AgentRow::State::waiting},
        {"waiting row off the list", presented("W", WorkState::waiting), false, AgentRow::State::waiting},
        {"current row", presented("C", WorkState::ready), false, AgentRow::State::active},
        {"resolved", resolved, false, AgentRow::State::done},
        {"expired", expired, false, AgentRow::State::stopped},
    };
    for (const Case& c : cases) {
        TarvikState state = sampleState({c.row});
        if (c.listed) list(state, c.row);
        state.closedTodoEntries.push_back({.threadID = c.row.id, .closedAt = Date{1'700'000'500}});
        const std::optional<AgentRow> row = AgentTaskView::detail(c.row.id, state);
        ASSERT_TRUE(row) << c.name;
        EXPECT_EQ(row->state, c.expected) << c.name;
    }
}

TEST(AgentTaskView, UnlistedRowsAreNewestFirstWithTiesByIdAndFilteredByArea) {
    PendingThread older = presented("Older", WorkState::active, WorkPlacement::current, Date{100});
    PendingThread tieB = presented("Tie B", WorkState::active, WorkPlacement::current, Date{200});
    PendingThread tieA = presented("Tie A", WorkState::active, WorkPlacement::current, Date{200});
    tieA.id = *Uuid::parse("00000000-0000-4000-8000-00000000000A");
    tieB.id = *Uuid::parse("00000000-0000-4000-8000-00000000000B");
    PendingThread listed = presented("Listed", WorkState::active, WorkPlacement::current, Date{300});
    PendingThread noArea = presented("No area", WorkState::active, WorkPlacement::current, Date{50});
    TarvikState state = sampleState({older, tieB, listed, tieA, noArea});
    list(state, listed);
    state.workstreamMap.areas = {{.id = "a1", .name = "Billing"}, {.id = "a2", .name = "Home"}};
    for (PendingThread& row : state.pendingThreads) {
        if (row.title != "No area") row.areaID = row.title == "Tie B" ? "a2" : "a1";
    }

    EXPECT_EQ(titles(AgentTaskView::unlisted(state)),
              (std::vector<std::string>{"Tie A", "Tie B", "Older", "No area"}));
    EXPECT_EQ(titles(AgentTaskView::unlisted(state, "bILLing")), (std::vector<std::string>{"Tie A", "Older"}));
    EXPECT_TRUE(AgentTaskView::unlisted(state, "Nowhere").empty());
    EXPECT_TRUE(AgentTaskView::unlisted(state, "").empty()) << "rows without an area never match";
}

TEST(AgentTaskView, TrackAndAreaComeFromTheOpenTrackAndItsWorkstream) {
    PendingThread row = presented("Row");
    row.areaID = "a1";
    TarvikState base = sampleState({row});
    base.workstreamMap.areas = {{.id = "a1", .name = "Own area"}, {.id = "a2", .name = "Workstream area"}};
    base.workstreamMap.workstreams = {{.id = "e1", .title = "Written title", .meaning = "m", .areaID = "a2"},
                                      {.id = "e2", .title = "Named", .meaning = "m", .userName = "Person's name",
                                       .areaID = "a2"}};
    struct Case {
        const char* name;
        std::vector<Track> tracks;
        std::optional<std::string> track;
        std::optional<std::string> area;
    };
    Track completed = sampleTrack("Completed", {row.id}, TrackStatus::completed);
    completed.workstreamID = "e1";
    Track open = sampleTrack("Open", {row.id});
    Track mapped = open;
    mapped.workstreamID = "e1";
    Track named = open;
    named.workstreamID = "e2";
    Track unmapped = open;
    unmapped.workstreamID = "e9";
    const Case cases[] = {
        {"no track", {}, std::nullopt, "Own area"},
        {"only a completed track", {completed}, std::nullopt, "Own area"},
        {"completed then open", {completed, open}, "Open", "Own area"},
        {"workstream on the map", {mapped}, "Open", "Workstream area"},
        {"workstream the person named", {named}, "Person's name", "Workstream area"},
        {"workstream not on the map", {unmapped}, "Open", "Own area"},
    };
    for (const Case& c : cases) {
        TarvikState state = base;
        state.tracks = c.tracks;
        const std::vector<AgentRow> rows = AgentTaskView::unlisted(state);
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(rows[0].track, c.track) << c.name;
        EXPECT_EQ(rows[0].area, c.area) << c.name;
    }
}

TEST(AgentTaskView, ClosedToDoRowsNameTheirCloserAndOnlyTheyAreVisibleWhenClosed) {
    PendingThread byAgent = presented("Closed by an agent");
    byAgent.close(ThreadStatus::resolved, RowCloseSource::userMarkDone);
    PendingThread byTarvik = presented("Closed by Tarvik");
    byTarvik.close(ThreadStatus::expired, RowCloseSource::tarvik);
    PendingThread longAgo = presented("Closed long ago");
    longAgo.close(ThreadStatus::resolved, RowCloseSource::userMarkDone);
    TarvikState state = sampleState({byAgent, byTarvik, longAgo});
    state.closedTodoEntries = {{.threadID = byAgent.id, .closedAt = Date{2'000}, .closedByApp = "Claude"},
                               {.threadID = byTarvik.id, .closedAt = Date{1'000}},
                               {.threadID = Uuid::random(), .closedAt = Date{500}}};

    const std::vector<AgentRow> rows = AgentTaskView::done(state);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].closedBy, "Claude");
    EXPECT_EQ(rows[0].closedAt, Date{2'000});
    EXPECT_EQ(rows[0].state, AgentRow::State::done);
    EXPECT_EQ(rows[1].closedBy, "tarvik");
    EXPECT_EQ(rows[1].state, AgentRow::State::stopped);
    EXPECT_FALSE(AgentTaskView::detail(longAgo.id, state)) << "pushed out of the closed To-do list";
    EXPECT_EQ(AgentTaskView::detail(byAgent.id, state)->detail, "Detail of Closed by an agent");
}

TEST(AgentTaskView, DetailCarriesOnlyTextsThatExist) {
    PendingThread typed = sampleTypedTask("Typed");
    typed.personEntry->description = "Bring the receipt";
    const PendingThread plain = sampleTypedTask("Plain");
    TarvikState state = sampleState({typed, plain, sampleRow("Invisible")});

    const std::optional<AgentRow> described = AgentTaskView::detail(typed.id, state);
    ASSERT_TRUE(described);
    EXPECT_EQ(described->description, "Bring the receipt");
    EXPECT_FALSE(described->detail);
    const Json encoded = JsonEncoder().encode(*AgentTaskView::detail(plain.id, state));
    EXPECT_FALSE(encoded.contains("description"));
    EXPECT_FALSE(encoded.contains("detail"));
    EXPECT_FALSE(encoded.contains("closedAt"));
    EXPECT_EQ(encoded["id"], plain.id.text());
    EXPECT_FALSE(AgentTaskView::detail(state.pendingThreads[2].id, state));
    EXPECT_FALSE(AgentTaskView::detail(Uuid::random(), state));
}

TEST(AgentTaskView, DetailThroughTheRowIndexAnswersAsTheWalkOfTheRows) {
    PendingThread closedCopy = presented("Closed copy");
    closedCopy.close(ThreadStatus::resolved, RowCloseSource::userMarkDone);
    PendingThread openCopy = presented("Open copy");
    openCopy.id = closedCopy.id;
    PendingThread closedTwice = presented("Closed twice");
    closedTwice.close(ThreadStatus::resolved, RowCloseSource::userMarkDone);
    const PendingThread typed = sampleTypedTask("Typed");
    const PendingThread invisible = sampleRow("Invisible");
    TarvikState state = sampleState({closedCopy, openCopy, closedTwice, typed, invisible});
    state.closedTodoEntries = {{.threadID = closedTwice.id, .closedAt = Date{2'000}, .closedByApp = "Claude"},
                               {.threadID = closedTwice.id, .closedAt = Date{1'000}}};
    const RowIndex rows(state.pendingThreads);

    struct Case {
        const char* name;
        Uuid id;
        std::optional<std::string> title;
    };
    const Case cases[] = {
        {"the id's first row closed and a later one open", closedCopy.id, "Open copy"},
        {"a closed To-do row, by its first entry", closedTwice.id, "Closed twice"},
        {"an open typed task", typed.id, "Typed"},
        {"a row agents cannot see", invisible.id, std::nullopt},
        {"no row", Uuid::random(), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<AgentRow> indexed = AgentTaskView::detail(c.id, state, rows);
        EXPECT_EQ(indexed, AgentTaskView::detail(c.id, state)) << c.name;
        EXPECT_EQ(indexed ? std::optional(indexed->title) : std::nullopt, c.title) << c.name;
    }
    EXPECT_EQ(AgentTaskView::detail(closedTwice.id, state, rows)->closedBy, "Claude");
}

TEST(AgentTaskView, RowsWrittenAsTextAreTheirEncodedValueByteForByte) {
    const AgentRow bare{.id = *Uuid::parse("00000000-0000-4000-8000-00000000000A"), .title = "Bare"};
    const AgentRow full{.id = *Uuid::parse("00000000-0000-4000-8000-00000000000B"),
                        .title = "Full",
                        .line = "Line",
                        .state = AgentRow::State::stopped,
                        .typed = true,
                        .area = "Area",
                        .track = "",
                        .listed = true,
                        .lastSeen = Date{1'700'000'000.75},
                        .closedAt = Date{1'700'000'500},
                        .closedBy = "person",
                        .detail = "Detail",
                        .description = "Description"};
    std::vector<std::vector<AgentRow>> cases = {{}, {bare}, {full}, {bare, full, bare}};
    // Each text alone in a row, so no other character sends it down another path.
    for (const char* text : {"Quote \" inside", "back\\slash", "a/b", "new\nline", "\x01", "\x1f", "\x7f", "Caf\u00e9",
                             "bad \xff byte", "\xe2\x82 cut short"}) {
        AgentRow row = full;
        row.title = text;
        row.area = text;
        cases.push_back({row});
    }
    // Texts are checked a word of eight bytes at a time: each byte that needs care, and each of
    // its neighbours that does not, at every place in a word and in the bytes after the last word.
    for (const char special : {'"', '!', '#', '\\', '[', ']', '\n', '\x1f', ' ', '\x7f', '\x80', '\xff', '\0'}) {
        for (size_t at = 0; at < 11; ++at) {
            AgentRow row = bare;
            row.title = std::string(11, 'x');
            row.title[at] = special;
            cases.push_back({row});
        }
    }
    for (const std::vector<AgentRow>& rows : cases) {
        const std::string expected = dumpJson(JsonEncoder().encode(rows));
        EXPECT_EQ(AgentRow::encodedText(rows), expected);
    }
}

TEST(AgentTaskView, AreasListEveryAreaWithItsWorkstreamsInMapOrder) {
    TarvikState state;
    state.workstreamMap.areas = {{.id = "a1", .name = "Product"}, {.id = "a2", .name = "Empty"}};
    state.workstreamMap.workstreams = {
        {.id = "e1", .title = "Launch", .meaning = "Ship it", .areaID = "a1"},
        {.id = "e2", .title = "Orphan", .meaning = "No area", .areaID = "a9"},
        {.id = "e3", .title = "Written", .meaning = "Docs", .userName = "Manual", .areaID = "a1"},
    };
    const std::vector<AgentArea> expected = {
        {.name = "Product", .workstreams = {{"Launch", "Ship it"}, {"Manual", "Docs"}}},
        {.name = "Empty", .workstreams = {}},
    };
    EXPECT_EQ(AgentTaskView::areas(state), expected);
    EXPECT_EQ(JsonEncoder().encode(expected[1]).dump(), R"({"name":"Empty","workstreams":[]})");
}

}  // namespace
}  // namespace tarvik
