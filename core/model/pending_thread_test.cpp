#include "model/pending_thread.hpp"

#include <gtest/gtest.h>

#include "support/json_decoding.hpp"

namespace tarvik {
namespace {

using testing::decodeReporting;

constexpr const char* rowID = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

Json requiredOnly() {
    return {{"id", rowID},
            {"kind", "reply"},
            {"title", "Answer Ana"},
            {"context", "She asked about the invoice"},
            {"status", "pending"},
            {"detectedAt", "2025-03-04T08:00:00Z"},
            {"checkBackAt", "2025-03-04T09:00:00Z"},
            {"lastObservedAt", "2025-03-04T08:30:00Z"},
            {"dismissalCount", 0}};
}

Json with(Json json, const std::string& key, Json value) {
    json[key] = std::move(value);
    return json;
}

TEST(PendingThreadReading, RequiredKeysAloneGiveTheDefaults) {
    const auto decoded = decodeReporting<PendingThread>(requiredOnly().dump());
    ASSERT_TRUE(decoded.value);
    const PendingThread& row = *decoded.value;
    EXPECT_EQ(row.id.text(), rowID);
    EXPECT_EQ(row.importance, ThreadImportance::normal);
    EXPECT_EQ(row.timingBasis, TimingEstimateBasis::conservativeFallback);
    EXPECT_EQ(row.evidenceBasis, WorkEvidenceBasis::workObserved);
    EXPECT_TRUE(row.timingSourceURLs.empty() && row.sourceObservationIDs.empty() && row.anchors.empty());
    EXPECT_EQ(row.unavailableSourceObservationCount, 0);
    EXPECT_FALSE(row.sourceApp || row.closedBy || row.lastJudgedAt || row.postponedUntil || row.workPresentation ||
                 row.interpretation || row.destination || row.areaID || row.workstreamID || row.personEntry);
    EXPECT_TRUE(decoded.dropped.empty());
}

TEST(PendingThreadReading, EachKeyFollowsItsRule) {
    const Json anchor = {{"value", "ABC-1"}, {"note", "ticket"}, {"sourceObservationID", "o"}};
    const struct {
        const char* name;
        Json json;
        bool readable;
        std::vector<std::string> dropped;
    } cases[] = {
        {"missing required key", [] { Json j = requiredOnly(); j.erase("dismissalCount"); return j; }(), false, {}},
        {"unknown status", with(requiredOnly(), "status", "done"), false, {}},
        {"unknown importance", with(requiredOnly(), "importance", "urgent"), true, {"importance"}},
        {"unknown closedBy", with(with(requiredOnly(), "status", "resolved"), "closedBy", "someone"), true,
         {"closedBy"}},
        {"unknown timing basis", with(requiredOnly(), "timingBasis", "webSearch"), true, {"timingBasis"}},
        {"unknown evidence basis", with(requiredOnly(), "evidenceBasis", "seen"), true, {"evidenceBasis"}},
        {"count written as text", with(requiredOnly(), "unavailableSourceObservationCount", "3"), false, {}},
        {"sourceApp of the wrong type", with(requiredOnly(), "sourceApp", 3), false, {}},
        {"null sourceApp", with(requiredOnly(), "sourceApp", nullptr), true, {}},
        {"timing links of the wrong type", with(requiredOnly(), "timingSourceURLs", "x"), false, {}},
        {"null anchors", with(requiredOnly(), "anchors", nullptr), true, {}},
        {"anchors as text", with(requiredOnly(), "anchors", "ABC-1"), false, {}},
        {"one unreadable anchor of three", with(requiredOnly(), "anchors", Json::array({anchor, 5, anchor})), true,
         {"anchors.1"}},
        {"unreadable presentation", with(requiredOnly(), "workPresentation", Json{{"summary", "s"}}), true,
         {"workPresentation"}},
        {"unreadable interpretation", with(requiredOnly(), "interpretation", Json{{"subject", "s"}}), true,
         {"interpretation"}},
        {"unreadable destination", with(requiredOnly(), "destination", Json{{"url", "u"}}), true, {"destination"}},
        {"entry without a floor", with(requiredOnly(), "personEntry", Json{{"addedAt", "2025-03-04T08:00:00Z"}}),
         true, {"personEntry"}},
        {"lenient loss before a failing key",
         [] {
             Json j = with(requiredOnly(), "importance", 7);
             j["timingRationale"] = 5;
             return j;
         }(),
         false, {"importance"}},
    };
    for (const auto& c : cases) {
        const auto decoded = decodeReporting<PendingThread>(c.json.dump());
        EXPECT_EQ(decoded.value.has_value(), c.readable) << c.name;
        EXPECT_EQ(decoded.dropped, c.dropped) << c.name;
    }
}

// A list of rows read the way the root state reads its row list.
struct RowList {
    std::vector<PendingThread> rows;
    static RowList decode(const JsonReader& reader) { return {reader.decodeLossyArray<PendingThread>("pendingThreads")}; }
};

TEST(PendingThreadReading, ALossyRowListReportsPathsThroughTheRowsPosition) {
    Json failingLate = with(requiredOnly(), "importance", "urgent");
    failingLate["timingRationale"] = false;
    const Json document = {{"pendingThreads",
                            Json::array({requiredOnly(), with(requiredOnly(), "closedBy", 4), failingLate,
                                         with(requiredOnly(), "title", "last")})}};
    const auto decoded = decodeReporting<RowList>(document.dump());
    ASSERT_TRUE(decoded.value);
    ASSERT_EQ(decoded.value->rows.size(), 3u);
    EXPECT_EQ(decoded.value->rows[2].title, "last");
    EXPECT_EQ(decoded.dropped,
              (std::vector<std::string>{"pendingThreads.1.closedBy", "pendingThreads.2.importance", "pendingThreads.2"}));
}

TEST(PendingThreadReading, NormalisesCountsIdsAnchorsAndTheWorkstreamKey) {
    Json json = with(requiredOnly(), "unavailableSourceObservationCount", -3);
    json["sourceObservationIDs"] = {"a", "", "a", "b"};
    Json anchorList = Json::array();
    for (int i = 0; i < 10; ++i) anchorList.push_back({{"value", std::to_string(i)}, {"note", "n"}, {"sourceObservationID", "o"}});
    json["anchors"] = anchorList;
    json["workstreamID"] = "ws-1";
    const auto decoded = decodeReporting<PendingThread>(json.dump());
    ASSERT_TRUE(decoded.value);
    EXPECT_EQ(decoded.value->unavailableSourceObservationCount, 0);
    EXPECT_EQ(decoded.value->sourceObservationIDs, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(decoded.value->anchors.size(), 8u);
    EXPECT_EQ(decoded.value->anchors.front().value, "2");
    EXPECT_FALSE(decoded.value->workstreamID);

    PendingThread row = *decoded.value;
    row.workstreamID = "ws-1";
    const Json written = testing::encoded(row);
    EXPECT_EQ(written["effortID"], "ws-1");
    EXPECT_FALSE(written.contains("workstreamID"));
}

PendingThread fullRow() {
    return PendingThread({
        .id = *Uuid::parse(rowID),
        .kind = "task",
        .title = "Write the report",
        .context = "",
        .sourceApp = "Mail",
        .sourceBundleIdentifier = "org.gnome.Evolution",
        .status = ThreadStatus::resolved,
        .closedBy = RowCloseSource::userMarkDone,
        .detectedAt = Date{1'700'000'000},
        .checkBackAt = Date{1'700'003'600},
        .lastObservedAt = Date{1'700'001'000},
        .lastJudgedAt = Date{1'700'002'000},
        .postponedUntil = Date{1'700'090'000},
        .dismissalCount = 2,
        .importance = ThreadImportance::high,
        .timingBasis = TimingEstimateBasis::explicit_,
        .timingRationale = "Said so",
        .timingSourceURLs = {"https://example.com"},
        .workPresentation = WorkPresentation({.summary = "Halfway", .state = WorkState::active}),
        .sourceObservationIDs = {"o1", "o2"},
        .unavailableSourceObservationCount = 1,
        .anchors = {{"ABC-1", "ticket", "o1"}},
        .interpretation = WorkInterpretation{"s", "i", "u", {}, {"o1"}},
        .evidenceBasis = WorkEvidenceBasis::descriptionOnly,
        .destination = WorkDestination{"https://example.com", WorkDestinationRoute::browserHTTPS, "o1", Date{1'700'000'500},
                                       Date{1'700'000'600}},
        .areaID = "area-1",
        .workstreamID = "ws-1",
        .personEntry = PersonTaskEntry({.addedAt = Date{1'700'000'000}, .evidenceFloor = Date{1'700'000'000}, .lastSeenAt = Date{1'700'001'000}, .description = "Numbers"}),
    });
}

TEST(PendingThreadWriting, RoundTripsAFullRowAndLeavesOutAbsentOptionals) {
    const PendingThread row = fullRow();
    EXPECT_EQ(testing::roundTripped(row), row);
    EXPECT_EQ(testing::encoded(row).size(), 28u);

    const auto bare = decodeReporting<PendingThread>(requiredOnly().dump()).value;
    ASSERT_TRUE(bare);
    Json expected = requiredOnly();
    expected["importance"] = "normal";
    expected["timingBasis"] = "conservative_fallback";
    expected["evidenceBasis"] = "work_observed";
    expected["timingSourceURLs"] = Json::array();
    expected["sourceObservationIDs"] = Json::array();
    expected["anchors"] = Json::array();
    expected["unavailableSourceObservationCount"] = 0;
    EXPECT_EQ(testing::encoded(*bare), expected);
}

TEST(PendingThread, ConstructorBoundsIdsAnchorsAndTheCountOnly) {
    PendingThreadFields row = fullRow();
    row.unavailableSourceObservationCount = -4;
    row.sourceObservationIDs = {"", "a", "a"};
    row.anchors = {{"x", "1", "o"}, {"x", "2", "o"}, {"", "3", "o"}};
    row.title = "  untrimmed  ";
    const PendingThread normalized(row);
    EXPECT_EQ(normalized.unavailableSourceObservationCount, 0);
    EXPECT_EQ(normalized.sourceObservationIDs, std::vector<std::string>{"a"});
    ASSERT_EQ(normalized.anchors.size(), 1u);
    EXPECT_EQ(normalized.anchors[0].note, "1");
    EXPECT_EQ(normalized.title, "  untrimmed  ");
}

TEST(PendingThread, ComparesEveryTextByCanonicalEquivalence) {
    using Setter = void (*)(PendingThread&, const std::string&);
    const struct {
        const char* field;
        Setter set;
    } cases[] = {
        {"kind", [](PendingThread& r, const std::string& t) { r.kind = t; }},
        {"title", [](PendingThread& r, const std::string& t) { r.title = t; }},
        {"context", [](PendingThread& r, const std::string& t) { r.context = t; }},
        {"sourceApp", [](PendingThread& r, const std::string& t) { r.sourceApp = t; }},
        {"sourceBundleIdentifier", [](PendingThread& r, const std::string& t) { r.sourceBundleIdentifier = t; }},
        {"timingRationale", [](PendingThread& r, const std::string& t) { r.timingRationale = t; }},
        {"timingSourceURLs", [](PendingThread& r, const std::string& t) { r.timingSourceURLs = {t}; }},
        {"summary", [](PendingThread& r, const std::string& t) { r.workPresentation->summary = t; }},
        {"sourceObservationIDs", [](PendingThread& r, const std::string& t) { r.sourceObservationIDs = {t}; }},
        {"anchor note", [](PendingThread& r, const std::string& t) { r.anchors[0].note = t; }},
        {"subject", [](PendingThread& r, const std::string& t) { r.interpretation->subject = t; }},
        {"unknowns", [](PendingThread& r, const std::string& t) { r.interpretation->unknowns = {t}; }},
        {"destination", [](PendingThread& r, const std::string& t) { r.destination->sourceObservationID = t; }},
        {"areaID", [](PendingThread& r, const std::string& t) { r.areaID = t; }},
        {"workstreamID", [](PendingThread& r, const std::string& t) { r.workstreamID = t; }},
        {"description", [](PendingThread& r, const std::string& t) { r.personEntry->description = t; }},
    };
    for (const auto& c : cases) {
        PendingThread composed = fullRow();
        PendingThread decomposed = fullRow();
        c.set(composed, "caf\u00e9");
        c.set(decomposed, "cafe\u0301");
        EXPECT_EQ(composed, decomposed) << c.field;
        c.set(decomposed, "cafe");
        EXPECT_NE(composed, decomposed) << c.field;
    }
}

TEST(PersonTaskEntry, NormalisesItsDescription) {
    const Date added{1000};
    const std::string long600(600, 'd');
    const struct {
        std::optional<Date> addedAt;
        std::optional<std::string> description;
        std::optional<std::string> expected;
    } cases[] = {
        {added, "  Numbers first \n", "Numbers first"},
        {std::nullopt, "Numbers first", std::nullopt},
        {added, " \n\t ", std::nullopt},
        {added, long600, std::string(500, 'd')},
        {added, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const PersonTaskEntry entry = PersonTaskEntry({.addedAt = c.addedAt, .evidenceFloor = Date{0}, .description = c.description});
        EXPECT_EQ(entry.description, c.expected);
        Json json = {{"evidenceFloor", "2025-03-04T08:00:00Z"}};
        if (c.addedAt) json["addedAt"] = formatIso8601(*c.addedAt);
        if (c.description) json["description"] = *c.description;
        const auto read = decodeReporting<PersonTaskEntry>(json.dump());
        ASSERT_TRUE(read.value);
        EXPECT_EQ(read.value->description, c.expected);
    }
}

TEST(PersonTaskEntry, WritesTheFloorRoundedUpToTheNextWholeSecond) {
    const struct {
        double floor;
        const char* written;
    } cases[] = {
        {1709647629.3, "2024-03-05T14:07:10Z"},
        {1709647629.0, "2024-03-05T14:07:09Z"},
        {-0.5, "1970-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        const PersonTaskEntry entry({.evidenceFloor = Date{c.floor}});
        const Json json = testing::encoded(entry);
        EXPECT_EQ(json, Json({{"evidenceFloor", c.written}}));
        EXPECT_GE(testing::roundTripped(entry).evidenceFloor, entry.evidenceFloor);
    }
}

TEST(PersonTaskEntry, AdmitsAccountsFromTheFloorOn) {
    const Date floor{10'000};
    const PersonTaskEntry entry({.evidenceFloor = floor});
    const struct {
        double start;
        double end;
        bool admitted;
    } cases[] = {
        {0, 600, true},
        {-1, 600, false},
        {0, 0, false},
        {5, 6, true},
        {-600, -1, false},
    };
    for (const auto& c : cases) {
        const Account account{.windowStart = floor.addingSeconds(c.start), .windowEnd = floor.addingSeconds(c.end)};
        EXPECT_EQ(entry.admits(account), c.admitted) << c.start << " " << c.end;
    }
}

TEST(PendingThread, TypedTaskIsDecidedByTheEntrysAddedTime) {
    PendingThread row = fullRow();
    EXPECT_TRUE(row.isTypedTask());
    row.personEntry->addedAt.reset();
    EXPECT_FALSE(row.isTypedTask());
    row.personEntry.reset();
    row.kind = "task";
    EXPECT_FALSE(row.isTypedTask());
}

TEST(PendingThread, RecordsSightings) {
    const Date before{1000};
    const Date at{1500};
    const struct {
        const char* name;
        std::optional<PersonTaskEntry> entry;
        bool fromAccount;
        bool rowMoves;
    } cases[] = {
        {"typed task, not from an account", PersonTaskEntry({.addedAt = Date{0}, .evidenceFloor = Date{0}}), false, false},
        {"typed task, from an account", PersonTaskEntry({.addedAt = Date{0}, .evidenceFloor = Date{0}}), true, true},
        {"put-back row, not from an account", PersonTaskEntry({.evidenceFloor = Date{0}}), false,
         true},
        {"put-back row, from an account", PersonTaskEntry({.evidenceFloor = Date{0}}), true, true},
        {"row without an entry", std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        PendingThread row({.lastObservedAt = before, .personEntry = c.entry});
        row.recordSighting(at, c.fromAccount);
        EXPECT_EQ(row.lastObservedAt, c.rowMoves ? at : before) << c.name;
        if (row.personEntry) {
            EXPECT_EQ(row.personEntry->lastSeenAt, c.rowMoves ? std::optional<Date>(at) : std::nullopt) << c.name;
        }
        // An earlier sighting never moves the times back.
        row.recordSighting(Date{700}, true);
        EXPECT_EQ(row.lastObservedAt, c.rowMoves ? at : before) << c.name;
    }
}

TEST(PendingThread, SummaryTextPicksTheRightSource) {
    const Date now{100'000};
    const WorkPresentation seenOnly({.summary = "Draft sent", .state = WorkState::active, .basis = WorkSummaryBasis::lastSeenOnly});
    PendingThread row({.context = "", .lastObservedAt = now.addingSeconds(-7200)});
    EXPECT_EQ(row.summaryText(now), "");
    row.context = "Context";
    EXPECT_EQ(row.summaryText(now), "Context");
    row.workPresentation = seenOnly;
    EXPECT_EQ(row.summaryText(now), "Last seen 2 hours ago, draft sent");
    row.personEntry = PersonTaskEntry({.addedAt = now, .evidenceFloor = now});
    EXPECT_EQ(row.summaryText(now), "Draft sent");
    row.personEntry->lastSeenAt = now.addingSeconds(-3 * 86400);
    EXPECT_EQ(row.summaryText(now), "Last seen 3 days ago, draft sent");
    row.personEntry->addedAt.reset();
    EXPECT_EQ(row.summaryText(now), "Last seen 3 days ago, draft sent");
}

TEST(PendingThread, ClosingClearsThePostponementOnly) {
    PendingThread row = fullRow();
    row.status = ThreadStatus::postponed;
    row.closedBy.reset();
    PendingThread closed = row;
    closed.close(ThreadStatus::resolved, RowCloseSource::userMarkDone);
    PendingThread expected = row;
    expected.status = ThreadStatus::resolved;
    expected.closedBy = RowCloseSource::userMarkDone;
    expected.postponedUntil.reset();
    EXPECT_EQ(closed, expected);
    EXPECT_THROW(closed.close(ThreadStatus::pending, RowCloseSource::tarvik), std::logic_error);
    EXPECT_EQ(closed, expected);
}

TEST(RowEnumerations, ListTheirStoredTextsInOrder) {
    const auto texts = [](auto cases) {
        std::vector<std::string> result;
        for (auto value : cases) result.emplace_back(rawValue(value));
        return result;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(texts(allCases<ThreadStatus>()), (V{"pending", "postponed", "resolved", "expired"}));
    EXPECT_EQ(texts(allCases<RowCloseSource>()), (V{"userMarkDone", "userStopTracking", "userDoNotAskAgain", "tarvik"}));
    EXPECT_EQ(texts(allCases<ThreadImportance>()), (V{"low", "normal", "high"}));
    EXPECT_EQ(texts(allCases<WorkEvidenceBasis>()), (V{"work_observed", "produced_description", "description_only"}));
    EXPECT_EQ(texts(allCases<RowActionOutcome>()), (V{"shown", "done", "dismissed", "suppressed", "expired"}));
    EXPECT_EQ(texts(allCases<TimingEstimateBasis>()),
              (V{"explicit", "visible_estimate", "local_history", "model_knowledge", "web_search", "conservative_fallback"}));
    EXPECT_EQ(label(ThreadImportance::low), "Low importance");
    EXPECT_EQ(label(ThreadImportance::normal), "Normal importance");
    EXPECT_EQ(label(ThreadImportance::high), "Important");
}

}  // namespace
}  // namespace tarvik
