#include "home/contact_ask.hpp"

#include <gtest/gtest.h>

#include "support/http_stand_in.hpp"

namespace tarvik {
namespace {

using V = ContactAskVariant;

TEST(ContactAskPolicyTest, TheAskComesOncePerVersionUntilAnsweredOrDeclined) {
    struct Case {
        std::string name;
        bool needsOnboarding;
        std::optional<ContactAskState> state;
        std::optional<std::string> version;
        bool setupThisRun;
        std::optional<V> expected;
    };
    const std::vector<Case> cases = {
        {"setup finished now", false, std::nullopt, "1.2", true, V::setup},
        {"a later launch", false, std::nullopt, "1.2", false, V::update},
        {"shown for this version", false, ContactAskState{.lastShownVersion = "1.2"}, "1.2", false, std::nullopt},
        {"a new version", false, ContactAskState{.lastShownVersion = "1.2"}, "1.3", false, V::update},
        {"sent", false, ContactAskState{.sent = true}, "1.3", false, std::nullopt},
        {"declined", false, ContactAskState{.declined = true}, "1.3", false, std::nullopt},
        {"setup still needed", true, std::nullopt, "1.2", true, std::nullopt},
        {"no version", false, std::nullopt, std::nullopt, false, std::nullopt},
        {"empty version", false, std::nullopt, "", false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContactAskPolicy::variant(c.needsOnboarding, c.state, c.version, c.setupThisRun), c.expected) << c.name;
    }
}

TEST(ContactFormTest, AFormCanBeSentWithSomethingInItAndAnyAddressOfTheRightShape) {
    struct Case {
        ContactForm form;
        bool canSend;
    };
    const std::vector<Case> cases = {
        {{" ", "\n", "  ", false}, false},
        {{"Ada", "", "", true}, false},
        {{"Ada", "", "", false}, true},
        {{"", "  ada@example.org ", "", true}, true},
        {{"Ada", "ada@example", "", false}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.form.canSend(), c.canSend) << c.form.name << "|" << c.form.email;

    const std::vector<std::pair<std::string, bool>> addresses = {
        {"a@b.c", true},   {"a@b..c", true}, {"a@b.c.", false}, {"a@.b", false},  {"a@.b.c", false},
        {"a@b", false},    {"a@", false},    {"@b.c", false},   {"a@b@c.d", false}, {"a b@c.d", false},
        {"a\t@b.c", false},
    };
    for (const auto& [text, expected] : addresses) EXPECT_EQ(ContactForm::looksLikeEmail(text), expected) << text;
}

TEST(ContactFormTest, TheAnswerIsTrimmedAndCutWithoutSplittingACharacter) {
    const std::string hundredOne(101, 'a');
    const std::string emojiAtTheEdge = std::string(99, 'b') + "\xF0\x9F\x98\x80";  // two UTF-16 units
    const std::string exactly(100, 'c');
    const ContactSubmission submission =
        contactSubmission({" " + hundredOne + " ", "x@y.z\n", emojiAtTheEdge, true}, std::nullopt, "1.4", V::update);
    EXPECT_EQ(submission.name, std::string(100, 'a'));
    EXPECT_EQ(submission.email, "x@y.z");
    EXPECT_EQ(submission.use, emojiAtTheEdge);  // well under 2000
    EXPECT_EQ(contactSubmission({emojiAtTheEdge, "", "", false}, {}, "", V::setup).name, std::string(99, 'b'));
    EXPECT_EQ(contactSubmission({exactly, "", "", false}, {}, "", V::setup).name, exactly);
}

TEST(ContactDeliveryTest, OnlyTwoHundredDeliversAndFourHundredRefuses) {
    testing::HttpStandIn service;
    CurlHttpSession session;
    const ContactSubmission submission = contactSubmission({"Ada", "", "notes", false}, std::nullopt, "1.4", V::update);
    const std::vector<std::pair<int, ContactDelivery::Outcome>> cases = {
        {200, ContactDelivery::Outcome::delivered}, {400, ContactDelivery::Outcome::refused},
        {201, ContactDelivery::Outcome::retryLater}, {404, ContactDelivery::Outcome::retryLater},
        {503, ContactDelivery::Outcome::retryLater},
    };
    for (const auto& [status, expected] : cases) {
        service.answer("POST", "/api/app-contact", {.status = status});
        EXPECT_EQ(ContactDelivery::send(submission, service.origin() + "/api/app-contact", session), expected) << status;
    }
    const auto sent = service.requests("/api/app-contact").front();
    EXPECT_EQ(sent.body,
              R"({"appVersion":"1.4","askedAt":"update","email":"","installId":null,"name":"Ada","use":"notes","wantsUpdates":false})");
    EXPECT_EQ(sent.headers.at("content-type"), "application/json");
    // Nobody listening: a later launch tries again.
    EXPECT_EQ(ContactDelivery::send(submission, "http://127.0.0.1:1/api/app-contact", session),
              ContactDelivery::Outcome::retryLater);
}

}  // namespace
}  // namespace tarvik
