#pragma once

// A service's HTTP answer made from fuzz input, for the targets that read answers: the first line
// is the status, the lines up to the first empty one are "Name: value" headers, and the rest is
// the body. A session that gives that answer to every request.

#include <charconv>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/http.hpp"

namespace tarvik::testing {

inline HttpResponse fuzzHttpAnswer(std::string_view input) {
    HttpResponse response;
    response.status = 200;
    const auto nextLine = [&input]() -> std::string_view {
        const size_t feed = input.find('\n');
        std::string_view line = input.substr(0, feed);
        input.remove_prefix(feed == std::string_view::npos ? input.size() : feed + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    };
    const std::string_view status = nextLine();
    int parsed = 0;
    if (std::from_chars(status.data(), status.data() + status.size(), parsed).ec == std::errc()) response.status = parsed;
    while (!input.empty()) {
        const std::string_view line = nextLine();
        if (line.empty()) break;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        response.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    }
    response.body = std::string(input);
    return response;
}

class FuzzHttpSession final : public HttpSession {
public:
    explicit FuzzHttpSession(HttpResponse answer) : answer_(std::move(answer)) {}
    void perform(const std::vector<std::shared_ptr<HttpTransfer>>& transfers) override {
        for (const std::shared_ptr<HttpTransfer>& transfer : transfers) {
            transfer->finish(answer_);
        }
    }

private:
    HttpResponse answer_;
};

}  // namespace tarvik::testing
