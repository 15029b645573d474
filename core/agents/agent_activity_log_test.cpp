#include "agents/agent_activity_log.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

AgentActivityEntry entry(AgentTool tool, std::optional<std::string> title = std::nullopt,
                         std::optional<std::string> detail = std::nullopt) {
    return {.id = Uuid::random(), .appName = "Claude", .tool = tool, .taskTitle = title, .detail = detail};
}

TEST(AgentActivityEntrySentence, OnePhrasePerTool) {
    const std::pair<AgentActivityEntry, std::string> cases[] = {
        {entry(AgentTool::listTodo), "Claude read the to-do list"},
        {entry(AgentTool::listTasks), "Claude read open tasks"},
        {entry(AgentTool::listDone), "Claude read recently closed tasks"},
        {entry(AgentTool::getTask, "Plan"), "Claude read \u201CPlan\u201D"},
        {entry(AgentTool::listAreas), "Claude read your areas"},
        {entry(AgentTool::addTask, "Plan"), "Claude added \u201CPlan\u201D"},
        {entry(AgentTool::markDone, "Ship the build"), "Claude marked \u201CShip the build\u201D done"},
        {entry(AgentTool::markDone), "Claude marked \u201C" "a task\u201D done"},
        {entry(AgentTool::putBack, "Plan"), "Claude put back \u201CPlan\u201D"},
        {entry(AgentTool::addToTodo, "Plan"), "Claude added \u201CPlan\u201D to the to-do list"},
        {entry(AgentTool::removeFromTodo, "Plan"), "Claude took \u201CPlan\u201D off the to-do list"},
        {entry(AgentTool::moveInTodo, "Plan", "2"), "Claude moved \u201CPlan\u201D to position 2"},
        {entry(AgentTool::moveInTodo, "Plan"), "Claude moved \u201CPlan\u201D"},
        {entry(AgentTool::renameTask, "Release notes", "Notes"), "Claude renamed \u201CNotes\u201D to \u201CRelease notes\u201D"},
        {entry(AgentTool::renameTask, "Release notes"), "Claude renamed \u201CRelease notes\u201D"},
        {entry(AgentTool::setDescription, "Plan"), "Claude changed the description of \u201CPlan\u201D"},
        {entry(AgentTool::readWorkLog, std::nullopt, "day notes, 3 days"), "Claude read the work log (day notes, 3 days)"},
        {entry(AgentTool::readWorkLog), "Claude read the work log"},
    };
    for (const auto& [logged, expected] : cases) EXPECT_EQ(sentence(logged), expected);
}

TEST(AgentActivityLog, RecordKeepsTheNewestFiftyAndMarkUndoneTouchesOnlyItsEntry) {
    TarvikState state;
    std::vector<Uuid> ids;
    for (int i = 0; i < 51; ++i) {
        AgentActivityEntry made = entry(AgentTool::listTodo);
        ids.push_back(made.id);
        AgentActivityLog::record(made, state);
    }
    ASSERT_EQ(state.agentActivity.size(), 50u);
    EXPECT_EQ(state.agentActivity.front().id, ids.back());
    EXPECT_EQ(state.agentActivity.back().id, ids[1]) << "the oldest dropped off";

    const TarvikState before = state;
    AgentActivityLog::markUndone(ids[0], state);
    EXPECT_EQ(state, before) << "an id no longer in the log changes nothing";
    AgentActivityLog::markUndone(ids[10], state);
    AgentActivityLog::markUndone(ids[10], state);
    const AgentActivityList& log = state.agentActivity;
    for (size_t i = 0; i < log.size(); ++i) {
        const bool marked = log[i].id == ids[10];
        EXPECT_EQ(log[i].undone, marked);
        EXPECT_FALSE(before.agentActivity[i].undone) << "a copy made before never sees the mark";
        // A state handed to a writer shares its entries: a mark copies only its own.
        EXPECT_EQ(log.sharesAt(before.agentActivity, i), !marked) << i;
    }
}

TEST(AgentActivityLog, WorkLogDetailRoundsHoursThenDays) {
    using AgentWorkLog::Tier;
    struct Case {
        Tier tier;
        double seconds;
        const char* expected;
    };
    const Case cases[] = {
        {Tier::tenMinute, 5'400, "ten-minute notes, 2 hours"},
        {Tier::tenMinute, 3'600, "ten-minute notes, 1 hour"},
        {Tier::tenMinute, 600, "ten-minute notes, 0 hours"},
        {Tier::tenMinute, 23 * 3'600, "ten-minute notes, 23 hours"},
        {Tier::fourHour, 24 * 3'600, "four-hour notes, 1 day"},
        {Tier::fourHour, 30 * 3'600, "four-hour notes, 1 day"},
        {Tier::fourHour, 36 * 3'600, "four-hour notes, 2 days"},
        {Tier::day, 3 * 86'400, "day notes, 3 days"},
        {Tier::week, 366 * 86'400, "week notes, 366 days"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AgentActivityLog::workLogDetail({c.tier, Date{0}, Date{c.seconds}}), c.expected);
    }
}

}  // namespace
}  // namespace tarvik
