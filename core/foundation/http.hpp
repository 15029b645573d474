#pragma once

// Outside HTTP exchanges. A session runs transfers on the calling thread (several at once when
// asked), with TLS verification always on, no cookies, no cache, no redirects, a time limit per
// transfer counted on the clock that runs through suspend, and a cap on the answer's size.
// A transfer can be cancelled from any thread at any time; a running one stops at once.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error.hpp"

namespace tarvik {

struct HttpHeader {
    std::string name;
    std::string value;

    bool operator==(const HttpHeader&) const = default;
};

struct HttpRequest {
    // The largest answer body taken by default: far beyond any model answer or model list.
    static constexpr size_t defaultMaximumResponseBytes = 8 * 1024 * 1024;

    std::string method = "GET";
    std::string url{};
    std::vector<HttpHeader> headers{};
    std::string body{};
    // Seconds for the whole exchange.
    double timeout = 60;
    size_t maximumResponseBytes = defaultMaximumResponseBytes;
};

struct HttpResponse {
    int status = 0;
    std::vector<HttpHeader> headers{};
    std::string body{};

    // The value of the first header of that name, letter case ignored.
    std::optional<std::string> header(std::string_view name) const;
};

// An exchange that gave no HTTP answer. what() names the code and, for `failed`, the library's
// reason; it never holds a header or a body.
class HttpError : public Error {
public:
    enum class Code {
        timedOut,
        cancelled,
        // The answer's body was larger than the request allowed.
        tooLarge,
        // No connection, a connection dropped or a body cut short, TLS refused, and the rest.
        failed,
    };

    HttpError(Code code, const std::string& detail);
    Code code() const { return code_; }

private:
    Code code_;
};

// One exchange, run once by a session. Thread-safe.
class HttpTransfer {
public:
    explicit HttpTransfer(HttpRequest request) : request_(std::move(request)) {}

    const HttpRequest& request() const { return request_; }

    // Stops the transfer: one not yet run never goes out, a running one ends at once; either
    // way its outcome is `cancelled`. After the outcome is in, does nothing.
    void cancel();
    bool isCancelled() const;

    // Once the session has run the transfer: its answer (any status), or throws its HttpError.
    const HttpResponse& response() const;

    // For sessions: how to wake the thread running the transfer (empty once it has run), and
    // where its outcome goes.
    void setWaker(std::function<void()> waker);
    void finish(HttpResponse response);
    void fail(HttpError error);

private:
    const HttpRequest request_;
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::function<void()> waker_;
    std::optional<HttpResponse> response_;
    std::optional<HttpError> error_;
};

class HttpSession {
public:
    virtual ~HttpSession() = default;

    // Runs every transfer at once on the calling thread and returns when each has its outcome
    // (an answer, a failure, its time limit passed, or cancelled).
    virtual void perform(const std::vector<std::shared_ptr<HttpTransfer>>& transfers) = 0;

    // One exchange: the answer (any status), or throws HttpError. `stop` cancels it.
    HttpResponse send(HttpRequest request, std::stop_token stop = {});
};

// The session over libcurl. Holds no state between calls; safe to use from any thread.
class CurlHttpSession final : public HttpSession {
public:
    void perform(const std::vector<std::shared_ptr<HttpTransfer>>& transfers) override;
};

namespace UncachedNetwork {

// The one session of every outside exchange, made on first use and kept for the process. Nothing
// it fetches is stored: libcurl keeps no cache and this session no cookies.
std::shared_ptr<HttpSession> session();

// The names of an old disk-backed HTTP cache, in the order they are removed.
const std::vector<std::string>& httpCacheNames();

// Removes whichever of those names lie in the folder (a file or a folder with its contents) and
// answers the names removed, in order. A removal that fails is logged and left for next time.
std::vector<std::string> removeHTTPCache(const std::filesystem::path& folder);

}  // namespace UncachedNetwork

}  // namespace tarvik
