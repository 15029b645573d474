#include "support/http_stand_in.hpp"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace tarvik::testing {

namespace {

std::string keyOf(const std::string& method, const std::string& path) { return method + " " + path; }

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

HttpStandIn::HttpStandIn(int port) : server_(std::make_unique<httplib::Server>()) {
    const auto handle = [this](const httplib::Request& request, httplib::Response& response) {
        Request recorded{.method = request.method, .path = request.path, .query = {}, .headers = {}, .body = request.body};
        std::string query;
        for (const auto& [name, value] : request.params) {
            if (!query.empty()) query += "&";
            query += name + "=" + value;
        }
        recorded.query = query;
        for (const auto& [name, value] : request.headers) recorded.headers[lowercased(name)] = value;
        const std::string key = keyOf(request.method, request.path);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(recorded);
        }
        changed_.notify_all();
        const Answer answer = next(key, recorded);
        if (answer.togetherWith > 1) waitForCompany(key, answer.togetherWith);
        if (answer.behavior == Answer::Behavior::hang) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_; });
            response.status = 503;
            return;
        }
        response.status = answer.status;
        for (const auto& [name, value] : answer.headers) response.set_header(name, value);
        switch (answer.behavior) {
            case Answer::Behavior::normal:
            case Answer::Behavior::hang:
                response.set_content(answer.body, answer.contentType);
                break;
            case Answer::Behavior::cutShort: {
                const std::string body = answer.body;
                response.set_content_provider(body.size() * 2 + 16, answer.contentType,
                                              [body](size_t offset, size_t, httplib::DataSink& sink) {
                                                  if (offset == 0) sink.write(body.data(), body.size());
                                                  return offset == 0;
                                              });
                break;
            }
            case Answer::Behavior::drop: {
                const std::string half = answer.body.substr(0, answer.body.size() / 2);
                response.set_chunked_content_provider(answer.contentType,
                                                      [half](size_t offset, httplib::DataSink& sink) {
                                                          if (offset == 0) sink.write(half.data(), half.size());
                                                          return offset == 0;
                                                      });
                break;
            }
        }
    };
    server_->Get(".*", handle);
    server_->Post(".*", handle);
    port_ = port > 0 ? (server_->bind_to_port("127.0.0.1", port) ? port : -1) : server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the HTTP stand-in could not listen on 127.0.0.1");
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() before the server runs would be lost and leave the listener running for ever.
    while (!server_->is_running()) std::this_thread::yield();
}

HttpStandIn::~HttpStandIn() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    server_->stop();
    if (listener_.joinable()) listener_.join();
}

std::string HttpStandIn::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void HttpStandIn::script(const std::string& method, const std::string& path, std::vector<Answer> answers) {
    std::lock_guard lock(mutex_);
    auto& queue = scripts_[keyOf(method, path)];
    for (Answer& answer : answers) queue.push_back(std::move(answer));
}

std::vector<HttpStandIn::Request> HttpStandIn::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<HttpStandIn::Request> HttpStandIn::requests(const std::string& path) const {
    std::vector<Request> matching;
    for (Request& request : requests()) {
        if (request.path == path) matching.push_back(std::move(request));
    }
    return matching;
}

bool HttpStandIn::waitForRequests(size_t count) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return requests_.size() >= count; });
}

void HttpStandIn::respond(const std::string& method, const std::string& path,
                          std::function<Answer(const Request&)> respond) {
    std::lock_guard lock(mutex_);
    responders_[keyOf(method, path)] = std::move(respond);
}

HttpStandIn::Answer HttpStandIn::next(const std::string& key, const Request& request) {
    std::function<Answer(const Request&)> responder;
    {
        std::lock_guard lock(mutex_);
        auto& queue = scripts_[key];
        if (!queue.empty()) {
            Answer answer = std::move(queue.front());
            queue.pop_front();
            return lastAnswers_[key] = std::move(answer);
        }
        if (const auto found = responders_.find(key); found != responders_.end()) responder = found->second;
    }
    if (responder) return responder(request);
    std::lock_guard lock(mutex_);
    if (const auto found = lastAnswers_.find(key); found != lastAnswers_.end()) return found->second;
    return Answer{.status = 404};
}

void HttpStandIn::waitForCompany(const std::string& key, size_t count) {
    std::unique_lock lock(mutex_);
    ++waiting_[key];
    changed_.notify_all();
    // A generous limit, so a test whose requests never come together fails instead of hanging.
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return stopping_ || waiting_[key] >= count; });
}

}  // namespace tarvik::testing
