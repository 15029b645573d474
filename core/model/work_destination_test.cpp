#include "model/work_destination.hpp"

#include <gtest/gtest.h>

#include "support/json_decoding.hpp"

namespace tarvik {
namespace {

using testing::decodeReporting;

constexpr const char* fullDestination =
    R"({"url":"https://example.com/doc","route":"slack_navigation","sourceObservationID":"obs-1",)"
    R"("observedAt":"2025-03-04T08:00:00Z","selectedAt":"2025-03-04T09:00:00Z"})";

TEST(WorkDestination, RoundTripsWithAllFiveKeys) {
    const auto decoded = decodeReporting<WorkDestination>(fullDestination);
    ASSERT_TRUE(decoded.value);
    EXPECT_EQ(decoded.value->route, WorkDestinationRoute::slackNavigation);
    EXPECT_EQ(decoded.value->observedAt, *parseIso8601("2025-03-04T08:00:00Z"));
    EXPECT_EQ(testing::encoded(*decoded.value), parseJson(fullDestination));
    EXPECT_EQ(testing::roundTripped(*decoded.value), *decoded.value);
}

TEST(WorkDestination, FailsWithoutAnyKeyOrWithAnUnknownRoute) {
    for (const char* key : {"url", "route", "sourceObservationID", "observedAt", "selectedAt"}) {
        Json json = parseJson(fullDestination);
        json.erase(key);
        EXPECT_FALSE(decodeReporting<WorkDestination>(json.dump()).value) << key;
    }
    Json json = parseJson(fullDestination);
    json["route"] = "browser_http";
    EXPECT_FALSE(decodeReporting<WorkDestination>(json.dump()).value);
}

TEST(WorkDestinationEvidenceRole, ReadsOnlyItsTwoTexts) {
    EXPECT_EQ(enumFromRaw<WorkDestinationEvidenceRole>("source_document"), WorkDestinationEvidenceRole::sourceDocument);
    EXPECT_EQ(enumFromRaw<WorkDestinationEvidenceRole>("content_link"), WorkDestinationEvidenceRole::contentLink);
    EXPECT_FALSE(enumFromRaw<WorkDestinationEvidenceRole>("contentLink"));
}

}  // namespace
}  // namespace tarvik
