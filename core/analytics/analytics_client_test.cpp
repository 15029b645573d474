// The analytics client against a loopback stand-in for the analytics host: batches, the
// allow-list, an unreachable host, the anonymous id; when analytics run at all; and a crash in a
// child process turned into one filtered "$exception" event.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "analytics/analytics_client.hpp"
#include "analytics/analytics_wire_policy.hpp"
#include "analytics/crash_reports.hpp"
#include "analytics/product_analytics.hpp"
#include "support/fake_settings.hpp"
#include "support/http_stand_in.hpp"
#include "support/manual_timer_service.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::HttpStandIn;

class AnalyticsClientTest : public ::testing::Test {
protected:
    std::unique_ptr<AnalyticsClient> make(size_t queueLimit = 500, size_t batchSize = 3) {
        AnalyticsClient::Configuration configuration;
        configuration.token = "project-token";
        configuration.host = host.origin();
        configuration.standardProperties = ProductAnalytics::standardProperties(
            {.version = "1.4", .build = "212", .osName = "Debian GNU/Linux", .osVersion = "12", .sessionID = "S1"});
        configuration.queueLimit = queueLimit;
        configuration.batchSize = batchSize;
        return std::make_unique<AnalyticsClient>(
            configuration, AnalyticsClient::Dependencies{.session = UncachedNetwork::session(),
                                                         .timers = timers,
                                                         .settings = settings,
                                                         .now = [] { return Date{1'765'000'000}; }});
    }

    // The events of every batch the host received, in order.
    std::vector<Json> received() const {
        std::vector<Json> events;
        for (const HttpStandIn::Request& request : host.requests("/batch/")) {
            const Json body = Json::parse(request.body);
            EXPECT_EQ(body.at("api_key"), "project-token");
            for (const Json& event : body.at("batch")) events.push_back(event);
        }
        return events;
    }

    HttpStandIn host;
    std::shared_ptr<testing::ManualTimerService> timers = std::make_shared<testing::ManualTimerService>();
    std::shared_ptr<testing::FakeSettings> settings = std::make_shared<testing::FakeSettings>();
};

TEST_F(AnalyticsClientTest, EventsLeaveInBatchesWithOnlyAllowedPropertiesAndUnknownEventsNeverLeave) {
    host.answer("POST", "/batch/", {.status = 200, .body = "{}"});
    std::unique_ptr<AnalyticsClient> client = make();
    ProductAnalyticsSink sink(std::shared_ptr<AnalyticsClient>(client.get(), [](AnalyticsClient*) {}));
    sink.record(AnalyticsEvent::AppOpened{});
    // Names outside the catalogue, as a client's own screen and lifecycle events, are dropped.
    client->capture("$screen", {{"$screen_name", "Tasks"}});
    client->capture("application_opened", {});
    // A catalogue event keeps only its allowed properties.
    client->capture("app_opened", {{"email", "person@example.com"}, {"window_title", "Budget.xlsx"}});
    EXPECT_EQ(client->queuedCount(), 2u);
    EXPECT_TRUE(host.requests().empty()) << "the first event waits for others to share its batch";
    sink.record(AnalyticsEvent::AppOpened{});
    // A full batch goes at once.
    timers->advance(0);
    ASSERT_TRUE(host.waitForRequests(1));
    const std::vector<Json> events = received();
    ASSERT_EQ(events.size(), 3u);
    const std::string id = client->anonymousID();
    const std::unordered_set<std::string>& library = AnalyticsWirePolicy::libraryProperties();
    for (const Json& event : events) {
        EXPECT_EQ(event.at("event"), "app_opened");
        EXPECT_EQ(event.at("distinct_id"), id);
        for (const auto& [name, value] : event.at("properties").items()) {
            EXPECT_TRUE(library.contains(name) || AnalyticsEvent::propertyNamesByEvent().at("app_opened").contains(name))
                << name << " left the machine";
        }
        EXPECT_EQ(event.at("properties").at("$geoip_disable"), true);
        EXPECT_EQ(event.at("properties").at("$process_person_profile"), false);
    }
}

TEST_F(AnalyticsClientTest, AnUnreachableHostCostsAtMostTheQueueAndIsTriedAgainAfterGrowingPauses) {
    // Down for three tries, then up.
    host.script("POST", "/batch/",
                {{.status = 503}, {.status = 503}, {.status = 503}, {.status = 200, .body = "{}"}});
    std::unique_ptr<AnalyticsClient> client = make(5, 2);
    for (int index = 0; index < 2; ++index) client->capture("app_opened", {});
    for (int attempt = 1; attempt <= 3; ++attempt) {
        timers->waitForWaiting(1);
        timers->advance(1000);
        ASSERT_TRUE(host.waitForRequests(static_cast<size_t>(attempt)));
    }
    // Meanwhile many more events come than the queue holds: the oldest go, nothing blocks.
    for (int index = 0; index < 10; ++index) client->capture("app_opened", {{"$session_id", "S" + std::to_string(index)}});
    EXPECT_EQ(client->queuedCount(), 5u);
    EXPECT_EQ(client->droppedCount(), 7u);

    timers->waitForWaiting(1);
    const std::vector<double> delays = timers->scheduledDelays();
    ASSERT_GE(delays.size(), 5u);
    // The first event's wait, cut short by the full batch, then the pauses after each failure.
    EXPECT_EQ(std::vector<double>(delays.begin(), delays.begin() + 5), (std::vector<double>{10, 0, 2, 4, 8}));
    // Up again: the queue drains in batches.
    while (client->queuedCount() > 0) {
        timers->waitForWaiting(1);
        timers->advance(1000);
        for (int wait = 0; wait < 200 && timers->waiting() == 0 && client->queuedCount() > 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<Json> events = received();
    // Three failed posts of the first two, then the five newest.
    ASSERT_EQ(events.size(), 3 * 2 + 5u);
    EXPECT_EQ(events.back().at("properties").at("$session_id"), "S9");
    EXPECT_EQ(events[6].at("properties").at("$session_id"), "S5");
}

TEST_F(AnalyticsClientTest, TheAnonymousIDIsKeptAcrossRunsUntilAReset) {
    std::string first;
    {
        std::unique_ptr<AnalyticsClient> client = make();
        first = client->anonymousID();
        EXPECT_TRUE(Uuid::parse(first));
    }
    std::unique_ptr<AnalyticsClient> again = make();
    EXPECT_EQ(again->anonymousID(), first);
    again->reset();
    EXPECT_NE(again->anonymousID(), first);
    EXPECT_EQ(settings->values.at(std::string(AnalyticsClient::anonymousIDKey)), again->anonymousID());
}

TEST(ProductAnalyticsTest, AnalyticsRunOnlyWithATokenAndOnACustomFolderOnlyToItsTestHost) {
    const std::string defaultHost = "https://analytics.example";
    struct Case {
        const char* name;
        std::string token;
        Environment environment;
        std::optional<std::string> host;
    };
    const std::vector<Case> cases = {
        {"no token", "", {}, std::nullopt},
        {"no token, test host", "", {{"TARVIK_DATA_DIRECTORY", "/tmp/t"}, {"TARVIK_QA_ANALYTICS_HOST", "http://127.0.0.1:9"}}, std::nullopt},
        {"token", "t", {}, defaultHost},
        {"empty folder counts as unset", "t", {{"TARVIK_DATA_DIRECTORY", ""}}, defaultHost},
        {"custom folder, no test host", "t", {{"TARVIK_DATA_DIRECTORY", "/tmp/t"}}, std::nullopt},
        {"custom folder, empty test host", "t", {{"TARVIK_DATA_DIRECTORY", "/tmp/t"}, {"TARVIK_QA_ANALYTICS_HOST", ""}}, std::nullopt},
        {"custom folder, test host", "t", {{"TARVIK_DATA_DIRECTORY", "/tmp/t"}, {"TARVIK_QA_ANALYTICS_HOST", "http://127.0.0.1:9"}},
         "http://127.0.0.1:9"},
        {"test host without a custom folder is ignored", "t", {{"TARVIK_QA_ANALYTICS_HOST", "http://127.0.0.1:9"}}, defaultHost},
    };
    for (const Case& c : cases) EXPECT_EQ(ProductAnalytics::host(c.environment, c.token, defaultHost), c.host) << c.name;
}

TEST(QACrashTest, OnlyExactlyOneOnACustomFolderAsksForTheCrash) {
    const std::vector<std::pair<Environment, bool>> cases = {
        {{{"TARVIK_QA_CRASH", "1"}, {"TARVIK_DATA_DIRECTORY", "/tmp/t"}}, true},
        {{{"TARVIK_QA_CRASH", "1"}, {"TARVIK_DATA_DIRECTORY", ""}}, false},
        {{{"TARVIK_QA_CRASH", "1"}}, false},
        {{{"TARVIK_QA_CRASH", "true"}, {"TARVIK_DATA_DIRECTORY", "/tmp/t"}}, false},
        {{{"TARVIK_QA_CRASH", "01"}, {"TARVIK_DATA_DIRECTORY", "/tmp/t"}}, false},
        {{{"TARVIK_DATA_DIRECTORY", "/tmp/t"}}, false},
    };
    for (const auto& [environment, asked] : cases) EXPECT_EQ(QACrash::isAsked(environment), asked);
}

TEST(CrashReportsTest, ACrashInAChildLeavesAReportThatTheNextRunSendsAsOneFilteredException) {
    // The child is forked before any thread of the test starts.
    testing::TempDataFolder folder;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CrashReports::install(folder.path(), "212");
        QACrash::crashOnPurpose();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the handler let the signal end the process";
    EXPECT_EQ(WTERMSIG(status), SIGILL);

    const std::optional<CrashReports::Report> report = CrashReports::takePending(folder.path());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->signal, SIGILL);
    EXPECT_NE(report->programCounter, 0u);
    EXPECT_EQ(report->build, "212");
    EXPECT_FALSE(report->program.empty());
    EXPECT_FALSE(CrashReports::takePending(folder.path())) << "a report is sent once";

    HttpStandIn host;
    host.answer("POST", "/batch/", {.status = 200, .body = "{}"});
    auto timers = std::make_shared<testing::ManualTimerService>();
    AnalyticsClient::Configuration configuration;
    configuration.token = "project-token";
    configuration.host = host.origin();
    configuration.batchSize = 1;
    AnalyticsClient client(configuration, {.session = UncachedNetwork::session(), .timers = timers, .settings = nullptr, .now = {}});
    client.capture(AnalyticsWirePolicy::crashEvent, CrashReports::exceptionProperties(*report));
    timers->advance(0);
    ASSERT_TRUE(host.waitForRequests(1));
    const std::vector<HttpStandIn::Request> posts = host.requests("/batch/");
    ASSERT_EQ(posts.size(), 1u);
    const Json batch = Json::parse(posts[0].body).at("batch");
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].at("event"), "$exception");
    const Json& properties = batch[0].at("properties");
    const Json& exception = properties.at("$exception_list").at(0);
    EXPECT_EQ(exception.at("type"), "SIGILL");
    EXPECT_FALSE(exception.contains("value")) << "the filter keeps only the allowed keys of an exception";
    EXPECT_EQ(exception.at("mechanism").at("handled"), false);
    EXPECT_EQ(properties.at("$debug_images").at(0).at("code_file"), std::filesystem::path(report->program).filename().string())
        << "no folder of the person's leaves the machine";
    EXPECT_EQ(properties.at("$exception_level"), "fatal");
}

}  // namespace
}  // namespace tarvik
