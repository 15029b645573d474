#include "model/work_anchor.hpp"

#include <gtest/gtest.h>

#include "support/json_decoding.hpp"

namespace tarvik {
namespace {

using Kind = WorkAnchors::IdentifierKind;

TEST(WorkAnchors, ClassifiesIdentifiers) {
    const struct {
        const char* value;
        std::optional<Kind> kind;
    } cases[] = {
        {"4521", Kind::number},
        {"#4521", Kind::number},
        {"\u0664\u0665\u0662", Kind::number},  // Arabic-Indic digits
        {"\u00BD", Kind::number},              // a vulgar fraction
        {"#", std::nullopt},
        {"", std::nullopt},
        {"##12", std::nullopt},
        {"4521a", std::nullopt},
        {"src/app/main.cpp", Kind::path},
        {"#src/app", Kind::path},
        {"my docs/report.pdf", std::nullopt},
        {"a/b\n", std::nullopt},
        {"plain", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(WorkAnchors::identifierKind(c.value), c.kind) << c.value;
}

TEST(WorkAnchors, AppearsComparesWithWhiteSpaceCollapsed) {
    const Account account{.title = "Release\tprep", .markdown = "# Release prep\n\nTicket  ABC-12 was\nclosed"};
    const struct {
        const char* value;
        bool appears;
    } cases[] = {
        {"ABC-12 was closed", true},
        {"ABC-12\nwas   closed", true},
        {"prep # Release", true},  // title, one space, then the text
        {"abc-12", false},
        {"   ", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WorkAnchors::appears(c.value, account), c.appears) << c.value;
}

std::vector<WorkAnchor> anchors(std::initializer_list<const char*> values, const char* note = "n") {
    std::vector<WorkAnchor> result;
    for (const char* value : values) result.push_back({value, note, "src"});
    return result;
}

std::vector<std::string> values(const std::vector<WorkAnchor>& list) {
    std::vector<std::string> result;
    for (const auto& anchor : list) result.push_back(anchor.value);
    return result;
}

TEST(WorkAnchors, BoundedKeepsFirstOccurrencesAndTheLastEight) {
    auto list = anchors({"x", "", "x", "y"});
    list[0].note = "first";
    list[2].note = "second";
    const auto result = WorkAnchors::bounded(list);
    EXPECT_EQ(values(result), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(result[0].note, "first");
    EXPECT_EQ(values(WorkAnchors::bounded(anchors({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}))),
              (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "9"}));
    // White space alone is a value.
    EXPECT_EQ(WorkAnchors::bounded(anchors({" "})).size(), 1u);
}

TEST(WorkAnchors, CanonicallyEquivalentValuesAreOneValue) {
    const char* composed = "caf\u00e9";
    const char* decomposed = "cafe\u0301";
    EXPECT_EQ(values(WorkAnchors::bounded(anchors({composed, decomposed}))), (std::vector<std::string>{composed}));
    const auto result = WorkAnchors::accumulating(anchors({decomposed}, "new"), anchors({composed, "x"}, "old"));
    EXPECT_EQ(values(result), (std::vector<std::string>{"x", decomposed}));
    EXPECT_EQ(result[1].note, "new");
    EXPECT_EQ((WorkAnchor{composed, "n", "o"}), (WorkAnchor{decomposed, "n", "o"}));
}

TEST(WorkAnchors, AccumulatingMovesReassertedValuesToTheEnd) {
    const auto result = WorkAnchors::accumulating(anchors({"y", "z"}, "new"), anchors({"x", "y"}, "old"));
    EXPECT_EQ(values(result), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(result[1].note, "new");
    const auto many = anchors({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
    EXPECT_EQ(values(WorkAnchors::accumulating({}, many)), values(WorkAnchors::bounded(many)));
    EXPECT_EQ(values(WorkAnchors::accumulating(anchors({"a", "b", "c", "d", "e", "f", "g", "h"}), anchors({"x"}))),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h"}));
    // Existing duplicates stay.
    EXPECT_EQ(values(WorkAnchors::accumulating(anchors({"n"}), anchors({"x", "x"}))),
              (std::vector<std::string>{"x", "x", "n"}));
}

TEST(WorkAnchor, RoundTripsAndRequiresEveryKey) {
    const WorkAnchor anchor{"ABC-12", "The ticket", "obs-1"};
    EXPECT_EQ(testing::roundTripped(anchor), anchor);
    EXPECT_FALSE(testing::decodeReporting<WorkAnchor>(R"({"value":"v","note":"n"})").value);
}

}  // namespace
}  // namespace tarvik
