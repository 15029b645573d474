#include "presentation/tasks/tasks_copy.hpp"

#include <gtest/gtest.h>

#include "foundation/calendar.hpp"
#include "presentation/tasks/task_list_fixture.hpp"
#include "presentation/tasks/typed_task_ui.hpp"

namespace tarvik {
namespace {

using namespace testing;

TEST(TasksCopyTest, RelativeAges) {
    const std::pair<double, const char*> cases[] = {
        {0, "now"},       {59, "now"},         {60, "1m"},          {3'599, "59m"},       {3'600, "1h"},
        {86'399, "23h"},  {86'400, "1d"},      {13 * 86'400, "13d"}, {14 * 86'400, "2w"}, {20 * 86'400, "2w"},
        {21 * 86'400, "3w"}, {-3'600, "now"},
    };
    const Date now{base};
    for (const auto& [age, text] : cases) EXPECT_EQ(TasksCopy::relative(now.addingSeconds(-age), now), text) << age;
}

TEST(TasksCopyTest, CardTextOfEachKindOfRow) {
    const Date now{base};
    PendingThread titleOnly = foundRow(1, "Only a title");
    titleOnly.context = "  ";
    titleOnly.workPresentation->summary = "";

    PendingThread typed = typedRow(2, "Typed");
    typed.personEntry->description = "  The description.\n";
    typed.personEntry->lastSeenAt = Date{base};
    typed.workPresentation = WorkPresentation({.summary = "The summary.", .background = std::string("The background.")});
    typed.destination = WorkDestination{.url = "https://example.org/page"};

    PendingThread blankBackground = foundRow(3, "Found");
    blankBackground.workPresentation->background = "\n \n";

    const std::pair<PendingThread, std::string> cases[] = {
        {titleOnly, "Only a title"},
        {typed, "Typed\n\nThe description.\n\nThe summary.\n\nThe background.\n\nhttps://example.org/page"},
        {blankBackground, "Found\n\nSummary of Found."},
        {closedRow(4, "Finished", ThreadStatus::resolved), "Finished\n\nDone"},
        {closedRow(5, "Dropped", ThreadStatus::expired), "Dropped\n\nStopped"},
    };
    for (const auto& [row, text] : cases) EXPECT_EQ(TasksCopy::cardText(row, now), text) << row.title;
    EXPECT_EQ(TasksCopy::parts({}), "");
    EXPECT_EQ(TasksCopy::parts({std::nullopt, " a ", "", "\tb"}), "a\n\nb");
}

TEST(TasksCopyTest, CopyKeyRoute) {
    const Uuid row = fixedID(1, 1);
    EXPECT_EQ(TasksCopy::route(row, true), TasksCopy::Route::selection);
    EXPECT_EQ(TasksCopy::route(row, false), TasksCopy::Route::row);
    EXPECT_EQ(TasksCopy::route(std::nullopt, false), TasksCopy::Route::none);
    EXPECT_EQ(TasksCopy::route(std::nullopt, true), TasksCopy::Route::selection);
}

TEST(TasksCopyTest, SubtitleOfEachPage) {
    TarvikState state;
    state.pendingThreads = {foundRow(1, "w1", 1, WorkState::waiting), foundRow(2, "w2", 1, WorkState::waiting),
                            foundRow(3, "l1", 1, WorkState::ready, WorkPlacement::later), foundRow(4, "m", 1)};
    state.tracks = {storedTrack(1, "Launch", {&state.pendingThreads[0], &state.pendingThreads[3]})};
    const TaskShelf shelf = TasksPresentation::shelf(state, Date{base}, "UTC");
    const std::pair<TasksSelection, std::string> cases[] = {
        {TasksSelection::home(), ""},
        {TasksSelection::waiting(), "2 waiting on someone else"},
        {TasksSelection::later(), "1 kept for later"},
        {TasksSelection::logbook(), "Closed work"},
        {TasksSelection::track("track-" + fixedID(2, 1).text()), "Launch \u00B7 2 open"},
        {TasksSelection::track("loose"), "Loose items \u00B7 2 open"},
        {TasksSelection::track("track-gone"), ""},
    };
    for (const auto& [selection, text] : cases) EXPECT_EQ(TasksCopy::subtitle(selection, shelf), text) << text;
}

TEST(TasksSelectionTest, StoredForm) {
    const std::pair<TasksSelection, const char*> written[] = {
        {TasksSelection::home(), R"({"home":{}})"},
        {TasksSelection::track("loose"), R"({"track":{"_0":"loose"}})"},
        {TasksSelection::track("area-a \"1\" \u00E9"), R"({"track":{"_0":"area-a \"1\" é"}})"},
        {TasksSelection::waiting(), R"({"waiting":{}})"},
        {TasksSelection::later(), R"({"later":{}})"},
        {TasksSelection::logbook(), R"({"logbook":{}})"},
    };
    for (const auto& [selection, text] : written) {
        EXPECT_EQ(selection.encode(), Json::parse(text)) << text;
        EXPECT_EQ(TasksSelection::decode(JsonReader(selection.encode())), selection) << text;
    }
    for (const char* text : {R"({})", R"({"home":{},"logbook":{}})", R"({"Home":{}})"}) {
        try {
            TasksSelection::decode(JsonReader(Json::parse(text)));
            ADD_FAILURE() << text;
        } catch (const DecodingError& error) {
            EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.") << text;
        }
    }
    // A track without a string id, or a case that does not hold an object, fails.
    for (const char* text : {R"({"track":{}})", R"({"track":{"_0":7}})", R"({"home":true})", R"("home")"}) {
        EXPECT_THROW(TasksSelection::decode(JsonReader(Json::parse(text))), DecodingError) << text;
    }
    // Members that name no case, and members beside the id, are passed over.
    const std::pair<const char*, TasksSelection> read[] = {
        {R"({"home":{},"note":1})", TasksSelection::home()},
        {R"({"waiting":{"_0":"x"}})", TasksSelection::waiting()},
        {R"({"track":{"_0":"t","other":2}})", TasksSelection::track("t")},
    };
    for (const auto& [text, selection] : read) EXPECT_EQ(TasksSelection::decode(JsonReader(Json::parse(text))), selection) << text;
}

TEST(TypedTaskUITest, AgeDateTooltipAndPreview) {
    const Date added = calendar::date({.year = 2026, .month = 3, .day = 2, .hour = 9, .minute = 41}, "America/New_York");
    PendingThread typed = typedRow(1, "Typed");
    typed.personEntry->addedAt = added;
    typed.detectedAt = Date{base - 999};
    EXPECT_EQ(TypedTaskUI::date(typed), added);
    std::string tooltip = TypedTaskUI::ageTooltip(typed, "America/New_York", "en_US");
    // ICU writes a narrow no-break space before AM.
    EXPECT_EQ(tooltip, "Added 9:41\u202FAM");

    typed.personEntry->lastSeenAt = added.addingSeconds(86400 * 3);
    EXPECT_EQ(TypedTaskUI::date(typed), *typed.personEntry->lastSeenAt);
    EXPECT_EQ(TypedTaskUI::ageTooltip(typed, "America/New_York", "en_US"), "Mar 5, 2026, 9:41\u202FAM");

    typed.personEntry->addedAt.reset();
    typed.personEntry->lastSeenAt.reset();
    EXPECT_EQ(TypedTaskUI::date(typed), typed.lastObservedAt);  // no longer a typed task
    const PendingThread found = foundRow(2, "Found", 5);
    EXPECT_EQ(TypedTaskUI::date(found), found.lastObservedAt);

    const Date now{base};
    PendingThread described = typedRow(3, "Described");
    described.personEntry->description = "First line\u2028second line";
    PendingThread leadingBreak = typedRow(4, "Leading");
    leadingBreak.personEntry->description = "\r\nLater line";
    PendingThread summaryOnly = foundRow(5, "Summary only");
    summaryOnly.context = " \n";
    const std::pair<PendingThread, std::string> previews[] = {
        {foundRow(6, "Found"), "Summary of Found."},
        {summaryOnly, summaryOnly.summaryText(now)},
        {described, "First line"},
        {leadingBreak, ""},
        {typedRow(7, "Bare"), ""},
    };
    for (const auto& [row, text] : previews) EXPECT_EQ(TypedTaskUI::preview(row, now), text) << row.title;
}

}  // namespace
}  // namespace tarvik
