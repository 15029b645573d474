#include "foundation/http.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "foundation/files.hpp"
#include "support/http_stand_in.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::HttpStandIn;
using Behavior = HttpStandIn::Answer::Behavior;

class HttpSessionTest : public ::testing::Test {
protected:
    HttpRequest get(const std::string& path, double timeout = 10) {
        return {.method = "GET", .url = standIn.origin() + path, .timeout = timeout};
    }

    HttpStandIn standIn;
    CurlHttpSession session;
};

TEST_F(HttpSessionTest, PostsTheBodyAndHeadersAndReadsTheAnswerWhateverItsStatus) {
    standIn.answer("POST", "/v1/messages",
                   {.status = 401, .body = R"({"error":{}})", .headers = {{"Retry-After", "30"}}});
    const HttpResponse response = session.send({.method = "POST",
                                                .url = standIn.origin() + "/v1/messages",
                                                .headers = {{"x-api-key", "k"}, {"Content-Type", "application/json"}},
                                                .body = R"({"a":1})"});
    EXPECT_EQ(response.status, 401);
    EXPECT_EQ(response.body, R"({"error":{}})");
    EXPECT_EQ(response.header("retry-after"), "30");
    EXPECT_EQ(response.header("RETRY-AFTER"), "30");
    EXPECT_EQ(response.header("x-missing"), std::nullopt);

    const auto received = standIn.requests("/v1/messages");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].body, R"({"a":1})");
    EXPECT_EQ(received[0].headers.at("x-api-key"), "k");
    EXPECT_EQ(received[0].headers.count("cookie"), 0u);
    EXPECT_EQ(received[0].headers.count("expect"), 0u);
}

TEST_F(HttpSessionTest, FailuresWithoutAnAnswerCarryTheirCode) {
    struct Case {
        const char* name;
        HttpStandIn::Answer answer;
        double timeout;
        size_t cap;
        HttpError::Code code;
    };
    const std::vector<Case> cases = {
        {"body cut short", {.body = std::string(200, 'x'), .behavior = Behavior::cutShort}, 10,
         HttpRequest::defaultMaximumResponseBytes, HttpError::Code::failed},
        {"connection dropped mid-answer", {.body = std::string(4000, 'x'), .behavior = Behavior::drop}, 10,
         HttpRequest::defaultMaximumResponseBytes, HttpError::Code::failed},
        {"slow past the time limit", {.behavior = Behavior::hang}, 0.3, HttpRequest::defaultMaximumResponseBytes,
         HttpError::Code::timedOut},
        {"larger than the cap", {.body = std::string(5000, 'x')}, 10, 4096, HttpError::Code::tooLarge},
        {"larger than the cap, sent in chunks",
         {.body = std::string(20000, 'x'), .contentType = "application/octet-stream", .behavior = Behavior::drop},
         10,
         4096, HttpError::Code::tooLarge},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path = "/case" + std::to_string(i);
        standIn.answer("GET", path, c.answer);
        HttpRequest request = get(path, c.timeout);
        request.maximumResponseBytes = c.cap;
        try {
            session.send(request);
            ADD_FAILURE() << "no error";
        } catch (const HttpError& error) {
            EXPECT_EQ(error.code(), c.code) << error.what();
        }
    }
}

TEST_F(HttpSessionTest, NoServerListeningFails) {
    const std::string origin = [] {
        HttpStandIn gone;
        return gone.origin();
    }();
    try {
        session.send({.method = "GET", .url = origin + "/", .timeout = 5});
        ADD_FAILURE() << "no error";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.code(), HttpError::Code::failed);
    }
}

TEST_F(HttpSessionTest, OnlyHttpAndHttpsAreSpoken) {
    try {
        session.send({.method = "GET", .url = "file:///etc/passwd", .timeout = 5});
        ADD_FAILURE() << "no error";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.code(), HttpError::Code::failed);
    }
}

TEST_F(HttpSessionTest, CancellingStopsARunningTransferAtOnce) {
    standIn.answer("GET", "/hang", {.behavior = Behavior::hang});
    std::stop_source stop;
    std::jthread canceller([&] {
        if (standIn.waitForRequests(1)) stop.request_stop();
    });
    try {
        session.send(get("/hang", 60), stop.get_token());
        ADD_FAILURE() << "no error";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.code(), HttpError::Code::cancelled);
    }
}

TEST_F(HttpSessionTest, ATransferCancelledBeforeItRunsNeverGoesOut) {
    standIn.answer("GET", "/ok", {.body = "{}"});
    auto transfer = std::make_shared<HttpTransfer>(get("/ok"));
    transfer->cancel();
    session.perform({transfer});
    EXPECT_THROW(transfer->response(), HttpError);
    EXPECT_TRUE(standIn.requests().empty());
    // A cancel after the outcome changes nothing.
    auto done = std::make_shared<HttpTransfer>(get("/ok"));
    session.perform({done});
    done->cancel();
    EXPECT_EQ(done->response().status, 200);
}

TEST_F(HttpSessionTest, SeveralTransfersRunAtOnceOnOneThread) {
    standIn.answer("GET", "/together", {.body = "{}", .togetherWith = 2});
    auto first = std::make_shared<HttpTransfer>(get("/together"));
    auto second = std::make_shared<HttpTransfer>(get("/together"));
    session.perform({first, second});
    EXPECT_EQ(first->response().status, 200);
    EXPECT_EQ(second->response().status, 200);
}

TEST(UncachedNetworkTest, RemovesOnlyTheOldCacheNamesThatExist) {
    testing::TempDataFolder folder;
    writePrivateFile(folder.path() / "Cache.db-wal", "x");
    std::filesystem::create_directories(folder.path() / "fsCachedData" / "inner");
    writePrivateFile(folder.path() / "keep.txt", "x");
    EXPECT_EQ(UncachedNetwork::removeHTTPCache(folder.path()), (std::vector<std::string>{"Cache.db-wal", "fsCachedData"}));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "keep.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "fsCachedData"));
    EXPECT_TRUE(UncachedNetwork::removeHTTPCache(folder.path() / "missing").empty());
}

}  // namespace
}  // namespace tarvik
