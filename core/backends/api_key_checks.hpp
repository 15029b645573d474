#pragma once

// What the application does with a typed or stored API key before and while it uses it: a shape
// test, a masked form for display, and a live check against the key's service. No operation logs
// a key or puts any part of it in an error.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "foundation/http.hpp"

namespace tarvik {

enum class AnthropicKeyStatus { works, rejected, unreachable };

namespace AnthropicKey {

// "sk-ant-" first, 20 to 512 characters, and no white space or line break anywhere (not trimmed).
bool looksValid(std::string_view text);
// Sixteen bullets alone for fewer than 15 characters; else the first 10, the bullets and the last 4.
std::string masked(std::string_view key);
// Asks the Anthropic API at `origin` for one model with the key: 200 works, 401 and 403 rejected,
// anything else (another status, no answer within 30 seconds, a cancellation) unreachable. Never
// throws; blocks the calling thread.
AnthropicKeyStatus status(const std::string& key, HttpSession& session, std::string_view origin,
                          std::stop_token stop = {});

}  // namespace AnthropicKey

struct OpenRouterKeyStatus {
    enum class Case { works, rejected, unreachable };

    Case kind = Case::unreachable;
    // For `works`, in US dollars: the key's spending limit and what is left of it (both absent for
    // a key without a limit), and what it has spent.
    std::optional<double> limit{};
    std::optional<double> remaining{};
    double usage = 0;

    static OpenRouterKeyStatus works(std::optional<double> limit, std::optional<double> remaining, double usage) {
        return {Case::works, limit, remaining, usage};
    }
    static OpenRouterKeyStatus rejected() { return {Case::rejected}; }
    static OpenRouterKeyStatus unreachable() { return {Case::unreachable}; }

    bool operator==(const OpenRouterKeyStatus&) const = default;
};

namespace OpenRouterKey {

// "sk-or-" first, 20 to 256 characters, and no separator (Unicode category Z), tab, line feed to
// carriage return or next-line character anywhere (not trimmed).
bool looksValid(std::string_view text);
// Sixteen bullets alone for fewer than 14 characters; else the first 9, the bullets and the last 4.
std::string masked(std::string_view key);
// Asks OpenRouter at `origin` about the key: 200 with a readable answer works (with its limits),
// 401 rejected, anything else unreachable. Never throws; blocks the calling thread.
OpenRouterKeyStatus status(const std::string& key, HttpSession& session, std::string_view origin,
                           std::stop_token stop = {});

}  // namespace OpenRouterKey

}  // namespace tarvik
