#include "background/background_change_digest.hpp"

#include <gtest/gtest.h>

#include "foundation/text.hpp"

namespace tarvik {
namespace {

const Date t0{1'740'837'909.123};  // 2025-03-01T14:05:09.123Z

BackgroundWindowSnapshot window(std::string windowID, std::string observationID, Date at, std::string text = "text",
                                ObservationSourceMetadata metadata = {}, std::string appName = "Terminal",
                                std::string windowName = "build") {
    Observation observation;
    observation.id = std::move(observationID);
    observation.timestamp = at;
    observation.text = text;
    observation.sourceMetadata = metadata;
    return BackgroundWindowSnapshot::make(std::move(windowID), at, 1, std::move(appName), std::nullopt,
                                          std::move(windowName), std::move(text), metadata, std::move(observation));
}

std::vector<std::string> ids(const std::vector<BackgroundChangeDigestEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) result.push_back(entry.id);
    return result;
}

TEST(BackgroundChangeDigest, NormalizedLinesIgnoreSpacingBlankAndRepeatedLines) {
    EXPECT_EQ(BackgroundChangeDigestBuffer::normalizedLines("  a   b \n\n\tc\r\na  b\v\fd\u2028e\u2029\u0085c"),
              (std::vector<std::string>{"a b", "c", "d", "e"}));
    EXPECT_TRUE(BackgroundChangeDigestBuffer::normalizedLines(" \n \u00A0 ").empty());
}

TEST(BackgroundChangeDigest, RecordsOnlyRealChanges) {
    ObservationSourceMetadata withAddress;
    withAddress.documentURL = "https://example.com/ci";
    const struct {
        const char* name;
        std::optional<std::string> previous;
        std::string text;
        ObservationSourceMetadata metadata;
        bool hasObservation;
        bool recorded;
    } cases[] = {
        {"first sight", std::nullopt, "a", {}, true, true},
        {"changed text", "a", "b", {}, true, true},
        {"layout only", "a  b\n\na b\n", "a b", {}, true, false},
        {"layout only with metadata", "a  b", "a b", withAddress, true, true},
        {"no observation", std::nullopt, "a", {}, false, false},
    };
    for (const auto& c : cases) {
        BackgroundWindowSnapshot snapshot = window("w1", "o1", t0, c.text, c.metadata);
        if (!c.hasObservation) snapshot.observation.reset();
        BackgroundChangeDigestBuffer buffer;
        buffer.record(snapshot, c.previous);
        EXPECT_EQ(buffer.latestEntryByWindowID().size(), c.recorded ? 1u : 0u) << c.name;
    }
}

TEST(BackgroundChangeDigest, KeepsTheLatestChangeOfEachWindowCapped) {
    BackgroundChangeDigestBuffer buffer;
    for (int i = 1; i <= 3; ++i) {
        buffer.record(window("w1", "o" + std::to_string(i), t0.addingSeconds(i), "text " + std::to_string(i),
                             {}, std::string(100, 'a'), std::string(150, 'w')),
                      "previous");
    }
    ASSERT_EQ(buffer.latestEntryByWindowID().size(), 1u);
    const BackgroundChangeDigestEntry& entry = buffer.latestEntryByWindowID().at("w1");
    EXPECT_EQ(entry.id, "o3");
    EXPECT_EQ(entry.changedAt, t0.addingSeconds(3));
    EXPECT_EQ(entry.appName, std::string(80, 'a'));
    EXPECT_EQ(entry.windowName, std::string(120, 'w'));
}

TEST(BackgroundChangeDigest, AThirteenthWindowDropsTheOldest) {
    BackgroundChangeDigestBuffer buffer;
    // Two oldest at the same time: the larger window id goes.
    buffer.record(window("wb", "ob", t0), std::nullopt);
    buffer.record(window("wa", "oa", t0), std::nullopt);
    for (int i = 1; i <= 11; ++i) {
        buffer.record(window("w" + std::to_string(i + 10), "o" + std::to_string(i), t0.addingSeconds(i)), std::nullopt);
    }
    EXPECT_EQ(buffer.latestEntryByWindowID().size(), 12u);
    EXPECT_EQ(buffer.latestEntryByWindowID().count("wb"), 0u);
    EXPECT_EQ(buffer.latestEntryByWindowID().count("wa"), 1u);
}

TEST(BackgroundChangeDigest, DigestHandsOutNewestLinesWithinTheCharacterBudget) {
    // A line of exactly `length` characters: the observation id pads it.
    const auto lineOf = [](std::string tag, Date at, size_t length) {
        const std::string windowID = "w-" + tag;
        const BackgroundChangeDigestEntry probe{"", windowID, at, "Terminal", "build"};
        const std::string id = tag + std::string(length - text::graphemeCount(probe.promptLine()) - tag.size(), 'x');
        return window(windowID, id, at);
    };
    BackgroundChangeDigestBuffer twelve;
    for (int i = 0; i < 12; ++i) twelve.record(lineOf(std::to_string(10 + i), t0.addingSeconds(i), 300), std::nullopt);
    const std::vector<BackgroundChangeDigestEntry> eight = twelve.digest();
    ASSERT_EQ(eight.size(), 8u);
    for (size_t i = 0; i < eight.size(); ++i) EXPECT_EQ(eight[i].id.substr(0, 2), std::to_string(21 - i));
    EXPECT_EQ(twelve.digest(), eight);

    BackgroundChangeDigestBuffer mixed;
    mixed.record(lineOf("aa", t0.addingSeconds(3), 1000), std::nullopt);
    mixed.record(lineOf("bb", t0.addingSeconds(2), 1500), std::nullopt);
    mixed.record(lineOf("cc", t0.addingSeconds(1), 900), std::nullopt);
    const std::vector<BackgroundChangeDigestEntry> handedOut = mixed.digest();
    ASSERT_EQ(handedOut.size(), 2u);
    EXPECT_EQ(handedOut[0].id.substr(0, 2), "aa");
    EXPECT_EQ(handedOut[1].id.substr(0, 2), "cc");

    EXPECT_TRUE(BackgroundChangeDigestBuffer{}.digest().empty());
}

TEST(BackgroundChangeDigest, ConsumeRemovesOnlyTheSentChanges) {
    BackgroundChangeDigestBuffer buffer;
    buffer.record(window("w1", "o1", t0), std::nullopt);
    buffer.record(window("w2", "o2", t0), std::nullopt);
    const BackgroundChangeDigestBuffer before = buffer;
    buffer.consume({"nothing"});
    EXPECT_EQ(buffer, before);
    // w1 changed again after the digest was taken: its older id removes nothing.
    buffer.record(window("w1", "o3", t0.addingSeconds(1), "new"), "text");
    buffer.consume({"o1", "o2"});
    EXPECT_EQ(ids(buffer.digest()), (std::vector<std::string>{"o3"}));
}

}  // namespace
}  // namespace tarvik
