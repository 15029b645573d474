#include "model/decision_audit.hpp"

#include <gtest/gtest.h>

#include "support/json_decoding.hpp"

namespace tarvik {
namespace {

using testing::tryDecode;

TEST(DecisionAudit, DecodesStrictly) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"reviewedID":"a","sourceEvidenceIDs":[],"disposition":"seen","rationale":"r"})", true},
        {R"({"reviewedID":"a","sourceEvidenceIDs":["x"],"disposition":"unchanged","rationale":"r","extra":1})", true},
        {R"({"reviewedID":"a","sourceEvidenceIDs":[],"disposition":"new_open_loop","rationale":"r"})", true},
        {R"({"reviewedID":"a","sourceEvidenceIDs":[],"disposition":"newOpenLoop","rationale":"r"})", false},
        {R"({"reviewedID":"a","sourceEvidenceIDs":[],"disposition":"NEW_OPEN_LOOP","rationale":"r"})", false},
        {R"({"reviewedID":"a","sourceEvidenceIDs":[],"disposition":"seen"})", false},
        {R"({"reviewedID":"a","sourceEvidenceIDs":null,"disposition":"seen","rationale":"r"})", false},
        {R"({"reviewedID":"a","sourceEvidenceIDs":[1],"disposition":"seen","rationale":"r"})", false},
        {R"({"reviewedID":7,"sourceEvidenceIDs":[],"disposition":"seen","rationale":"r"})", false},
        {R"({"ReviewedID":"a","sourceEvidenceIDs":[],"disposition":"seen","rationale":"r"})", false},
        {R"(["a"])", false},
    };
    for (const auto& [text, accepted] : cases) {
        EXPECT_EQ(tryDecode<DecisionAudit>(text).has_value(), accepted) << text;
    }
}

TEST(DecisionAudit, WritesEveryMemberAndReadsBack) {
    const DecisionAudit audit{"A", {"acct-1"}, ReconciliationDisposition::referenceOnly, "Only a link."};
    const Json json = audit.encode(JsonEncoder());
    EXPECT_EQ(dumpJson(json),
              R"({"disposition":"reference_only","rationale":"Only a link.","reviewedID":"A","sourceEvidenceIDs":["acct-1"]})");
    EXPECT_EQ(JsonReader(json).read<DecisionAudit>(), audit);
}

DecisionAudit audit(std::string id, ReconciliationDisposition disposition = ReconciliationDisposition::seen) {
    return {std::move(id), {"acct"}, disposition, "why"};
}

TEST(DecisionAudits, CompletesMissingCandidatesInCandidateOrder) {
    const Uuid a = *Uuid::parse("00000000-0000-4000-8000-00000000000A");
    const Uuid b = *Uuid::parse("00000000-0000-4000-8000-00000000000B");
    const Uuid c = *Uuid::parse("00000000-0000-4000-8000-00000000000C");
    const auto unchanged = [](const Uuid& id) {
        return DecisionAudit{id.text(), {}, ReconciliationDisposition::unchanged,
                             "No supplied account concerns this row."};
    };
    struct Case {
        const char* name;
        std::vector<DecisionAudit> answer;
        std::vector<Uuid> candidates;
        std::vector<DecisionAudit> expected;
    };
    const Case cases[] = {
        {"candidate C then a stranger", {audit(c.text()), audit("stranger")}, {a, b, c},
         {unchanged(a), unchanged(b), audit(c.text()), audit("stranger")}},
        {"two audits of one candidate stay together at its place", {audit(b.text()), audit(b.text(), ReconciliationDisposition::revised)},
         {a, b}, {unchanged(a), audit(b.text()), audit(b.text(), ReconciliationDisposition::revised)}},
        {"every candidate named keeps the answer's order", {audit(b.text()), audit(a.text())}, {a, b},
         {audit(b.text()), audit(a.text())}},
        {"no candidates leaves the answer alone", {audit("x")}, {}, {audit("x")}},
        {"a lower-case id names no candidate", {audit("00000000-0000-4000-8000-00000000000a")}, {a},
         {unchanged(a), audit("00000000-0000-4000-8000-00000000000a")}},
        {"an empty answer gets one audit per candidate", {}, {a, b}, {unchanged(a), unchanged(b)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecisionAudits::completed(c.answer, c.candidates), c.expected) << c.name;
    }
}

TEST(ProposedDestinationRevision, CandidateMayBeMissingOrNull) {
    EXPECT_EQ(tryDecode<ProposedDestinationRevision>(R"({"action":"replace"})"),
              (ProposedDestinationRevision{DestinationRevisionAction::replace, std::nullopt}));
    EXPECT_EQ(tryDecode<ProposedDestinationRevision>(R"({"action":"clear","candidateID":null})"),
              (ProposedDestinationRevision{DestinationRevisionAction::clear, std::nullopt}));
    EXPECT_EQ(tryDecode<ProposedDestinationRevision>(R"({"action":"keep","candidateID":" d2 "})"),
              (ProposedDestinationRevision{DestinationRevisionAction::keep, " d2 "}));
    EXPECT_FALSE(tryDecode<ProposedDestinationRevision>(R"({"action":"Keep"})"));
    EXPECT_FALSE(tryDecode<ProposedDestinationRevision>(R"({"action":"keep","candidateID":4})"));
    EXPECT_FALSE(tryDecode<ProposedDestinationRevision>(R"({"candidateID":"d"})"));
}

TEST(PreferenceChange, ValueIsABareBooleanOrInteger) {
    using V = PreferenceChangeValue;
    const std::pair<const char*, std::optional<PreferenceChange>> cases[] = {
        {R"({"setting":"launch_at_login","value":true})", PreferenceChange{PreferenceChangeSetting::launchAtLogin, V::boolean(true)}},
        {R"({"setting":"launch_at_login","value":1})", PreferenceChange{PreferenceChangeSetting::launchAtLogin, V::integer(1)}},
        {R"({"setting":"pet_visibility","value":false})", PreferenceChange{PreferenceChangeSetting::petVisibility, V::boolean(false)}},
        {R"({"setting":"pet_visibility","value":-3})", PreferenceChange{PreferenceChangeSetting::petVisibility, V::integer(-3)}},
        {R"({"setting":"launch_at_login","value":"true"})", std::nullopt},
        {R"({"setting":"launch_at_login","value":1.5})", std::nullopt},
        {R"({"setting":"launch_at_login","value":null})", std::nullopt},
        {R"({"setting":"launch_at_login","value":[true]})", std::nullopt},
        {R"({"setting":"launch_at_login"})", std::nullopt},
        {R"({"setting":"launchAtLogin","value":true})", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(tryDecode<PreferenceChange>(text), expected) << text;
    }
    EXPECT_NE(V::boolean(true), V::integer(1));
}

TEST(PreferenceChanges, FirstChangeOfTheSettingTakesItsTurn) {
    using V = PreferenceChangeValue;
    const auto launch = [](V value) { return PreferenceChange{PreferenceChangeSetting::launchAtLogin, value}; };
    const auto pet = [](V value) { return PreferenceChange{PreferenceChangeSetting::petVisibility, value}; };
    struct Case {
        const char* name;
        std::vector<PreferenceChange> changes;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"none", {}, std::nullopt},
        {"true then false", {launch(V::boolean(true)), launch(V::boolean(false))}, true},
        {"integer first takes the turn", {launch(V::integer(1)), launch(V::boolean(true))}, std::nullopt},
        {"pet visibility has no effect", {pet(V::boolean(true))}, std::nullopt},
        {"pet visibility before launch", {pet(V::boolean(false)), launch(V::boolean(false))}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PreferenceChanges::requestedLaunchAtLogin(c.changes), c.expected) << c.name;
    }
    EXPECT_EQ(PreferenceChanges::launchAtLoginSummary(true), "Enabled launch at login");
    EXPECT_EQ(PreferenceChanges::launchAtLoginSummary(false), "Disabled launch at login");
}

}  // namespace
}  // namespace tarvik
