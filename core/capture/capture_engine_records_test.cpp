#include <gtest/gtest.h>

#include "capture/background_observation_batch.hpp"
#include "capture/screen_observer_error.hpp"

namespace tarvik {
namespace {

TEST(ScreenObserverError, Descriptions) {
    using E = ScreenObserverError;
    EXPECT_EQ(E::accessibilityReadFailed("").errorDescription(), "Accessibility read failed: ");
    EXPECT_EQ(E::accessibilityReadFailed("AXError -25205").errorDescription(), "Accessibility read failed: AXError -25205");
    EXPECT_NE(E::accessibilityReadFailed("a"), E::accessibilityReadFailed("b"));
    EXPECT_EQ(E::screenLocked().errorDescription(), "Screen locked");
    EXPECT_EQ(E::frontmostApplicationUnavailable().errorDescription(), "No frontmost application");
    EXPECT_EQ(E::noAccessibleWindow().errorDescription(), "No accessible window");
    EXPECT_EQ(E::accessibilityAppUnresponsive().errorDescription(), "Accessibility app unresponsive");
    EXPECT_EQ(E::accessibilityElementInvalidated().errorDescription(), "Accessibility element invalidated");
    EXPECT_EQ(E::accessibilityUnsupported().errorDescription(), "Accessibility unsupported");
    EXPECT_EQ(E::accessibilityInvalidData().errorDescription(), "Accessibility data invalid");
    EXPECT_EQ(E::accessibilityTimedOut().errorDescription(), "Accessibility read timed out");
    EXPECT_EQ(E::accessibilityPermissionDenied().errorDescription(),
              "Tarvik needs the desktop's accessibility on to read on-screen text. Tarvik switches it on when it "
              "starts reading; apps opened before that, such as Qt apps, need a restart.");
}

Observation observation(std::string id, std::optional<CaptureContext> context) {
    return Observation{.id = std::move(id), .timestamp = Date{1}, .appName = "A", .windowName = "W", .text = "t",
                       .captureContext = std::move(context), .source = "accessibility-background", .sourceMetadata = {}};
}

TEST(BackgroundWindowSnapshot, ContextComesFromTheObservationUnlessGiven) {
    const CaptureContext own{.spans = {}, .limitations = {CaptureContext::Limitation::nodeLimit}};
    const CaptureContext given{.spans = {}, .limitations = {CaptureContext::Limitation::depthLimit}};
    const auto make = [](std::optional<Observation> o, std::optional<CaptureContext> c) {
        return BackgroundWindowSnapshot::make("1:w", Date{1}, 1, "A", std::nullopt, "W", "t", {}, std::move(o), std::move(c));
    };
    EXPECT_EQ(make(observation("x", own), std::nullopt).captureContext, own);
    EXPECT_EQ(make(observation("x", own), given).captureContext, given);
    EXPECT_EQ(make(std::nullopt, std::nullopt).captureContext, std::nullopt);
}

TEST(BackgroundObservationBatch, ObservationsFollowTheWindows) {
    BackgroundObservationBatch batch = BackgroundObservationBatch::empty();
    EXPECT_FALSE(batch.hasProcessInventory);
    EXPECT_TRUE(batch.observations().empty());
    for (const char* id : {"2", "", "1"}) {
        std::optional<Observation> carried;
        if (*id) carried = observation(id, std::nullopt);
        batch.windows.push_back(
            BackgroundWindowSnapshot::make(id, Date{1}, 1, "A", std::nullopt, "W", "t", {}, carried));
    }
    const std::vector<Observation> observations = batch.observations();
    ASSERT_EQ(observations.size(), 2u);
    EXPECT_EQ(observations[0].id, "2");
    EXPECT_EQ(observations[1].id, "1");
}

}  // namespace
}  // namespace tarvik
