#include "task_row_builder.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

constexpr Date now{1'800'000'000};

PendingThread foundRow() {
    PendingThreadFields fields;
    fields.id = Uuid::random();
    fields.kind = "review";
    fields.title = "Review the pull request";
    fields.context = "Three comments left.";
    fields.sourceApp = "Chromium";
    fields.sourceBundleIdentifier = "chromium";
    fields.detectedAt = Date{now.secondsSince1970 - 7200};
    fields.lastObservedAt = Date{now.secondsSince1970 - 300};
    fields.workPresentation = WorkPresentation({.summary = "Three comments left.", .background = ""});
    fields.destination = WorkDestination{.url = "https://git.example.com/pr/4"};
    return PendingThread(fields);
}

PendingThread typedTask(std::optional<Date> lastSeen) {
    PendingThreadFields fields;
    fields.id = Uuid::random();
    fields.kind = "task";
    fields.title = "Call the dentist";
    fields.detectedAt = Date{now.secondsSince1970 - 3600};
    fields.lastObservedAt = fields.detectedAt;
    fields.personEntry = PersonTaskEntry({.addedAt = fields.detectedAt, .evidenceFloor = fields.detectedAt,
                                          .lastSeenAt = lastSeen, .description = "Before Friday\nthe office opens at nine"});
    return PendingThread(fields);
}

TaskTrack track(std::optional<TrackColor> color, bool workstream) {
    TaskTrack result;
    result.title = "Launch";
    if (workstream) result.kind.value = TaskTrack::Kind::Track{Uuid::random()};
    result.tint = color ? TaskTrackTint::track(*color) : TaskTrackTint::neutral();
    return result;
}

TEST(TaskRowBuilder, FoundRowOnAWorkstreamTrack) {
    const PendingThread row = foundRow();
    TaskRowExtras inputs;
    inputs.showsTrack = true;
    inputs.openTooltip = "Open in Chromium";
    inputs.openError = "Tarvik couldn't open it. Try again.";
    const TaskRowValues values = taskRowValues(row, track(TrackColor::teal, true), inputs, now);
    EXPECT_EQ(values.id, row.id.text());
    EXPECT_FALSE(values.isTypedTask);
    EXPECT_TRUE(values.hasSeenWork);
    // A present background, even an empty one, still gives the background block.
    EXPECT_TRUE(values.hasBackground);
    EXPECT_EQ(values.trackTint, "teal");
    EXPECT_TRUE(values.trackIsWorkstream);
    EXPECT_TRUE(values.hasOpenCapability);
    EXPECT_EQ(values.openTooltip, "Open in Chromium");
    EXPECT_EQ(values.openError, "Tarvik couldn't open it. Try again.");
    EXPECT_EQ(values.ageText, "5m");
    EXPECT_EQ(values.destinationURL, "https://git.example.com/pr/4");
    EXPECT_FALSE(values.notSeenYet);
    EXPECT_FALSE(values.evidenceFacts.empty());
}

TEST(TaskRowBuilder, TypedTaskSeenOrNot) {
    struct Case {
        std::optional<Date> lastSeen;
        bool notSeenYet;
    };
    for (const Case& item : {Case{std::nullopt, true}, Case{Date{now.secondsSince1970 - 60}, false}}) {
        const TaskRowValues values = taskRowValues(typedTask(item.lastSeen), track(std::nullopt, false), {}, now);
        EXPECT_TRUE(values.isTypedTask);
        EXPECT_EQ(values.notSeenYet, item.notSeenYet);
        EXPECT_FALSE(values.hasSeenWork);
        EXPECT_FALSE(values.hasBackground);
        EXPECT_TRUE(values.hasDescription);
        EXPECT_EQ(values.summary, "Before Friday");
        EXPECT_EQ(values.trackTint, "neutral");
        EXPECT_FALSE(values.trackIsWorkstream);
        EXPECT_FALSE(values.hasOpenCapability);
    }
}

// "Tarvik saw" heads a typed task's body once it has a context, white space included, or a
// summary of what was seen.
TEST(TaskRowBuilder, TypedTaskHasSeenWorkOnceItHasAContext) {
    struct Case {
        std::string context;
        std::optional<std::string> summary;
        bool hasSeenWork;
    };
    for (const Case& item : {Case{"", std::nullopt, false}, Case{" \n", std::nullopt, true}, Case{"Drafted the reply.", std::nullopt, true},
                             Case{"", std::string(), false}, Case{"", std::string("Wrote to the dentist."), true}}) {
        PendingThread row = typedTask(std::nullopt);
        row.context = item.context;
        if (item.summary) row.workPresentation = WorkPresentation({.summary = *item.summary, .background = std::nullopt});
        const TaskRowValues values = taskRowValues(row, track(std::nullopt, false), {}, now);
        EXPECT_EQ(values.hasSeenWork, item.hasSeenWork) << "context '" << item.context << "'";
    }
}

}  // namespace
}  // namespace tarvik
