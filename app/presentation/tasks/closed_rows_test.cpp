#include "presentation/tasks/closed_rows.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "presentation/tasks/task_list_fixture.hpp"

namespace tarvik {
namespace {

using namespace testing;

ClosedRow closedAt(uint8_t n, std::string section, size_t index) {
    return {.id = fixedID(1, n), .title = "c" + std::to_string(n), .section = std::move(section), .index = index};
}

// "c<n>" for closed rows, the row's title for listed ones.
std::vector<std::string> titles(const std::vector<RowEntry>& entries) {
    std::vector<std::string> out;
    for (const RowEntry& entry : entries) {
        out.push_back(entry.item() ? entry.item()->thread->title : entry.closed()->title);
    }
    return out;
}

TEST(ClosedRowsTest, SectionMergeRuleKeepsClosedRowsAtTheirPlaces) {
    TarvikState state;
    state.pendingThreads = {foundRow(1, "a"), foundRow(2, "b"), foundRow(3, "c")};
    const TaskShelf shelf = TasksPresentation::shelf(state, Date{base}, "UTC");
    std::vector<TaskPair> three;
    for (const RowRef& row : shelf.loose->openItems) three.push_back({*shelf.loose, row});
    struct Case {
        const char* name;
        std::vector<TaskPair> items;
        std::vector<ClosedRow> closed;
        std::vector<std::string> merged;
    };
    const Case cases[] = {
        {"at the top", three, {closedAt(10, "todo", 0)}, {"c10", "a", "b", "c"}},
        {"in the middle", three, {closedAt(10, "todo", 2)}, {"a", "b", "c10", "c"}},
        {"at the end", three, {closedAt(10, "todo", 3)}, {"a", "b", "c", "c10"}},
        {"after the list shrank", {three[0]}, {closedAt(10, "todo", 3)}, {"a", "c10"}},
        {"alone in an empty section", {}, {closedAt(10, "todo", 5)}, {"c10"}},
        {"each in order, counted with the ones before", three,
         {closedAt(10, "todo", 1), closedAt(11, "todo", 1), closedAt(12, "todo", 9)},
         {"a", "c11", "c10", "b", "c", "c12"}},
        {"other sections' rows stay out", three, {closedAt(10, "recents", 0)}, {"a", "b", "c"}},
    };
    for (const Case& test : cases) {
        const std::vector<RowEntry> entries = ClosedRows::entries(test.items, "todo", test.closed);
        EXPECT_EQ(titles(entries), test.merged) << test.name;
        for (const RowEntry& entry : entries) {
            if (const TaskPair* pair = entry.item()) {
                EXPECT_EQ(entry.id(), pair->thread->id);
            }
        }
    }
}

// Two To-do rows A and B of the list A, B, C closed by others in one change.
struct ClosuresFixture {
    TarvikState before;
    TarvikState after;

    ClosuresFixture() {
        before.pendingThreads = {foundRow(1, "A"), foundRow(2, "B"), foundRow(3, "C")};
        before.todoEntries = {{.threadID = fixedID(1, 1)}, {.threadID = fixedID(1, 2)}, {.threadID = fixedID(1, 3)}};
        after = before;
        after.pendingThreads[0].close(ThreadStatus::resolved, RowCloseSource::tarvik);
        after.pendingThreads[1].close(ThreadStatus::expired, RowCloseSource::userStopTracking);
        after.pendingThreads[1].title = "B renamed";
        after.todoEntries = {{.threadID = fixedID(1, 3)}};
        after.closedTodoEntries = {{.threadID = fixedID(1, 2), .closedByApp = "Claude Code"},
                                   {.threadID = fixedID(1, 1)}};
    }
};

TEST(ClosedRowsTest, ClosuresElsewhereTakeTheirPlaceInTheTodoSection) {
    ClosuresFixture f;
    const std::vector<ClosedRow> made = ClosedRow::tarvikClosures(f.before, f.after, {});
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].index, 0u);
    EXPECT_EQ(made[0].outcome, ClosedRow::Outcome::done);
    EXPECT_EQ(made[0].closerSentence(), "Tarvik marked A done");
    EXPECT_EQ(made[1].index, 1u);
    EXPECT_EQ(made[1].outcome, ClosedRow::Outcome::stopped);
    EXPECT_EQ(made[1].title, "B renamed");
    EXPECT_EQ(made[1].closerSentence(), "Claude Code stopped tracking B renamed");
    EXPECT_EQ(made[1].section, "todo");
    EXPECT_EQ(made[1].actionTitle(), "Put back");

    const TaskShelf shelf = TasksPresentation::shelf(f.after, Date{base}, "UTC");
    EXPECT_EQ(titles(ClosedRows::entries(TasksPresentation::todoPairs(f.after, shelf), "todo", made)),
              (std::vector<std::string>{"A", "B renamed", "C"}));
}

TEST(ClosedRowsTest, ClosuresElsewhereNeedANamedCloserAnOpenRowAndNoClosedRowYet) {
    struct Case {
        const char* name;
        std::function<void(ClosuresFixture&)> change;
        std::vector<ClosedRow> existing;
        std::vector<std::string> made;
    };
    const Case cases[] = {
        {"the person's own close with no application named", [](ClosuresFixture& f) { f.after.closedTodoEntries[0].closedByApp.reset(); }, {}, {"A"}},
        {"a row already closed in place", [](ClosuresFixture&) {}, {closedAt(1, "todo", 0)}, {"B renamed"}},
        {"a row that was already closed before", [](ClosuresFixture& f) { f.before.pendingThreads[1].status = ThreadStatus::resolved; }, {}, {"A"}},
        {"a row without a closed entry", [](ClosuresFixture& f) { f.after.closedTodoEntries.pop_back(); }, {}, {"B renamed"}},
        {"a row gone from the state", [](ClosuresFixture& f) { f.after.pendingThreads.erase(f.after.pendingThreads.begin()); }, {}, {"B renamed"}},
        {"a row still open", [](ClosuresFixture& f) { f.after.pendingThreads[0].status = ThreadStatus::postponed; }, {}, {"B renamed"}},
    };
    for (const Case& test : cases) {
        ClosuresFixture f;
        test.change(f);
        std::vector<std::string> made;
        for (const ClosedRow& row : ClosedRow::tarvikClosures(f.before, f.after, test.existing)) made.push_back(row.title);
        EXPECT_EQ(made, test.made) << test.name;
    }
    // With an earlier closed row at the top, the places count it.
    ClosuresFixture f;
    const std::vector<ClosedRow> made = ClosedRow::tarvikClosures(f.before, f.after, {closedAt(9, "todo", 0)});
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].index, 1u);
    EXPECT_EQ(made[1].index, 2u);
}

TEST(ClosedRowsTest, SentencesAndActions) {
    const RowActionReversal own{};
    struct Case {
        ClosedRow::Outcome outcome;
        ClosedRow::Reversal reversal;
        bool refused;
        ClosedRow::Sentence sentence;
        std::optional<std::string> action;
    };
    const Case cases[] = {
        {ClosedRow::Outcome::done, own, false, {"", "T", " marked done"}, "Undo"},
        {ClosedRow::Outcome::stopped, own, false, {"Stopped tracking ", "T", ""}, "Undo"},
        {ClosedRow::Outcome::removed, TodoListReversal{}, false, {"Removed ", "T", ""}, "Undo"},
        {ClosedRow::Outcome::removed, TodoListReversal{}, true, {"Removed ", "T", ""}, std::nullopt},
        {ClosedRow::Outcome::done, ClosedRow::ClosedElsewhere{"Cursor"}, false, {"Cursor marked ", "T", " done"}, "Put back"},
        {ClosedRow::Outcome::stopped, ClosedRow::ClosedElsewhere{"Cursor"}, true, {"Cursor stopped tracking ", "T", ""}, "Put back"},
        {ClosedRow::Outcome::removed, ClosedRow::ClosedElsewhere{"Cursor"}, false, {"Cursor stopped tracking ", "T", ""}, "Put back"},
    };
    for (const Case& test : cases) {
        const ClosedRow row{.title = "T", .outcome = test.outcome, .reversal = test.reversal, .undoRefused = test.refused};
        EXPECT_EQ(row.sentence(), test.sentence) << test.sentence.before << test.sentence.after;
        EXPECT_EQ(row.actionTitle(), test.action) << test.sentence.before << test.sentence.after;
    }
    EXPECT_EQ((ClosedRow{.title = "T", .outcome = ClosedRow::Outcome::stopped, .reversal = own}).closerSentence(),
              "Tarvik stopped tracking T");
}

}  // namespace
}  // namespace tarvik
