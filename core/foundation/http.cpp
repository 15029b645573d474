#include "foundation/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "foundation/clock.hpp"
#include "foundation/log.hpp"

namespace tarvik {

namespace {

std::string codeName(HttpError::Code code) {
    switch (code) {
        case HttpError::Code::timedOut: return "timed out";
        case HttpError::Code::cancelled: return "cancelled";
        case HttpError::Code::tooLarge: return "answer too large";
        case HttpError::Code::failed: return "failed";
    }
    return {};
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const HttpHeader& entry : headers) {
        if (equalIgnoringCase(entry.name, name)) return entry.value;
    }
    return std::nullopt;
}

HttpError::HttpError(Code code, const std::string& detail)
    : Error("HTTP exchange " + codeName(code) + (detail.empty() ? "" : ": " + detail)), code_(code) {}

void HttpTransfer::cancel() {
    std::function<void()> waker;
    {
        std::lock_guard lock(mutex_);
        if (response_ || error_) return;
        cancelled_ = true;
        waker = waker_;
    }
    if (waker) waker();
}

bool HttpTransfer::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

const HttpResponse& HttpTransfer::response() const {
    std::lock_guard lock(mutex_);
    if (error_) throw *error_;
    if (!response_) throw HttpError(HttpError::Code::failed, "the transfer has not run");
    return *response_;
}

void HttpTransfer::setWaker(std::function<void()> waker) {
    std::lock_guard lock(mutex_);
    waker_ = std::move(waker);
}

void HttpTransfer::finish(HttpResponse response) {
    std::lock_guard lock(mutex_);
    if (!response_ && !error_) response_ = std::move(response);
}

void HttpTransfer::fail(HttpError error) {
    std::lock_guard lock(mutex_);
    if (!response_ && !error_) error_ = std::move(error);
}

HttpResponse HttpSession::send(HttpRequest request, std::stop_token stop) {
    auto transfer = std::make_shared<HttpTransfer>(std::move(request));
    const std::stop_callback onStop(stop, [transfer] { transfer->cancel(); });
    perform({transfer});
    return transfer->response();
}

namespace {

// Wakes the thread waiting in curl_multi_poll; safe to call from any thread until closed.
class MultiWaker {
public:
    explicit MultiWaker(CURLM* multi) : multi_(multi) {}
    void wake() {
        std::lock_guard lock(mutex_);
        if (multi_) curl_multi_wakeup(multi_);
    }
    void close() {
        std::lock_guard lock(mutex_);
        multi_ = nullptr;
    }

private:
    std::mutex mutex_;
    CURLM* multi_;
};

// One transfer while it runs: its easy handle and what has arrived so far.
struct Running {
    std::shared_ptr<HttpTransfer> transfer;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    double deadline = 0;
    HttpResponse response;
    bool overflowed = false;
    bool done = false;
};

size_t receiveBody(char* data, size_t size, size_t count, void* context) {
    auto* running = static_cast<Running*>(context);
    const size_t bytes = size * count;
    if (running->response.body.size() + bytes > running->transfer->request().maximumResponseBytes) {
        running->overflowed = true;
        return 0;
    }
    running->response.body.append(data, bytes);
    return bytes;
}

size_t receiveHeader(char* data, size_t size, size_t count, void* context) {
    auto* running = static_cast<Running*>(context);
    const size_t bytes = size * count;
    const std::string_view line(data, bytes);
    // A status line starts a response: an interim one (100 Continue) leaves no headers behind.
    if (line.starts_with("HTTP/")) {
        running->response.headers.clear();
        return bytes;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return bytes;
    const auto trimmed = [](std::string_view text) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                                 text.back() == '\n'))
            text.remove_suffix(1);
        return std::string(text);
    };
    running->response.headers.push_back({trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1))});
    return bytes;
}

int checkCancelled(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Running*>(context)->transfer->isCancelled() ? 1 : 0;
}

void configure(Running& running) {
    const HttpRequest& request = running.transfer->request();
    CURL* easy = running.easy;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maximumResponseBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &running);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &running);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, checkCancelled);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &running);

    if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    }

    // No "Expect: 100-continue" pause before a large body.
    running.headerList = curl_slist_append(running.headerList, "Expect:");
    for (const HttpHeader& header : request.headers) {
        running.headerList = curl_slist_append(running.headerList, (header.name + ": " + header.value).c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, running.headerList);
}

void complete(Running& running, CURLcode result) {
    running.done = true;
    if (result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(running.easy, CURLINFO_RESPONSE_CODE, &status);
        running.response.status = static_cast<int>(status);
        running.transfer->finish(std::move(running.response));
        return;
    }
    if (running.overflowed || result == CURLE_FILESIZE_EXCEEDED) {
        running.transfer->fail(HttpError(HttpError::Code::tooLarge,
                                         "more than " + std::to_string(running.transfer->request().maximumResponseBytes) +
                                             " bytes"));
    } else if (result == CURLE_ABORTED_BY_CALLBACK || running.transfer->isCancelled()) {
        running.transfer->fail(HttpError(HttpError::Code::cancelled, {}));
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
        running.transfer->fail(HttpError(HttpError::Code::timedOut, {}));
    } else {
        running.transfer->fail(HttpError(HttpError::Code::failed, curl_easy_strerror(result)));
    }
}

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

void CurlHttpSession::perform(const std::vector<std::shared_ptr<HttpTransfer>>& transfers) {
    initialiseCurlOnce();
    const SystemMonotonicClock clock;
    CURLM* multi = curl_multi_init();
    if (!multi) {
        for (const auto& transfer : transfers) transfer->fail(HttpError(HttpError::Code::failed, "no curl handle"));
        return;
    }
    auto waker = std::make_shared<MultiWaker>(multi);

    std::vector<std::unique_ptr<Running>> running;
    for (const auto& transfer : transfers) {
        auto entry = std::make_unique<Running>();
        entry->transfer = transfer;
        entry->easy = curl_easy_init();
        entry->deadline = clock.seconds() + std::max(0.0, transfer->request().timeout);
        transfer->setWaker([waker] { waker->wake(); });
        if (!entry->easy) {
            complete(*entry, CURLE_OUT_OF_MEMORY);
        } else if (transfer->isCancelled()) {
            complete(*entry, CURLE_ABORTED_BY_CALLBACK);
        } else {
            configure(*entry);
            curl_multi_add_handle(multi, entry->easy);
        }
        running.push_back(std::move(entry));
    }

    const auto anyLeft = [&] {
        return std::any_of(running.begin(), running.end(), [](const auto& entry) { return !entry->done; });
    };
    while (anyLeft()) {
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            for (auto& entry : running) {
                if (entry->easy == message->easy_handle && !entry->done) {
                    curl_multi_remove_handle(multi, entry->easy);
                    complete(*entry, message->data.result);
                }
            }
        }
        const double now = clock.seconds();
        double nearest = now + 1;
        for (auto& entry : running) {
            if (entry->done) continue;
            if (entry->transfer->isCancelled()) {
                curl_multi_remove_handle(multi, entry->easy);
                complete(*entry, CURLE_ABORTED_BY_CALLBACK);
            } else if (now >= entry->deadline) {
                curl_multi_remove_handle(multi, entry->easy);
                complete(*entry, CURLE_OPERATION_TIMEDOUT);
            } else {
                nearest = std::min(nearest, entry->deadline);
            }
        }
        if (!anyLeft()) break;
        // Waits at most a second at a time: libcurl's poll counts time on a clock that stops in
        // suspend, so deadlines are checked again on the boot clock.
        const int waitMilliseconds = static_cast<int>(std::ceil(std::clamp(nearest - now, 0.0, 1.0) * 1000));
        curl_multi_poll(multi, nullptr, 0, waitMilliseconds, nullptr);
    }

    waker->close();
    for (auto& entry : running) {
        entry->transfer->setWaker({});
        if (entry->easy) curl_easy_cleanup(entry->easy);
        curl_slist_free_all(entry->headerList);
    }
    curl_multi_cleanup(multi);
}

namespace UncachedNetwork {

std::shared_ptr<HttpSession> session() {
    static const std::shared_ptr<HttpSession> shared = std::make_shared<CurlHttpSession>();
    return shared;
}

const std::vector<std::string>& httpCacheNames() {
    static const std::vector<std::string> names = {"Cache.db", "Cache.db-shm", "Cache.db-wal", "fsCachedData"};
    return names;
}

std::vector<std::string> removeHTTPCache(const std::filesystem::path& folder) {
    std::vector<std::string> removed;
    for (const std::string& name : httpCacheNames()) {
        const std::filesystem::path path = folder / name;
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) continue;
        std::filesystem::remove_all(path, error);
        if (error) {
            log(appSubsystem, "network", LogLevel::error,
                "Tarvik could not remove its old HTTP cache; error type: {}", {"std::filesystem::filesystem_error"});
            continue;
        }
        removed.push_back(name);
    }
    return removed;
}

}  // namespace UncachedNetwork

}  // namespace tarvik
