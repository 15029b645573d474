#pragma once

// A loopback HTTP server a test starts in place of an outside service: it answers each method
// and path from a script, records every request it got, and can answer slowly, cut a body
// short, drop the connection mid-answer, or hold answers back until several requests are in.
// Stopped (held answers released) when it goes.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace tarvik::testing {

class HttpStandIn {
public:
    struct Answer {
        enum class Behavior {
            // The whole answer.
            normal,
            // Never answers; the request waits until the stand-in stops.
            hang,
            // Declares a longer body than it sends, then closes the connection.
            cutShort,
            // Sends the first half of the body in chunks, then closes the connection.
            drop,
        };

        int status = 200;
        std::string body{};
        std::string contentType = "application/json";
        std::vector<std::pair<std::string, std::string>> headers{};
        Behavior behavior = Behavior::normal;
        // Holds this answer back until this many requests for the same method and path are
        // waiting at once (so a test sees that they arrived together); 0 or 1 answers at once.
        size_t togetherWith = 0;
    };

    struct Request {
        std::string method;
        std::string path;
        // Without the "?".
        std::string query;
        // Names in lower case.
        std::map<std::string, std::string> headers;
        std::string body;
    };

    // Listens on 127.0.0.1 at `port`, or at a free port for 0 (a service that comes back where
    // it was); throws std::runtime_error when it cannot.
    explicit HttpStandIn(int port = 0);
    ~HttpStandIn();
    HttpStandIn(const HttpStandIn&) = delete;
    HttpStandIn& operator=(const HttpStandIn&) = delete;

    // "http://127.0.0.1:<port>"
    std::string origin() const;
    int port() const { return port_; }

    // Queues answers for the method and path, taken in order; once they are used up the
    // responder answers, or else the last one taken repeats. A path with neither answers 404.
    void script(const std::string& method, const std::string& path, std::vector<Answer> answers);
    void answer(const std::string& method, const std::string& path, Answer answer) {
        script(method, path, {std::move(answer)});
    }

    // Answers the method and path by calling `respond` with each request (from the server's
    // threads) while no scripted answer is queued.
    void respond(const std::string& method, const std::string& path, std::function<Answer(const Request&)> respond);

    // Every request received so far, in arrival order.
    std::vector<Request> requests() const;
    std::vector<Request> requests(const std::string& path) const;
    // Waits until at least `count` requests have arrived; false after a generous limit.
    bool waitForRequests(size_t count) const;

private:
    Answer next(const std::string& key, const Request& request);
    void waitForCompany(const std::string& key, size_t count);

    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread listener_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::map<std::string, std::deque<Answer>> scripts_;
    std::map<std::string, Answer> lastAnswers_;
    std::map<std::string, std::function<Answer(const Request&)>> responders_;
    std::map<std::string, size_t> waiting_;
    std::vector<Request> requests_;
};

}  // namespace tarvik::testing
