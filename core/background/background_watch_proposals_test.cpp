#include "background/background_watch_proposals.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

const Date at10{36'000};

struct Fixture {
    Fixture() {
        for (const char* id : {"w1", "w2"}) {
            latest.emplace(id, BackgroundWindowSnapshot::make(id, at10, 42, std::string(90, 'A'), std::nullopt,
                                                              std::string(130, 'T'), std::string("text of ") + id, {},
                                                              std::nullopt));
            current.insert(id);
        }
        PendingThread open;
        open.id = openRow;
        PendingThread closed;
        closed.id = closedRow;
        closed.status = ThreadStatus::resolved;
        state.pendingThreads = {open, closed};
    }

    std::vector<BackgroundTaskWatch> watches(const std::vector<BackgroundWatchProposal>& proposals) const {
        return BackgroundWatchProposals::watches(proposals, sent, {current, latest, watched}, state, at10);
    }

    std::vector<BackgroundChangeDigestEntry> sent{{"e1", "w1", at10, "A", "T"}, {"e2", "w2", at10, "A", "T"}};
    std::set<std::string> current;
    std::map<std::string, BackgroundWindowSnapshot> latest;
    std::set<std::string> watched;
    TarvikState state;
    Uuid openRow = Uuid::random();
    Uuid closedRow = Uuid::random();
};

BackgroundWatchProposal proposal(std::string eventID = "e1", std::string windowID = "w1",
                                 std::string task = "The build", std::optional<int64_t> minutes = std::nullopt,
                                 std::optional<std::string> related = std::nullopt) {
    return {std::move(eventID), std::move(windowID), std::move(task), "Did it finish?", minutes, std::move(related)};
}

TEST(BackgroundWatchProposals, AcceptsOnlyProposalsThatPassEveryCheck) {
    const std::string longest = std::string(160, 't');
    const struct {
        const char* name;
        BackgroundWatchProposal proposal;
        bool accepted;
    } cases[] = {
        {"plain", proposal(), true},
        {"change not sent", proposal("e9"), false},
        {"window of another change", proposal("e1", "w2"), false},
        {"zero minutes", proposal("e1", "w1", "The build", 0), false},
        {"negative minutes", proposal("e1", "w1", "The build", -5), false},
        {"task of 200 characters", proposal("e1", "w1", std::string(200, 't')), false},
        {"task of 160 after trimming", proposal("e1", "w1", "  " + longest + "\n"), true},
        {"blank task", proposal("e1", "w1", " \n "), false},
    };
    for (const auto& c : cases) {
        const std::vector<BackgroundTaskWatch> made = Fixture().watches({c.proposal});
        EXPECT_EQ(made.size(), c.accepted ? 1u : 0u) << c.name;
    }
}

TEST(BackgroundWatchProposals, MakesOneWatchPerWindowFromTheWindowsLatestSnapshot) {
    Fixture fixture;
    const std::vector<BackgroundTaskWatch> made =
        fixture.watches({proposal("e1", "w1", "  First ", 90), proposal("e1", "w1", "Second"), proposal("e2", "w2")});
    ASSERT_EQ(made.size(), 2u);
    const BackgroundTaskWatch& first = made[0];
    EXPECT_EQ(first.taskDescription, "First");
    EXPECT_EQ(first.sourceEventID, "e1");
    EXPECT_EQ(first.processIdentifier, 42);
    EXPECT_EQ(first.appName, std::string(80, 'A'));
    EXPECT_EQ(first.windowName, std::string(120, 'T'));
    EXPECT_EQ(first.lastCheckedText, "text of w1");
    EXPECT_EQ(first.createdAt, at10);
    EXPECT_EQ(first.deadline, at10.addingSeconds(5400));
    EXPECT_FALSE(made[1].deadline);

    fixture.watched = {"w1"};
    EXPECT_TRUE(fixture.watches({proposal()}).empty()) << "the window already has a watch";
    fixture.watched.clear();
    fixture.current.erase("w1");
    EXPECT_TRUE(fixture.watches({proposal()}).empty()) << "the window was not in the last sweep";
}

TEST(BackgroundWatchProposals, KeepsOnlyAnOpenRelatedRow) {
    Fixture fixture;
    const struct {
        std::optional<std::string> related;
        std::optional<Uuid> kept;
    } cases[] = {
        {fixture.openRow.text(), fixture.openRow},
        {fixture.closedRow.text(), std::nullopt},
        {"not a row", std::nullopt},
        {Uuid::random().text(), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::vector<BackgroundTaskWatch> made = fixture.watches({proposal("e1", "w1", "Task", std::nullopt, c.related)});
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].relatedThreadID, c.kept) << c.related.value_or("");
    }
}

}  // namespace
}  // namespace tarvik
