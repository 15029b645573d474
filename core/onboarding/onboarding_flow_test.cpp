#include "onboarding/onboarding_flow.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using S = OnboardingStep;
using Steps = std::vector<OnboardingStep>;
constexpr OnboardingStepStatus nothing{};
constexpr OnboardingStepStatus readyOnly{.codexReady = true, .accessibilityGranted = false};
constexpr OnboardingStepStatus grantedOnly{.codexReady = false, .accessibilityGranted = true};
constexpr OnboardingStepStatus both{.codexReady = true, .accessibilityGranted = true};

struct StartCase {
    const char* name;
    OnboardingStepStatus status;
    OnboardingReason reason;
    std::optional<AssistantSource> source;
    std::optional<OnboardingStep> resumingFrom;
    Steps steps;
    OnboardingStep current;
    bool satisfied;
};

class FlowStartTest : public testing::TestWithParam<StartCase> {};

TEST_P(FlowStartTest, BuildsThePagesAndResumesAtTheSavedPlace) {
    const StartCase& c = GetParam();
    const OnboardingFlowModel flow = OnboardingFlowModel::make(c.status, c.reason, c.source, c.resumingFrom);
    EXPECT_EQ(flow.steps, c.steps);
    EXPECT_EQ(flow.currentStep(), c.current);
    EXPECT_EQ(flow.isCurrentStepSatisfied, c.satisfied);
}

const auto firstRun = OnboardingReason::firstRun;
const auto upgrade = OnboardingReason::versionUpgrade;

INSTANTIATE_TEST_SUITE_P(
    Cases, FlowStartTest,
    testing::Values(
        StartCase{"fresh", nothing, firstRun, std::nullopt, std::nullopt,
                  {S::welcome, S::choose, S::screenAwareness, S::blockedApplications, S::firstResult, S::finish},
                  S::welcome, true},
        StartCase{"upgradeResumesAtItsOpenKeyGate", grantedOnly, upgrade, AssistantSource::key, S::key,
                  {S::welcome, S::choose, S::key, S::blockedApplications, S::finish}, S::key, false},
        StartCase{"upgradeWithoutFirstResultResumesAfterIt", both, upgrade, AssistantSource::chatGPT, S::firstResult,
                  {S::welcome, S::choose, S::blockedApplications, S::finish}, S::finish, true},
        StartCase{"revokedPermissionComesBeforeTheSavedFinish", readyOnly, firstRun, AssistantSource::anthropic,
                  S::finish,
                  {S::welcome, S::choose, S::key, S::screenAwareness, S::blockedApplications, S::firstResult,
                   S::finish},
                  S::screenAwareness, false},
        StartCase{"codexNoLongerReadyIsTheFirstOpenGate", nothing, firstRun, AssistantSource::chatGPT, S::finish,
                  {S::welcome, S::choose, S::codex, S::screenAwareness, S::blockedApplications, S::firstResult,
                   S::finish},
                  S::codex, false},
        StartCase{"sourceDroppedWhenSavedOnChoose", nothing, firstRun, AssistantSource::key, S::choose,
                  {S::welcome, S::choose, S::screenAwareness, S::blockedApplications, S::firstResult, S::finish},
                  S::choose, true},
        StartCase{"openGateAfterTheSavedWelcomeWaits", nothing, firstRun, std::nullopt, S::welcome,
                  {S::welcome, S::choose, S::screenAwareness, S::blockedApplications, S::firstResult, S::finish},
                  S::welcome, true},
        StartCase{"savedPageLeftOutResumesOnTheNextOne", both, firstRun, AssistantSource::chatGPT, S::codex,
                  {S::welcome, S::choose, S::blockedApplications, S::firstResult, S::finish},
                  S::blockedApplications, true}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST(OnboardingFlowTest, ChoosingRebuildsThePagesFromTheStatusOfThatMoment) {
    struct Case {
        OnboardingStepStatus status;
        AssistantSource source;
        OnboardingStep lands;
        bool satisfied;
    };
    const Case cases[] = {
        {nothing, AssistantSource::chatGPT, S::codex, false},
        {readyOnly, AssistantSource::chatGPT, S::screenAwareness, false},
        {both, AssistantSource::chatGPT, S::blockedApplications, true},
        {both, AssistantSource::anthropic, S::key, true},
        {nothing, AssistantSource::key, S::key, false},
    };
    for (const Case& c : cases) {
        OnboardingFlowModel flow = OnboardingFlowModel::make(c.status, firstRun, std::nullopt, std::nullopt);
        flow.advance();
        flow.choose(c.source);
        EXPECT_EQ(flow.currentStep(), c.lands) << rawValue(c.source);
        EXPECT_EQ(flow.isCurrentStepSatisfied, c.satisfied) << rawValue(c.source);
        EXPECT_EQ(flow.assistantSource, c.source);
    }
}

TEST(OnboardingFlowTest, MovesOffTheirOwnPageOrPastTheEndsChangeNothing) {
    OnboardingFlowModel flow = OnboardingFlowModel::make(nothing, firstRun, std::nullopt, std::nullopt);
    const OnboardingFlowModel atStart = flow;
    flow.goBack();
    flow.skipKey();
    flow.choose(AssistantSource::key);
    EXPECT_EQ(flow, atStart);
    EXPECT_FALSE(flow.canGoBack());

    OnboardingFlowModel atFinish = OnboardingFlowModel::make(both, firstRun, AssistantSource::chatGPT, S::finish);
    const OnboardingFlowModel before = atFinish;
    atFinish.advance();
    EXPECT_EQ(atFinish, before);
    EXPECT_TRUE(atFinish.canGoBack());
    EXPECT_EQ(atFinish.progress(), std::make_pair(5, 5));
}

TEST(OnboardingFlowTest, SkippingTheKeyLetsSetupFinishWithoutAnAssistantUntilAnotherChoice) {
    OnboardingFlowModel flow = OnboardingFlowModel::make(grantedOnly, firstRun, std::nullopt, std::nullopt);
    flow.advance();
    flow.choose(AssistantSource::key);
    EXPECT_FALSE(flow.canFinish());
    flow.skipKey();
    EXPECT_TRUE(flow.skippedKey);
    EXPECT_EQ(flow.currentStep(), S::blockedApplications);
    EXPECT_TRUE(flow.canFinish());
    EXPECT_TRUE(flow.isWithoutAssistant());

    flow.goBack();
    flow.goBack();
    EXPECT_TRUE(flow.skippedKey) << "going back keeps the skip";
    flow.choose(AssistantSource::chatGPT);
    EXPECT_FALSE(flow.skippedKey);
    EXPECT_FALSE(flow.canFinish());
}

TEST(OnboardingFlowTest, AGrantedPermissionSatisfiesThePageWithoutRebuildingTheList) {
    OnboardingFlowModel flow = OnboardingFlowModel::make(nothing, firstRun, std::nullopt, S::screenAwareness);
    ASSERT_EQ(flow.currentStep(), S::screenAwareness);
    EXPECT_FALSE(flow.isCurrentStepSatisfied);
    const Steps steps = flow.steps;
    flow.updateStatus(grantedOnly);
    EXPECT_TRUE(flow.isCurrentStepSatisfied);
    EXPECT_EQ(flow.steps, steps);
    EXPECT_EQ(flow.progress(), std::make_pair(3, 6));
}

// The window opens before the status is known: on the first pages the list is built again for
// it; further on only the status is taken.
TEST(OnboardingFlowTest, AStatusFoundAfterOpeningRebuildsTheListOnlyOnTheFirstPages) {
    OnboardingFlowModel flow = OnboardingFlowModel::make(nothing, OnboardingReason::firstRun, std::nullopt, std::nullopt);
    ASSERT_EQ(flow.steps, (Steps{S::welcome, S::choose, S::screenAwareness, S::blockedApplications, S::firstResult, S::finish}));
    flow.settleStatus(both);
    EXPECT_EQ(flow.steps, (Steps{S::welcome, S::choose, S::blockedApplications, S::firstResult, S::finish}));
    EXPECT_EQ(flow.currentStep(), S::welcome);
    EXPECT_EQ(flow.status, both);

    OnboardingFlowModel later = OnboardingFlowModel::make(nothing, OnboardingReason::firstRun, AssistantSource::chatGPT, S::codex);
    ASSERT_EQ(later.currentStep(), S::codex);
    const Steps before = later.steps;
    later.settleStatus(readyOnly);
    EXPECT_EQ(later.steps, before) << "past the first pages the list stays";
    EXPECT_EQ(later.currentStep(), S::codex);
    EXPECT_TRUE(later.isCurrentStepSatisfied);
}

TEST(OnboardingFlowTest, AStepNamesItselfByItsCaseName) {
    EXPECT_EQ(enumFromRaw<OnboardingStep>("screenAwareness"), S::screenAwareness);
    EXPECT_EQ(enumFromRaw<OnboardingStep>("Welcome"), std::nullopt);
    EXPECT_EQ(AccessibilityPanes::name(AccessibilityPanes::current()), "Accessibility");
}

}  // namespace
}  // namespace tarvik
