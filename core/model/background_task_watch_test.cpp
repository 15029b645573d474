#include "model/background_task_watch.hpp"

#include <gtest/gtest.h>

#include "support/json_decoding.hpp"

namespace tarvik {
namespace {

using testing::decodeReporting;

BackgroundTaskWatch watch(std::optional<int64_t> minutes, std::string_view appName = "Terminal",
                          std::string_view windowName = "build") {
    return BackgroundTaskWatch::make(Uuid::random(), "event-1", "window-1", 42, appName, windowName, "The build",
                                     "Did it finish?", std::nullopt, Date{36'000}, minutes, "compiling");
}

TEST(BackgroundTaskWatch, SetsItsDeadlineFromTheExpectedMinutes) {
    EXPECT_EQ(watch(90).deadline, Date{36'000 + 5400});
    EXPECT_FALSE(watch(std::nullopt).deadline);
    EXPECT_EQ(watch(-5).deadline, Date{36'000 - 300});
}

TEST(BackgroundTaskWatch, CapsItsTextsByCharacter) {
    const BackgroundTaskWatch capped = watch(std::nullopt, std::string(90, 'a'), std::string(130, 'w'));
    EXPECT_EQ(capped.appName, std::string(80, 'a'));
    EXPECT_EQ(capped.windowName, std::string(120, 'w'));
    std::string flags;
    for (int i = 0; i < 200; ++i) flags += "\U0001F1E9\U0001F1EA";
    const BackgroundTaskWatch long_ = BackgroundTaskWatch::make(Uuid::random(), "e", "w", 1, "a", "w", flags, flags,
                                                                std::nullopt, Date{0}, std::nullopt, flags);
    EXPECT_EQ(long_.taskDescription.size(), 160u * 8);
    EXPECT_EQ(long_.completionQuestion.size(), 200u * 8);
    EXPECT_EQ(BackgroundWatchRuntimeItem::of(capped),
              (BackgroundWatchRuntimeItem{capped.id, capped.appName, capped.windowName, capped.taskDescription}));
}

TEST(BackgroundWatchProposal, ReadsItsOptionalsAsAbsentWhenMissingOrNull) {
    const struct {
        const char* json;
        bool readable;
    } cases[] = {
        {R"({"eventID":"e","windowID":"w","taskDescription":"t","completionQuestion":"q"})", true},
        {R"({"eventID":"e","windowID":"w","taskDescription":"t","completionQuestion":"q","expectedMinutes":null,"relatedThreadID":null})",
         true},
        {R"({"eventID":"e","windowID":"w","taskDescription":"t"})", false},
        {R"({"eventID":"e","windowID":"w","taskDescription":"t","completionQuestion":"q","expectedMinutes":"ten"})",
         false},
    };
    for (const auto& c : cases) {
        const auto read = decodeReporting<BackgroundWatchProposal>(c.json);
        ASSERT_EQ(read.value.has_value(), c.readable) << c.json;
        if (read.value) {
            EXPECT_EQ(testing::encoded(*read.value).size(), 4u);
        }
    }
    const BackgroundWatchProposal full{"e", "w", "t", "q", 30, "row"};
    EXPECT_EQ(testing::roundTripped(full), full);
}

TEST(BackgroundWatchChange, KnowsOnlyStop) {
    const auto stop = decodeReporting<BackgroundWatchChange>(R"({"id":"x","action":"stop"})");
    ASSERT_TRUE(stop.value);
    EXPECT_EQ(testing::roundTripped(*stop.value), *stop.value);
    EXPECT_FALSE(decodeReporting<BackgroundWatchChange>(R"({"id":"x","action":"start"})").value);
    EXPECT_FALSE(decodeReporting<BackgroundWatchChange>(R"({"action":"stop"})").value);
}

TEST(WatchVerdictFact, CapsWhenMadeAndReadsAsStored) {
    const WatchVerdictFact made = WatchVerdictFact({.taskDescription = std::string(170, 't'),
                                                   .appName = std::string(90, 'a'),
                                                   .windowName = std::string(130, 'w'),
                                                   .outcome = WatchVerdictOutcome::failed,
                                                   .outcomeSentence = std::string(200, 's'),
                                                   .recordedAt = Date{60}});
    EXPECT_EQ(made.taskDescription.size(), 160u);
    EXPECT_EQ(made.appName.size(), 80u);
    EXPECT_EQ(made.windowName.size(), 120u);
    EXPECT_EQ(made.outcomeSentence.size(), 180u);

    WatchVerdictFact stored = made;
    stored.windowName = std::string(130, 'w');
    EXPECT_EQ(testing::roundTripped(stored), stored);
    EXPECT_FALSE(testing::encoded(stored).contains("relatedThreadID"));
    stored.relatedThreadID = Uuid::random();
    EXPECT_EQ(testing::roundTripped(stored), stored);

    Json unknownOutcome = testing::encoded(stored);
    unknownOutcome["outcome"] = "cant_tell";
    EXPECT_FALSE(decodeReporting<WatchVerdictFact>(unknownOutcome.dump()).value);
}

}  // namespace
}  // namespace tarvik
