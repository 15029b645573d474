// The callbacks start-up hands to the view model: the contact answer left by an earlier run sent
// once over HTTP, a send the quit cuts short, and activity recording that waits for consent and
// falls back when the view model or the application is gone.

#include <gtest/gtest.h>

#include <thread>

#include "startup_hooks.hpp"
#include "support/assistant_rig.hpp"
#include "support/fake_activity_sources.hpp"
#include "support/http_stand_in.hpp"
#include "support/view_model_rig.hpp"

namespace tarvik {
namespace {

using testing::HttpStandIn;
using testing::ViewModelRig;

const std::string contactPath = "/api/app-contact";

ContactSubmission pendingAnswer() {
    ContactSubmission submission;
    submission.name = "Ada";
    submission.email = "ada@example.org";
    submission.use = "Planning";
    submission.appVersion = "1.4";
    return submission;
}

TEST(StartupContactTest, AnAnswerLeftPendingIsSentOnceAndKeptOnlyWhenTheServiceAsksForLater) {
    struct Case {
        int status;
        bool keptPending;
    };
    for (const Case& entry : {Case{200, false}, Case{400, false}, Case{503, true}}) {
        HttpStandIn service;
        service.answer("POST", contactPath, {.status = entry.status});
        ViewModelRig rig;
        rig.initialState.preferences.contactAsk = ContactAskState{.sent = true, .pending = pendingAnswer()};
        AppViewModel::Collaborators c = rig.collaborators();
        c.deliverContact = StartupHooks::contactDelivery(service.origin() + contactPath, UncachedNetwork::session(), {});
        AppViewModel& model = rig.make(std::move(c));

        // The start-up job.
        testing::finish(rig.executor, model.deliverPendingContact());
        const std::vector<HttpStandIn::Request> sent = service.requests(contactPath);
        ASSERT_EQ(sent.size(), 1u) << entry.status << ": one attempt, no retry";
        EXPECT_NE(sent[0].body.find("\"email\":\"ada@example.org\""), std::string::npos);
        const std::optional<ContactAskState> saved = rig.saved().preferences.contactAsk;
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->pending.has_value(), entry.keptPending) << entry.status;
        EXPECT_TRUE(saved->sent);

        // The next launch sends only what is still pending.
        testing::finish(rig.executor, model.deliverPendingContact());
        EXPECT_EQ(service.requests(contactPath).size(), entry.keptPending ? 2u : 1u) << entry.status;
    }
}

TEST(StartupContactTest, TheQuitEndsASendInFlightAndTheAnswerStaysForLater) {
    HttpStandIn service;
    service.answer("POST", contactPath, {.behavior = HttpStandIn::Answer::Behavior::hang});
    std::stop_source quit;
    const auto deliver =
        StartupHooks::contactDelivery(service.origin() + contactPath, UncachedNetwork::session(), quit.get_token());
    std::optional<ContactDelivery::Outcome> outcome;
    std::thread sending([&] { outcome = deliver(pendingAnswer()); });
    ASSERT_TRUE(service.waitForRequests(1));
    quit.request_stop();
    sending.join();
    EXPECT_EQ(outcome, ContactDelivery::Outcome::retryLater);
}

// Lets every event through; the test is about when recording starts, not what it keeps.
struct OpenGate final : ActivityEventRecordingGate {
    bool allowsRecording(const RawActivityEvent&) override { return true; }
};

struct RecordingRig : ViewModelRig {
    RecordingRig() {
        // Setup not finished, no consent yet; the assistant has already worked.
        initialState.preferences.assistantHasWorked = true;
    }
    std::function<void()> hook(std::weak_ptr<AppViewModel> viewModel) {
        return StartupHooks::activityRecordingStart(executor, std::move(viewModel), recorder, input, quit.get_token());
    }
    int tapStarts() {
        std::lock_guard lock(tap->mutex);
        return tap->starts;
    }

    std::shared_ptr<testing::FakeInputTap::Shared> tap = std::make_shared<testing::FakeInputTap::Shared>();
    std::shared_ptr<InputActivityEventSource> input = std::make_shared<InputActivityEventSource>(
        [shared = tap] { return std::make_unique<testing::FakeInputTap>(shared); });
    std::shared_ptr<ActivityEventRecorder> recorder = std::make_shared<ActivityEventRecorder>(
        std::vector<std::shared_ptr<ActivityEventSource>>{input}, std::make_shared<OpenGate>(),
        std::make_shared<testing::RecordingActivityEventStore>(), ActivityEventRecorder::IDMaker{},
        [] { return std::optional<EvidenceCaptureGeneration>(); });
    std::stop_source quit;
};

TEST(StartupRecordingTest, RecordingStartsOnceConsentExistsAndSaysWhetherInputIsRecorded) {
    for (const bool inputAllowed : {true, false}) {
        RecordingRig rig;
        rig.tap->mayStart = inputAllowed;
        auto model = std::make_shared<AppViewModel>(rig.collaborators());
        model->startActivityRecordingWhenConsented(rig.hook(model));
        rig.executor.drain();
        EXPECT_EQ(rig.tapStarts(), 0) << "nothing is recorded before consent";

        model->finishOnboarding(OnboardingReason::firstRun, true);
        rig.executor.drain();
        EXPECT_EQ(rig.tapStarts(), 1);
        EXPECT_EQ(model->inputActivityStatus(), inputAllowed ? CompanionInputActivityStatus::recording
                                                             : CompanionInputActivityStatus::permissionRequired);
        model->finishOnboarding(OnboardingReason::firstRun, true);
        rig.executor.drain();
        EXPECT_EQ(rig.tapStarts(), 1) << "started once";
        rig.recorder->stop();
    }
}

TEST(StartupRecordingTest, WithTheViewModelGoneRecordingStillStartsAndAfterTheQuitNothingDoes) {
    RecordingRig rig;
    auto model = std::make_shared<AppViewModel>(rig.collaborators());
    const std::function<void()> start = rig.hook(model);
    start();
    model.reset();
    rig.executor.drain();
    EXPECT_EQ(rig.tapStarts(), 1) << "the recorder is the hook's own";
    rig.recorder->stop();

    RecordingRig quitting;
    auto quittingModel = std::make_shared<AppViewModel>(quitting.collaborators());
    quitting.hook(quittingModel)();
    quitting.quit.request_stop();
    quitting.executor.drain();
    EXPECT_EQ(quitting.tapStarts(), 0);
    EXPECT_EQ(quittingModel->inputActivityStatus(), CompanionInputActivityStatus::permissionRequired);
}

TEST(StartupTickTest, ATickBacksUpPublishesTheStatusAndPrunesAndWithoutTheViewModelOnlySkipsTheStatus) {
    ViewModelRig rig;
    auto model = std::make_shared<AppViewModel>(rig.collaborators());
    model->setAutomaticBackupStatus(CompanionSubsystemStatus::unavailable);
    std::vector<std::string> steps;
    std::vector<std::function<void()>> upkeepJobs;
    const std::function<void()> tick = StartupHooks::periodicTick(
        [&](std::function<void()> job) { upkeepJobs.push_back(std::move(job)); }, rig.executor, model,
        [&] {
            steps.push_back("backup");
            return CompanionSubsystemStatus::ready;
        },
        [&] { steps.push_back("prune"); });

    tick();
    EXPECT_TRUE(steps.empty()) << "the tick only starts its job";
    ASSERT_EQ(upkeepJobs.size(), 1u);
    upkeepJobs[0]();
    EXPECT_EQ(steps, (std::vector<std::string>{"backup", "prune"}));
    rig.executor.drain();
    EXPECT_EQ(model->automaticBackupStatus(), CompanionSubsystemStatus::ready);

    model.reset();
    tick();
    ASSERT_EQ(upkeepJobs.size(), 2u);
    upkeepJobs[1]();
    rig.executor.drain();
    EXPECT_EQ(steps, (std::vector<std::string>{"backup", "prune", "backup", "prune"}));
}

}  // namespace
}  // namespace tarvik
