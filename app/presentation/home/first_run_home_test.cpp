#include "presentation/home/first_run_home.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using FirstRunHome::Step;
using FirstRunHome::StepExample;
using P = Step::Progress;

TEST(FirstRunHomeTest, StepsFollowEachStageOfAFirstRun) {
    struct Case {
        const char* stage;
        bool worked;
        bool note;
        std::vector<P> progress;
        std::vector<std::string> hints;
    };
    const std::vector<Case> cases{
        {"guide just started", false, false, {P::done, P::current, P::later, P::later, P::later},
         {"Done", "Starting", "In about 10 min", "Usually within an hour", "After a few days"}},
        {"assistant has worked", true, false, {P::done, P::done, P::current, P::later, P::later},
         {"Done", "Started", "In about 10 min", "Usually within an hour", "After a few days"}},
        {"first note written", true, true, {P::done, P::done, P::done, P::current, P::later},
         {"Done", "Started", "Written", "Usually within an hour", "After a few days"}},
        // The flags count apart: a note can be written before the assistant is marked as worked.
        {"note before worked", false, true, {P::done, P::current, P::done, P::later, P::later},
         {"Done", "Starting", "Written", "Usually within an hour", "After a few days"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        const std::vector<Step> steps = FirstRunHome::steps(c.worked, c.note);
        ASSERT_EQ(steps.size(), 5u);
        std::vector<P> progress;
        std::vector<std::string> hints, labels;
        std::vector<std::optional<StepExample>> examples;
        for (const Step& step : steps) {
            progress.push_back(step.progress);
            hints.push_back(step.hint);
            labels.push_back(step.label);
            examples.push_back(step.example);
        }
        EXPECT_EQ(progress, c.progress);
        EXPECT_EQ(hints, c.hints);
        EXPECT_EQ(labels, (std::vector<std::string>{"Set up", "Reading", "First note", "First row", "Tracks"}));
        EXPECT_EQ(examples, (std::vector<std::optional<StepExample>>{std::nullopt, std::nullopt, StepExample::note,
                                                                     StepExample::row, StepExample::tracks}));
    }
}

TarvikState guideState(std::optional<bool> hidden, bool withRow = false) {
    TarvikState state;
    state.preferences.firstRunGuideStartedAt = Date{1'790'000'000};
    state.preferences.firstRunExampleRowsHidden = hidden;
    if (withRow) {
        PendingThread row;
        row.title = "Reply to Dana";
        state.pendingThreads.push_back(row);
    }
    return state;
}

TEST(FirstRunHomeTest, RecentsEmptyLine) {
    TarvikState noGuide;
    TarvikState seen = guideState(std::nullopt);
    seen.preferences.firstRealRowSeenAt = Date{1'790'000'100};
    struct Case {
        const char* name;
        TarvikState state;
        bool note;
        std::optional<std::string> line;
    };
    const std::vector<Case> cases{
        {"a row exists", guideState(std::nullopt, true), false, "Nothing from the last three days."},
        {"a row exists, note written", guideState(true, true), true, "Nothing from the last three days."},
        {"no guide start", noGuide, true, "Nothing from the last three days."},
        {"first real row already noted", seen, false, "Nothing from the last three days."},
        {"examples shown (absent)", guideState(std::nullopt), true, std::nullopt},
        {"examples shown (false)", guideState(false), false, std::nullopt},
        {"examples hidden, note written", guideState(true), true, "Still reading. Nothing to list yet."},
        {"examples hidden, no note", guideState(true), false, "Nothing yet. Rows come as your work takes shape."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstRunHome::recentsEmptyLine(c.state, c.note), c.line);
    }
}

TEST(FirstRunHomeTest, ThePageAndItsExamplesSwitch) {
    TarvikState state = guideState(std::nullopt);
    state.todoEntries.resize(2);
    FirstRunHome::Page page = FirstRunHome::page(state, false);
    // The To-do count is the state's, even though no real row shows.
    EXPECT_EQ(page.todoSectionTitle, "To-do list · 2");
    EXPECT_TRUE(page.showsExamples);
    EXPECT_EQ(page.linkTitle, "Hide examples");
    EXPECT_EQ(page.recentsLine, std::nullopt);
    EXPECT_EQ(page.line, "Nothing to do. Keep working, and rows come here.");

    FirstRunHome::toggleExamples(state.preferences, page.showsExamples);
    EXPECT_EQ(state.preferences.firstRunExampleRowsHidden, std::optional<bool>(true));
    page = FirstRunHome::page(state, false);
    EXPECT_FALSE(page.showsExamples);
    EXPECT_EQ(page.linkTitle, "Show examples");
    EXPECT_EQ(page.todoEmptyLine, "Nothing on your list. Click a row's list icon or drag it here.");
    EXPECT_EQ(page.recentsLine, std::optional<std::string>("Nothing yet. Rows come as your work takes shape."));

    // Showing again clears the preference to absent, not false.
    FirstRunHome::toggleExamples(state.preferences, page.showsExamples);
    EXPECT_EQ(state.preferences.firstRunExampleRowsHidden, std::nullopt);
    EXPECT_TRUE(FirstRunHome::page(state, false).showsExamples);
}

TEST(FirstRunHomeTest, ExampleRowsSketchesAndFacts) {
    const FirstRunHome::ExampleRow todo = FirstRunHome::todoExample();
    EXPECT_EQ(todo, (FirstRunHome::ExampleRow{"Renew passport", TrackColor::blue, "Book a passport renewal appointment",
                                               "New slots open each morning.", "Firefox", "firefox-esr", "1h", true}));
    const FirstRunHome::ExampleRow recent = FirstRunHome::recentsExample();
    EXPECT_EQ(recent, (FirstRunHome::ExampleRow{"Quarterly taxes", TrackColor::green, "Send the August invoices to Brenna",
                                                 "You said you would send them by Friday.", "Thunderbird", "thunderbird", "8m",
                                                 false}));

    EXPECT_EQ(FirstRunHome::exampleTag(StepExample::note), "Example note");
    EXPECT_EQ(FirstRunHome::exampleCaption(StepExample::row), "Promises you'd forget");
    EXPECT_EQ(FirstRunHome::exampleCaption(StepExample::tracks), "Each project, one place");
    ASSERT_EQ(FirstRunHome::sketchTracks().size(), 3u);
    EXPECT_EQ(FirstRunHome::sketchTracks()[0].name, "Ship the app");
    EXPECT_EQ(FirstRunHome::sketchTracks()[0].tint, TrackColor::purple);

    const auto& facts = FirstRunHome::facts();
    ASSERT_EQ(facts.size(), 4u);
    EXPECT_EQ(facts[0].symbol, "doc.text");
    EXPECT_EQ(facts[3].text, "It reads only text, never screenshots. It skips passwords and recognized private windows.");
}

}  // namespace
}  // namespace tarvik
