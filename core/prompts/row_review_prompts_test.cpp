// The row review's two prompts against golden files, and the pieces the files do not show.

#include <gtest/gtest.h>

#include "prompts/brain_prompt_builder.hpp"
#include "prompts/prompt_test_support.hpp"
#include "prompts/untrusted_evidence_fence.hpp"

namespace tarvik {
namespace {

using testing::expectGolden;
using testing::fixedID;
using testing::promptNow;

const std::string evidence =
    UntrustedEvidenceFence::block("Evidence", "Evidence:\n### window account acc-1 | 2027-03-04T08:10:00.000Z\nWork.\n") +
    "\n\n" + UntrustedEvidenceFence::block("row_evidence", "# Row " + fixedID(1).text() + " \u2014 Ship it\n");

BrainRequest reviewRequest(BrainPurpose purpose, std::optional<std::vector<RowReviewCall::ProposedClose>> closes) {
    BrainRequest request{.purpose = purpose};
    request.rowReview = RowReviewCall{.rowIDs = {fixedID(1), fixedID(2)}, .evidence = evidence,
                                      .proposedCloses = std::move(closes)};
    return request;
}

std::vector<RowReviewCall::ProposedClose> proposedCloses() {
    return {
        {.rowID = fixedID(1).text(),
         .verdict = RowReviewAnswer::Verdict::stopped,
         .stopKind = RowReviewAnswer::StopKind::nothingOwed,
         .lastAct = RowReviewAnswer::Act{.actor = RowReviewAnswer::Actor::anotherPerson,
                                         .kind = RowReviewAnswer::ActKind::handedOff,
                                         .what = "sent \"v2\" to ops/deploy",
                                         .evidenceID = "acc-1"},
         .reason = "Handed off.\nNothing left \\ to do.",
         .evidenceIDs = {"acc-1", "acc-2"}},
        {.rowID = fixedID(2).text(),
         .verdict = RowReviewAnswer::Verdict::done,
         .stopKind = std::nullopt,
         .lastAct = std::nullopt,
         .reason = "Done.",
         .evidenceIDs = {}},
    };
}

TEST(RowReviewPrompts, MatchTheirGoldenFiles) {
    expectGolden("row-review.txt",
                          BrainPromptBuilder::rowReviewPrompt(reviewRequest(BrainPurpose::rowReview, std::nullopt),
                                                              promptNow));
    expectGolden("row-review-confirm.txt",
                          BrainPromptBuilder::rowReviewConfirmPrompt(
                              reviewRequest(BrainPurpose::rowReviewConfirm, proposedCloses()), promptNow));
}

TEST(RowReviewPrompts, GoOutUnchangedForEveryModelThroughTheDispatch) {
    const TarvikState state;
    for (const BrainPurpose purpose : {BrainPurpose::rowReview, BrainPurpose::rowReviewConfirm}) {
        const BrainRequest request = reviewRequest(purpose, proposedCloses());
        const std::string expected = purpose == BrainPurpose::rowReview
                                         ? BrainPromptBuilder::rowReviewPrompt(request, promptNow)
                                         : BrainPromptBuilder::rowReviewConfirmPrompt(request, promptNow);
        for (const AssistantModel model : {AssistantModel::luna, AssistantModel::haiku}) {
            EXPECT_EQ(testing::berlinBuilder(model).prompt(request, state, promptNow), expected);
        }
    }
}

TEST(RowReviewPrompts, WithoutInputTheyKeepTheirFrame) {
    const BrainRequest bare{.purpose = BrainPurpose::rowReview};
    const std::string time = "CURRENT TIME\nTime T: 2027-03-05T09:00:00.000Z";
    EXPECT_EQ(BrainPromptBuilder::rowReviewPrompt(bare, promptNow),
              BrainPromptBuilder::rowReviewInstructions() + "\n\n" + time + "\n\n\n");

    const std::string confirm = BrainPromptBuilder::rowReviewConfirmPrompt(
        reviewRequest(BrainPurpose::rowReviewConfirm, std::nullopt), promptNow);
    EXPECT_TRUE(confirm.starts_with("Rule:\nDecide by acts."));
    EXPECT_NE(confirm.find("\n\nProposed closes:\n[]\n\nA first review proposed to close each of these 0 rows. "),
              std::string::npos);
    EXPECT_TRUE(confirm.ends_with("Judge every listed row on its own."));
    // The rule is repeated word for word, without the introduction or the answer instructions.
    const std::string& instructions = BrainPromptBuilder::rowReviewInstructions();
    const size_t ruleStart = instructions.find("Rule:");
    const size_t ruleEnd = instructions.find("\n\nThe shared Evidence pool");
    EXPECT_TRUE(confirm.starts_with(instructions.substr(ruleStart, ruleEnd - ruleStart) + "\n\n" + time));
}

TEST(RowReviewPrompts, ClosesJSON) {
    EXPECT_EQ(BrainPromptBuilder::rowReviewClosesJSON({}), "[]");
    EXPECT_EQ(BrainPromptBuilder::rowReviewClosesJSON({proposedCloses()[1]}),
              "[\n  {\n    \"rowID\": \"" + fixedID(2).text() +
                  "\",\n    \"verdict\": \"done\",\n    \"stopKind\": null,\n    \"lastAct\": null,\n"
                  "    \"reason\": \"Done.\",\n    \"evidenceIDs\": []\n  }\n]");
}

}  // namespace
}  // namespace tarvik
