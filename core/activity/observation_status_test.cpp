#include "activity/observation_status.hpp"

#include <gtest/gtest.h>

#include "foundation/calendar.hpp"

namespace tarvik {
namespace {

constexpr std::string_view zone = "Europe/Berlin";

Date local(int year, int month, int day, int hour, int minute) {
    return calendar::date({.year = year, .month = month, .day = day, .hour = hour, .minute = minute}, zone);
}

TEST(ObservationStatus, ShortLabels) {
    const Date now = local(2025, 1, 31, 10, 0);
    const struct {
        ObservationStatus status;
        const char* label;
    } cases[] = {
        {ObservationStatus::connected(now), "Screen Reading ready"},
        {ObservationStatus::waitingForReadableContent(std::nullopt), "waiting for readable content"},
        {ObservationStatus::ownWindow(std::nullopt), "Tarvik\u2019s window is in front"},
        {ObservationStatus::checking(), "checking Screen Reading"},
        {ObservationStatus::locked(), "Screen locked"},
        {ObservationStatus::permissionRequired(), "Screen Reading needs access"},
        {ObservationStatus::paused(local(2025, 1, 31, 15, 5)), "Paused until 3:05 PM"},
        {ObservationStatus::paused(local(2025, 2, 1, 9, 0)), "Paused until tomorrow at 9:00 AM"},
        {ObservationStatus::paused(local(2025, 2, 3, 9, 0)), "Paused until Mon 3 Feb at 9:00 AM"},
        {ObservationStatus::paused(local(2025, 1, 31, 9, 0)), "Pause ended."},
        {ObservationStatus::paused(now), "Pause ended."},
        {ObservationStatus::paused(std::nullopt), "Screen Reading is paused."},
    };
    for (const auto& [status, label] : cases) EXPECT_EQ(status.shortLabel(now, zone), label) << label;
    EXPECT_EQ(ObservationStatus::locked().pauseSentence(now, zone), "Screen Reading is paused.");
}

TEST(ObservationStatus, OnlyAMissingPermissionDescribesAProblem) {
    EXPECT_EQ(ObservationStatus::permissionRequired().problemDescription(),
              "Tarvik needs the desktop's accessibility on to read on-screen text. Tarvik switches it on when it "
              "starts reading; apps opened before that, such as Qt apps, need a restart.");
    EXPECT_EQ(ObservationStatus::locked().problemDescription(), std::nullopt);
    EXPECT_EQ(ObservationStatus().problemDescription(), std::nullopt);
    EXPECT_EQ(ObservationStatus(), ObservationStatus::checking());
}

TEST(ObservationStatus, ComparesCasesAndPayloads) {
    EXPECT_NE(ObservationStatus::connected(Date{1}), ObservationStatus::connected(Date{2}));
    EXPECT_NE(ObservationStatus::connected(Date{1}), ObservationStatus::waitingForReadableContent(Date{1}));
    EXPECT_EQ(ObservationStatus::waitingForReadableContent(Date{1}).lastObservationAt(), Date{1});
    EXPECT_EQ(ObservationStatus::paused(Date{1}).lastObservationAt(), std::nullopt);
}

}  // namespace
}  // namespace tarvik
