#include "model/memory_record.hpp"

#include <gtest/gtest.h>

#include "support/json_decoding.hpp"

namespace tarvik {
namespace {

using testing::decodeReporting;

Json evidenceJson(const char* basis = "userStatement") {
    return {{"basis", basis},
            {"source", "message"},
            {"sourceID", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
            {"sourceTimestamp", "2025-03-04T08:00:00Z"},
            {"excerpt", "I prefer mornings"}};
}

Json factJson() {
    return {{"id", "6F9619FF-8B86-D011-B42D-00C04FC96400"},
            {"kind", "preference"},
            {"text", "Prefers mornings"},
            {"confidence", 0.8},
            {"importance", 0.5},
            {"source", "conversation"},
            {"createdAt", "2025-03-04T08:00:00Z"},
            {"updatedAt", "2025-03-04T09:00:00Z"}};
}

Json with(Json json, const std::string& key, Json value) {
    json[key] = std::move(value);
    return json;
}

MemoryEvidence evidence(int n) {
    return MemoryEvidence({.sourceID = "m" + std::to_string(n), .excerpt = "e"});
}

TEST(MemoryRecord, ClampsConfidenceAndImportance) {
    const struct {
        double given;
        double held;
    } cases[] = {{1.7, 1}, {-0.3, 0}, {0, 0}, {1, 1}, {0.25, 0.25}};
    for (const auto& c : cases) {
        const MemoryRecord made = MemoryRecord({.confidence = c.given, .importance = c.given});
        EXPECT_EQ(made.confidence, c.held);
        EXPECT_EQ(made.importance, c.held);
        const auto read = decodeReporting<MemoryRecord>(
            with(with(factJson(), "confidence", c.given), "importance", c.given).dump());
        ASSERT_TRUE(read.value);
        EXPECT_EQ(read.value->confidence, c.held);
        EXPECT_EQ(read.value->importance, c.held);
    }
}

TEST(MemoryRecord, KeepsTheLastTwelveEvidenceItems) {
    std::vector<MemoryEvidence> fifteen;
    for (int i = 1; i <= 15; ++i) fifteen.push_back(evidence(i));
    const MemoryRecord made = MemoryRecord({.evidence = fifteen});
    ASSERT_EQ(made.evidence.size(), 12u);
    EXPECT_EQ(made.evidence.front().sourceID, "m4");
    EXPECT_EQ(made.evidence.back().sourceID, "m15");
    const std::vector<MemoryEvidence> twelve(fifteen.begin(), fifteen.begin() + 12);
    EXPECT_EQ(MemoryRecord({.evidence = twelve}).evidence, twelve);

    Json list = Json::array();
    for (int i = 0; i < 13; ++i) list.push_back(evidenceJson());
    list[0]["excerpt"] = "first";
    const auto read = decodeReporting<MemoryRecord>(with(factJson(), "evidence", list).dump());
    ASSERT_TRUE(read.value);
    EXPECT_EQ(read.value->evidence.size(), 12u);
    EXPECT_NE(read.value->evidence.front().excerpt, "first");
}

TEST(MemoryRecordReading, FollowsEachKeysRule) {
    const struct {
        const char* name;
        Json json;
        bool readable;
        size_t evidenceCount;
        std::vector<std::string> dropped;
    } cases[] = {
        {"required keys only", factJson(), true, 0, {}},
        {"null evidence", with(factJson(), "evidence", nullptr), true, 0, {}},
        {"one unreadable item of three",
         with(factJson(), "evidence", Json::array({evidenceJson(), evidenceJson("guess"), evidenceJson()})), true, 2,
         {"evidence.1"}},
        {"evidence as text", with(factJson(), "evidence", "none"), false, 0, {}},
        {"capitalised kind", with(factJson(), "kind", "Preference"), false, 0, {}},
        {"pinned as text", with(factJson(), "isPinned", "yes"), false, 0, {}},
        {"last access that is no date", with(factJson(), "lastAccessedAt", 5), false, 0, {}},
        {"missing source", [] { Json j = factJson(); j.erase("source"); return j; }(), false, 0, {}},
    };
    for (const auto& c : cases) {
        const auto read = decodeReporting<MemoryRecord>(c.json.dump());
        ASSERT_EQ(read.value.has_value(), c.readable) << c.name;
        if (read.value) {
            EXPECT_EQ(read.value->evidence.size(), c.evidenceCount) << c.name;
            EXPECT_FALSE(read.value->isPinned || read.value->isUserEdited) << c.name;
        }
        EXPECT_EQ(read.dropped, c.dropped) << c.name;
    }
}

TEST(MemoryEvidence, CutsItsExcerptByCharacterAndDefaultsAvailability) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const std::string excerpt = std::string(239, 'x') + family + "tail";
    const MemoryEvidence made = MemoryEvidence({.excerpt = excerpt});
    EXPECT_EQ(made.excerpt, std::string(239, 'x') + family);
    EXPECT_EQ(MemoryEvidence({.excerpt = std::string(300, 'x')}).excerpt, std::string(240, 'x'));

    for (const Json& json : {evidenceJson(), with(evidenceJson(), "isSourceAvailable", nullptr)}) {
        const auto read = decodeReporting<MemoryEvidence>(json.dump());
        ASSERT_TRUE(read.value);
        EXPECT_TRUE(read.value->isSourceAvailable);
    }
    EXPECT_FALSE(decodeReporting<MemoryEvidence>(with(evidenceJson(), "source", "Message").dump()).value);
    const auto unavailable = with(evidenceJson(), "isSourceAvailable", false);
    EXPECT_EQ(testing::encoded(*decodeReporting<MemoryEvidence>(unavailable.dump()).value).size(), 6u);
}

TEST(MemoryRecord, ComparesTextsByCanonicalEquivalence) {
    MemoryRecord composed = MemoryRecord({.text = "caf\u00e9", .evidence = {MemoryEvidence({.excerpt = "\u00e9"})}});
    MemoryRecord decomposed = MemoryRecord({.text = "cafe\u0301", .evidence = {MemoryEvidence({.excerpt = "e\u0301"})}});
    EXPECT_EQ(composed, decomposed);
    decomposed.text = "cafe";
    EXPECT_FALSE(composed == decomposed);
}

TEST(MemoryRecord, AssignedValuesAreStoredAndClampedOnlyOnReading) {
    MemoryRecord record = decodeReporting<MemoryRecord>(factJson().dump()).value.value();
    record.confidence = 3;
    const Json written = testing::encoded(record);
    EXPECT_EQ(written["confidence"], 3);
    EXPECT_EQ(testing::roundTripped(record).confidence, 1);

    record.confidence = 0.5;
    record.lastAccessedAt = Date{1'700'000'000};
    record.evidence = {MemoryEvidence({.basis = MemoryClaimBasis::inference,
                                      .source = RecallSourceKind::account,
                                      .sourceID = "acc",
                                      .sourceTimestamp = Date{1'700'000'000},
                                      .excerpt = "x",
                                      .isSourceAvailable = false})};
    record.isPinned = true;
    EXPECT_EQ(testing::roundTripped(record), record);
    EXPECT_TRUE(testing::encoded(MemoryRecord{}).contains("evidence"));
    EXPECT_FALSE(testing::encoded(MemoryRecord{}).contains("lastAccessedAt"));
}

}  // namespace
}  // namespace tarvik
