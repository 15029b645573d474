#include <gtest/gtest.h>

#include "backends/codex_brain_error.hpp"
#include "prompts/brain_prompt_builder.hpp"
#include "review/row_review.hpp"
#include "support/row_review_samples.hpp"
#include "support/fake_brain.hpp"

namespace tarvik {
namespace {

using namespace rowreviewtest;
using Answer = RowReviewAnswer;

Answer::Row answerRow(std::string id, Answer::Verdict verdict, std::optional<Answer::StopKind> stopKind,
                      std::optional<Answer::ActKind> lastKind, std::vector<std::string> evidence = {"acc-1"},
                      bool owed = false) {
    Answer::Row row{.rowID = std::move(id),
                    .lastAct = std::nullopt,
                    .owedAct = std::nullopt,
                    .verdict = verdict,
                    .stopKind = stopKind,
                    .reason = "Because.",
                    .evidenceIDs = std::move(evidence)};
    if (lastKind) row.lastAct = Answer::Act{.actor = Answer::Actor::thePerson, .kind = *lastKind, .what = "x", .evidenceID = "acc-1"};
    if (owed) row.owedAct = Answer::OwedAct{.actor = Answer::Actor::anotherPerson, .what = "reply", .evidenceID = "acc-2"};
    return row;
}

TEST(RowReviewVerdict, ClosesOnlyOnActsThatFitTheRules) {
    using V = Answer::Verdict;
    using S = Answer::StopKind;
    using K = Answer::ActKind;
    const std::set<std::string> citable = {"acc-1", "acc-2"};
    const struct {
        const char* name;
        Answer::Row row;
        bool close;
    } cases[] = {
        {"done on a finishing act", answerRow("r", V::done, std::nullopt, K::finished), true},
        {"done on a reply", answerRow("r", V::done, std::nullopt, K::replied), false},
        {"done with an owed act", answerRow("r", V::done, std::nullopt, K::finished, {"acc-1"}, true), false},
        {"done with a stop kind", answerRow("r", V::done, S::dropped, K::finished), false},
        {"done citing an id outside the pack", answerRow("r", V::done, std::nullopt, K::finished, {"acc-1", "acc-9"}),
         false},
        {"keep", answerRow("r", V::keep, std::nullopt, K::finished), false},
        {"nothing owed after a question", answerRow("r", V::stopped, S::nothingOwed, K::asked), false},
        {"nothing owed after a hand-off", answerRow("r", V::stopped, S::nothingOwed, K::handedOff), true},
        {"nothing owed after someone finished", answerRow("r", V::stopped, S::nothingOwed, K::finished), true},
        {"nothing owed without a last act", answerRow("r", V::stopped, S::nothingOwed, std::nullopt), false},
        {"obsolete without evidence ids", answerRow("r", V::stopped, S::obsolete, K::worked, {}), false},
        {"obsolete on evidence, no act needed", answerRow("r", V::stopped, S::obsolete, std::nullopt, {"acc-2"}), true},
        {"dropped with an owed act", answerRow("r", V::stopped, S::dropped, std::nullopt, {"acc-2"}, true), false},
        {"stopped without a stop kind", answerRow("r", V::stopped, std::nullopt, K::finished), false},
    };
    for (const auto& c : cases) {
        const RowReview::Verdict verdict = RowReview::verdict(c.row, citable);
        EXPECT_EQ(verdict.isClose(), c.close) << c.name;
        if (verdict.isClose()) {
            EXPECT_EQ(*verdict.close, c.row) << c.name;
        }
    }
    EXPECT_FALSE(RowReview::verdict(answerRow("r", V::stopped, S::obsolete, std::nullopt, {"acc-2"}), {}).isClose());
}

TEST(RowReviewVerdict, MatchesAnswerRowsToTheBatch) {
    using V = Answer::Verdict;
    const std::vector<PendingThread> rows = {oldRow(1, "a1"), oldRow(2, "a1"), oldRow(3, "a1")};
    const std::vector<std::set<std::string>> citable(3, {"acc-1"});
    const auto done = [](const Uuid& id, bool lower = false) {
        std::string text = id.text();
        if (lower) std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return answerRow(text, V::done, std::nullopt, Answer::ActKind::finished);
    };
    const Answer answer{.rows = {done(rowID(1), true), done(rowID(2)), done(rowID(2)), done(rowID(77))}};
    const auto found = RowReview::closes(answer, rows, citable);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].row.id, rowID(1));
    EXPECT_EQ(found[0].close, answer.rows[0]);
}

TEST(RowReviewVerdict, UpholdsUnlessACompleteOwedActIsCited) {
    using D = RowReviewConfirmAnswer::Decision;
    using Owed = RowReviewConfirmAnswer::OwedAct;
    const RowReview::Close close{.row = oldRow(1, "a1"),
                                 .close = answerRow(rowID(1).text(), Answer::Verdict::done, std::nullopt,
                                                    Answer::ActKind::finished)};
    const std::vector<std::set<std::string>> citable = {{"acc-5"}};
    const auto confirmRow = [](D decision, std::optional<Owed> owed) {
        return RowReviewConfirmAnswer::Row{.rowID = rowID(1).text(), .decision = decision, .owedAct = std::move(owed), .reason = "r"};
    };
    const struct {
        const char* name;
        std::vector<RowReviewConfirmAnswer::Row> rows;
        bool stands;
    } cases[] = {
        {"upheld", {confirmRow(D::uphold, std::nullopt)}, true},
        {"overturn without an owed act", {confirmRow(D::overturn, std::nullopt)}, true},
        {"overturn with an empty what", {confirmRow(D::overturn, Owed{"the person", "", "acc-5"})}, true},
        {"overturn with an empty actor", {confirmRow(D::overturn, Owed{"", "reply", "acc-5"})}, true},
        {"overturn outside the pack", {confirmRow(D::overturn, Owed{"the person", "reply", "acc-1"})}, true},
        {"overturn on evidence", {confirmRow(D::overturn, Owed{"Ana", "review the draft", "acc-5"})}, false},
        {"left out", {}, false},
        {"named twice", {confirmRow(D::uphold, std::nullopt), confirmRow(D::uphold, std::nullopt)}, false},
    };
    for (const auto& c : cases) {
        const auto standing = RowReview::upheld({close}, RowReviewConfirmAnswer{.rows = c.rows}, citable);
        EXPECT_EQ(standing.size(), c.stands ? 1u : 0u) << c.name;
    }
}

TEST(RowReviewCalls, ConfirmBudgetPerRow) {
    const std::pair<int64_t, size_t> cases[] = {{0, 36000}, {1, 36000}, {4, 36000}, {5, 30000}, {6, 25000}};
    for (const auto& [count, bytes] : cases) EXPECT_EQ(RowReview::confirmBytesPerRow(count), bytes) << count;
}

// An account about the row's subject written after it was last seen, so it lands in section 3.
Account laterAccount(const std::string& id, AccountTier tier, const std::string& subject, size_t bytes) {
    std::string body = "# " + subject + "\n\n## What happened\n\n";
    while (body.size() < bytes) body += subject + " progressed with more notes. ";
    return Account{.id = id,
                   .tier = tier,
                   .windowStart = reviewNow.addingSeconds(-86400),
                   .windowEnd = reviewNow.addingSeconds(-86400 + 600),
                   .writtenAt = reviewNow.addingSeconds(-3600),
                   .title = subject,
                   .markdown = body};
}

TEST(RowReviewCalls, AConfirmOfFiveRowsWithLargeEvidenceFitsThePromptCap) {
    // Each row fills every section: accounts citing it, later accounts about it, longer
    // accounts, a long history and a full list of siblings.
    std::vector<PendingThread> rows;
    std::vector<Account> accounts;
    std::vector<ReconciliationAttemptAudit> attempts;
    for (int i = 1; i <= 5; ++i) {
        const std::string subject = "invoice" + std::to_string(i) + "alpha";
        PendingThread row = oldRow(i, "recent", reviewNow.addingSeconds(-10 * 86400), subject);
        const std::string n = std::to_string(i);
        for (int j = 0; j < 3; ++j) {
            Account citing = laterAccount("cite-" + n + "-" + std::to_string(j), AccountTier::window, subject, 2300);
            citing.sourceIDs = {row.id.text()};
            accounts.push_back(citing);
            accounts.push_back(laterAccount("day-" + n + "-" + std::to_string(j), AccountTier::day, subject, 3000));
        }
        for (int j = 0; j < 4; ++j) {
            accounts.push_back(laterAccount("acc-" + n + "-" + std::to_string(j), AccountTier::window, subject, 3700));
        }
        for (int j = 0; j < 14; ++j) {
            ReconciliationAttemptAudit attempt;
            attempt.id = rowID(1000 + i * 100 + j);
            attempt.occurredAt = reviewNow.addingSeconds(-20 * 86400 + j);
            attempt.details.decisions = {{.reviewedID = row.id.text(), .sourceEvidenceIDs = {},
                                          .disposition = ReconciliationDisposition::unchanged,
                                          .rationale = std::string(240, 'r')}};
            attempts.push_back(attempt);
        }
        rows.push_back(row);
    }
    accounts.push_back(laterAccount("lunch", AccountTier::window, "lunch", 100));
    accounts.push_back(laterAccount("holiday", AccountTier::day, "holiday", 100));
    const RowReviewEvidence evidence(withRecentRows(rows), accounts, attempts);
    std::vector<RowReview::Close> closes;
    for (const PendingThread& row : rows) {
        closes.push_back({.row = row,
                          .close = answerRow(row.id.text(), Answer::Verdict::done, std::nullopt,
                                             Answer::ActKind::finished)});
    }

    // Pooled at the plain budget of 30000 bytes a row, the prompt would be over the cap.
    BrainRequest plain{.purpose = BrainPurpose::rowReviewConfirm};
    plain.rowReview = RowReviewCall{.rowIDs = {}, .evidence = evidence.pooled(rows, 30000).text, .proposedCloses = {}};
    ASSERT_GT(BrainPromptBuilder::rowReviewConfirmPrompt(plain, reviewNow).size(), RowReview::promptCap);

    const RowReview::Call call = RowReview::confirmCall(closes, evidence, reviewNow);
    const size_t fitted = BrainPromptBuilder::rowReviewConfirmPrompt(call.request, reviewNow).size();
    EXPECT_LE(fitted, RowReview::promptCap);
    // Narrowed only as far as the cap needs.
    EXPECT_GT(fitted, RowReview::promptCap - 10000);
    ASSERT_EQ(call.citable.size(), 5u);
    // Every row still brings evidence of its own.
    for (int i = 1; i <= 5; ++i) {
        EXPECT_NE(call.request.rowReview->evidence.find("- account cite-" + std::to_string(i) + "-"), std::string::npos) << i;
    }
    ASSERT_TRUE(call.request.rowReview->proposedCloses);
    EXPECT_EQ(call.request.rowReview->proposedCloses->size(), 5u);
}

class RowReviewSteps : public ::testing::Test {
protected:
    RowReviewSteps() {
        rows = {oldRow(1, "a1", reviewNow.addingSeconds(-10 * 86400), "Ship the billing export"),
                oldRow(2, "a1", reviewNow.addingSeconds(-10 * 86400), "Answer the landlord")};
        state = withRecentRows(rows);
        accounts = {laterAccount("acc-billing", AccountTier::window, "billing export", 400),
                    laterAccount("acc-lunch", AccountTier::window, "lunch", 100)};
    }

    BrainResponse firstAnswer() const {
        BrainResponse response;
        std::string lower = rows[0].id.text();
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        Answer::Row done = answerRow(lower, Answer::Verdict::done, std::nullopt, Answer::ActKind::finished,
                                     {"acc-billing"});
        done.lastAct->evidenceID = "acc-billing";
        response.rowReviewAnswer = Answer{.rows = {done, answerRow(rows[1].id.text(), Answer::Verdict::keep,
                                                                    std::nullopt, std::nullopt, {})}};
        return response;
    }

    std::vector<PendingThread> rows;
    TarvikState state;
    std::vector<Account> accounts;
    testing::FakeBrain brain;
};

TEST_F(RowReviewSteps, ProposesThenConfirmsAndAppliesOnlyUpheldCloses) {
    const RowReviewEvidence evidence(state, accounts, {});
    const auto snapshot = std::make_shared<const TarvikState>(state);
    brain.answerWith(firstAnswer());
    const auto proposed = RowReview::propose(rows, evidence, brain, snapshot, reviewNow, {});
    ASSERT_EQ(proposed.size(), 1u);

    BrainResponse confirmAnswer;
    confirmAnswer.rowReviewConfirmAnswer = RowReviewConfirmAnswer{
        .rows = {{.rowID = rows[0].id.text(), .decision = RowReviewConfirmAnswer::Decision::uphold, .owedAct = {}, .reason = "Shipped."}}};
    brain.answerWith(confirmAnswer);
    const auto standing = RowReview::confirm(proposed, evidence, brain, snapshot, reviewNow, {});
    ASSERT_EQ(standing.size(), 1u);

    const auto asked = brain.asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].request.purpose, BrainPurpose::rowReview);
    EXPECT_EQ(asked[0].request.rowReview->rowIDs, ids(rows));
    EXPECT_FALSE(asked[0].request.rowReview->proposedCloses);
    EXPECT_EQ(asked[1].request.purpose, BrainPurpose::rowReviewConfirm);
    EXPECT_EQ(asked[1].request.rowReview->rowIDs, std::vector<Uuid>{rows[0].id});
    // The close carries the row's own id text, not the text the brain wrote.
    EXPECT_EQ(asked[1].request.rowReview->proposedCloses->at(0).rowID, rows[0].id.text());

    const auto applied = RowReview::applyingCloses(standing, state, reviewNow);
    ASSERT_TRUE(applied.application);
    EXPECT_EQ(applied.closedCount, 1);
    const PendingThread& closed = *std::find_if(applied.application->state.pendingThreads.begin(),
                                                applied.application->state.pendingThreads.end(),
                                                [&](const PendingThread& row) { return row.id == rows[0].id; });
    EXPECT_EQ(closed.status, ThreadStatus::resolved);
    EXPECT_EQ(closed.closedBy, RowCloseSource::tarvik);
}

TEST_F(RowReviewSteps, AnOverturnOnCitedEvidenceClosesNothing) {
    const RowReviewEvidence evidence(state, accounts, {});
    brain.answerWith(firstAnswer());
    const auto proposed = RowReview::propose(rows, evidence, brain, nullptr, reviewNow, {});
    BrainResponse overturn;
    overturn.rowReviewConfirmAnswer = RowReviewConfirmAnswer{
        .rows = {{.rowID = rows[0].id.text(),
                  .decision = RowReviewConfirmAnswer::Decision::overturn,
                  .owedAct = RowReviewConfirmAnswer::OwedAct{"the_person", "send the export", "acc-billing"},
                  .reason = "Not sent."}}};
    brain.answerWith(overturn);
    EXPECT_TRUE(RowReview::confirm(proposed, evidence, brain, nullptr, reviewNow, {}).empty());
}

TEST_F(RowReviewSteps, EmptyStepsMakeNoCallAndMissingAnswersFail) {
    const RowReviewEvidence evidence(state, accounts, {});
    EXPECT_TRUE(RowReview::propose({}, evidence, brain, nullptr, reviewNow, {}).empty());
    EXPECT_TRUE(RowReview::confirm({}, evidence, brain, nullptr, reviewNow, {}).empty());
    EXPECT_TRUE(brain.asked().empty());

    brain.answerWith(BrainResponse{});
    try {
        RowReview::propose(rows, evidence, brain, nullptr, reviewNow, {});
        ADD_FAILURE() << "no error";
    } catch (const CodexBrainError& error) {
        EXPECT_EQ(error, CodexBrainError::invalidResponse("the row review returned no rows"));
    }
    brain.answerWith(BrainResponse{});
    const RowReview::Close close{.row = rows[0], .close = firstAnswer().rowReviewAnswer->rows[0]};
    try {
        RowReview::confirm({close}, evidence, brain, nullptr, reviewNow, {});
        ADD_FAILURE() << "no error";
    } catch (const CodexBrainError& error) {
        EXPECT_EQ(error, CodexBrainError::invalidResponse("the row review's confirm returned no rows"));
    }
    brain.failWith(std::make_exception_ptr(CodexBrainError::timedOut()));
    EXPECT_THROW(RowReview::propose(rows, evidence, brain, nullptr, reviewNow, {}), CodexBrainError);
}

TEST_F(RowReviewSteps, ApplicationLeavesRowsThatLeftTheSelection) {
    const auto closeOf = [&](const PendingThread& row, Answer::Verdict verdict) {
        Answer::Row answer = answerRow(row.id.text(), verdict,
                                       verdict == Answer::Verdict::stopped ? std::optional(Answer::StopKind::obsolete)
                                                                           : std::nullopt,
                                       Answer::ActKind::finished);
        return RowReview::Close{.row = row, .close = answer};
    };
    TarvikState onTodo = state;
    onTodo.todoEntries.push_back({.threadID = rows[0].id, .addedAt = reviewNow});
    const auto applied = RowReview::applyingCloses(
        {closeOf(rows[0], Answer::Verdict::done), closeOf(rows[1], Answer::Verdict::stopped)}, onTodo, reviewNow);
    ASSERT_TRUE(applied.application);
    EXPECT_EQ(applied.closedCount, 1);
    for (const PendingThread& row : applied.application->state.pendingThreads) {
        if (row.id == rows[0].id) {
            EXPECT_TRUE(row.isOpen());
        } else if (row.id == rows[1].id) {
            EXPECT_EQ(row.status, ThreadStatus::expired);
        }
    }

    onTodo.todoEntries.push_back({.threadID = rows[1].id, .addedAt = reviewNow});
    const auto none = RowReview::applyingCloses({closeOf(rows[1], Answer::Verdict::stopped)}, onTodo, reviewNow);
    EXPECT_FALSE(none.application);
    EXPECT_EQ(none.closedCount, 0);
}

}  // namespace
}  // namespace tarvik
