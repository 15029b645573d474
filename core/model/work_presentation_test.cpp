#include "model/work_presentation.hpp"

#include <gtest/gtest.h>

#include "model/elapsed_phrase.hpp"
#include "support/json_decoding.hpp"

namespace tarvik {
namespace {

using testing::decodeReporting;

TEST(WorkPresentationReading, FillsDefaultsAndReportsEachUnreadableLenientField) {
    const struct {
        const char* name;
        const char* json;
        WorkPlacement placement;
        WorkSummaryBasis basis;
        std::optional<WhoseMove> move;
        bool hasBlocker;
        std::vector<std::string> dropped;
    } cases[] = {
        {"only summary and state", R"({"summary":"s","state":"waiting"})", WorkPlacement::current,
         WorkSummaryBasis::evidence, std::nullopt, false, {}},
        {"later work defaults to later", R"({"summary":"s","state":"later"})", WorkPlacement::later,
         WorkSummaryBasis::evidence, std::nullopt, false, {}},
        {"nulls are silent", R"({"summary":"s","state":"active","placement":null,"basis":null,"blocker":null})",
         WorkPlacement::current, WorkSummaryBasis::evidence, std::nullopt, false, {}},
        {"unknown placement", R"({"summary":"s","state":"later","placement":"soon"})", WorkPlacement::later,
         WorkSummaryBasis::evidence, std::nullopt, false, {"placement"}},
        {"numeric basis", R"({"summary":"s","state":"ready","basis":3})", WorkPlacement::current,
         WorkSummaryBasis::evidence, std::nullopt, false, {"basis"}},
        {"blocker as text", R"({"summary":"s","state":"waiting","blocker":"Ana"})", WorkPlacement::current,
         WorkSummaryBasis::evidence, std::nullopt, false, {"blocker"}},
        {"blocker without subject", R"({"summary":"s","state":"waiting","blocker":{"kind":"person"}})",
         WorkPlacement::current, WorkSummaryBasis::evidence, std::nullopt, false, {"blocker"}},
        {"losses in reading order",
         R"({"summary":"s","state":"active","basis":"x","whoseMove":"you","blocker":1,"placement":"y"})",
         WorkPlacement::current, WorkSummaryBasis::evidence, std::nullopt, false,
         {"placement", "whoseMove", "blocker", "basis"}},
        {"all present",
         R"({"summary":"s","state":"waiting","placement":"later","basis":"evidence","whoseMove":"someoneElse",)"
         R"("blocker":{"kind":"time","subject":"release","until":"2025-05-01"}})",
         WorkPlacement::later, WorkSummaryBasis::evidence, WhoseMove::someoneElse, true, {}},
    };
    for (const auto& c : cases) {
        const auto decoded = decodeReporting<WorkPresentation>(c.json);
        ASSERT_TRUE(decoded.value) << c.name;
        EXPECT_EQ(decoded.value->placement, c.placement) << c.name;
        EXPECT_EQ(decoded.value->basis, c.basis) << c.name;
        EXPECT_EQ(decoded.value->whoseMove, c.move) << c.name;
        EXPECT_EQ(decoded.value->blocker.has_value(), c.hasBlocker) << c.name;
        EXPECT_EQ(decoded.dropped, c.dropped) << c.name;
    }
}

TEST(WorkPresentationReading, FailsOnStrictFields) {
    for (const char* json : {
             R"({"state":"active"})",
             R"({"summary":7,"state":"active"})",
             R"({"summary":"s"})",
             R"({"summary":"s","state":"done"})",
             R"({"summary":"s","state":"active","detail":4})",
             R"({"summary":"s","state":"active","background":[]})",
             R"({"summary":"s","state":"active","whyOpen":false})",
             R"("just text")",
         }) {
        EXPECT_FALSE(decodeReporting<WorkPresentation>(json).value) << json;
    }
}

TEST(WorkPresentationReading, TakesTheDetailFromTheFirstLegacyKeyPresent) {
    const struct {
        const char* json;
        std::optional<std::string> detail;
    } cases[] = {
        {R"({"summary":"s","state":"active","whyOpen":"why","goal":"goal"})", "why"},
        {R"({"summary":"s","state":"active","detail":null,"understanding":"u"})", "u"},
        {R"({"summary":"s","state":"active","detail":"d","whyOpen":"why"})", "d"},
        {R"({"summary":"s","state":"active","whyOpen":null,"goal":null})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto decoded = decodeReporting<WorkPresentation>(c.json);
        ASSERT_TRUE(decoded.value) << c.json;
        EXPECT_EQ(decoded.value->detail, c.detail) << c.json;
        const Json written = testing::encoded(*decoded.value);
        for (const char* legacy : {"whyOpen", "goal", "understanding"}) EXPECT_FALSE(written.contains(legacy));
        EXPECT_EQ(written.contains("detail"), c.detail.has_value());
    }
}

TEST(WorkPresentationReading, RemovesAFrozenLastSeenPhrase) {
    const std::string phrase = ElapsedPhrase::describing(Date{0}, Date{7200});
    const struct {
        std::string summary;
        const char* basis;
        std::string expected;
        WorkSummaryBasis expectedBasis;
    } cases[] = {
        {"Last seen " + phrase + ", unchanged since.", "evidence", "Unchanged since.", WorkSummaryBasis::lastSeenOnly},
        {"Last seen " + phrase + "; écrire la suite", "lastSeenOnly", "Écrire la suite", WorkSummaryBasis::lastSeenOnly},
        {"Last seen " + phrase, "evidence", "Unchanged since.", WorkSummaryBasis::lastSeenOnly},
        {"Last seen " + phrase + ",  \t ", "evidence", "Unchanged since.", WorkSummaryBasis::lastSeenOnly},
        {"Last seen yesterday,\u00a0ßtraße\n", "evidence", "SStraße\n", WorkSummaryBasis::lastSeenOnly},
        {"last seen " + phrase + ", review", "evidence", "last seen " + phrase + ", review",
         WorkSummaryBasis::evidence},
        {"Review the draft", "lastSeenOnly", "Review the draft", WorkSummaryBasis::lastSeenOnly},
    };
    for (const auto& c : cases) {
        const Json json = {{"summary", c.summary}, {"state", "active"}, {"basis", c.basis}, {"detail", "kept?"}};
        const auto decoded = decodeReporting<WorkPresentation>(json.dump());
        ASSERT_TRUE(decoded.value) << c.summary;
        EXPECT_EQ(decoded.value->summary, c.expected) << c.summary;
        EXPECT_EQ(decoded.value->basis, c.expectedBasis) << c.summary;
        EXPECT_EQ(decoded.value->detail.has_value(), c.expectedBasis == WorkSummaryBasis::evidence) << c.summary;
    }
}

WorkPresentation presentation(std::string summary, WorkSummaryBasis basis) {
    return WorkPresentation({.summary = std::move(summary),
                            .detail = "detail",
                            .background = "bg",
                            .state = WorkState::waiting,
                            .placement = WorkPlacement::later,
                            .basis = basis,
                            .whoseMove = WhoseMove::me,
                            .blocker = WorkBlocker{WorkBlockerKind::person, "Ana", std::nullopt}});
}

TEST(WorkPresentation, RendersLastSeenSummariesAndReadsThemBack) {
    const Date seen{1'000'000};
    const Date now = seen.addingSeconds(7200);
    EXPECT_EQ(presentation("Draft sent", WorkSummaryBasis::evidence).renderedSummary(seen, now), "Draft sent");
    EXPECT_EQ(presentation("", WorkSummaryBasis::evidence).renderedSummary(seen, now), "");
    EXPECT_EQ(presentation("", WorkSummaryBasis::lastSeenOnly).renderedSummary(seen, now), "Last seen 2 hours ago.");
    const std::string rendered = presentation("Draft sent", WorkSummaryBasis::lastSeenOnly).renderedSummary(seen, now);
    EXPECT_EQ(rendered, "Last seen 2 hours ago, draft sent");
    EXPECT_EQ(WorkPresentation::withoutFrozenElapsedTime(rendered, WorkSummaryBasis::evidence).first, "Draft sent");
}

TEST(WorkPresentation, ResolvingWithoutCitedEvidenceKeepsEverythingButTheSummary) {
    const Date any{0};
    const WorkPresentation evidence = presentation("Draft sent", WorkSummaryBasis::evidence);
    EXPECT_EQ(evidence.resolvingSummary(any, any, true), evidence);
    for (const WorkPresentation& before : {evidence, presentation("Old", WorkSummaryBasis::lastSeenOnly)}) {
        for (const bool cited : {false, true}) {
            if (before.basis == WorkSummaryBasis::evidence && cited) continue;
            WorkPresentation expected = before;
            expected.summary = "Unchanged since.";
            expected.basis = WorkSummaryBasis::lastSeenOnly;
            const WorkPresentation resolved = before.resolvingSummary(any, any, cited);
            EXPECT_EQ(resolved, expected);
            // The detail goes only at the next reading.
            const auto reread = testing::roundTripped(resolved);
            EXPECT_FALSE(reread.detail);
            EXPECT_EQ(reread.background, "bg");
        }
    }
}

TEST(WorkPresentation, RoundTripsAndWritesOnlyPresentOptionals) {
    const WorkPresentation full = presentation("Draft sent", WorkSummaryBasis::evidence);
    EXPECT_EQ(testing::roundTripped(full), full);
    const WorkPresentation bare({.summary = "s", .state = WorkState::ready});
    EXPECT_EQ(testing::encoded(bare), parseJson(R"({"summary":"s","state":"ready","placement":"current","basis":"evidence"})"));
}

TEST(WorkPresentation, MadeWithoutAPlacementTakesTheStatesDefault) {
    const struct {
        WorkState state;
        std::optional<WorkPlacement> given;
        WorkPlacement expected;
    } cases[] = {
        {WorkState::later, std::nullopt, WorkPlacement::later},
        {WorkState::waiting, std::nullopt, WorkPlacement::current},
        {WorkState::later, WorkPlacement::current, WorkPlacement::current},
        {WorkState::active, WorkPlacement::later, WorkPlacement::later},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WorkPresentation({.summary = "s", .state = c.state, .placement = c.given}).placement, c.expected)
            << rawValue(c.state);
    }
}

TEST(WorkPresentation, ComparesTextsByCanonicalEquivalence) {
    WorkPresentation composed = presentation("Caf\u00e9 menu", WorkSummaryBasis::evidence);
    WorkPresentation decomposed = presentation("Cafe\u0301 menu", WorkSummaryBasis::evidence);
    composed.blocker->subject = "Ren\u00e9e";
    decomposed.blocker->subject = "Rene\u0301e";
    EXPECT_EQ(composed, decomposed);
    decomposed.background = "other";
    EXPECT_NE(composed, decomposed);
}

TEST(WorkBlocker, ReadsItsUntilDate) {
    const struct {
        std::optional<std::string> until;
        std::optional<double> expected;
    } cases[] = {
        {"2025-05-01T10:00:00.500Z", 1746093600.5},
        {"2025-05-01T10:00:00Z", 1746093600},
        {"2025-05-01T12:00:00+0200", 1746093600},
        {"2025-05-01", 1746057600},
        {"Friday", std::nullopt},
        {"2025-02-30", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const WorkBlocker blocker{WorkBlockerKind::time, "release", c.until};
        const auto date = blocker.untilDate();
        ASSERT_EQ(date.has_value(), c.expected.has_value()) << c.until.value_or("(absent)");
        if (date) {
            EXPECT_DOUBLE_EQ(date->secondsSince1970, *c.expected);
        }
    }
}

}  // namespace
}  // namespace tarvik
