// The contact request through the view model: offered once per version, the answer kept until
// the web service took it, and a slow delivery of an older answer never drops a newer one.

#include <gtest/gtest.h>

#include "support/assistant_rig.hpp"

namespace tarvik {
namespace {

using testing::ViewModelRig;
using Outcome = ContactDelivery::Outcome;

struct ContactRig : ViewModelRig {
    ContactRig() { initialState.preferences.onboardingCompletedVersion = 4; }
    AppViewModel& make(std::optional<std::string> version = "1.4") {
        AppViewModel::Collaborators c = collaborators();
        c.appVersion = std::move(version);
        c.installID = [] { return std::optional<std::string>("install-1"); };
        c.deliverContact = [this](const ContactSubmission& submission) {
            delivered.push_back(submission);
            if (beforeAnswer) beforeAnswer();
            return outcome;
        };
        return ViewModelRig::make(std::move(c));
    }
    Outcome outcome = Outcome::delivered;
    std::function<void()> beforeAnswer{};
    std::vector<ContactSubmission> delivered;
};

const ContactForm form{"Ada", "ada@example.org", "Planning", true};

TEST(ContactRequestTest, TheSheetIsOfferedOncePerVersion) {
    ContactRig old;
    old.initialState.preferences.onboardingCompletedVersion = 3;
    EXPECT_EQ(old.make().contactAskToShow(), std::nullopt);

    ContactRig rig;
    AppViewModel& model = rig.make();
    EXPECT_EQ(model.contactAskToShow(), ContactAskVariant::update);
    EXPECT_EQ(rig.saved().preferences.contactAsk->lastShownVersion, "1.4");
    EXPECT_EQ(model.contactAskToShow(), std::nullopt);

    ContactRig unversioned;
    AppViewModel& noVersion = unversioned.make(std::nullopt);
    EXPECT_EQ(noVersion.contactAskToShow(), std::nullopt);
    EXPECT_TRUE(noVersion.sendContact(form, ContactAskVariant::update));
    unversioned.executor.drain();
    EXPECT_EQ(unversioned.delivered.front().appVersion, "");

    ContactRig declining;
    AppViewModel& decline = declining.make();
    decline.declineContactAsk();
    EXPECT_TRUE(declining.saved().preferences.contactAsk->declined);
    EXPECT_EQ(decline.contactAskToShow(), std::nullopt);
}

TEST(ContactRequestTest, AnAnswerStaysPendingUntilTheServiceTakesIt) {
    ContactRig rig;
    rig.outcome = Outcome::retryLater;
    AppViewModel& model = rig.make();
    EXPECT_FALSE(model.sendContact({"", "", "", false}, ContactAskVariant::setup));
    EXPECT_EQ(rig.saved().preferences.contactAsk, std::nullopt);

    EXPECT_TRUE(model.sendContact(form, ContactAskVariant::setup));
    rig.executor.drain();
    ContactAskState saved = *rig.saved().preferences.contactAsk;
    EXPECT_TRUE(saved.sent);
    ASSERT_TRUE(saved.pending.has_value());
    EXPECT_EQ(saved.pending->installId, "install-1");
    EXPECT_EQ(saved.pending->askedAt, ContactAskVariant::setup);

    // The next launch delivers it.
    rig.outcome = Outcome::refused;
    testing::finish(rig.executor, model.deliverPendingContact());
    EXPECT_EQ(rig.saved().preferences.contactAsk->pending, std::nullopt);
    EXPECT_TRUE(rig.saved().preferences.contactAsk->sent);
}

TEST(ContactRequestTest, ALateDeliveryOfAnOlderAnswerLeavesTheNewerOnePending) {
    ContactRig rig;
    AppViewModel& model = rig.make();
    const ContactForm newer{"Ada L.", "", "Writing", false};
    bool queued = false;
    rig.beforeAnswer = [&] {
        if (std::exchange(queued, true)) return;
        // The newer answer is queued while the older one is on its way; its own delivery fails.
        rig.executor.post([&] {
            rig.outcome = Outcome::retryLater;
            model.sendContact(newer, ContactAskVariant::update);
        });
    };
    model.sendContact(form, ContactAskVariant::update);
    rig.executor.drain();
    ASSERT_EQ(rig.delivered.size(), 2u);
    ASSERT_TRUE(rig.saved().preferences.contactAsk->pending.has_value());
    EXPECT_EQ(rig.saved().preferences.contactAsk->pending->name, "Ada L.");
}

TEST(ContactRequestTest, ASendOnItsWayWhenTheViewModelEndsFinishesWithoutIt) {
    ContactRig rig;
    rig.initialState.preferences.contactAsk = ContactAskState{.sent = true, .pending = contactSubmission(form, {}, "1.4", ContactAskVariant::update)};
    AppViewModel& model = rig.make();
    model.deliverPendingContact().detach();
    // The quit ends the view model while the send waits for its worker.
    rig.model.reset();
    rig.executor.drain();
    EXPECT_EQ(rig.delivered.size(), 1u);
    EXPECT_TRUE(rig.saved().preferences.contactAsk->pending) << "nothing is saved after the end";
}

}  // namespace
}  // namespace tarvik
