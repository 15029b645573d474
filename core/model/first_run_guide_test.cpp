#include "model/first_run_guide.hpp"

#include <gtest/gtest.h>

#include "support/state_samples.hpp"

namespace tarvik {
namespace {

const Date started{1'700'000'000};
const Date seen{1'700'100'000};
const Date now{1'700'200'000};

TEST(FirstRunGuide, ShowsWhileRunningAndEmpty) {
    const struct {
        const char* name;
        std::optional<Date> startedAt;
        std::optional<Date> seenAt;
        std::optional<bool> examplesHidden;
        bool hasRows;
        bool guide;
        bool examples;
        std::optional<Date> seenAfterNote;
    } cases[] = {
        {"never started, no rows", std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt},
        {"never started, rows", std::nullopt, std::nullopt, std::nullopt, true, false, false, std::nullopt},
        {"running, no rows", started, std::nullopt, std::nullopt, false, true, true, std::nullopt},
        {"running, examples shown again", started, std::nullopt, false, false, true, true, std::nullopt},
        {"running, examples hidden", started, std::nullopt, true, false, true, false, std::nullopt},
        {"running, first row", started, std::nullopt, std::nullopt, true, false, false, now},
        {"over, rows removed again", started, seen, std::nullopt, false, false, false, seen},
        {"over, rows", started, seen, std::nullopt, true, false, false, seen},
    };
    for (const auto& c : cases) {
        TarvikState state = testing::sampleState({});
        if (c.hasRows) state.pendingThreads.push_back(testing::sampleRow("row"));
        state.preferences.firstRunGuideStartedAt = c.startedAt;
        state.preferences.firstRealRowSeenAt = c.seenAt;
        state.preferences.firstRunExampleRowsHidden = c.examplesHidden;
        EXPECT_EQ(FirstRunGuide::showsGuide(state.preferences, c.hasRows), c.guide) << c.name;
        EXPECT_EQ(FirstRunGuide::showsExampleRows(state.preferences, c.hasRows), c.examples) << c.name;
        TarvikState expected = state;
        expected.preferences.firstRealRowSeenAt = c.seenAfterNote;
        FirstRunGuide::noteFirstRealRow(state, now);
        EXPECT_EQ(state, expected) << c.name;
    }
}

}  // namespace
}  // namespace tarvik
